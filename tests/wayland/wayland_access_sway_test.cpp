// The resident host on Wayland as a screen reader meets it: under a headless sway, with a session bus and
// the accessibility bus run as the session's user, the same pyatspi client as on X11, run as that user too,
// reads the overlay, hears the focus move as wtype's keys move it, presses an application and sees the window
// go. Skipped where a tool is missing (scripts/bootstrap installs them all).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessSway.h"
#include "ResidentFixture.h"
#include "ScreenReaderClient.h"

namespace {

using lj::test::ChildProcess;
using lj::test::HeadlessSway;
using lj::test::ResidentDesktop;
using lj::test::ScreenReaderClient;
using namespace std::chrono_literals;

class AccessUnderSwayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = HeadlessSway::missing()) GTEST_SKIP() << *why;
    if (!lj::test::SessionUser::installed("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    if (!std::filesystem::exists("/usr/share/dbus-1/services/org.a11y.Bus.service"))
      GTEST_SKIP() << "at-spi2-core is not installed";
    if (!ScreenReaderClient::pyatspiInstalled()) GTEST_SKIP() << "python3-pyatspi is not installed";
    sway = std::make_unique<HeadlessSway>();
    ASSERT_TRUE(sway->ok()) << sway->error();
    // The session's bus, which starts the accessibility bus's launcher as the same user when asked.
    bus = sway->start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    busAddress = bus->readLine(20s).value_or("");
    ASSERT_FALSE(busAddress.empty()) << "dbus-daemon did not start";
    desktop = std::make_unique<ResidentDesktop>(sway->user().file("home/desktop"));
    ScreenReaderClient::addZApplications(desktop->root + "/data/applications");
    sway->user().giveOwnership(sway->user().file("home"));
  }
  void TearDown() override {
    reader.reset();
    if (host) {
      command({"--quit"});
      host->finish(30s);
    }
    if (desktop && desktop->launchedPid() > 0) ::kill(desktop->launchedPid(), SIGTERM);
  }

  std::vector<std::string> sessionEnvironment() const {
    const std::string home = sway->user().file("home");
    return {"XDG_DATA_HOME=" + desktop->root + "/data",
            "XDG_DATA_DIRS=" + desktop->root + "/empty",
            "XDG_CACHE_HOME=" + home + "/cache",
            "LETTERJUMP_DEVICE_ROOT=" + home + "/device",
            "DISPLAY",
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress};
  }
  lj::test::ProcessResult command(const std::vector<std::string>& options) {
    std::vector<std::string> argv{LJ_HOST_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    return sway->run(argv, sessionEnvironment(), 60s);
  }

  // As a reader starting in the session does, run as the session's user (its bus takes no other).
  void enableAccessibility() {
    const auto set = sway->run(ScreenReaderClient::setAccessibilityArgv(true),
                               {"DBUS_SESSION_BUS_ADDRESS=" + busAddress}, 60s);
    ASSERT_EQ(set.exitStatus, 0) << set.err;
  }
  void startHost() {
    host = sway->start({LJ_HOST_BINARY, "--resident", "--scale", "1"}, sessionEnvironment());
    const std::string socket = sway->user().runtimeDir() + "/letterjump/control";
    for (int i = 0; i < 600 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(socket)) << host->finish(5s).err;
  }
  // The reader needs the machine's data folders (its typelibs' and the bus's), not the host's fixture ones.
  void startReader() {
    reader = std::make_unique<ScreenReaderClient>(
        sway->start(ScreenReaderClient::argv(), {"DBUS_SESSION_BUS_ADDRESS=" + busAddress}));
    ASSERT_TRUE(reader->ready());
  }
  // The desktop's part in the reader's scenarios: the trigger as the session's user, keys from wtype.
  lj::test::ReaderDesktop readerDesktop() {
    return {[this] {
              const auto shown = command({"--trigger", "--no-start"});
              ASSERT_EQ(shown.exitStatus, 0) << shown.err;
            },
            [this](const std::string& text) { ASSERT_TRUE(sway->type({text})); },
            [this](const std::string& key) {
              ASSERT_TRUE(sway->type({"-k", key}));
            },
            [this](const std::string& text) -> std::optional<std::string> {
              while (auto line = host->readLine(20s))
                if (line->find(text) != std::string::npos) return line;
              return std::nullopt;
            },
            [this] {
              for (int i = 0; i < 400 && desktop->launchedArguments().empty(); ++i)
                std::this_thread::sleep_for(50ms);
              return desktop->launchedArguments();
            }};
  }

  std::unique_ptr<HeadlessSway> sway;
  std::unique_ptr<ChildProcess> bus, host;
  std::string busAddress;
  std::unique_ptr<ResidentDesktop> desktop;
  std::unique_ptr<ScreenReaderClient> reader;
};

TEST_F(AccessUnderSwayTest, AReaderReadsTheOverlayHearsTheKeysAndPressesAnApplication) {
  enableAccessibility();
  startHost();
  startReader();
  auto keys = readerDesktop();
  reader->readsTheOverlayHearsTheKeysAndPresses(keys);
}

TEST_F(AccessUnderSwayTest, EscapeTakesTheWindowAway) {
  enableAccessibility();
  startHost();
  startReader();
  auto keys = readerDesktop();
  reader->escapeTakesTheWindowAway(keys);
}

}  // namespace
