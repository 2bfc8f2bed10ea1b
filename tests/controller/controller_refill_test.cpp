// Activations after the first take the records and the filing the last fill made when nothing they come from
// changed: the same catalogue, the same hidden applications, the same icons.
#include <cstdlib>

#include "LauncherHarness.h"

namespace {

using lj::test::LauncherHarness;

// A catalogue that hands out one list and keeps each icon until the test replaces it, as a catalogue that
// keeps its decoded icons does.
class KeptIconsCatalogue : public ljp::CatalogueBackend {
 public:
  // Every identifier gets its icon up front; one listed twice ends up with a single icon, since
  // the map is keyed by identifier.
  explicit KeptIconsCatalogue(std::vector<ljp::CatalogueEntry> entries)
      : entries_(std::make_shared<const std::vector<ljp::CatalogueEntry>>(std::move(entries))) {
    for (const auto& entry : *entries_) replaceIcon(entry.identifier);
  }
  std::vector<ljp::CatalogueEntry> applications() override { return *entries_; }
  // The same pointer each time, where applications() hands out a fresh copy, so identity alone can
  // show that the list is unchanged.
  Entries sharedApplications() override { return entries_; }
  // The number is ignored, so repeated requests get the same object until replaceIcon() runs; an
  // unknown identifier gets null.
  std::shared_ptr<const ljp::Image> icon(int, const std::u16string& identifier) override {
    const auto found = icons.find(identifier);
    return found == icons.end() ? nullptr : found->second;
  }
  // The pixels are the same each time (2 x 2 x 4 = 16 bytes of 0xff), so a replaced icon differs
  // from the old one only by being another object. It is made before the old one is let go, so the
  // two cannot share an address.
  void replaceIcon(const std::u16string& identifier) {
    icons[identifier] = std::make_shared<ljp::Image>(2, 2, std::vector<std::uint8_t>(16, 0xff));
  }
  std::map<std::u16string, std::shared_ptr<const ljp::Image>> icons;

 private:
  Entries entries_;
};

class RefillTest : public LauncherHarness {
 protected:
  // The test keeps its own pointer to the catalogue so that it can replace an icon between two
  // showings.
  void use(std::vector<ljp::CatalogueEntry> entries) {
    kept = std::make_shared<KeptIconsCatalogue>(std::move(entries));
    ljp::ApplicationList::sharedApplicationList().setBackend(kept);
  }
  // `at` counts within one letter, from 0; a missing letter or position throws, which fails the
  // test.
  LJAppPtr inStrip(const std::u16string& title, std::size_t at = 0) {
    return view()->alphabetPanel()->apps().at(title).at(at);
  }
  void showAgain() {
    deactivate();
    activate();
  }
  std::shared_ptr<KeptIconsCatalogue> kept;
};

TEST_F(RefillTest, UnchangedRecordsAreTakenAgainAndStaySharedWithThePanels) {
  use({{u"com.example.mail", u"Mail"}, {u"com.example.maps", u"Maps"}, {u"com.example.zebra", u"Zebra"}});
  writePrefsWithPython("{'LJFavourite-com.example.zebra': True, 'LJRecents': ['com.example.maps']}");
  startUp();
  activate();
  const LJAppPtr zebra = inStrip(u"Z");
  showAgain();
  EXPECT_EQ(inStrip(u"Z"), zebra);
  EXPECT_EQ(view()->favouritesPanel()->labels().at(0)->app(), zebra);
  // Mail and Maps both file under M, with Maps second, hence position 1.
  EXPECT_EQ(view()->recentPanel()->labels().at(0)->app(), inStrip(u"M", 1));
}

TEST_F(RefillTest, TheFilingIsTakenAgainOnlyForTheSameLetterIndexSettingAndLocale) {
  use({{u"com.tencent.xin", u"\u5FAE\u4FE1"},
       {u"jp.camera", u"\u30AB\u30E1\u30E9"},
       {u"com.google.chrome", u"Chrome"}});
  const auto letters = [&] {
    std::vector<std::u16string> out;
    for (const auto& entry : view()->alphabetPanel()->labels()) out.push_back(entry->text());
    return out;
  };
  // Set before the first fill, which files by the locale because the setting says 'locale'.
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  writePrefsWithPython("{'letterIndex': 'locale'}");
  startUp();
  activate();
  EXPECT_EQ(letters(), (std::vector<std::u16string>{u"#", u"C", u"W"}));
  const LJAppPtr weixin = inStrip(u"W");
  showAgain();
  EXPECT_EQ(inStrip(u"W"), weixin);

  // The same setting, another locale.
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  showAgain();
  // W has gone and the kana letter has come although the catalogue is the same, so the Chinese
  // filing cannot have been used again.
  EXPECT_EQ(letters(), (std::vector<std::u16string>{u"#", u"C", u"\u304B"}));
  const LJAppPtr camera = inStrip(u"\u304B");

  // The same locale, named by the setting itself.
  writePrefsWithPython("{'letterIndex': 'ja-JP'}");
  showAgain();
  EXPECT_EQ(letters(), (std::vector<std::u16string>{u"#", u"C", u"\u304B"}));
  // The letters match the last showing, so only the record's identity reveals that the changed
  // setting led to a new fill.
  EXPECT_NE(inStrip(u"\u304B"), camera);
  // The environment belongs to the whole process, so a locale left set would reach the tests that
  // run after this one.
  unsetenv("LC_ALL");
}

TEST_F(RefillTest, AReplacedIconMakesNewRecords) {
  use({{u"com.example.mail", u"Mail"}, {u"com.example.zebra", u"Zebra"}});
  writePrefsWithPython("{'LJFavourite-com.example.zebra': True}");
  startUp();
  activate();
  const LJAppPtr zebra = inStrip(u"Z");
  kept->replaceIcon(u"com.example.zebra");
  showAgain();
  EXPECT_NE(inStrip(u"Z"), zebra);
  EXPECT_EQ(inStrip(u"Z")->image(), kept->icons.at(u"com.example.zebra"));
  // The favourites must move to the new record too; one still holding the old record would show
  // the old icon.
  EXPECT_EQ(view()->favouritesPanel()->labels().at(0)->app(), inStrip(u"Z"));
}

TEST_F(RefillTest, AnIdentifierListedTwiceIsAFavouriteTwiceEveryTime) {
  use({{u"com.example.twin", u"Twin"}, {u"com.example.mail", u"Mail"}, {u"com.example.twin", u"Twin"}});
  writePrefsWithPython("{'LJFavourite-com.example.twin': True, 'LJRecents': ['com.example.twin']}");
  startUp();
  // The first showing makes the records and the second may take them again. Matching old records
  // by identifier alone could fold the twins into one, so both showings must count two in every
  // panel.
  for (int showing = 0; showing < 2; ++showing) {
    if (showing == 0) {
      activate();
    } else {
      showAgain();
    }
    // Stops the test here, as the lines below would go through a null view.
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->favouritesPanel()->labels().size(), 2u) << "showing " << showing;
    EXPECT_EQ(view()->recentPanel()->labels().size(), 2u) << "showing " << showing;
    EXPECT_EQ(view()->alphabetPanel()->apps().at(u"T").size(), 2u) << "showing " << showing;
  }
}

}  // namespace
