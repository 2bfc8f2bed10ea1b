// The host's headless interface as a user drives it: options, script lines, errors and what it prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HostProcess.h"
#include "TempDir.h"

namespace {

using lj::test::findInDump;
using lj::test::Json;
using lj::test::runScript;

// Runs the host as a separate process on short scripts and checks its exit status, its error text
// and the JSON lines it prints. All but two tests go through run, which hands the script to
// runScript and returns the collected output, from which they pick logs, launches and dumps. The
// temporary directory belongs to one test, and the runs within that test share one preferences
// file, so what an earlier run stored is there for a later one. The pipe test instead keeps a
// single process open and has to read its answers in the order they come.
class HostScriptTest : public ::testing::Test {
 protected:
  // The arguments come by value, so the preferences option is appended to a copy, after the test's
  // own options. Every run of one test is given the same preferences file.
  lj::test::HostOutput run(const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--prefs", dir.file("prefs.plist")});
    return runScript(script, args, dir.path());
  }
  lj::test::TempDir dir;
};

// Every line of standard output must be JSON, whatever else happens.
void expectOnlyJsonLines(const lj::test::HostOutput& out) {
  // With false as the last argument, parse returns a discarded value instead of throwing, so a bad
  // line is reported with its text and the lines after it are still checked.
  for (const auto& line : out.lines) EXPECT_FALSE(Json::parse(line, nullptr, false).is_discarded()) << line;
}

TEST_F(HostScriptTest, BadOptionsEndWithStatusTwoAndNameTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  // Each row pairs the arguments with a text the errors must contain, which is the option without
  // its value: for --headless=yes that is --headless. Since run adds its own option at the end,
  // the bare --screen is followed by --prefs, not by the end of the command line.
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--screen"}, "--screen"},
      {{"--screen", "wide"}, "--screen"},
      {{"--screen", "0x667"}, "--screen"},
      {{"--idiom", "watch"}, "--idiom"},
      {{"--orientation", "left"}, "--orientation"},
      {{"--orientation", "1.5"}, "--orientation"},
      {{"--headless=yes"}, "--headless"},
      {{"--script", dir.file("no-such-script.txt")}, "--script"},
      {{"--catalogue", dir.file("no-such-catalogue.plist")}, "--catalogue"},
      {{"--modules", dir.file("no-such-folder")}, "--modules"},
  };
  for (const auto& c : cases) {
    auto out = run("dump\n", c.args);
    EXPECT_EQ(out.exitStatus, 2) << c.named;
    EXPECT_NE(out.errors.find(c.named), std::string::npos) << out.errors;
    // The script's dump would have printed a line, so empty output shows that the options were
    // refused before the script ran.
    EXPECT_TRUE(out.lines.empty()) << c.named;
  }
}

TEST_F(HostScriptTest, BadLinesEndWithStatusTwoAndNameTheLineAfterRunningTheLinesBefore) {
  // The rows cover unknown words, missing and surplus arguments, and values of the wrong kind or
  // range. The words nan and inf matter because strtod accepts both as numbers, so a test for
  // being a number is not enough to refuse them.
  const char* badLines[] = {
      "bogus",
      "activate now",
      "tap 10",
      "tap 10 ten",
      "move 1 2 3",
      "wait",
      "wait -1",
      "wait soon",
      "wait nan",
      "wait inf",
      "orientation",
      "orientation 1.5",
      "orientation up",
      "call",
      "call bogus",
      "call openApp x",
      "call addRecentAppId",
      "call needAppUpdate now",
      "dump everything",
      "render",
      "deactivate 1",
  };
  for (const char* bad : badLines) {
    auto out = run("# a comment\n\nactivate\n" + std::string(bad) + "\ndump\n");
    EXPECT_EQ(out.exitStatus, 2) << bad;
    EXPECT_NE(out.errors.find("line 4"), std::string::npos) << bad << ": " << out.errors;
    // The lines before the bad one ran; the one after it did not.
    auto logs = out.all("log");
    EXPECT_NE(std::find(logs.begin(), logs.end(), "activator letterjump"), logs.end()) << bad;
    EXPECT_TRUE(out.dumps().empty()) << bad;
    expectOnlyJsonLines(out);
  }
}

