// Filling the overlay from the catalogue and the preferences store.
#include "LauncherHarness.h"

namespace {

using lj::test::LauncherHarness;

// Entries without an application are skipped, and the order shown in the list is kept, so callers
// can check sorting.
std::vector<std::string> identifiers(const std::shared_ptr<LJList>& list) {
  std::vector<std::string> out;
  for (auto& entry : list->labels())
    if (entry->app()) out.push_back(ljp::utf8FromUtf16(entry->app()->displayIdentifier()));
  return out;
}

// Sorted by identifier, so the result tells which applications the strip holds and not under which
// letter or in what order.
std::vector<std::string> filed(const std::shared_ptr<LJView>& view) {
  std::vector<std::string> out;
  for (auto& [title, bucket] : view->alphabetPanel()->apps())
    for (auto& app : bucket) out.push_back(ljp::utf8FromUtf16(app->displayIdentifier()));
  std::sort(out.begin(), out.end());
  return out;
}

class FillTest : public LauncherHarness {};

// The hidden application is also marked as a favourite and a recent, so each of the three places
// must leave it out. A stored False, as for Maps, does not hide.
TEST_F(FillTest, HiddenApplicationsAreShownNowhereAndTheirIconsNeverAsked) {
  catalogue->add(u"com.example.mail", u"Mail");
  catalogue->add(u"com.example.maps", u"Maps");
  catalogue->add(u"com.example.notes", u"Notes");
  catalogue->add(u"com.example.secret", u"Secret");
  writePrefsWithPython(
      "{'LJBlacklist-com.example.secret': True, 'LJBlacklist-com.example.maps': False,"
      " 'LJFavourite-com.example.secret': True, 'LJRecents': ['com.example.secret', 'com.example.mail']}");
  startUp();
  activate();
  auto v = view();
  EXPECT_EQ(filed(v),
            (std::vector<std::string>{"com.example.mail", "com.example.maps", "com.example.notes"}));
  EXPECT_TRUE(identifiers(v->favouritesPanel()).empty());
  EXPECT_EQ(identifiers(v->recentPanel()), std::vector<std::string>{"com.example.mail"});
  // Each visible application is asked for once, in catalogue order, although Mail appears both in
  // the strip and among the recents.
  EXPECT_EQ(catalogue->iconRequests,
            (std::vector<std::u16string>{u"com.example.mail", u"com.example.maps", u"com.example.notes"}));
  EXPECT_EQ(v->superview(), controller()->ljw());
}

// The stored recents are mail, gone, zebra. Gone is not in the catalogue, and zebra was added
// before mail, so the panel shows zebra, mail. The text 'YES' counts as true for a favourite, and
// this store is written in the binary form.
TEST_F(FillTest, FavouriteAndRecentShareOneRecordAndRecentsFollowTheCatalogueOrder) {
  catalogue->add(u"com.example.zebra", u"Zebra");
  catalogue->add(u"com.example.apple", u"Apple");
  catalogue->add(u"com.example.mail", u"Mail");
  writePrefsWithPython(
      "{'LJFavourite-com.example.zebra': True, 'LJFavourite-com.example.apple': 'YES',"
      " 'LJRecents': ['com.example.mail', 'com.example.gone', 'com.example.zebra']}",
      /*binary=*/true);
  startUp();
  activate();
  auto v = view();
  // Favourites are sorted; recents keep the catalogue's order, whatever the stored order; unknown ones are
  // ignored.
  EXPECT_EQ(identifiers(v->favouritesPanel()),
            (std::vector<std::string>{"com.example.apple", "com.example.zebra"}));
  EXPECT_EQ(identifiers(v->recentPanel()),
            (std::vector<std::string>{"com.example.zebra", "com.example.mail"}));
  // The comparisons below are between pointers: the panels must hold the very record filed in the
  // strip, not an equal copy. Zebra is last among the sorted favourites but first among the
  // recents, hence back() and front().
  auto zebraInStrip = v->alphabetPanel()->apps().at(u"Z").front();
  EXPECT_EQ(v->favouritesPanel()->labels().back()->app(), zebraInStrip);
  EXPECT_EQ(v->recentPanel()->labels().front()->app(), zebraInStrip);
  EXPECT_EQ(v->recentPanel()->recents().front(), zebraInStrip);
}

// Only a single mark at the very start is removed. Beta begins with two and keeps one, the mark
// inside Gamma stays, and an empty name passes through unchanged.
TEST_F(FillTest, LeadingLeftToRightMarkIsDroppedOnce) {
  catalogue->add(u"a", u"\u200EAlpha");
  catalogue->add(u"b", u"\u200E\u200EBeta");
  catalogue->add(u"c", u"Ga\u200Emma");
  catalogue->add(u"d", u"");
  startUp();
  activate();
  std::map<std::string, std::u16string> names;
  for (auto& [title, bucket] : view()->alphabetPanel()->apps())
    for (auto& app : bucket) names[ljp::utf8FromUtf16(app->displayIdentifier())] = app->displayName();
  EXPECT_EQ(names["a"], u"Alpha");
  EXPECT_EQ(names["b"], u"\u200EBeta");
  EXPECT_EQ(names["c"], u"Ga\u200Emma");
  EXPECT_EQ(names["d"], u"");
}

// No preferences are written here, so the fill must cope with a missing store and fall back to
// showing the whole catalogue.
TEST_F(FillTest, WithoutAStoreEverythingIsShownAndNothingIsFavouriteOrRecent) {
  catalogue->add(u"com.example.mail", u"Mail");
  catalogue->add(u"com.example.maps", u"Maps");
  startUp();
  activate();
  EXPECT_EQ(filed(view()).size(), 2u);
  EXPECT_TRUE(view()->favouritesPanel()->labels().empty());
  EXPECT_TRUE(view()->recentPanel()->labels().empty());
}

TEST_F(FillTest, AnUnreadableStoreCountsAsEmpty) {
  catalogue->add(u"com.example.mail", u"Mail");
  FILE* f = std::fopen(prefsPath.c_str(), "w");
  // The text stops before the dictionary and the list are closed, but after a complete entry that
  // would hide Mail. Expecting 1 filed application, and not 0, shows that a damaged store is
  // dropped whole and the part before the damage is not used.
  std::fputs("<?xml version=\"1.0\"?><plist><dict><key>LJBlacklist-com.example.mail</key><true/>", f);
  std::fclose(f);
  startUp();
  activate();
  EXPECT_EQ(filed(view()).size(), 1u);
}

// With nothing to file, the fill must still finish and attach the view to its window, leaving the
// strip without entries.
TEST_F(FillTest, AnEmptyCatalogueStillSortsAndShowsTheView) {
  startUp();
  activate();
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->superview(), controller()->ljw());
  EXPECT_TRUE(view()->alphabetPanel()->labels().empty());
}

// Both sources change while the overlay is closed. The second opening must show 2 applications and
// the new favourite, so nothing may be carried over from the first fill.
TEST_F(FillTest, EveryActivationReadsTheCatalogueAndStoreAgain) {
  catalogue->add(u"com.example.mail", u"Mail");
  startUp();
  activate();
  controller()->deactivate();
  catalogue->add(u"com.example.notes", u"Notes");
  writePrefsWithPython("{'LJFavourite-com.example.notes': True}");
  activate();
  EXPECT_EQ(filed(view()).size(), 2u);
  EXPECT_EQ(identifiers(view()->favouritesPanel()), std::vector<std::string>{"com.example.notes"});
}

}  // namespace
