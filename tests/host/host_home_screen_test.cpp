// The home screen's model: where its icons lie on screens of any size, which one a tap launches, how a drag
// turns the pages, and how the card of a launched application closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "home/HomeScreen.h"
#include "platform/services/Application.h"
#include "platform/toolkit/Screen.h"

namespace {

using host::HomeLayout;
using host::HomeScreen;
using ljp::TouchPhase;

// Makes app.0, app.1 and so on, named "App 0", "App 1". The order is fixed and a shorter list is
// the start of a longer one, so tests can work out which application belongs in which slot. Digits
// are widened one by one because to_string gives only narrow characters.
std::vector<ljp::CatalogueEntry> apps(int count) {
  std::vector<ljp::CatalogueEntry> list;
  for (int i = 0; i < count; ++i) {
    std::u16string n;
    for (char c : std::to_string(i)) n += char16_t(c);
    list.push_back({u"app." + n, u"App " + n});
  }
  return list;
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap: one ending
// at x 10 and one starting at x 10 pass.
bool overlap(const ljp::Rect& a, const ljp::Rect& b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

ljp::Point centre(const ljp::Rect& r) {
  return {r.midX(), r.midY()};
}

// The home screen reads the catalogue again at every touch-down, so the applications come from one.
class FakeCatalogue : public ljp::CatalogueBackend {
 public:
  // Hands out a copy, so a test may change `entries` while the home screen holds an earlier list.
  std::vector<ljp::CatalogueEntry> applications() override { return entries; }
  std::shared_ptr<const ljp::Image> icon(int, const std::u16string&) override { return nullptr; }
  std::vector<ljp::CatalogueEntry> entries;
};

// The screen, the application and the application list are shared by the whole process, so each
// test sets them up and resets the latter two. `home` is built before SetUp runs, when none of
// them is ready, and gets its applications from the refresh in setApps.
class HomeScreenTest : public ::testing::Test {
 public:
  void SetUp() override {
    ljp::Screen::configureMainScreen(ljp::Size{375, 667});
    // The handler captures the fixture, so it must not be called once the test object is gone;
    // TearDown resets the application before that.
    ljp::Application::sharedApplication().setLaunchHandler(
        [this](const std::u16string& identifier, bool) { launched.push_back(identifier); });
    ljp::ApplicationList::sharedApplicationList().setBackend(catalogue);
    setApps(4 + 24 + 5);  // a full dock, a full page and five on the next
  }
  void TearDown() override {
    ljp::Application::sharedApplication().resetForTesting();
    ljp::ApplicationList::sharedApplicationList().setBackend(nullptr);
  }

  // Without the refresh the new entries would be read only at the next touch-down, and a check
  // made before it would see the old list.
  void setApps(int count) {
    catalogue->entries = apps(count);
    home.refresh();
  }

  void tap(ljp::Point p) {
    home.touch(TouchPhase::Began, p);
    home.touch(TouchPhase::Ended, p);
  }
  // The first point is the touch-down, the last ends the touch with `last`, and only the points
  // between are moves. A path of two points therefore has no move at all, which tests a lift far
  // from the start. The path must not be empty.
  void drag(std::vector<ljp::Point> path, TouchPhase last = TouchPhase::Ended) {
    home.touch(TouchPhase::Began, path.front());
    for (std::size_t i = 1; i + 1 < path.size(); ++i) home.touch(TouchPhase::Moved, path[i]);
    home.touch(last, path.back());
  }
  // The result points into a static list that the next call replaces, so use it before calling
  // again. Null means the icon is not showing.
  const HomeScreen::Place* placeOf(const std::u16string& identifier) {
    static std::vector<HomeScreen::Place> places;
    places = home.visibleIcons();
    for (const auto& place : places)
      if (place.identifier == identifier) return &place;
    return nullptr;
  }

  std::shared_ptr<FakeCatalogue> catalogue = std::make_shared<FakeCatalogue>();
  HomeScreen home;
  std::vector<std::u16string> launched;
};

TEST_F(HomeScreenTest, EveryIconLiesOnTheScreenApartFromTheOthersAtAnySize) {
  // Phones, a tablet, a phone on its side, and a screen far smaller than any of them, where frames
  // could easily collapse or run over the edge.
  const ljp::Size screens[] = {{375, 667}, {320, 568}, {414, 896}, {768, 1024}, {667, 375}, {100, 80}};
  for (const auto& size : screens) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const HomeLayout layout(size);
    std::vector<ljp::Rect> frames;
    for (int slot = 0; slot < HomeLayout::kIconsPerPage; ++slot) {
      frames.push_back(layout.gridIconFrame(slot));
      frames.push_back(layout.labelFrame(layout.gridIconFrame(slot)));
      // The last frame added is the label, so this checks that a point on the name belongs to the
      // same slot as its icon.
      EXPECT_EQ(layout.gridSlotAt(centre(frames.back())), slot);
    }
    for (int i = 0; i < HomeLayout::kDockSlots; ++i) {
      frames.push_back(layout.dockIconFrame(i, HomeLayout::kDockSlots));
      EXPECT_EQ(layout.dockSlotAt(centre(frames.back()), HomeLayout::kDockSlots), i);
      // Dock icons must start below the row of page dots.
      EXPECT_GT(frames.back().minY(), layout.indicatorDot(0, 3).y);
    }
    EXPECT_GT(layout.iconSize(), 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_GE(frames[i].minX(), 0) << i;
      EXPECT_GE(frames[i].minY(), 0) << i;
      EXPECT_LE(frames[i].maxX(), size.width) << i;
      EXPECT_LE(frames[i].maxY(), size.height) << i;
      // Starting at i + 1 compares each pair once and no frame with itself. With 24 icons, 24
      // labels and 4 dock icons that is 52 frames and 1326 pairs.
      for (std::size_t j = i + 1; j < frames.size(); ++j)
        EXPECT_FALSE(overlap(frames[i], frames[j])) << i << " " << j;
    }
  }
}

TEST_F(HomeScreenTest, DockTakesTheFirstFourAndPagesTheRestInOrder) {
  EXPECT_EQ(home.pageCount(), 2);
  auto places = home.visibleIcons();
  ASSERT_EQ(places.size(), 4u + 24u);
  for (int i = 0; i < 28; ++i) {
    EXPECT_EQ(places[i].inDock, i < 4);
    EXPECT_EQ(places[i].identifier, apps(28)[i].identifier);
  }
  // Pages are the applications beyond the dock's four, divided by 24 and rounded up, but at least
  // one. So 52 leave 48 and fill two pages, while 53 leave 49 and need a third. The first page
  // shows at most 4 + 24 = 28 icons.
  const struct {
    int count, pages;
    std::size_t shown;
  } sizes[] = {{0, 1, 0}, {3, 1, 3}, {4, 1, 4}, {28, 1, 28}, {29, 2, 28}, {4 + 48, 2, 28}, {4 + 49, 3, 28}};
  for (const auto& s : sizes) {
    setApps(s.count);
    EXPECT_EQ(home.pageCount(), s.pages) << s.count;
    EXPECT_EQ(home.visibleIcons().size(), s.shown) << s.count;
  }
}

TEST_F(HomeScreenTest, TapLaunchesTheIconUnderTheFingerAndNothingElse) {
  // The loop walks the list taken before the first tap, so a catalogue read at touch-down cannot
  // disturb it. Were a tap to open a card or turn the page, the later launches would be missing
  // from the comparison below.
  for (const auto& place : home.visibleIcons()) tap(centre(place.frame));
  std::vector<std::u16string> all;
  for (const auto& place : home.visibleIcons()) all.push_back(place.identifier);
  EXPECT_EQ(launched, all);

  launched.clear();
  const HomeLayout layout(ljp::Size{375, 667});
  const ljp::Rect first = layout.gridIconFrame(0), second = layout.gridIconFrame(1);
  tap({(first.maxX() + second.minX()) / 2, first.midY()});  // between two icons
  tap({187, 10});                                           // the status bar
  tap(centre(layout.dockFrame()));                          // between the dock's second and third icons
  EXPECT_TRUE(launched.empty());
  tap(centre(layout.labelFrame(first)));  // the name launches too
  // Applications 0 to 3 are in the dock, so the first icon of the grid is app.4.
  EXPECT_EQ(launched, (std::vector<std::u16string>{u"app.4"}));

  // A finger that moves away before lifting is no tap.
  launched.clear();
  drag({centre(first), {first.midX(), first.midY() + 40}});
  // The finger ends where it began and strayed by only 5 points, so it is the cancelled phase that
  // must prevent the launch.
  drag({centre(first), {first.midX() + 5, first.midY()}, centre(first)}, TouchPhase::Cancelled);
  EXPECT_TRUE(launched.empty());
}

TEST_F(HomeScreenTest, DragTurnsThePageFollowingTheFingerAndRestsOnAWholePage) {
  // 50 points are not enough to turn the page, while the 100 points of the next drag are.
  drag({{300, 300}, {250, 300}});  // too short
  EXPECT_EQ(home.page(), 0);

  home.touch(TouchPhase::Began, {300, 300});
  home.touch(TouchPhase::Moved, {200, 310});
  // Only the horizontal part counts: from 300 to 200 is -100, and the 10 points down are ignored.
  EXPECT_DOUBLE_EQ(home.dragOffset(), -100);
  // Both pages show while they move: the first page's icons shifted, the next page's coming in.
  const HomeLayout layout(ljp::Size{375, 667});
  // Four applications in the dock and 24 on the first page come before it, so app.28 is the first
  // icon of the second page.
  const auto* firstOnNext = placeOf(u"app.28");
  ASSERT_NE(firstOnNext, nullptr);
  // The next page lies one screen width, 375 points, to the right and has followed the finger 100
  // points to the left.
  EXPECT_DOUBLE_EQ(firstOnNext->frame.minX(), layout.gridIconFrame(0).minX() + 375 - 100);
  EXPECT_DOUBLE_EQ(placeOf(u"app.4")->frame.minX(), layout.gridIconFrame(0).minX() - 100);
  // The dock does not move with the pages.
  EXPECT_EQ(placeOf(u"app.0")->frame, layout.dockIconFrame(0, 4));
  home.touch(TouchPhase::Ended, {200, 310});
  EXPECT_EQ(home.page(), 1);
  EXPECT_EQ(home.dragOffset(), 0);
  // Once the page rests, the icons of the page left behind are no longer listed.
  EXPECT_EQ(placeOf(u"app.4"), nullptr);

  // Past the last page the pages give only a little and stay.
  home.touch(TouchPhase::Began, {300, 300});
  home.touch(TouchPhase::Moved, {0, 300});
  // The finger went 300 points but the pages only 100. That offset was enough to turn the page
  // before, so the page stays because there is none after it.
  EXPECT_DOUBLE_EQ(home.dragOffset(), -100);
  home.touch(TouchPhase::Ended, {0, 300});
  EXPECT_EQ(home.page(), 1);

  // A cancelled drag leaves the page; a vertical one is no drag.
  drag({{50, 300}, {300, 300}}, TouchPhase::Cancelled);
  // 70 points across against 300 down, so the movement counts as vertical.
  drag({{50, 100}, {120, 400}});
  EXPECT_EQ(home.page(), 1);
  // The same path as the cancelled drag above, now ended normally, does turn the page.
  drag({{50, 300}, {300, 300}});
  EXPECT_EQ(home.page(), 0);

  // When the catalogue shrinks the page stays a real one.
  drag({{300, 300}, {50, 300}});
  setApps(10);
  EXPECT_EQ(home.page(), 0);
  EXPECT_TRUE(launched.empty());
}

TEST_F(HomeScreenTest, CardCoversTheIconsUntilItsBarOrTheHomeGestureClosesIt) {
  const HomeLayout layout(ljp::Size{375, 667});
  const ljp::Point icon = centre(layout.gridIconFrame(0));
  const ljp::Point bar = centre(layout.cardBarFrame());
  // Opens the card directly, without a launch, so `launched` stays empty until the tap at the end.
  home.openCard(u"app.4");
  ASSERT_TRUE(home.card());
  EXPECT_EQ(home.card()->name, u"App 4");

  struct Step {
    const char* what;
    std::vector<ljp::Point> path;
    bool staysOpen;
  };
  // From the bottom edge, 35 points up leave the card open and 102 close it. The tap 90 points
  // beside the bar's centre closes it too, so the area that answers is wider than the middle of
  // the bar.
  const Step steps[] = {
      {"a tap on an icon beneath", {icon}, true},
      {"a drag across", {{300, 300}, {20, 300}}, true},
      {"a short swipe up from the bottom edge", {{187, 660}, {187, 640}, {187, 625}}, true},
      {"a swipe up from the middle", {{187, 400}, {187, 200}, {187, 100}}, true},
      {"a sideways swipe along the bottom edge", {{100, 660}, {300, 650}}, true},
      {"a swipe up from the bottom edge", {{187, 662}, {187, 600}, {187, 560}}, false},
      {"a tap on the bar", {bar}, false},
      {"a tap just beside the bar", {{bar.x + 90, bar.y}}, false},
      {"a tap above the bar", {{bar.x, 600}}, true},
  };
  for (const auto& step : steps) {
    // Some steps close the card, so each one starts by opening it again.
    home.openCard(u"app.4");
    if (step.path.size() == 1)
      tap(step.path[0]);
    else
      drag(step.path);
    EXPECT_EQ(home.card().has_value(), step.staysOpen) << step.what;
  }
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(home.page(), 0);

  // An identifier the catalogue does not have is shown as the card's name.
  home.openCard(u"not.in.catalogue");
  EXPECT_EQ(home.card()->name, u"not.in.catalogue");
  home.closeCard();
  EXPECT_FALSE(home.card());
  // The same point that did nothing under the card launches now, which shows that the card was
  // what held the tap back.
  tap(icon);
  EXPECT_EQ(launched, (std::vector<std::u16string>{u"app.4"}));
}

TEST_F(HomeScreenTest, NoMainScreenShowsAndTakesNothing) {
  // The 33 applications are still loaded, so the empty list comes from the missing screen alone.
  // The next test's SetUp configures a screen again.
  ljp::Screen::configureMainScreen(std::nullopt);
  EXPECT_TRUE(home.visibleIcons().empty());
  tap({30, 60});
  // With a screen, this drag of 280 points would have turned the page.
  drag({{300, 300}, {20, 300}});
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(home.page(), 0);
}

}  // namespace
