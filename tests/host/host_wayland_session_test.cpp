// The Wayland tests' harness proved on its own: a headless sway run as an unprivileged user shows a test
// client's window in grim's picture, brings the virtual pointer's drag and wtype's keys to it, lets the
// damage observer see the window come and nothing while the output is still, and leaves nothing running once
// it ends; a headless mutter starts the same way and takes a client.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DumpQueries.h"
#include "HeadlessMutter.h"
#include "HeadlessSway.h"
#include "PngFile.h"
#include "TempDir.h"

namespace {

using lj::test::ChildProcess;
using lj::test::HeadlessMutter;
using lj::test::HeadlessSway;
using lj::test::Json;
using lj::test::SessionUser;
using lj::test::TempDir;
using namespace std::chrono_literals;

constexpr int kWidth = 1280, kHeight = 720;

// The real user id of a process, from /proc; -1 when it is gone.
long realUid(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Uid:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
  return -1;
}

// The lines a client prints until one starts with `last` (included); nothing when it does not come in time.
std::vector<std::string> linesUntil(ChildProcess& client, const std::string& last,
                                    std::chrono::milliseconds limit = 20s) {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto line = client.readLine(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    if (!line) break;
    lines.push_back(*line);
    if (line->rfind(last, 0) == 0) return lines;
  }
  ADD_FAILURE() << "no line starting with \"" << last << "\" came; the client said:\n"
                << [&] {
                     std::string all;
                     for (const auto& l : lines) all += l + "\n";
                     return all;
                   }();
  return {};
}

std::int64_t monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Damage {
  std::int64_t received{0}, shown{0};
  long long area{0};
};
std::optional<Damage> parseDamage(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  Damage d;
  if (!(in >> word >> d.received >> d.shown >> d.area) || word != "damage") return std::nullopt;
  return d;
}

class HeadlessSwayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = HeadlessSway::missing()) GTEST_SKIP() << *why;
    ASSERT_TRUE(folder.ok());
    sway = std::make_unique<HeadlessSway>();
    ASSERT_TRUE(sway->ok()) << sway->error();
  }

  // The colour window, once sway has tiled it over the whole output and it is on the screen.
  std::unique_ptr<ChildProcess> showWindow(const std::string& colour) {
    auto window = sway->start({LJ_TEST_COLOUR_WINDOW, colour});
    EXPECT_FALSE(
        linesUntil(*window, "shown " + std::to_string(kWidth) + " " + std::to_string(kHeight)).empty());
    return window;
  }
  std::array<int, 4> pixel(int x, int y) {
    const std::string png = folder.file("output.png");
    EXPECT_TRUE(sway->screenshot(png));
    return lj::test::pngPixel(png, x, y);
  }

  TempDir folder;
  std::unique_ptr<HeadlessSway> sway;
};

TEST_F(HeadlessSwayTest, RunsAsAnUnprivilegedUserInARuntimeFolderOfItsOwn) {
  const SessionUser& user = sway->user();
  EXPECT_EQ(realUid(sway->compositorPid()), long(user.uid()));
  if (::geteuid() == 0) {
    EXPECT_EQ(user.uid(), SessionUser::kNobody);
  }
  struct stat runtime {};
  ASSERT_EQ(::stat(user.runtimeDir().c_str(), &runtime), 0);
  EXPECT_EQ(runtime.st_mode & 0777, 0700u);
  EXPECT_EQ(runtime.st_uid, user.uid());
  EXPECT_TRUE(std::filesystem::is_socket(sway->waylandSocket()));
  EXPECT_EQ(std::filesystem::path(sway->swaySocket()).parent_path(), user.runtimeDir());

  auto outputs = sway->swaymsg({"-t", "get_outputs", "--raw"});
  ASSERT_EQ(outputs.exitStatus, 0) << outputs.err;
  const Json parsed = Json::parse(outputs.out, nullptr, false);
  ASSERT_TRUE(parsed.is_array() && parsed.size() == 1) << outputs.out;
  EXPECT_EQ(parsed[0]["name"], HeadlessSway::kOutput);
  EXPECT_EQ(parsed[0]["current_mode"]["width"], kWidth);
  EXPECT_EQ(parsed[0]["current_mode"]["height"], kHeight);
}

TEST_F(HeadlessSwayTest, TheWindowsColourIsInThePictureAndTheObserverSawItCome) {
  const auto background = pixel(kWidth / 2, kHeight / 2);
  ASSERT_NE(background, (std::array<int, 4>{0x33, 0x66, 0xcc, 255}));
  auto observer = sway->start({LJ_TEST_DAMAGE_OBSERVER});
  ASSERT_FALSE(linesUntil(*observer, "ready").empty());

  const std::int64_t started = monotonicNs();
  auto window = showWindow("3366cc");
  for (auto [x, y] : {std::pair{1, 1}, {kWidth / 2, kHeight / 2}, {kWidth - 2, kHeight - 2}})
    EXPECT_EQ(pixel(x, y), (std::array<int, 4>{0x33, 0x66, 0xcc, 255})) << "at " << x << "," << y;

  // The window's frames as the observer saw them, the last over the whole output.
  auto lines = linesUntil(*observer, "damage");
  ASSERT_FALSE(lines.empty());
  auto first = parseDamage(lines.back());
  ASSERT_TRUE(first) << lines.back();
  EXPECT_GE(first->shown, started);
  EXPECT_GE(first->received, first->shown);
  EXPECT_LT(first->received - started, std::int64_t(20e9));
  long long largest = first->area;
  while (largest < kWidth * kHeight) {
    auto more = linesUntil(*observer, "damage", 5s);
    ASSERT_FALSE(more.empty()) << "no damage over the whole output";
    largest = std::max(largest, parseDamage(more.back())->area);
  }
}

