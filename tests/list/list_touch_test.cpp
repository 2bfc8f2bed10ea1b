/*
 * Plays touches and releases on the letter strip and its sublist and checks what they show,
 * remember and ask of the delegate. A touch on a letter highlights it, fills the sublist with that
 * letter's applications and centres the sublist on it; a touch in the sublist highlights an
 * application. A release launches only when it lands on the application highlighted by an earlier
 * touch, so the tests touch first and release second. Points are in the coordinates of the list
 * that receives them, which is why an entry's center can be passed straight in.
 */
#include <gtest/gtest.h>

#include "list_test_support.h"

using lj::test::FloatRect;
using lj::test::frameIs;
using lj::test::makeApp;
using lj::test::makeApps;

namespace {

// The strip and the sublist, with what they ask of the launcher's delegate recorded.
class ListTouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four letters of 137 points each: A with one application, M with two, N and Z with three.
    launcher.file({{"A", 1}, {"M", 2}, {"N", 3}, {"Z", 3}});
  }

  // What a release that launches `id` asks: the recent is stored before the launch closes the overlay.
  static std::vector<std::string> launchOf(const std::string& id) {
    return {"addRecentApp " + id, "openApp " + id};
  }

  void touchLetter(const std::string& title) {
    launcher.strip->touchedAtPoint(launcher.letter(title)->center());
  }

  // Returns the app pointers in display order, so comparing the result checks identity as well as
  // order.
  std::vector<LJAppPtr> shownApps(const LJList& list) const {
    std::vector<LJAppPtr> out;
    for (const auto& entry : list.labels()) out.push_back(entry->app());
    return out;
  }

  // Declared before the launcher so that it is installed before the lists are built and destroyed
  // after them.
  std::shared_ptr<lj::test::RecordingDelegate> delegate = lj::test::RecordingDelegate::install();
  lj::test::StripAndSublist launcher;
};

TEST_F(ListTouchTest, MovingFromLetterToLetterRefillsAndPlacesTheSublist) {
  const auto m = launcher.letter("M");
  const auto n = launcher.letter("N");
  auto& sublist = *launcher.sublist;

  touchLetter("M");
  EXPECT_EQ(launcher.strip->currentlyTouchedPanel(), m);
  EXPECT_EQ(m->backgroundColor(), m->getHighLightColor());
  EXPECT_EQ(shownApps(sublist), launcher.strip->apps().at(u"M"));
  EXPECT_EQ(sublist.titleLabel()->text(), u"M");
  // The height is the 30-point title band plus 2 × 40 for the applications, 110 in all, so half of
  // it, 55, is taken off the letter's centre: 215.5 - 55 = 160.5.
  EXPECT_TRUE(frameIs(sublist.frame(), {55, static_cast<float>(m->center().y) - 55, 150, 110}));
  EXPECT_EQ(sublist.backgroundColor(), ljp::Color::black().withAlphaComponent(0.5));

  // A copy of the entries, taken before the refill, to show below that growing from two
  // applications to three reuses the existing panels.
  const auto entries = sublist.labels();
  // The top edge of N is also the bottom edge of M, at y = 284. The shared edge belongs to the
  // lower entry, and x = 49 is still inside the 50-point strip.
  launcher.strip->touchedAtPoint({49, static_cast<double>(n->frame().y())});
  EXPECT_EQ(launcher.strip->currentlyTouchedPanel(), n);
  EXPECT_EQ(m->backgroundColor(), LJPanel::defaultColor());
  EXPECT_EQ(n->backgroundColor(), n->getHighLightColor());
  EXPECT_EQ(shownApps(sublist), launcher.strip->apps().at(u"N"));
  EXPECT_EQ(sublist.labels()[0], entries[0]);
  EXPECT_EQ(sublist.labels()[1], entries[1]);
  EXPECT_EQ(sublist.titleLabel()->text(), u"N");
  EXPECT_TRUE(frameIs(sublist.frame(), {55, static_cast<float>(n->center().y) - 75, 150, 150}));
}

