// Launches that fail, at once or within their first second, as the user meets them: reported on the script
// interface, told on the home screen (in its dump and its picture) and sent to the desktop's notification
// service on the session bus; and applications' own output kept away from the host's terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Files.h"
#include "HostProcess.h"
#include "SessionBus.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using lj::test::Json;

// Desktop entries and small programs are written to a temporary folder, and the environment, which
// the host process inherits, points there; it must therefore be set before a host starts. A first
// run only dumps the home screen, to find where an icon is, and a second run taps that point. The
// tests then look at the printed JSON, the notice in the dump, rendered pictures, messages on a
// private session bus, or files the launched programs leave behind.
class LaunchFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The entries come from the data folder alone; the system folders are replaced, so the
    // machine's own applications do not join the home screen.
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    // No session bus but the one a test starts.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Without an address, a client may still find a bus through the socket in the runtime folder,
    // so this variable has to go too.
    unsetenv("XDG_RUNTIME_DIR");
  }
  // The extra text follows the Exec line as it is, so it must consist of whole lines, each with
  // its newline. The id is the file's name without ".desktop", and the host reports the
  // application by it.
  void addEntry(const std::string& id, const std::string& name, const std::string& exec,
                const std::string& extra = "") {
    lj::test::writeFileMakingFolders(
        dir.file("data/applications/" + id + ".desktop"),
        "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra);
  }
  // The mode is set after writing, so the umask has no part in it. The path returned can serve
  // directly as an Exec value or as another script's interpreter.
  std::string program(const std::string& name, const std::string& text, mode_t mode = 0755) {
    const std::string path = dir.file(name);
    lj::test::writeFile(path, text);
    ::chmod(path.c_str(), mode);
    return path;
  }
  std::vector<std::string> args() const { return {"--catalogue", "xdg", "--prefs", dir.file("prefs.plist")}; }

  // The tap on the application's icon on the home screen.
  std::string tapOn(const std::string& id) {
    // This run ends before the tap is sent to another one, so the point holds only while the
    // entries and arguments stay the same.
    auto out = lj::test::runScript("dump\n", args(), dir.path());
    EXPECT_EQ(out.exitStatus, 0) << out.errors;
    const auto dumps = out.dumps();
    if (dumps.empty()) return {};
    for (const auto& icon : dumps[0]["home"]["icons"])
      if (icon["app"] == id) {
        const auto& f = icon["frame"];
        // The frame is x, y, width and height, and the tap goes to its centre: a frame of 20, 40,
        // 60, 60 gives "tap 50.000000 70.000000".
        return "tap " + std::to_string(f[0].get<double>() + f[2].get<double>() / 2) + " " +
               std::to_string(f[1].get<double>() + f[3].get<double>() / 2) + "\n";
      }
    ADD_FAILURE() << id << " is not on the home screen: " << dumps[0]["home"];
    return {};
  }

  // Taps the application, sends dumps until its failure is reported (or a few seconds pass), then the
  // `after` lines; everything the host printed.
  std::vector<Json> launchUntilReported(const std::string& id, const std::string& after = "") {
    const std::string tap = tapOn(id);
    std::vector<Json> printed;
    // An empty tap means the icon was not found; tapOn has already recorded the failure, so no
    // host is started.
    if (tap.empty()) return printed;
    std::vector<std::string> all = args();
    all.insert(all.begin(), "--headless");
    lj::test::HostProcess host(all, dir.path());
    host.send(tap);
    bool reported = false;
    // A failure may come after the launch has begun, so one dump could be too early. The first
    // round does not wait and the other 49 wait 100 ms each, about 4.9 seconds in all.
    for (int i = 0; i < 50 && !reported; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 0 : 100));
      host.send("dump\n");
      while (auto line = host.readLine()) {
        // A line that is not JSON becomes a discarded value instead of an exception; it contains
        // neither key, and all() leaves it out.
        printed.push_back(Json::parse(*line, nullptr, false));
        if (printed.back().contains("launchFailed")) reported = true;
        // One dump was asked for in this round, so its line ends the round's reading.
        if (printed.back().contains("dump")) break;
      }
    }
    // This dump follows the `after` lines, so the last dump in the result shows the state they
    // left.
    host.send(after + "dump\n");
    auto out = host.finish();
    EXPECT_EQ(out.exitStatus, 0) << out.errors;
    for (const auto& j : out.json()) printed.push_back(j);
    return printed;
  }

  // Gives the values under the key, not the whole lines, in the order they were printed.
  static std::vector<Json> all(const std::vector<Json>& printed, const std::string& key) {
    std::vector<Json> found;
    for (const auto& j : printed)
      if (j.is_object() && j.contains(key)) found.push_back(j[key]);
    return found;
  }

  lj::test::TempDir dir;
};