TEST_F(HostScriptTest, CommentsBlankLinesAndSpacingAreSkipped) {
  // Just two commands are live here. If a commented-out one ran, a second activator log or a
  // second dump would appear. The carriage return falls inside the trailing comment of the
  // activate line, and the tab after dump tests trailing space.
  auto out = run("# activate\n\n   \n\t activate   # shows the overlay\r\n  dump\t\n# dump\n");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  expectOnlyJsonLines(out);
  ASSERT_EQ(out.dumps().size(), 1u);
  EXPECT_EQ(out.all("log"), (std::vector<Json>{"init letterjump", "activator letterjump"}));
  EXPECT_EQ(out.dumps()[0]["windows"].size(), 1u);
}

// The eight expected lines show what repeating does. Initialisation is logged once while each
// activate logs again; the first deactivate logs and answers true, the second answers false
// without a log.
TEST_F(HostScriptTest, ActivateTwiceThenDeactivateTwice) {
  auto out = run("activate\nactivate\ndump\ndeactivate\ndeactivate\ndump\n");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  expectOnlyJsonLines(out);
  auto lines = out.json();
  // Fatal on a mismatch, because the checks below index the lines up to 7.
  ASSERT_EQ(lines.size(), 8u) << out.lines.size();
  EXPECT_EQ(lines[0], (Json{{"log", "init letterjump"}}));
  EXPECT_EQ(lines[1], (Json{{"log", "activator letterjump"}}));
  EXPECT_EQ(lines[2], (Json{{"log", "activator letterjump"}}));
  ASSERT_TRUE(lines[3].contains("dump"));
  EXPECT_EQ(lines[4], (Json{{"log", "Deactivate"}}));
  EXPECT_EQ(lines[5], (Json{{"deactivate", {{"handled", true}}}}));
  EXPECT_EQ(lines[6], (Json{{"deactivate", {{"handled", false}}}}));
  ASSERT_TRUE(lines[7].contains("dump"));

  const Json& shown = lines[3]["dump"];
  EXPECT_EQ(shown["time"], 0.0);
  EXPECT_EQ(shown["controller"], (Json{{"ljw", true}, {"ljv", true}, {"needsToFill", true}}));
  EXPECT_EQ(shown["flags"], (Json{{"globalWhiteTheme", false}, {"globalShowBundleIdentifiers", false}}));
  // Two activations in a row still leave one window, not one for each.
  ASSERT_EQ(shown["windows"].size(), 1u);
  const Json& window = shown["windows"][0];
  EXPECT_EQ(window["class"], "LJWindow");
  EXPECT_EQ(window["level"], 60001000.0);
  EXPECT_EQ(window["hidden"], false);
  EXPECT_EQ(window["rootViewController"], "LetterjumpController");
  // The members are x, y, width and height; no --screen was given, so this is the size the host
  // takes by default.
  EXPECT_EQ(window["frame"], (Json{0.0, 0.0, 375.0, 667.0}));
  ASSERT_EQ(window["subviews"].size(), 1u);
  EXPECT_EQ(window["subviews"][0]["class"], "LJView");
  // Every view of the tree carries its subviews, last.
  std::function<void(const Json&)> check = [&](const Json& view) {
    // A fatal assertion inside the lambda leaves only the current call, so a malformed view ends
    // its own branch while its siblings are still checked.
    ASSERT_TRUE(view.is_object());
    ASSERT_TRUE(view.contains("subviews"));
    // This check and the one for the last key need Json to keep members in the order they were
    // parsed. A type that sorts its keys would put alpha ahead of class.
    EXPECT_EQ(view.items().begin().key(), "class");
    std::string last;
    for (const auto& item : view.items()) last = item.key();
    EXPECT_EQ(last, "subviews");
    for (const auto& sub : view["subviews"]) check(sub);
  };
  check(window);

  const Json& after = lines[7]["dump"];
  EXPECT_EQ(after["controller"]["ljw"], false);
  EXPECT_EQ(after["controller"]["ljv"], false);
  EXPECT_TRUE(after["windows"].empty());
}