TEST_F(ListTouchTest, TheLastLetterPushesTheSublistBackInside) {
  const auto z = launcher.letter("Z");
  ASSERT_GT(z->center().y + 75 - 563, 0);  // centred on Z, the sublist would run off the bottom
  touchLetter("Z");
  // Z is centred at 489.5, so a height of 150 would end at 564.5, past the limit of 568 - 5 = 563.
  // The top therefore moves up to 563 - 150 = 413.
  EXPECT_TRUE(frameIs(launcher.sublist->frame(), {55, 413, 150, 150}));
}

TEST_F(ListTouchTest, FirstTouchHeightIncludesTheTitleBand) {
  // Three applications need 30 + 3 × 40 = 150. Twenty would need 830, so the height stops at 568 -
  // 5 - 5 = 558 and the entries shrink to (558 - 30) / 20 = 26.4 points.
  for (const auto& [count, height] : std::vector<std::pair<int, float>>{{3, 150}, {20, 558}}) {
    lj::test::StripAndSublist fresh;
    fresh.file({{"Q", count}});
    // A new pair for each count, because the title label must not exist yet: it is made by the
    // first touch, and the height has to count it at once.
    ASSERT_FALSE(fresh.sublist->titleLabel());
    fresh.strip->touchedAtPoint(fresh.letter("Q")->center());
    EXPECT_FLOAT_EQ(static_cast<float>(fresh.sublist->frame().height()), height) << count;
    EXPECT_TRUE(frameIs(fresh.sublist->labels()[0]->frame(), {0, 30, 150, (height - 30) / count})) << count;
  }
}

TEST_F(ListTouchTest, MovingInsideTheSameLetterDoesNotRefill) {
  touchLetter("M");
  auto& sublist = *launcher.sublist;
  // The selection made here and the centre moved on the next lines are markers: filling or placing
  // the sublist again would wipe out both.
  sublist.touchedAtPoint({75, 35});
  ASSERT_TRUE(sublist.currentlyTouchedPanel());
  sublist.setCenter({sublist.center().x, 300});

  const auto m = launcher.letter("M");
  launcher.strip->touchedAtPoint({1, m->frame().y() + 1});
  EXPECT_TRUE(sublist.currentlyTouchedPanel());  // a refill would have forgotten it
  EXPECT_DOUBLE_EQ(sublist.center().y, 300);
  EXPECT_EQ(launcher.strip->currentlyTouchedPanel(), m);
}

TEST_F(ListTouchTest, PointsOnNoEntryKeepTheHighlight) {
  touchLetter("M");
  const auto m = launcher.letter("M");
  // The first two points fall in the strip's 10-point padding above and below the letters. The
  // last two miss sideways; x = 50 is already outside, since the right edge does not belong to the
  // entry.
  for (ljp::Point p : {ljp::Point{25, 5}, ljp::Point{25, 563}, ljp::Point{50, 200}, ljp::Point{-1, 200}}) {
    launcher.strip->touchedAtPoint(p);
    EXPECT_EQ(launcher.strip->currentlyTouchedPanel(), m) << p.x << "," << p.y;
  }
  // The sublist's title band and the empty label are not entries.
  launcher.sublist->touchedAtPoint({75, 10});
  EXPECT_FALSE(launcher.sublist->currentlyTouchedPanel());
}

TEST_F(ListTouchTest, FrozenListIgnoresTouches) {
  touchLetter("M");
  launcher.strip->setIsFrozen(true);
  touchLetter("N");
  EXPECT_EQ(launcher.strip->currentlyTouchedPanel(), launcher.letter("M"));
  EXPECT_EQ(launcher.letter("N")->backgroundColor(), LJPanel::defaultColor());
  EXPECT_EQ(launcher.sublist->titleLabel()->text(), u"M");
}