TEST_F(LaunchFailureTest, EachFailureIsReportedAndToldOnTheHomeScreen) {
  // A folder the launch cannot go to fails at once; a missing or unrunnable interpreter fails in GIO's launch
  // helper after the launch has started.
  const std::string plain = program("plain-file", "not a program\n", 0644);
  // The reason is only a fragment to be found in the error's text. The Not Runnable script is
  // itself executable; it is the interpreter it names, plain-file with mode 0644, that is not.
  struct Case {
    std::string id, name, exec, extra, reason;
  } cases[] = {
      {"org.example.BadPath", "Bad Path", "true", "Path=" + dir.file("no-such-folder") + "\n",
       "no-such-folder"},
      {"org.example.NoInterpreter", "No Interpreter",
       program("no-interpreter", "#!" + dir.file("no-such-interpreter") + "\n"), "", "not found"},
      {"org.example.NotRunnable", "Not Runnable", program("not-runnable", "#!" + plain + "\n"), "",
       "cannot be run"},
  };
  for (const auto& c : cases) addEntry(c.id, c.name, c.exec, c.extra);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto printed = launchUntilReported(c.id);
    EXPECT_EQ(all(printed, "launch"), (std::vector<Json>{c.id}));
    const auto failed = all(printed, "launchFailed");
    // Several dumps may have been requested meanwhile, yet the failure must be reported exactly
    // once.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["identifier"], c.id);
    EXPECT_NE(failed[0]["error"].get<std::string>().find(c.reason), std::string::npos) << failed[0]["error"];
    const auto dumps = all(printed, "dump");
    ASSERT_FALSE(dumps.empty());
    const Json& notice = dumps.back()["home"]["notice"];
    ASSERT_TRUE(notice.is_object()) << dumps.back()["home"];
    EXPECT_EQ(notice["app"], c.id);
    EXPECT_EQ(notice["name"], c.name);
    EXPECT_EQ(notice["reason"], failed[0]["error"]);
  }
}

TEST_F(LaunchFailureTest, TheHomeScreensPictureShowsTheNoticeUntilTheNextTouch) {
  addEntry("org.example.NoInterpreter", "No Interpreter",
           program("no-interpreter", "#!" + dir.file("no-such-interpreter") + "\n"));
  const std::string shown = dir.file("shown.png"), gone = dir.file("gone.png");
  // The first picture is taken once the failure is known, and the second after a tap elsewhere on
  // the screen.
  const auto printed = launchUntilReported("org.example.NoInterpreter",
                                           "render " + shown + " 1\ntap 187 400\nrender " + gone + " 1\n");
  ASSERT_EQ(all(printed, "launchFailed").size(), 1u);
  EXPECT_TRUE(all(printed, "dump").back()["home"]["notice"].is_null()) << "a touch sends the notice away";
  // The banner under the status bar is dark red where the wallpaper is blue.
  auto pixel = [](const std::string& file, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    // If the picture cannot be read, the colours stay at -1, and the test fails because -1 is not
    // greater than -1 where red is compared with blue.
    std::array<int, 3> rgb{-1, -1, -1};
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(s);
      // The stride is in bytes and may include padding, so the row is found by bytes before it is
      // read as 32-bit pixels. Red sits in bits 16 to 23: 0xff201008 gives 32, 16, 8.
      const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
      const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
      rgb = {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
    }
    cairo_surface_destroy(s);
    return rgb;
  };
  // The same point is read from both pictures. Despite its name, `before` comes from the later
  // one, taken after the touch.
  const auto banner = pixel(shown, 300, 34), before = pixel(gone, 300, 34);
  EXPECT_LT(banner[0], 70) << "the notice shows";
  EXPECT_LT(banner[1], 40);
  EXPECT_GT(banner[0], banner[2]) << "in red";
  EXPECT_GT(before[2], before[0] + 40) << "the wallpaper shows again";
}