TEST_F(HostScriptTest, DumpMembersComeInTheirOrder) {
  auto out = run("activate\ndump\n");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  ASSERT_FALSE(out.lines.empty());
  // Order is part of the interface: read the raw line rather than a parsed object.
  const std::string& line = out.lines.back();
  // Finds the first place where the quoted key is followed by a colon. Subviews come last in a
  // view, so for the view members the first hit belongs to the outer window and not to a view
  // nested in it.
  auto at = [&](const std::string& key) { return line.find("\"" + key + "\":"); };
  EXPECT_LT(at("time"), at("controller"));
  EXPECT_LT(at("controller"), at("flags"));
  EXPECT_LT(at("flags"), at("windows"));
  const char* viewMembers[] = {"class",       "name",       "frame",        "bounds",
                               "center",      "transform",  "hidden",       "alpha",
                               "shownAlpha",  "background", "cornerRadius", "borderWidth",
                               "borderColor", "clips",      "level",        "rootViewController",
                               "subviews"};
  std::size_t previous = 0;
  for (const char* member : viewMembers) {
    std::size_t position = at(member);
    // A missing key gives npos, the largest size_t, which would pass the comparison below, so it
    // has to be ruled out first.
    ASSERT_NE(position, std::string::npos) << member;
    EXPECT_GT(position, previous) << member;
    previous = position;
  }
}

TEST_F(HostScriptTest, WaitAdvancesTheClockTheDumpShows) {
  auto out = run("wait 1.75\ndump\nwait 0\nwait 0.25\ndump\n");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  auto dumps = out.dumps();
  ASSERT_EQ(dumps.size(), 2u);
  // Exact comparison is sound because 1.75 and 0.25 have exact binary forms. The clock adds up
  // across waits: 1.75 + 0 + 0.25 gives 2.0.
  EXPECT_EQ(dumps[0]["time"], 1.75);
  EXPECT_EQ(dumps[1]["time"], 2.0);
}

TEST_F(HostScriptTest, WithoutModulesNothingAnswersAndNothingFails) {
  // The folder has to exist: a missing one is an option error, as the bad options test shows,
  // while an empty one is accepted.
  std::filesystem::create_directory(dir.file("empty-modules"));
  auto out =
      run("activate\ndeactivate\ncall needAppUpdate\ncall start_automate\ncall ADD_RANDOM_APPS\n"
          "call addRecentAppId com.example.x\ntap 10 10\nwait 5\ndump\n",
          {"--modules", dir.file("empty-modules")});
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  auto lines = out.json();
  // Of the nine commands only deactivate and dump answer. The others, including the calls that
  // have no controller to reach, pass without output or error.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (Json{{"deactivate", {{"handled", false}}}}));
  EXPECT_EQ(lines[1]["dump"]["controller"], nullptr);
  EXPECT_EQ(lines[1]["dump"]["flags"], nullptr);
  EXPECT_TRUE(lines[1]["dump"]["windows"].empty());
}

TEST_F(HostScriptTest, AModuleThatCannotLoadIsNamedAndEndsTheHost) {
  std::filesystem::create_directory(dir.file("modules"));
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the host looks at it.
  std::ofstream(dir.file("modules/Broken.so")) << "not a shared object";
  auto out = run("dump\n", {"--modules", dir.file("modules")});
  EXPECT_EQ(out.exitStatus, 2);
  EXPECT_NE(out.errors.find("Broken.so"), std::string::npos) << out.errors;
  EXPECT_TRUE(out.lines.empty());
}

TEST_F(HostScriptTest, CallReachesTheControllerAndTheShownView) {
  // addRecentAppId writes the stored recents; ADD_RANDOM_APPS files 200 test entries under lower-case titles,
  // but only on a view that is shown.
  auto out = run(
      "call ADD_RANDOM_APPS\nactivate\ncall addRecentAppId com.example.first\ncall ADD_RANDOM_APPS\ndump\n",
      {"--catalogue", "demo"});
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  EXPECT_TRUE(std::filesystem::exists(dir.file("prefs.plist")));
  auto dumps = out.dumps();
  ASSERT_EQ(dumps.size(), 1u);
  const Json* strip = findInDump(dumps[0], "name", "alphabetPanel");
  ASSERT_NE(strip, nullptr);
  // Counts the identifiers filed under a one-letter lower-case title, which keeps the catalogue's
  // upper-case titles out of the sum.
  std::size_t testEntries = 0;
  for (const auto& [title, ids] : (*strip)["titles"].items())
    if (title.size() == 1 && title[0] >= 'a' && title[0] <= 'z') testEntries += ids.size();
  // The script makes the call twice, before and after activate. A sum of 200 and not 400 shows
  // that only one of the two filed entries.
  EXPECT_EQ(testEntries, 200u);

  // A new process on the same preferences file but without the demo catalogue.
  auto again = run("activate\ndump\n");
  auto againDumps = again.dumps();
  ASSERT_EQ(againDumps.size(), 1u);
  const Json* recents = findInDump(againDumps[0], "name", "recentPanel");
  ASSERT_NE(recents, nullptr);
  EXPECT_EQ((*recents)["recents"], Json::array());  // not in the catalogue, so not shown
}