TEST_F(HeadlessSwayTest, TheObserverReportsNothingWhileTheOutputIsStill) {
  auto window = showWindow("20a040");
  auto observer = sway->start({LJ_TEST_DAMAGE_OBSERVER, "--frames", "1", "--timeout", "1.5"});
  ASSERT_FALSE(linesUntil(*observer, "ready").empty());
  auto ended = observer->finish(10s);
  EXPECT_EQ(ended.out, "timeout\n");
  EXPECT_EQ(ended.exitStatus, 1) << ended.err;
}

TEST_F(HeadlessSwayTest, ThePointersDragReachesTheWindowUnderIt) {
  auto window = showWindow("802020");
  ASSERT_TRUE(sway->pointer("drag 100 100 600 400 --steps 5"));
  auto lines = linesUntil(*window, "button 272 released");
  ASSERT_FALSE(lines.empty());
  std::vector<std::string> pointer;
  for (const auto& l : lines)
    if (l.rfind("motion", 0) == 0 || l.rfind("button", 0) == 0 || l.rfind("pointer enter", 0) == 0)
      pointer.push_back(l);
  // Pressed where the drag began (entering there, or moving there when the pointer was already in), then the
  // steps, released where it ended.
  const std::vector<std::string> expected{"button 272 pressed", "motion 200 160", "motion 300 220",
                                          "motion 400 280",     "motion 500 340", "motion 600 400",
                                          "button 272 released"};
  ASSERT_GE(pointer.size(), expected.size() + 1);
  EXPECT_TRUE(pointer[pointer.size() - expected.size() - 1].ends_with(" 100 100"))
      << pointer[pointer.size() - expected.size() - 1];
  EXPECT_EQ(std::vector<std::string>(pointer.end() - long(expected.size()), pointer.end()), expected);

  // A second command uses the same device: a click lands where it is sent.
  ASSERT_TRUE(sway->pointer("click 40 50"));
  lines = linesUntil(*window, "button 272 released");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "motion 40 50");
}

TEST_F(HeadlessSwayTest, WtypesKeysReachTheFocusedWindowFromTheFirst) {
  auto window = showWindow("202080");
  ASSERT_TRUE(sway->type({"Zeb 1"}));
  ASSERT_TRUE(sway->type({"-k", "Return"}));
  auto lines = linesUntil(*window, "key Return - pressed");
  std::vector<std::string> pressed;
  for (const auto& l : lines)
    if (l.rfind("key ", 0) == 0 && l.ends_with(" pressed")) pressed.push_back(l);
  EXPECT_EQ(pressed,
            (std::vector<std::string>{"key Z Z pressed", "key e e pressed", "key b b pressed",
                                      "key space   pressed", "key 1 1 pressed", "key Return - pressed"}));
}

TEST(HeadlessSwaySession, EndsEverythingItStartedAndRemovesItsFolder) {
  if (auto why = HeadlessSway::missing()) GTEST_SKIP() << *why;
  std::string root, runtime;
  pid_t compositor = -1;
  // Kept past the session: the session ends it, not this handle.
  std::unique_ptr<lj::test::ChildProcess> window;
  {
    HeadlessSway sway;
    ASSERT_TRUE(sway.ok()) << sway.error();
    root = sway.user().root();
    runtime = sway.user().runtimeDir();
    compositor = sway.compositorPid();
    // A program sway starts, one left behind by a shell, and a client still connected.
    ASSERT_EQ(sway.swaymsg({"exec", "sleep 300"}).exitStatus, 0);
    ASSERT_EQ(sway.run({"sh", "-c", "sleep 301 >/dev/null 2>&1 &"}).exitStatus, 0);
    window = sway.start({LJ_TEST_COLOUR_WINDOW, "000000"});
    ASSERT_FALSE(linesUntil(*window, "shown").empty());
    std::this_thread::sleep_for(300ms);                       // sway's exec runs through a shell of its own
    EXPECT_GE(SessionUser::processesOf(runtime).size(), 5u);  // sway, the keyboard, both sleeps, the window
  }
  EXPECT_EQ(SessionUser::processesOf(runtime), std::vector<pid_t>{});
  EXPECT_NE(::kill(compositor, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(HeadlessMutterSession, StartsAsTheUserOnAPrivateBusAndTakesAClient) {
  if (auto why = HeadlessMutter::missing()) GTEST_SKIP() << *why;
  std::string runtime;
  {
    HeadlessMutter mutter;
    ASSERT_TRUE(mutter.ok()) << mutter.error();
    runtime = mutter.user().runtimeDir();
    EXPECT_EQ(realUid(mutter.compositorPid()), long(mutter.user().uid()));
    EXPECT_EQ(mutter.busAddress().rfind("unix:", 0), 0u) << mutter.busAddress();

    auto window = mutter.start({LJ_TEST_COLOUR_WINDOW, "3366cc"});
    EXPECT_FALSE(linesUntil(*window, "shown").empty()) << mutter.log();
    // The observer says plainly that this compositor cannot be watched.
    auto observed = mutter.run({LJ_TEST_DAMAGE_OBSERVER}, {}, 20s);
    EXPECT_EQ(observed.exitStatus, 1) << observed.err;
    EXPECT_NE(observed.err.find("no zwlr_screencopy_manager_v1"), std::string::npos) << observed.err;
  }
  EXPECT_EQ(SessionUser::processesOf(runtime), std::vector<pid_t>{});
}

}  // namespace