TEST_F(LaunchFailureTest, ANotificationGoesToTheDesktopsNotificationService) {
  // The bus and its listener must be running before the host starts, or its notifications would
  // find no service to take them.
  lj::test::SessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  lj::test::NotificationListener listener(bus.address());
  ASSERT_TRUE(listener.ready());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  addEntry("org.example.NoInterpreter", "No Interpreter",
           program("no-interpreter", "#!" + dir.file("no-such-interpreter") + "\n"));
  addEntry("org.example.BadPath", "Bad Path", "true", "Path=" + dir.file("no-such-folder") + "\n");
  // The host waits for its launches' first second before it ends, so the late one is reported too.
  auto out = lj::test::runScript(tapOn("org.example.NoInterpreter") + tapOn("org.example.BadPath"), args(),
                                 dir.path());
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  ASSERT_EQ(out.all("launchFailed").size(), 2u);
  auto received = listener.waitFor(2, std::chrono::seconds(5));
  ASSERT_EQ(received.size(), 2u);
  // Whichever came to be known first.
  std::sort(received.begin(), received.end(),
            [](const auto& a, const auto& b) { return a.summary < b.summary; });
  // Sorted by summary, "Bad Path" comes before "No Interpreter", whichever failure arrived first.
  EXPECT_EQ(received[0].summary, "Cannot open Bad Path");
  EXPECT_NE(received[0].body.find("no-such-folder"), std::string::npos) << received[0].body;
  EXPECT_EQ(received[1].summary, "Cannot open No Interpreter");
  EXPECT_NE(received[1].body.find("not found"), std::string::npos) << received[1].body;
  // In the desktop notification specification, a replaced id of 0 makes a new notification,
  // urgency 1 is normal, and a timeout of -1 leaves the duration to the service.
  for (const auto& n : received) {
    EXPECT_EQ(n.appName, "Letterjump");
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.appIcon, "dialog-error");
    EXPECT_TRUE(n.actions.empty());
    EXPECT_EQ(n.urgency, 1);
    EXPECT_EQ(n.expireTimeout, -1);
  }
}

// The letterjump program asks glibc for huge pages for the host's heap; an application the host launches gets
// the allocator settings its user had, or none.
TEST_F(LaunchFailureTest, TheHostsAllocatorSettingNeverReachesALaunchedProgram) {
  const std::string seen = dir.file("seen");
  // The value is written to a temporary name and then renamed, so the file awaited below appears
  // only when complete. "${GLIBC_TUNABLES-none}" prints "none" only for an unset variable; one set
  // to nothing would print nothing and fail the comparison.
  addEntry("org.example.Env", "Env",
           program("env", "#!/bin/sh\nprintf '%s' \"${GLIBC_TUNABLES-none}\" > " + seen + ".tmp\nmv " + seen +
                              ".tmp " + seen + "\n"));
  const std::string tap = tapOn("org.example.Env");
  // The empty string here means that the variable is unset, not that it is set to an empty value.
  for (const char* caller : {"", "glibc.malloc.check=0"}) {
    SCOPED_TRACE(caller);
    // Without this, the second round could read the first round's answer.
    fs::remove(seen);
    if (*caller)
      ::setenv("GLIBC_TUNABLES", caller, 1);
    else
      ::unsetenv("GLIBC_TUNABLES");
    auto out = lj::test::runScript(tap, args(), dir.path());
    ::unsetenv("GLIBC_TUNABLES");
    ASSERT_EQ(out.exitStatus, 0) << out.errors;
    EXPECT_EQ(out.launches(), (std::vector<std::string>{"org.example.Env"}));
    // The program runs apart from the host and may finish after it, so the test waits up to five
    // seconds.
    for (int i = 0; i < 50 && !fs::exists(seen); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(seen)) << "the program ran";
    EXPECT_EQ(lj::test::readFile(seen), *caller ? std::string(caller) : "none");
  }
}

TEST_F(LaunchFailureTest, ALaunchedProgramsOutputNeverReachesTheHostsTerminal) {
  const std::string done = dir.file("done");
  // The file is touched after both echoes, so once it exists, both lines have been written
  // somewhere.
  addEntry("org.example.Noisy", "Noisy",
           program("noisy", "#!/bin/sh\necho NOISY-OUT\necho NOISY-ERR >&2\ntouch " + done + "\n"));
  auto out = lj::test::runScript(tapOn("org.example.Noisy"), args(), dir.path());
  ASSERT_EQ(out.exitStatus, 0) << out.errors;
  EXPECT_EQ(out.launches(), (std::vector<std::string>{"org.example.Noisy"}));
  EXPECT_TRUE(out.all("launchFailed").empty()) << "a program that ran is no failure";
  for (int i = 0; i < 50 && !fs::exists(done); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(done)) << "the program ran";
  EXPECT_EQ(out.errors.find("NOISY"), std::string::npos) << out.errors;
  // The search is by case: both outputs contain "NOISY", while the host's own report of
  // org.example.Noisy does not match.
  for (const auto& line : out.lines) EXPECT_EQ(line.find("NOISY"), std::string::npos) << line;
}

}  // namespace
