// Every setting takes effect at the next activation, read from a store that Python's own property-list writer
// made, in both of its forms, and seen through the host's dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HostRun.h"
#include "HostSession.h"
#include "PythonPlist.h"
#include "TempDir.h"

namespace {

using lj::test::findInDump;
using json = lj::test::Json;

// Writes a preferences store from a Python dict literal, activates a headless host on it and
// compares the dumped views with what the setting should do. The parameter picks the XML or binary
// form, so each test runs once per form. Most tests start a new host for each store, which keeps
// settings from leaking between cases; the white theme test keeps one process alive instead,
// because what survives a rewritten store is its subject. In both ways the store must be on disk
// before `activate`.
enum class Form { Xml, Binary };

class HostPreferencesTest : public ::testing::TestWithParam<Form> {
 protected:
  // `body` is a Python dict literal.
  void writeStore(const std::string& body) {
    // The same path is overwritten on each call, so a later store replaces the earlier one whole
    // and its missing keys are really absent.
    const auto written = lj::test::writePlistWithPython(body, prefs, GetParam() == Form::Binary);
    ASSERT_EQ(written.exitStatus, 0) << written.err;
  }
  std::vector<std::string> args() const {
    return {"--catalogue", std::string(LJ_FIXTURES_DIR) + "/gesture/catalogue.plist", "--prefs", prefs};
  }
  // Each call starts a host process of its own and returns its first dump, or a null value if the
  // host wrote none.
  json shown(const std::string& body) {
    writeStore(body);
    auto r = lj::test::runHost("activate\ndump\n", args(), dir.path());
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    auto dumps = r.dumps();
    return dumps.empty() ? json() : dumps[0];
  }
  // The result refers into `dump`, so it is valid only as long as that dump. Passing `shown(...)`
  // directly works within a single expression; a reference kept longer needs a named dump.
  static const json& view(const json& dump, const std::string& name) {
    static const json missing;
    const json* v = findInDump(dump, name);
    EXPECT_NE(v, nullptr) << name;
    return v ? *v : missing;
  }
  static const json& launcher(const json& dump) { return dump["windows"][0]["subviews"][0]; }

