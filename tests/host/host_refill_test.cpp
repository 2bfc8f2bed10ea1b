// An activation after others shows exactly what the first activation of a new host shows, whatever changed in
// between: the launcher keeps what it made of the catalogue between activations, and nothing of it may go
// stale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostRun.h"
#include "HostSession.h"
#include "PythonPlist.h"
#include "TempDir.h"

namespace {

using lj::test::Json;

// Names under standard letters, under others (grouped under "#" when the setting asks), a few that share a
// first letter and two that an alphabet files apart, so that hiding, grouping, favourites and the alphabet
// each change the strip or a panel.
constexpr const char* kCatalogue =
    "[{'identifier': 'com.example.apple', 'name': 'Apple'},"
    " {'identifier': 'com.example.avocado', 'name': 'Avocado'},"
    " {'identifier': 'com.example.banana', 'name': 'Banana'},"
    " {'identifier': 'com.example.eclair', 'name': '\\u00c9clair'},"
    " {'identifier': 'com.example.strasse', 'name': '\\u00dfe'},"
    " {'identifier': 'com.example.smile', 'name': '\\U0001F600 Smile'},"
    " {'identifier': 'com.example.zebra', 'name': 'Zebra'},"
    " {'identifier': 'com.example.zest', 'name': 'zest'},"
    " {'identifier': 'com.example.weixin', 'name': '\\u5fae\\u4fe1'},"
    " {'identifier': 'com.example.camera', 'name': '\\u30ab\\u30e1\\u30e9'}]";

struct Change {
  const char* name;
  const char* storeBefore;  // Python dict literals
  const char* storeAfter;
  const char* catalogueAfter;  // a Python list literal, or nullptr for the same catalogue
};

const Change kChanges[] = {
    {"nothing", "{'LJRecents': ['com.example.zebra']}", "{'LJRecents': ['com.example.zebra']}", nullptr},
    {"hidden", "{}", "{'LJBlacklist-com.example.banana': True, 'LJBlacklist-com.example.zest': 'YES'}",
     nullptr},
    {"shown again", "{'LJBlacklist-com.example.banana': True}", "{'LJBlacklist-com.example.banana': False}",
     nullptr},
    {"favourites", "{'LJFavourite-com.example.apple': True}",
     "{'LJFavourite-com.example.zebra': True, 'LJFavourite-com.example.smile': 1}", nullptr},
    {"recents", "{'LJRecents': ['com.example.apple']}",
     "{'LJRecents': ['com.example.zest', 'com.example.gone', 'com.example.avocado']}", nullptr},
    {"hidden favourite and recent",
     "{'LJFavourite-com.example.zebra': True, 'LJRecents': ['com.example.zebra']}",
     "{'LJFavourite-com.example.zebra': True, 'LJRecents': ['com.example.zebra'],"
     " 'LJBlacklist-com.example.zebra': True}",
     nullptr},
    {"letters grouped", "{}", "{'groupNonStandardLetters': True}", nullptr},
    {"letters ungrouped", "{'groupNonStandardLetters': True}", "{}", nullptr},
    {"alphabet chosen", "{}", "{'letterIndex': 'zh'}", nullptr},
    {"alphabet changed", "{'letterIndex': 'zh'}", "{'letterIndex': 'ja'}", nullptr},
    {"alphabet dropped", "{'letterIndex': 'sv'}", "{'letterIndex': ''}", nullptr},
    {"letter chosen", "{'letterIndex': 'zh'}", "{'letterIndex': 'zh', 'LJLetter-com.example.weixin': 'X'}",
     nullptr},
    {"letter removed", "{'LJLetter-com.example.zebra': 'A'}", "{}", nullptr},
    {"application added and renamed", "{}", "{}",
     "[{'identifier': 'com.example.apple', 'name': 'Quince'},"
     " {'identifier': 'com.example.new', 'name': 'Newt'},"
     " {'identifier': 'com.example.zebra', 'name': 'Zebra'}]"},
    {"application removed", "{'LJFavourite-com.example.zebra': True}",
     "{'LJFavourite-com.example.zebra': True}", "[{'identifier': 'com.example.apple', 'name': 'Apple'}]"},
};

void PrintTo(const Change& change, std::ostream* out) {
  *out << change.name;
}

class RefillTest : public ::testing::TestWithParam<Change> {
 protected:
  void write(const std::string& literal, const std::string& path) {
    const auto written = lj::test::writePlistWithPython(literal, path);
    ASSERT_EQ(written.exitStatus, 0) << written.err;
  }
  std::vector<std::string> args() const { return {"--catalogue", catalogue, "--prefs", prefs}; }
  // What a dump shows of the screen; the clock differs from host to host.
  static Json screen(const Json& dump) { return dump.is_object() ? dump["windows"] : Json(); }

  lj::test::TempDir dir;
  std::string catalogue = dir.file("catalogue.plist");
  std::string prefs = dir.file("prefs.plist");
};

TEST_P(RefillTest, TheNextActivationShowsWhatANewHostShows) {
  if (!lj::test::pythonAvailable()) GTEST_SKIP() << "needs python3";
  const Change& change = GetParam();
  write(kCatalogue, catalogue);
  write(change.storeBefore, prefs);

  lj::test::HostSession host(args(), dir.path());
  // Two activations with nothing changed, the second one with applications added by hand to the strip,
  // which must not outlive that showing.
  host.send("activate");
  const Json first = host.dump();
  host.send("deactivate");
  host.send("activate");
  EXPECT_EQ(screen(host.dump()), screen(first));
  host.send("call ADD_RANDOM_APPS");
  host.send("deactivate");

  write(change.storeAfter, prefs);
  if (change.catalogueAfter) write(change.catalogueAfter, catalogue);
  host.send("activate");
  const Json again = host.dump();

  const auto fresh = lj::test::runHost("activate\ndump\n", args(), dir.path());
  ASSERT_EQ(fresh.exitStatus, 0) << fresh.errors;
  const auto dumps = fresh.dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(screen(again), screen(dumps[0]));
  if (std::string(change.name) != "nothing") {
    EXPECT_NE(screen(again), screen(first));
  }
  EXPECT_EQ(host.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, RefillTest, ::testing::ValuesIn(kChanges), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
  return name;
});

}  // namespace
