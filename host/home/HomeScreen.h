// The home screen under the launcher: the catalogue's applications on pages of icons and in a dock, turned by
// a horizontal drag and launched by a tap, and the card of a launched application that covers it until the
// home gesture, a tap on its bar or closeCard() sends it away. Touches reach it when no window takes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "home/HomeLayout.h"
#include "platform/base/Geometry.h"
#include "platform/services/AppCatalogue.h"
#include "platform/toolkit/Touch.h"

namespace host {

class HomeScreen {
 public:
  // An icon as it shows now, in screen points.
  struct Place {
    std::u16string identifier;
    std::u16string name;
    ljp::Rect frame;
    bool inDock{false};
  };
  // A launch that failed, told on the home screen until the next touch on it or the next card.
  struct Notice {
    std::u16string identifier;
    std::u16string name;
    std::string reason;
  };
  // The application whose card covers the home screen.
  struct Card {
    std::u16string identifier;
    std::u16string name;
  };

  // Reads the catalogue again; the page stays where it is while it still exists.
  void refresh();
  // The first applications go in the dock, the rest fill the pages in the catalogue's order.
  void setApplications(std::vector<ljp::CatalogueEntry> applications);
  const std::vector<ljp::CatalogueEntry>& applications() const { return applications_; }

  // The layout for the main screen; none when the device has no main screen.
  std::optional<HomeLayout> layout() const;
  int pageCount() const;
  int page() const { return page_; }
  // How far a drag has moved the pages from where they rest, in points.
  double dragOffset() const { return dragOffset_; }
  // The dock's icons and those of every page that shows now, whole or in part.
  std::vector<Place> visibleIcons() const;

  // One phase of a touch that no window took, at a point on the screen.
  void touch(ljp::TouchPhase phase, ljp::Point point);

  const std::optional<Card>& card() const { return card_; }
  // A number that changes whenever anything the home screen shows changes, and that no other home screen
  // ever has: a picture of it stays right while this stays the same.
  std::uint64_t version() const { return version_; }
  // Opens the card of an application of the catalogue (or one named by its identifier alone).
  void openCard(const std::u16string& identifier);
  void closeCard();

  const std::optional<Notice>& notice() const { return notice_; }
  // Tells that the application (of the catalogue, or named by its identifier alone) could not be started.
  void showLaunchFailure(const std::u16string& identifier, const std::string& reason);

 private:
  enum class Gesture { None, Pending, Paging, Ignored, HomeSwipe };

  int dockCount() const;
  void follow(const HomeLayout& layout, ljp::Point point);
  void finish(const HomeLayout& layout, ljp::Point point);
  void tap(const HomeLayout& layout, ljp::Point point);
  static std::uint64_t nextVersion();
  // The catalogue's name of the application, its identifier when the catalogue has none.
  std::u16string nameOf(const std::u16string& identifier);

  std::vector<ljp::CatalogueEntry> applications_;
  int page_{0};
  double dragOffset_{0};
  Gesture gesture_{Gesture::None};
  ljp::Point start_;
  std::optional<Card> card_;
  std::optional<Notice> notice_;
  std::uint64_t version_{nextVersion()};
};

}  // namespace host