  lj::test::TempDir dir;
  // Initialised from `dir`, which therefore has to be declared before it.
  std::string prefs = dir.file("prefs.plist");
};

TEST_P(HostPreferencesTest, AnEmptyStoreGivesTheDefaults) {
  const json d = shown("{}");
  EXPECT_EQ(view(d, "recentPanel")["mode"], 4);
  EXPECT_EQ(view(d, "favouritesPanel")["mode"], 4);
  EXPECT_FALSE(view(d, "recentPanel")["hidden"].get<bool>());
  EXPECT_FALSE(view(d, "favouritesPanel")["hidden"].get<bool>());
  EXPECT_FALSE(view(d, "cursor")["hidden"].get<bool>());
  EXPECT_EQ(view(d, "closeButton")["alpha"], 1.0);
  EXPECT_EQ(view(d, "alphabetPanelSublist")["maxElementCount"], 9);
  EXPECT_EQ(view(d, "background")["class"], "EffectView");
  EXPECT_EQ(view(d, "background")["effect"], "dark");
  const json& v = launcher(d);
  EXPECT_EQ(v["class"], "LJView");
  EXPECT_EQ(v["side"], 0);
  EXPECT_FALSE(v["useLegacyBlur"].get<bool>());
  EXPECT_FALSE(v["useAnimation"].get<bool>());
  EXPECT_FALSE(v["groupNonStandardLetters"].get<bool>());
  EXPECT_EQ(d["flags"], json({{"globalWhiteTheme", false}, {"globalShowBundleIdentifiers", false}}));
}

// The stored value comes out reversed: False under `favouritesHidden` hides the panel and True
// shows it. The other panel is checked too, so that one key is seen not to affect both.
TEST_P(HostPreferencesTest, HiddenKeysAreNegated) {
  for (bool stored : {false, true}) {
    const std::string value = stored ? "True" : "False";
    const json favourites = shown("{'favouritesHidden': " + value + "}");
    EXPECT_EQ(view(favourites, "favouritesPanel")["hidden"].get<bool>(), !stored);
    EXPECT_EQ(view(favourites, "favouritesPanel")["forceHidden"].get<bool>(), !stored);
    EXPECT_FALSE(view(favourites, "recentPanel")["hidden"].get<bool>());
    const json recents = shown("{'recentsHidden': " + value + "}");
    EXPECT_EQ(view(recents, "recentPanel")["hidden"].get<bool>(), !stored);
    if (!stored) {
      // The favourites panel takes the recents panel's place at the top, at double height.
      EXPECT_EQ(view(recents, "favouritesPanel")["frame"], json({55.0, 5.0, 265.0, 657.0}));
    }
  }
}

TEST_P(HostPreferencesTest, CloseButtonAndCursor) {
  // True gives the faint button, at 0.05, and False the opaque one, the same as an empty store.
  EXPECT_EQ(view(shown("{'showClose': True}"), "closeButton")["alpha"], 0.05);
  EXPECT_EQ(view(shown("{'showClose': False}"), "closeButton")["alpha"], 1.0);
  EXPECT_TRUE(view(shown("{'showCursor': False}"), "cursor")["hidden"].get<bool>());
  EXPECT_FALSE(view(shown("{'showCursor': True}"), "cursor")["hidden"].get<bool>());
}

TEST_P(HostPreferencesTest, TheRecentsLayoutCapsTheSublist) {
  // Pairs of stored layout and expected cap: 0 gives 3, 4 gives 9 as in an empty store, and both 1
  // and 2 give 7.
  for (auto [mode, cap] : {std::pair{0, 3}, {4, 9}, {1, 7}, {2, 7}}) {
    const json d = shown("{'recentsGridMode': " + std::to_string(mode) + "}");
    EXPECT_EQ(view(d, "recentPanel")["mode"], mode);
    EXPECT_EQ(view(d, "alphabetPanelSublist")["maxElementCount"], cap) << mode;
  }
}

// The value 5 is kept as stored, not replaced by a default, and this first activation lays out on
// the left with the alphabet panel at x = 0. Side 1 puts the panel at x = 325, by the right edge.
TEST_P(HostPreferencesTest, AnUnknownSideModeFollowsTheFinger) {
  const json d = shown("{'sideMode': 5}");
  EXPECT_EQ(launcher(d)["side"], 5);
  EXPECT_TRUE(launcher(d)["isLayoutLeft"].get<bool>());
  EXPECT_EQ(view(d, "alphabetPanel")["frame"][0], 0.0);
  const json right = shown("{'sideMode': 1}");
  EXPECT_FALSE(launcher(right)["isLayoutLeft"].get<bool>());
  EXPECT_EQ(view(right, "alphabetPanel")["frame"][0], 325.0);
}

// One process goes through three stores. The second omits both flags, which stay true, while
// `sideMode` changes to 2. The third stores an explicit False, and only that turns the white theme
// off. The launcher is deactivated before each rewrite so that the next `activate` reads the store
// again.
TEST_P(HostPreferencesTest, TheWhiteThemeOutlivesItsKeyUntilTheProcessEnds) {
  writeStore("{'whiteTheme': True, 'showBundleIdentifiers': True}");
  lj::test::HostSession host(args(), dir.path());
  host.send("activate");
  json d = host.dump();
  EXPECT_EQ(d["flags"], json({{"globalWhiteTheme", true}, {"globalShowBundleIdentifiers", true}}));
  EXPECT_EQ(view(d, "background")["effect"], "light");
  host.send("deactivate");
  writeStore("{'sideMode': 2}");
  host.send("activate");
  d = host.dump();
  EXPECT_EQ(d["flags"], json({{"globalWhiteTheme", true}, {"globalShowBundleIdentifiers", true}}));
  EXPECT_EQ(view(d, "background")["effect"], "light");
  EXPECT_EQ(launcher(d)["side"], 2) << "the rest of the store was read afresh";
  host.send("deactivate");
  writeStore("{'whiteTheme': False}");
  host.send("activate");
  EXPECT_FALSE(host.dump()["flags"]["globalWhiteTheme"].get<bool>());
  EXPECT_EQ(host.finish(), 0);
}

// The lambda supplies the test name suffix, which must be unique and made of plain identifier
// characters.
INSTANTIATE_TEST_SUITE_P(Forms, HostPreferencesTest, ::testing::Values(Form::Xml, Form::Binary),
                         [](const auto& info) { return info.param == Form::Xml ? "Xml" : "Binary"; });

}  // namespace
