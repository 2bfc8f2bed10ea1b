/*
 * Keeps the home screen's state and turns touches into page turns, launches and card closings. A
 * touch starts as Pending, follow() settles once what it is, and finish() acts on it at the lift.
 * Positions come from a HomeLayout built afresh from the main screen on each use, so without a
 * usable screen touches are dropped and no icon shows. Changes to the state take a new version
 * number, by which a kept picture can be told to be stale.
 */
#include "home/HomeScreen.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/services/Application.h"
#include "platform/toolkit/Screen.h"

namespace host {

std::uint64_t HomeScreen::nextVersion() {
  // Shared by all home screens and counted atomically, so two of them never get the same number.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

void HomeScreen::refresh() {
  setApplications(*ljp::ApplicationList::sharedApplicationList().applicationsFilteredUsingPredicate());
}

void HomeScreen::setApplications(std::vector<ljp::CatalogueEntry> applications) {
  applications_ = std::move(applications);
  // A shorter list can remove the current page: with 28 applications, 4 go in the dock and 24 fill
  // one page, so page 2 becomes page 0. pageCount() reads `applications_`, which must be replaced
  // first.
  page_ = std::clamp(page_, 0, pageCount() - 1);
  version_ = nextVersion();
}

std::optional<HomeLayout> HomeScreen::layout() const {
  auto screen = ljp::Screen::mainScreen();
  if (!screen) return std::nullopt;
  const ljp::Size size = screen->bounds().size;
  // Written as a negated test so that a NaN size is refused too.
  if (!(size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height)))
    return std::nullopt;
  return HomeLayout(size);
}

int HomeScreen::dockCount() const {
  return std::min<int>(HomeLayout::kDockSlots, static_cast<int>(applications_.size()));
}

int HomeScreen::pageCount() const {
  return HomeLayout::pageCount(static_cast<int>(applications_.size()) - dockCount());
}

std::vector<HomeScreen::Place> HomeScreen::visibleIcons() const {
  std::vector<Place> places;
  auto layout = this->layout();
  if (!layout) return places;
  const int docked = dockCount();
  for (int i = 0; i < docked; ++i)
    places.push_back(
        {applications_[i].identifier, applications_[i].displayName, layout->dockIconFrame(i, docked), true});
  const double width = layout->screen().width;
  // A drag moves the pages by less than a whole width wherever icons still show, so only the
  // neighbours can come into view.
  for (int shown = page_ - 1; shown <= page_ + 1; ++shown) {
    if (shown < 0 || shown >= pageCount()) continue;
    const double shift = (shown - page_) * width + dragOffset_;
    // At rest the neighbours are exactly one width away and are skipped. With width 375 and an
    // offset of -100, the current page is at -100, the next at 275 and the previous, at -475, is
    // left out.
    if (std::fabs(shift) >= width) continue;
    for (int slot = 0; slot < HomeLayout::kIconsPerPage; ++slot) {
      // The dock takes the first entries: with 4 docked, slot 0 of page 1 is entry 28.
      const std::size_t index = docked + std::size_t(shown) * HomeLayout::kIconsPerPage + slot;
      if (index >= applications_.size()) break;
      ljp::Rect frame = layout->gridIconFrame(slot);
      frame.origin.x += shift;
      places.push_back({applications_[index].identifier, applications_[index].displayName, frame, false});
    }
  }
  return places;
}

void HomeScreen::touch(ljp::TouchPhase phase, ljp::Point point) {
  auto layout = this->layout();
  if (!layout) return;
  // Taken for every phase, even one that moves nothing: a needless redraw is harmless, a stale
  // picture is not.
  version_ = nextVersion();
  switch (phase) {
    case ljp::TouchPhase::Began:
      // The user has seen the notice: the touch that follows it sends it away.
      notice_.reset();
      // What the catalogue holds now is what the finger lands on.
      refresh();
      // All later distances are measured from here, not from the previous move.
      start_ = point;
      dragOffset_ = 0;
      gesture_ = Gesture::Pending;
      break;
    case ljp::TouchPhase::Moved:
      follow(*layout, point);
      break;
    case ljp::TouchPhase::Ended:
      finish(*layout, point);
      break;
    case ljp::TouchPhase::Cancelled:
      gesture_ = Gesture::None;
      dragOffset_ = 0;
      break;
  }
}

// Decides what a touch is once it leaves the tap's slop, and moves the pages with a paging drag.
void HomeScreen::follow(const HomeLayout& layout, ljp::Point point) {
  const double dx = point.x - start_.x, dy = point.y - start_.y;
  // Only a Pending touch is classified, so a gesture never changes kind midway, even if the finger
  // returns to its start. With a card open, only a mostly upward drag from the bottom edge counts;
  // y grows downwards, hence -dy.
  if (gesture_ == Gesture::Pending && std::hypot(dx, dy) > layout.tapSlop()) {
    const bool fromBottomEdge = start_.y >= layout.screen().height - layout.homeEdgeHeight();
    if (card_)
      gesture_ = fromBottomEdge && -dy > std::fabs(dx) ? Gesture::HomeSwipe : Gesture::Ignored;
    else
      gesture_ = std::fabs(dx) > std::fabs(dy) ? Gesture::Paging : Gesture::Ignored;
  }
  if (gesture_ != Gesture::Paging) return;
  // Past the first or the last page the pages follow the finger only a third of the way.
  const bool beyond = (dx > 0 && page_ == 0) || (dx < 0 && page_ == pageCount() - 1);
  // On page 0 a drag 90 points to the right moves the pages by 30.
  dragOffset_ = std::clamp(beyond ? dx / 3 : dx, -layout.screen().width, layout.screen().width);
}

void HomeScreen::finish(const HomeLayout& layout, ljp::Point point) {
  // A lift far from the last move is a move there first.
  follow(layout, point);
  // Taken aside and cleared before acting, because a launch may call back into openCard() or
  // closeCard() and should find no touch in progress.
  const Gesture gesture = gesture_;
  gesture_ = Gesture::None;
  const double dx = point.x - start_.x;
  dragOffset_ = 0;
  switch (gesture) {
    case Gesture::Pending:
      tap(layout, point);
      break;
    case Gesture::Paging: {
      // Compared with the finger's own travel, not the damped offset: on a 375-point screen, 75
      // points turn the page. A touch turns one page at most.
      const double threshold = layout.screen().width / 5;
      if (dx <= -threshold && page_ < pageCount() - 1) ++page_;
      if (dx >= threshold && page_ > 0) --page_;
      break;
    }
    case Gesture::HomeSwipe:
      if (start_.y - point.y >= layout.homeSwipeDistance()) closeCard();
      break;
    case Gesture::None:
    case Gesture::Ignored:
      break;
  }
}

void HomeScreen::tap(const HomeLayout& layout, ljp::Point point) {
  // An open card takes every tap, so the icons beneath it cannot be launched.
  if (card_) {
    if (rectContainsPoint(layout.cardBarTarget(), point)) closeCard();
    return;
  }
  const int docked = dockCount();
  // One past the end stands for no icon; an empty slot on the last page also gives an index out of
  // range and ends at the same check.
  std::size_t index = applications_.size();
  if (int slot = layout.dockSlotAt(point, docked); slot >= 0) {
    index = slot;
  } else if (int gridSlot = layout.gridSlotAt(point); gridSlot >= 0) {
    index = docked + std::size_t(page_) * HomeLayout::kIconsPerPage + gridSlot;
  }
  if (index >= applications_.size()) return;
  // A copy: the launch may reach back and change the applications.
  const std::u16string identifier = applications_[index].identifier;
  ljp::Application::sharedApplication().launchApplicationWithIdentifier(identifier, false);
}

std::u16string HomeScreen::nameOf(const std::u16string& identifier) {
  auto find = [&]() -> const ljp::CatalogueEntry* {
    for (const auto& entry : applications_)
      if (entry.identifier == identifier) return &entry;
    return nullptr;
  };
  // The launcher may launch what the catalogue has gained since the home screen last looked.
  if (!find()) refresh();
  // Searched again because refresh() replaces the list, and pointers into the old one no longer
  // hold.
  const ljp::CatalogueEntry* entry = find();
  return entry ? entry->displayName : identifier;
}

void HomeScreen::showLaunchFailure(const std::u16string& identifier, const std::string& reason) {
  notice_ = Notice{identifier, nameOf(identifier), reason};
  version_ = nextVersion();
}

void HomeScreen::openCard(const std::u16string& identifier) {
  Card card{identifier, nameOf(identifier)};
  card_ = std::move(card);
  notice_.reset();
  // Drops a touch still in progress: its later moves and lift then find Gesture::None and do
  // nothing to the new card.
  gesture_ = Gesture::None;
  dragOffset_ = 0;
  version_ = nextVersion();
}

void HomeScreen::closeCard() {
  card_.reset();
  version_ = nextVersion();
}

}  // namespace host