// The update hides the window but leaves it in the dump, and a deactivate then finds nothing to
// handle. The next activate has to give one visible window, with no hidden one left beside it.
TEST_F(HostScriptTest, NeedAppUpdateWhileShownLeavesAHiddenOverlay) {
  auto out = run("activate\ncall needAppUpdate\ndump\ndeactivate\nactivate\ndump\n");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  auto dumps = out.dumps();
  ASSERT_EQ(dumps.size(), 2u);
  ASSERT_EQ(dumps[0]["windows"].size(), 1u);
  EXPECT_EQ(dumps[0]["windows"][0]["hidden"], true);
  // Using at makes a missing answer throw, which the test framework reports as a failure, where
  // plain indexing would be undefined.
  EXPECT_EQ(out.all("deactivate").at(0), (Json{{"handled", false}}));
  ASSERT_EQ(dumps[1]["windows"].size(), 1u);
  EXPECT_EQ(dumps[1]["windows"][0]["hidden"], false);
}

// A finger held on an entry while the overlay is taken down lifts on a launcher no longer on screen: that
// launches nothing, and the overlay that replaced it is left as it was.
TEST_F(HostScriptTest, ALiftAfterTheOverlayWasTakenDownLaunchesNothing) {
  const std::string held = "activate\ndown 25 90.875\nmove 25 91.875\nmove 130 65.875\n";
  // The text in between runs after the finger has reached the entry and before it lifts. The first
  // row is the control: without its launch, the zeros in the other rows could just mean that the
  // point misses the entry.
  const struct {
    const char* between;
    std::size_t launches;
    std::size_t shownWindows;  // after the lift
  } cases[] = {
      {"", 1, 0},  // the same gesture with the overlay left up launches: the finger is on an entry
      {"call needAppUpdate\n", 0, 0},
      {"deactivate\n", 0, 0},
      {"call needAppUpdate\nactivate\n", 0, 1},  // the rebuilt overlay, shown, stays up
  };
  for (const auto& c : cases) {
    auto out = run(held + c.between + "up 130 65.875\ndump\n");
    ASSERT_EQ(out.exitStatus, 0) << out.errors;
    EXPECT_EQ(out.all("launch").size(), c.launches) << c.between;
    std::size_t shown = 0;
    const Json dump = out.dumps().at(0);  // a copy: the loop must not walk a temporary's member
    // The comparison adds 0 or 1, so a window that is still listed but hidden does not count as
    // shown.
    for (const auto& window : dump["windows"]) shown += window["hidden"] == false;
    EXPECT_EQ(shown, c.shownWindows) << c.between;
  }
}

// Takes two runs: the first stores the recent application and dumps the layout, from which the
// entry's screen point is worked out. The second finds the same recents in the shared preferences
// file, so the entry stands where it was measured.
TEST_F(HostScriptTest, ReleaseOnARecentApplicationPrintsTheLaunch) {
  // The recents panel shows what the store lists; a tap on its entry launches that application.
  auto setup = run("call addRecentAppId com.quenbrook.demo.maps\nactivate\ndump\n");
  ASSERT_EQ(setup.exitStatus, 0) << setup.errors;
  const Json dump = setup.dumps().at(0);
  const Json* panel = findInDump(dump, "name", "recentPanel");
  ASSERT_NE(panel, nullptr);
  const Json* entry = lj::test::findView(*panel, "app", "com.quenbrook.demo.maps");
  ASSERT_NE(entry, nullptr) << panel->dump();
  // The view is not turned in portrait, so screen points are the sum of the frames' origins.
  const Json* view = findInDump(dump, "class", "LJView");
  // The entry's centre is relative to the panel and the panel's origin to the view, so the offsets
  // add up; index 0 is x and index 1 is y.
  double x = (*view)["frame"][0].get<double>() + (*panel)["frame"][0].get<double>() +
             (*entry)["center"][0].get<double>();
  double y = (*view)["frame"][1].get<double>() + (*panel)["frame"][1].get<double>() +
             (*entry)["center"][1].get<double>();

  auto out = run("activate\ntap " + std::to_string(x) + " " + std::to_string(y) + "\ndump\n");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  EXPECT_EQ(out.all("launch"), (std::vector<Json>{"com.quenbrook.demo.maps"}));
  auto logs = out.all("log");
  EXPECT_EQ(logs.back(), "Deactivate");
  EXPECT_TRUE(out.dumps().at(0)["windows"].empty());
}

