// The view settings read by loadPreferences from a store written by another property-list implementation
// (Python's plistlib, XML and binary) and by the platform's own writer.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gmock/gmock.h>

#include "Files.h"
#include "PythonPlist.h"
#include "common/Text.h"
#include "list/LJList.h"
#include "platform/base/Log.h"
#include "platform/base/Utf.h"
#include "platform/store/PropertyList.h"
#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/ImageView.h"
#include "view_test_support.h"

namespace lj::test {
namespace {

using StoredValue = std::variant<bool, long long, std::string>;
using Store = std::vector<std::pair<std::string, StoredValue>>;

// Writes a value as Python source for the script in storeForms(). Booleans need Python's capital
// letter, and an integer is printed as it is.
std::string pythonLiteral(const StoredValue& value) {
  if (auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
  if (auto* i = std::get_if<long long>(&value)) return std::to_string(*i);
  std::string out = "'";
  for (char ch : std::get<std::string>(value)) {
    // A quote or a backslash would end or alter the Python string, so both get a backslash before
    // them: it's becomes 'it\'s'. Other characters pass unchanged.
    if (ch == '\'' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "'";
}

// Keeps the type of each value, so a boolean is stored as a boolean and not as 1. The settings are
// read by type, and a test of a wrong type depends on this.
ljp::PlistDictionary toDictionary(const Store& store) {
  ljp::PlistDictionary dict;
  for (const auto& [key, value] : store) {
    ljp::PlistPtr v;
    if (auto* b = std::get_if<bool>(&value)) {
      v = ljp::PlistValue::boolean(*b);
    } else if (auto* i = std::get_if<long long>(&value)) {
      v = ljp::PlistValue::integer(*i);
    } else {
      v = ljp::PlistValue::string(ljp::utf16FromUtf8(std::get<std::string>(value)));
    }
    dict.set(ljp::utf16FromUtf8(key), v);
  }
  return dict;
}

// The short way to a store for tests that do not compare writers: one form, binary, written by the
// platform. An assertion that fails here ends this helper and records the failure.
void writePlatformStore(const std::string& path, const Store& store) {
  ASSERT_TRUE(ljp::PropertyListFile::writeAtomically(path, ljp::PlistValue(toDictionary(store)),
                                                     ljp::PlistFormat::Binary));
}

// One store in the four forms a settings pane might leave: Python's plistlib and the platform's own writer,
// each in XML and in binary.
struct StoreForm {
  // Names the form in the trace, so that a failure tells which writer and format it belongs to.
  std::string writer;
  std::string bytes;
};

// Returns the contents as bytes and not as files. The scratch path can therefore be used again for
// another store as soon as this returns.
std::vector<StoreForm> storeForms(const Store& store, const std::string& scratch) {
  std::vector<StoreForm> forms;

  std::ostringstream script;
  script << "d = {";
  // Gives, for example, d = {'sideMode': 1, }, and Python accepts the comma at the end. The keys
  // are not escaped as the values are, so a key must not contain a quote or a backslash.
  for (const auto& [key, value] : store) script << "'" << key << "': " << pythonLiteral(value) << ", ";
  script << "}\nfor fmt, suffix in ((plistlib.FMT_XML, '.xml'), (plistlib.FMT_BINARY, '.bin')):\n"
         << "    with open(sys.argv[1] + suffix, 'wb') as f:\n        f.write(plistlib.dumps(d, fmt=fmt))\n";
  // One run of Python writes both formats, to the scratch path with .xml and .bin added. A failed
  // run is recorded, and the forms from Python are then left out, so the result has two entries
  // instead of four.
  const auto written = runPython(script.str(), {scratch});
  EXPECT_EQ(written.exitStatus, 0) << "python3 with plistlib is needed to write the stores: " << written.err;
  if (written.exitStatus == 0) {
    forms.push_back({"plistlib XML", readFile(scratch + ".xml")});
    forms.push_back({"plistlib binary", readFile(scratch + ".bin")});
  }

  // The platform's two forms are made in memory from the same values and need no scratch file.
  const ljp::PlistValue dict(toDictionary(store));
  for (auto [format, name] : {std::pair{ljp::PlistFormat::Xml, "platform XML"},
                              std::pair{ljp::PlistFormat::Binary, "platform binary"}}) {
    auto bytes = ljp::PropertyListFile::serialize(dict, format);
    EXPECT_TRUE(bytes) << name;
    if (bytes) forms.push_back({name, *bytes});
  }
  return forms;
}

// Written beside the store and renamed over it, as a settings pane does.
void installStore(const std::string& path, const std::string& bytes) {
  {
    // The inner block closes the stream before the rename, so the bytes are flushed by the time
    // the file takes the store's name.
    std::ofstream out(path + ".new", std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Both names are in the same folder, so the rename replaces the old store in one step and a
  // reader finds either the old contents or the new.
  std::filesystem::rename(path + ".new", path);
}

// A store and the check that has to hold for the view built from it, whichever of the four forms
// the store comes in.
struct PreferencesCase {
  const char* label;
  // Integers are written with LL and texts as std::string, so that each one matches an alternative
  // of the variant exactly and none turns into a boolean.
  Store store;
  std::function<void(const LJView&)> check;
};
void PrintTo(const PreferencesCase& c, std::ostream* os) {
  *os << c.label;
}

class LoadPreferencesTest : public ViewTest {};

class PreferencesTest : public LoadPreferencesTest, public ::testing::WithParamInterface<PreferencesCase> {};

TEST_P(PreferencesTest, AppliesTheStoredSettings) {
  const auto& c = GetParam();
  const auto forms = storeForms(c.store, (folder_ / "scratch").string());
  // Four forms are expected, so a machine without a working Python fails here instead of quietly
  // testing half the forms.
  EXPECT_EQ(forms.size(), 4u);
  for (const auto& form : forms) {
    SCOPED_TRACE(form.writer);
    // Both flags belong to the process and change only when their key is present. Without the
    // reset, a theme set by one form would still be in force for the next.
    globalWhiteTheme = false;
    globalShowBundleIdentifiers = false;
    // The store has to be in place before the view is built, because the building includes the
    // reading of the settings.
    installStore(storePath_, form.bytes);
    auto view = buildAsController();
    ASSERT_TRUE(view);
    c.check(*view);
  }
}

// What a view looks like when no setting applied. It reads the two process-wide flags without
// resetting them, so a caller that switched them on has to switch them off first.
void expectDefaults(const LJView& view) {
  EXPECT_EQ(view.favouritesPanel()->mode(), LJListModeGrid);
  EXPECT_EQ(view.recentPanel()->mode(), LJListModeGrid);
  EXPECT_FALSE(view.favouritesPanel()->isHidden());
  EXPECT_FALSE(view.favouritesPanel()->forceHidden());
  EXPECT_FALSE(view.recentPanel()->isHidden());
  EXPECT_FALSE(view.recentPanel()->forceHidden());
  EXPECT_FALSE(view.cursor()->isHidden());
  EXPECT_EQ(view.closeButton()->alpha(), 1.0);
  // The following mode with the strip on the left is the starting point, the same pair that a
  // stored mode with no meaning leads to.
  EXPECT_EQ(view.side(), LJSideModeFollow);
  EXPECT_TRUE(view.isLayoutLeft());
  EXPECT_FALSE(view.useLegacyBlur());
  EXPECT_FALSE(view.useLightBlur());
  EXPECT_FALSE(view.shouldAnimateIn());
  EXPECT_FALSE(view.groupNonStandardLetters());
  EXPECT_FALSE(view.letterIndex());
  EXPECT_FALSE(view.alphabetPanel()->letterIndex());
  EXPECT_FALSE(globalWhiteTheme);
  EXPECT_FALSE(globalShowBundleIdentifiers);
  EXPECT_EQ(view.alphabetPanelSublist()->maxElementCount(), 9);
  // The background is the first subview, so its type tells which kind was made: an effect view
  // here, an image view for the legacy blur.
  auto effect = std::dynamic_pointer_cast<ljp::EffectView>(view.subviews().front());
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->blurStyle(), ljp::kBlurStyleDark);
  EXPECT_EQ(view.cursor()->backgroundColor(), ljp::Color::white().withAlphaComponent(0.5));
}

// Builds the case for one panel and one stored value. A single check serves both keys: it picks
// the panel the key is about and treats the other as the one that has to stay visible.
PreferencesCase hiddenCase(const char* label, const char* key, bool stored) {
  // The key is copied into a string of its own, since the check runs long after this function has
  // returned.
  return {label, {{key, stored}}, [key = std::string(key), stored](const LJView& view) {
            const bool favourites = key == "favouritesHidden";
            const auto& panel = favourites ? view.favouritesPanel() : view.recentPanel();
            const auto& other = favourites ? view.recentPanel() : view.favouritesPanel();
            // The stored value says whether to show the panel.
            EXPECT_EQ(panel->isHidden(), !stored);
            EXPECT_EQ(panel->forceHidden(), !stored);
            EXPECT_FALSE(other->isHidden());
            // In the provisional frame, 300 high, two panels get (300 - 2 * 5 - 5) / 2 = 142.5,
            // and one alone gets 2 * 142.5 + 5 = 290.
            EXPECT_FLOAT_EQ(view.panelHeights(), stored ? 142.5f : 290.0f);
            if (!stored) {
              // The panel left over takes the column from the top, with a width of 300 - 110 =
              // 190, whichever of the two it is.
              EXPECT_RECT(other->frame(), 55, 5, 190, 290);
            }
          }};
}

// The mode is stored for the recents panel, but the cap it brings is that of the sublist, so both
// are checked.
PreferencesCase capCase(const char* label, long long mode, std::int32_t cap) {
  return {label, {{"recentsGridMode", mode}}, [mode, cap](const LJView& view) {
            EXPECT_EQ(view.recentPanel()->mode(), mode);
            EXPECT_EQ(view.alphabetPanelSublist()->maxElementCount(), cap);
          }};
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PreferencesTest,
    ::testing::Values(
        PreferencesCase{"EmptyStore", {}, expectDefaults},
        PreferencesCase{"UnrelatedKeysOnly",
                        {{"LJRecents", std::string("not an array")}, {"LJFavourite-com.example", true}},
                        expectDefaults},
        hiddenCase("FavouritesHiddenFalseHides", "favouritesHidden", false),
        hiddenCase("FavouritesHiddenTrueShows", "favouritesHidden", true),
        hiddenCase("RecentsHiddenFalseHides", "recentsHidden", false),
        hiddenCase("RecentsHiddenTrueShows", "recentsHidden", true),
        PreferencesCase{"ShowCloseTrueAlmostTransparent",
                        {{"showClose", true}},
                        [](const LJView& view) {
                          // Almost transparent is not hidden: the button keeps its frame, 45 wide
                          // and 5 off the edges of the 300 by 300 view, hence 250.
                          EXPECT_EQ(view.closeButton()->alpha(), 0.05);
                          EXPECT_FALSE(view.closeButton()->isHidden());
                          EXPECT_RECT(view.closeButton()->frame(), 250, 250, 45, 45);
                        }},
        PreferencesCase{"ShowCloseFalseOpaque",
                        {{"showClose", false}},
                        [](const LJView& view) { EXPECT_EQ(view.closeButton()->alpha(), 1.0); }},
        PreferencesCase{"ShowCursorFalseHides",
                        {{"showCursor", false}},
                        [](const LJView& view) { EXPECT_TRUE(view.cursor()->isHidden()); }},
        PreferencesCase{"ShowCursorTrueShows",
                        {{"showCursor", true}},
                        [](const LJView& view) { EXPECT_FALSE(view.cursor()->isHidden()); }},
        capCase("RecentsRowCapsAtThree", 0, 3), capCase("RecentsGridCapsAtNine", 4, 9),
        capCase("RecentsColumnCapsAtSeven", 1, 7),
        PreferencesCase{"FavouritesGridMode",
                        {{"favouritesGridMode", 0LL}},
                        [](const LJView& view) {
                          EXPECT_EQ(view.favouritesPanel()->mode(), LJListModeRow);
                          // The row caps at 3 when it is the recents' mode. As the favourites'
                          // mode it leaves the cap of the grid, 9.
                          EXPECT_EQ(view.alphabetPanelSublist()->maxElementCount(), 9);
                        }},
        PreferencesCase{"SideModeRight",
                        {{"sideMode", 1LL}},
                        [](const LJView& view) {
                          EXPECT_EQ(view.side(), LJSideModeRight);
                          EXPECT_FALSE(view.isLayoutLeft());
                          // The strip is 50 wide and ends at the right edge, so it starts at 300 -
                          // 50 = 250.
                          EXPECT_RECT(view.alphabetPanel()->frame(), 250, 0, 50, 300);
                        }},
        PreferencesCase{"SideModeFiveActsAsFollow",
                        {{"sideMode", 5LL}},
                        [](const LJView& view) {
                          // The number is kept as it was stored, although the layout then treats
                          // it as the following mode.
                          EXPECT_EQ(view.side(), 5);
                          EXPECT_TRUE(view.isLayoutLeft());
                          EXPECT_RECT(view.alphabetPanel()->frame(), 0, 0, 50, 300);
                        }},
        // Strings convert as the platform reads them.
        PreferencesCase{"SideModeAsString",
                        {{"sideMode", std::string(" 2")}, {"showCursor", std::string("NO")}},
                        [](const LJView& view) {
                          // The text holds a space before the digit and still reads as 2, the
                          // left-hand mode, just as the word NO reads as false and hides the
                          // cursor.
                          EXPECT_EQ(view.side(), LJSideModeLeft);
                          EXPECT_TRUE(view.cursor()->isHidden());
                        }},
        PreferencesCase{"BlurAndAnimationFlags",
                        {{"useLightBlur", true}, {"useAnimation", true}, {"groupNonStandardLetters", true}},
                        [](const LJView& view) {
                          EXPECT_TRUE(view.useLightBlur());
                          EXPECT_TRUE(view.shouldAnimateIn());
                          EXPECT_TRUE(view.groupNonStandardLetters());
                          auto effect = std::dynamic_pointer_cast<ljp::EffectView>(view.subviews().front());
                          ASSERT_TRUE(effect);
                          EXPECT_EQ(effect->blurStyle(), ljp::kBlurStyleLight);
                        }},
        PreferencesCase{"LetterIndexLocaleName",
                        {{"letterIndex", std::string("zh-Hant")}},
                        [](const LJView& view) {
                          ASSERT_TRUE(view.letterIndex());
                          // The index reports its locale with an underscore, while the setting
                          // beside it keeps the hyphen it was written with.
                          EXPECT_EQ(view.letterIndex()->locale(), "zh_Hant");
                          EXPECT_EQ(view.letterIndexSetting(), u"zh-Hant");
                          // The strip has to use the very same index as the view. With two
                          // different ones, the letters shown and the letters that names are filed
                          // under could part.
                          EXPECT_EQ(view.alphabetPanel()->letterIndex(), view.letterIndex());
                          // The name files under a stroke heading and not under its own first
                          // character, which shows that the index is really consulted.
                          EXPECT_EQ(view.indexLetterFor(u"\u5FAE\u4FE1"), u"13\u5283");
                        }},
        PreferencesCase{"LetterIndexEmptyFilesAsBefore",
                        {{"letterIndex", std::string("")}},
                        [](const LJView& view) {
                          EXPECT_FALSE(view.letterIndex());
                          EXPECT_EQ(view.indexLetterFor(u"\u5FAE\u4FE1"), u"\u5FAE");
                        }},
        PreferencesCase{"LegacyBlur",
                        {{"useLegacyBlur", true}},
                        [](const LJView& view) {
                          EXPECT_TRUE(view.useLegacyBlur());
                          auto snapshot = std::dynamic_pointer_cast<ljp::ImageView>(view.subviews().front());
                          // With the legacy blur the first subview is an image view, and its layer
                          // carries the filters that do the blurring.
                          ASSERT_TRUE(snapshot);
                          EXPECT_TRUE(snapshot->layer().filters);
                        }},
        PreferencesCase{"WhiteThemeAndIdentifiers",
                        {{"whiteTheme", true}, {"showBundleIdentifiers", true}},
                        [](const LJView& view) {
                          EXPECT_TRUE(globalWhiteTheme);
                          EXPECT_TRUE(globalShowBundleIdentifiers);
                          // The theme is in force before the background and the colours are made.
                          auto effect = std::dynamic_pointer_cast<ljp::EffectView>(view.subviews().front());
                          ASSERT_TRUE(effect);
                          // No light blur is asked for in this store, so the light style can come
                          // only from the theme.
                          EXPECT_EQ(effect->blurStyle(), ljp::kBlurStyleLight);
                          EXPECT_EQ(view.cursor()->backgroundColor(),
                                    ljp::Color::black().withAlphaComponent(0.5));
                        }}),
    [](const ::testing::TestParamInfo<PreferencesCase>& info) { return std::string(info.param.label); });

TEST_F(LoadPreferencesTest, MissingStoreKeepsTheDefaults) {
  auto view = buildAsController();
  ASSERT_TRUE(view);
  expectDefaults(*view);
}

TEST_F(LoadPreferencesTest, UnreadableStoreKeepsTheDefaults) {
  // Three kinds of damage: text that is no property list, XML that breaks off inside a key, and
  // the opening of a binary list with nothing usable after it.
  for (const char* bytes :
       {"not a property list", "<?xml version=\"1.0\"?><plist><dict><key>sideMode", "bplist00\xff\xff\xff"}) {
    {
      std::ofstream out(storePath_, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    auto view = buildAsController();
    ASSERT_TRUE(view);
    expectDefaults(*view);
  }
}

// The two process-wide flags change only when their key is present, so the theme of one activation stays
// in force after its key is removed.
TEST_F(LoadPreferencesTest, WhiteThemeSurvivesTheRemovalOfItsKey) {
  const std::string scratch = (folder_ / "scratch").string();
  // The three calls share one scratch path. That works because the contents are read back into
  // memory before the next call writes over the files.
  const auto themed = storeForms({{"whiteTheme", true}, {"showBundleIdentifiers", true}}, scratch);
  const auto without = storeForms({{"sideMode", 1LL}}, scratch);
  const auto switchedOff = storeForms({{"whiteTheme", false}}, scratch);
  // The loop pairs the three stores by index, so they need the same number of forms; entry i then
  // comes from the same writer in each.
  ASSERT_EQ(themed.size(), without.size());
  ASSERT_EQ(themed.size(), switchedOff.size());
  for (std::size_t i = 0; i < themed.size(); ++i) {
    SCOPED_TRACE(themed[i].writer);
    // Starts each writer from flags that are off, so that the theme seen after the first view
    // comes from this writer's store.
    globalWhiteTheme = false;
    globalShowBundleIdentifiers = false;

    installStore(storePath_, themed[i].bytes);
    auto first = buildAsController();
    ASSERT_TRUE(first);
    EXPECT_TRUE(globalWhiteTheme);

    installStore(storePath_, without[i].bytes);
    auto second = buildAsController();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->side(), LJSideModeRight);  // the new store was read
    EXPECT_TRUE(globalWhiteTheme);
    EXPECT_TRUE(globalShowBundleIdentifiers);
    auto effect = std::dynamic_pointer_cast<ljp::EffectView>(second->subviews().front());
    ASSERT_TRUE(effect);
    // The second store says nothing about the theme, and yet the new view's background is light:
    // the flag left by the first activation shapes what the second one builds.
    EXPECT_EQ(effect->blurStyle(), ljp::kBlurStyleLight);

    // Stored as false, the key does switch the theme off.
    installStore(storePath_, switchedOff[i].bytes);
    auto third = buildAsController();
    ASSERT_TRUE(third);
    EXPECT_FALSE(globalWhiteTheme);
    // This store has no key for the identifiers, so their flag stays on while the theme goes off.
    // The two are kept or changed separately.
    EXPECT_TRUE(globalShowBundleIdentifiers);
  }
}

TEST_F(LoadPreferencesTest, EveryActivationStartsFromTheConstructionValues) {
  writePlatformStore(
      storePath_,
      {{"sideMode", 2LL}, {"useAnimation", true}, {"showCursor", false}, {"favouritesHidden", false}});
  auto first = buildAsController();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->useAnimation());

  // An empty store replaces the full one. The second view has to show the defaults, so none of the
  // four settings may live on outside the first view.
  writePlatformStore(storePath_, {});
  auto second = buildAsController();
  ASSERT_TRUE(second);
  expectDefaults(*second);
}

TEST_F(LoadPreferencesTest, OldSystemsReadTheStoreToo) {
  // Set before the view is built, since the kind of background depends on the system version.
  ljp::Device::currentDevice().setSystemVersion(u"6.1");
  writePlatformStore(storePath_, {{"sideMode", 1LL}, {"recentsGridMode", 0LL}});
  auto view = buildAsController();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->side(), LJSideModeRight);
  // The recents mode 0 is the row, which caps the sublist at 3, so both keys of the store were
  // read and not just the first.
  EXPECT_EQ(view->alphabetPanelSublist()->maxElementCount(), 3);
  // Below version 8 the background is the tint.
  EXPECT_EQ(view->backgroundColor(), ljp::Color::darkGray().withAlphaComponent(0.95));
}

// From version 7.0 on, each activation reads the file once, afresh, whatever the number of keys; before
// that the service answers from what it last read while the file is unchanged.
struct BadIndexCase {
  const char* label;
  Store store;
  // The stores that do not ask for the user's locale get a valid German one here. If a bad setting
  // fell back to the user's locale, an index would exist and the test would notice.
  const char* locale;  // LC_ALL, for the user's locale
};
void PrintTo(const BadIndexCase& c, std::ostream* os) {
  *os << c.label;
}

class BadLetterIndexTest : public LoadPreferencesTest, public ::testing::WithParamInterface<BadIndexCase> {};

TEST_P(BadLetterIndexTest, FilesByFirstCharacterWithOneLogLine) {
  const auto& c = GetParam();
  setenv("LC_ALL", c.locale, 1);
  writePlatformStore(storePath_, c.store);
  // Collects the log while the view is built. The sink refers to this local vector, so it has to
  // be taken away again before the test ends.
  std::vector<std::string> lines;
  ljp::setLogSink([&](const std::string& line) { lines.push_back(line); });
  auto view = buildAsController();
  ljp::setLogSink(nullptr);
  unsetenv("LC_ALL");
  // The assertion comes after the sink and the variable are put back, because it leaves the test
  // on failure and would otherwise leave them set for later tests.
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->letterIndex());
  // Without an index the name files under its own first character, with the accent. A German index
  // would put it under a plain A.
  EXPECT_EQ(view->indexLetterFor(u"\u00C4rzte"), u"\u00C4");
  // One bad setting gives one line, even though the view is built, read and asked for a letter in
  // between. The line has to name the key and say what happens instead.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("letterIndex"));
  EXPECT_THAT(lines[0], ::testing::HasSubstr("first character"));
}

// Two values of a wrong type, an unknown locale, and a text that is no locale name at all. The
// last row asks properly for the user's locale, and there it is the environment that names one
// nobody knows.
INSTANTIATE_TEST_SUITE_P(
    Values, BadLetterIndexTest,
    ::testing::Values(BadIndexCase{"Number", {{"letterIndex", 7LL}}, "de_DE.UTF-8"},
                      BadIndexCase{"Boolean", {{"letterIndex", true}}, "de_DE.UTF-8"},
                      BadIndexCase{"UnknownLocale", {{"letterIndex", std::string("xx-Unknown")}}, "de_DE"},
                      BadIndexCase{"NotALocaleName", {{"letterIndex", std::string(500, '/')}}, "de_DE"},
                      BadIndexCase{
                          "UnknownUserLocale", {{"letterIndex", std::string("locale")}}, "qq_ZZ.UTF-8"}),
    [](const ::testing::TestParamInfo<BadIndexCase>& info) { return std::string(info.param.label); });

TEST_F(LoadPreferencesTest, TheUserLocaleComesFromTheEnvironment) {
  writePlatformStore(storePath_, {{"letterIndex", std::string("locale")}});
  // The encoding after the dot is no part of the locale, so the index is expected to report sv_SE.
  setenv("LC_ALL", "sv_SE.UTF-8", 1);
  auto view = buildAsController();
  unsetenv("LC_ALL");
  ASSERT_TRUE(view && view->letterIndex());
  EXPECT_EQ(view->letterIndex()->locale(), "sv_SE");
  EXPECT_EQ(view->letterIndexSetting(), u"locale");
  // Swedish counts this letter as one of its own, not as a form of O, so it keeps its own heading.
  EXPECT_EQ(view->indexLetterFor(u"\u00D6dla"), u"\u00D6");
}

TEST_F(LoadPreferencesTest, OneReadOfTheStorePerActivation) {
  writePlatformStore(storePath_, {{"sideMode", 1LL}, {"showClose", true}, {"whiteTheme", true}});
  // 7.0 is the first version with the fresh read and 12.4 is one well past it, so the boundary
  // itself is covered.
  for (const char16_t* version : {u"7.0", u"12.4"}) {
    ljp::Device::currentDevice().setSystemVersion(version);
    for (int activation = 0; activation < 2; ++activation) {
      // The count runs on through the whole process, so the difference is what matters and not the
      // value.
      const auto before = ljp::UserDefaults::fileReadCountForTesting();
      auto view = makeView();
      ASSERT_TRUE(view);
      view->loadPreferences();
      // The store holds three keys. A read for each key would give 3, and an answer from memory on
      // the second activation would give 0.
      EXPECT_EQ(ljp::UserDefaults::fileReadCountForTesting() - before, 1u);
      EXPECT_EQ(view->side(), LJSideModeRight);
    }
  }
  ljp::Device::currentDevice().setSystemVersion(u"6.1");
  const auto before = ljp::UserDefaults::fileReadCountForTesting();
  auto view = makeView();
  view->loadPreferences();
  // The store has not changed since the loop above last read it, so version 6.1 is served without
  // touching the file. The side checked next shows that the values do arrive.
  EXPECT_EQ(ljp::UserDefaults::fileReadCountForTesting(), before);
  EXPECT_EQ(view->side(), LJSideModeRight);
}

TEST_F(LoadPreferencesTest, LayoutSettingsActOnTheProvisionalFrameAndSurviveTheRealOne) {
  writePlatformStore(storePath_, {{"favouritesHidden", false}, {"sideMode", 1LL}});
  auto view = buildAsController();
  ASSERT_TRUE(view);
  // False hides the favourites, so already in the provisional frame the recents have the column to
  // themselves: 300 - 2 * 5 = 290 high.
  EXPECT_RECT(view->recentPanel()->frame(), 55, 5, 190, 290);
  view->setFrame(ljp::makeRect(0, 0, 375, 667));
  view->figureOutHeights();
  // Both settings still hold after the resize: the one panel takes 667 - 2 * 5 = 657, and the
  // strip stands at the new right edge, 375 - 50 = 325.
  EXPECT_RECT(view->recentPanel()->frame(), 55, 5, 265, 657);
  EXPECT_RECT(view->alphabetPanel()->frame(), 325, 0, 50, 667);
  EXPECT_RECT(view->closeButton()->frame(), 5, 617, 45, 45);
}

}  // namespace
}  // namespace lj::test
