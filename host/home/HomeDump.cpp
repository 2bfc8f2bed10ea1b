/*
 * Turns a HomeScreen into one JSON object, asking it for its icons, card and notice and changing
 * nothing in it. Text is converted from UTF-16 to UTF-8 on the way.
 */
#include "home/HomeDump.h"

#include <vector>

#include "platform/base/Utf.h"

namespace host {

Dump::Json homeDump(const HomeScreen& home) {
  // Made an array at the start, so the member is still a list when no icon shows.
  Dump::Json icons = Dump::Json::array();
  // An open card hides every icon.
  for (const auto& place : home.card() ? std::vector<HomeScreen::Place>{} : home.visibleIcons()) {
    const ljp::Rect& f = place.frame;
    icons.push_back(Dump::Json{{"app", ljp::utf8FromUtf16(place.identifier)},
                               {"name", ljp::utf8FromUtf16(place.name)},
                               {"frame", {f.x(), f.y(), f.width(), f.height()}},
                               {"dock", place.inDock}});
  }
  // Stays null unless a card is open; the notice below works the same way.
  Dump::Json card = nullptr;
  if (const auto& open = home.card())
    card =
        Dump::Json{{"app", ljp::utf8FromUtf16(open->identifier)}, {"name", ljp::utf8FromUtf16(open->name)}};
  Dump::Json notice = nullptr;
  if (const auto& shown = home.notice())
    notice = Dump::Json{{"app", ljp::utf8FromUtf16(shown->identifier)},
                        {"name", ljp::utf8FromUtf16(shown->name)},
                        {"reason", shown->reason}};
  return Dump::Json{{"page", home.page()},
                    {"pageCount", home.pageCount()},
                    {"card", card},
                    {"icons", icons},
                    {"notice", notice}};
}

}  // namespace host
