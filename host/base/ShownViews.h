// Finds a view among those the screen shows, so that the script and the demo reach the launcher's views
// the way a finger would: through the topmost visible window that holds one; and says whether any of them
// is moving, so that a window keeps drawing.
#pragma once

#include <functional>
#include <memory>

#include "platform/toolkit/View.h"

namespace host {

// Whether a hidden view and its subviews are searched too.
enum class HiddenViews { Searched, Skipped };

// The first view for which `matches` holds, window by window from the topmost visible one, each searched
// depth first in the order of its subviews; nullptr when there is none.
std::shared_ptr<ljp::View> findInShownWindows(const std::function<bool(const ljp::View&)>& matches,
                                              HiddenViews hidden);

// Whether any view the screen shows is in the middle of an alpha animation.
bool anyShownViewAnimating();

}  // namespace host
