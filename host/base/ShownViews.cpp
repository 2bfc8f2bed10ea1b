/*
 * Walks the view trees of the windows that are not hidden, either for the first view a predicate
 * accepts or to learn whether an alpha is still on its way.
 */
#include "base/ShownViews.h"

#include <vector>

#include "platform/toolkit/Window.h"

namespace host {

std::shared_ptr<ljp::View> findInShownWindows(const std::function<bool(const ljp::View&)>& matches,
                                              HiddenViews hidden) {
  auto windows = ljp::Window::allWindows();
  // The windows are taken from the back of the list, which puts the topmost one first.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (!*it || (*it)->isHidden()) continue;
    std::vector<std::shared_ptr<ljp::View>> pending{*it};
    while (!pending.empty()) {
      auto view = pending.back();
      pending.pop_back();
      if (hidden == HiddenViews::Skipped && view->isHidden()) continue;
      if (matches(*view)) return view;
      const auto& subviews = view->subviews();
      // Pushed last to first, so that the stack gives back the first subview next and a whole
      // branch is searched before its sibling.
      for (auto sub = subviews.rbegin(); sub != subviews.rend(); ++sub)
        if (*sub) pending.push_back(*sub);
    }
  }
  return nullptr;
}

namespace {

bool isAnimating(const ljp::View& view) {
  if (view.isHidden()) return false;
  // The alpha on screen differs from the one set for as long as the animation runs.
  if (view.presentationAlpha() != view.alpha()) return true;
  for (const auto& subview : view.subviews())
    if (subview && isAnimating(*subview)) return true;
  return false;
}

}  // namespace

bool anyShownViewAnimating() {
  for (const auto& window : ljp::Window::allWindows())
    if (window && isAnimating(*window)) return true;
  return false;
}

}  // namespace host