TEST_F(ListTouchTest, ClearSelectionThenTheSameEntryAgain) {
  touchLetter("M");
  const auto m = launcher.letter("M");
  launcher.strip->clearSelection();
  EXPECT_FALSE(launcher.strip->currentlyTouchedPanel());
  EXPECT_EQ(m->backgroundColor(), LJPanel::defaultColor());
  // Filled with other applications so that the second touch on M has something to put back. If
  // clearSelection left M as the current entry, that touch would count as a move inside the same
  // letter and skip the refill.
  launcher.sublist->replaceLabelsWith(launcher.strip->apps().at(u"N"));

  touchLetter("M");
  EXPECT_EQ(launcher.strip->currentlyTouchedPanel(), m);
  EXPECT_EQ(m->backgroundColor(), m->getHighLightColor());
  EXPECT_EQ(shownApps(*launcher.sublist), launcher.strip->apps().at(u"M"));
}

TEST_F(ListTouchTest, ReleaseOnTheHighlightedApplicationRecordsThenLaunches) {
  touchLetter("N");
  auto& sublist = *launcher.sublist;
  const auto entry = sublist.labels()[1];
  sublist.touchedAtPoint(entry->center());
  ASSERT_EQ(sublist.currentlyTouchedPanel(), entry);
  sublist.releasedAtPoint(entry->center());

  EXPECT_EQ(delegate->calls, launchOf(lj::test::utf8(entry->app()->displayIdentifier())));
  // The list keeps its own recents in addition to telling the delegate.
  EXPECT_EQ(sublist.recents(), std::vector<LJAppPtr>{entry->app()});
  EXPECT_EQ(entry->backgroundColor(), LJPanel::defaultColor());
  EXPECT_EQ(sublist.currentlyTouchedPanel(), entry);  // a release does not change the selection
}

TEST_F(ListTouchTest, ReleasesThatLaunchNothing) {
  touchLetter("N");
  auto& sublist = *launcher.sublist;
  const auto first = sublist.labels()[0];
  const auto second = sublist.labels()[1];
  sublist.touchedAtPoint(first->center());

  sublist.releasedAtPoint(second->center());                        // not the highlighted entry
  sublist.releasedAtPoint({75, 10});                                // the title band
  sublist.releasedAtPoint({75, 500});                               // below every entry
  // N is the strip's highlighted entry, so only its lack of an application stops the launch.
  launcher.strip->releasedAtPoint(launcher.letter("N")->center());  // a letter
  // Comes last because it switches launching off for the list; the release after it is on the
  // highlighted entry and would otherwise launch.
  sublist.setStartOnRelease(false);
  sublist.releasedAtPoint(first->center());

  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_TRUE(sublist.recents().empty());
  EXPECT_TRUE(launcher.strip->recents().empty());
}

TEST_F(ListTouchTest, ReleaseIgnoresTheFrozenFlag) {
  auto list = LJList::create(ljp::makeRect(0, 0, 150, 80));
  // With a fixed size the list keeps the frame it was given. It has no title band here, so (10,
  // 10) is inside the first entry.
  list->setDynamicSizeType(LJListSizeFixed);
  list->replaceLabelsWith({makeApp("Mail", "com.apple.mobilemail")});
  list->touchedAtPoint({10, 10});
  list->setIsFrozen(true);
  list->releasedAtPoint({10, 10});
  EXPECT_EQ(delegate->calls, launchOf("com.apple.mobilemail"));
}

// One release against a list whose recents are A, B and C with a cap of three; `after` gives the
// expected recents as indexes, oldest first.
struct CapCase {
  const char* name;
  int released;  // index into A, B, C, D
  std::vector<int> after;
};