TEST_F(HostScriptTest, RenderWritesAPictureOrFailsOnItsLine) {
  auto out = run("activate\nrender " + dir.file("screen.png") + "\n");
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  std::ifstream png(dir.file("screen.png"), std::ios::binary);
  char signature[8] = {};
  // A PNG file starts with an eight-byte signature whose bytes 1 to 3 are the letters PNG. If the
  // file did not open, nothing is read and the zeroed buffer fails the comparison.
  png.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");

  auto bad = run("activate\nrender " + dir.file("no-such-folder/screen.png") + "\n");
  EXPECT_EQ(bad.exitStatus, 2);
  EXPECT_NE(bad.errors.find("line 2"), std::string::npos) << bad.errors;
}

TEST_F(HostScriptTest, ScriptFromAFile) {
  std::ofstream(dir.file("script.txt")) << "activate\ndump";  // the last line has no newline
  auto out =
      runScript("", {"--script", dir.file("script.txt"), "--prefs", dir.file("prefs.plist")}, dir.path());
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  // The script passed directly is empty, so this dump can only come from the file, and its
  // unterminated last line was run.
  EXPECT_EQ(out.dumps().size(), 1u);
}

TEST_F(HostScriptTest, DrivenThroughAPipeLineByLine) {
  const std::string catalogue = dir.file("catalogue.plist");
  // Rewrites the whole file, with Apple first and the extra entries after it. The stream closes at
  // the end of the statement, so the new catalogue is complete before the next command is sent.
  auto writeCatalogue = [&](const std::string& extra) {
    std::ofstream(catalogue) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
                             << "<dict><key>identifier</key><string>com.example.apple</string>"
                             << "<key>name</key><string>Apple</string></dict>" << extra
                             << "</array></plist>\n";
  };
  writeCatalogue("");
  lj::test::HostProcess host({"--headless", "--catalogue", catalogue, "--prefs", dir.file("prefs.plist")},
                             dir.path());
  ASSERT_TRUE(host.started());

  // Each answer arrives before the next line is sent.
  auto readUntilDump = [&]() {
    // Logs ahead of the dump are read and dropped, which leaves the pipe at the first answer to
    // the next command. The deactivate step below relies on this when it takes exactly two lines.
    while (auto line = host.readLine()) {
      Json j = Json::parse(*line, nullptr, false);
      if (j.is_object() && j.contains("dump")) return j["dump"];
    }
    // Reached when no more lines come; the null value then fails the is_object check.
    return Json();
  };
  host.send("activate\ndump\n");
  Json first = readUntilDump();
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ((*findInDump(first, "name", "alphabetPanel"))["titles"], (Json{{"A", {"com.example.apple"}}}));

  host.send("deactivate\n");
  auto handled = host.readLine();  // "Deactivate" log
  auto reply = host.readLine();
  ASSERT_TRUE(handled && reply);
  EXPECT_EQ(Json::parse(*reply), (Json{{"deactivate", {{"handled", true}}}}));

  // The catalogue answers anew at every activation.
  writeCatalogue(
      "<dict><key>identifier</key><string>com.example.banana</string>"
      "<key>name</key><string>Banana</string></dict>");
  host.send("activate\ndump\n");
  Json second = readUntilDump();
  EXPECT_EQ((*findInDump(second, "name", "alphabetPanel"))["titles"],
            (Json{{"A", {"com.example.apple"}}, {"B", {"com.example.banana"}}}));

  auto out = host.finish();
  EXPECT_EQ(out.exitStatus, 0) << out.errors;
}

}  // namespace