class ListRecentsCapTest : public ListTouchTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(ListRecentsCapTest, RecentsStayUniqueByIdentityAndCapped) {
  const auto& c = GetParam();
  const std::vector<LJAppPtr> apps = {makeApp("A"), makeApp("B"), makeApp("C"), makeApp("D")};
  auto list = LJList::create(ljp::makeRect(0, 0, 150, 160));
  list->setDynamicSizeType(LJListSizeFixed);
  list->replaceLabelsWith(apps);
  list->setRecents({apps[0], apps[1], apps[2]});
  list->setMaxElementCount(3);
  // Four entries are still shown after the cap is set: it limits the recents, not the labels, so D
  // can be touched. Releasing D appends it and drops A from the front; releasing B changes
  // nothing.
  list->replaceLabelsWith(apps);

  const auto entry = list->labels()[c.released];
  list->touchedAtPoint(entry->center());
  list->releasedAtPoint(entry->center());
  std::vector<LJAppPtr> expected;
  for (int i : c.after) expected.push_back(apps[i]);
  EXPECT_EQ(list->recents(), expected);
  // The delegate stores the recent and launches the application either way.
  EXPECT_EQ(delegate->calls, launchOf(lj::test::utf8(apps[c.released]->displayIdentifier())));
}

INSTANTIATE_TEST_SUITE_P(CapOfThree, ListRecentsCapTest,
                         ::testing::Values(CapCase{"NewOneDropsTheOldest", 3, {1, 2, 3}},
                                           CapCase{"KnownOneKeepsItsPlace", 1, {0, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListTouchTest, RecentsAreFoundByIdentityNotIdentifier) {
  auto list = LJList::create(ljp::makeRect(0, 0, 150, 80));
  list->setDynamicSizeType(LJListSizeFixed);
  const auto stored = makeApp("Mail", "com.apple.mobilemail");
  // Equal to the stored app in name and identifier but a separate object, so a lookup by
  // identifier would find it and leave one recent instead of two.
  const auto twin = makeApp("Mail", "com.apple.mobilemail");
  list->setRecents({stored});
  list->replaceLabelsWith({twin});
  list->touchedAtPoint({10, 10});
  list->releasedAtPoint({10, 10});
  EXPECT_EQ(list->recents(), (std::vector<LJAppPtr>{stored, twin}));
}

// A launch takes the overlay down at once: here the only owner of the list drops it from inside the launch,
// while releasedAtPoint is still running. AddressSanitizer catches any use of the freed list or entry.
TEST_F(ListTouchTest, ReleaseSurvivesTheOwnerDroppingTheListDuringTheLaunch) {
  auto owner = ljp::View::create(ljp::makeRect(0, 0, 320, 568));
  std::weak_ptr<LJList> weakList;
  std::weak_ptr<LJPanel> weakEntry;
  {
    // The local pointer must go out of scope before the release, leaving the view tree as the only
    // owner. The test keeps weak pointers to the list and its entry.
    auto list = LJList::create(ljp::makeRect(55, 0, 150, 0));
    owner->addSubview(list);
    list->replaceLabelsWith(makeApps("app", 3));
    list->touchedAtPoint(list->labels()[2]->center());
    weakList = list;
    weakEntry = list->labels()[2];
  }
  // Runs inside openApp, after the recent has been recorded, and destroys the list's parent while
  // the release is still on the stack.
  delegate->onOpen = [&owner] { owner.reset(); };

  // A raw pointer on purpose: a shared one held here would keep the list alive and hide the case
  // being tested.
  LJList* raw = weakList.lock().get();
  ASSERT_TRUE(raw);
  // Without a title the entries start at 0 and are 40 points high, so y = 100 lies in the third,
  // from 80 to 120, the one highlighted above.
  raw->releasedAtPoint({75, 100});

  EXPECT_EQ(delegate->calls, launchOf("id.app2"));
  EXPECT_FALSE(owner);
  EXPECT_TRUE(weakList.expired());
  // Whatever the release holds to finish its work must be let go by the time it returns, or the
  // list and entry would outlive their owner.
  EXPECT_TRUE(weakEntry.expired());
}

}  // namespace
