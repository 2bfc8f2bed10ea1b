// Where the system's absolute paths live on this machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/Paths.h"

namespace {

using ljp::Paths;

constexpr const char* kStore = "/var/mobile/Library/Preferences/com.quenbrook.letterjump.plist";

// Sets the three variables the device root comes from, and puts them back afterwards.
class PathsTest : public ::testing::Test {
 protected:
  // Runs before each test, so every case can change the environment freely and TearDown still
  // knows the starting values.
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // getenv returns a pointer that a later setenv or unsetenv may invalidate, so the value is
      // copied into a string. A variable that was not set is kept as nullopt, which lets TearDown
      // remove it again instead of leaving it defined.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) set(name, value);
    // Overrides are static state of Paths and would otherwise carry over into the next test.
    Paths::clearOverridesForTesting();
  }
  static void set(const char* name, const std::optional<std::string>& value) {
    // setenv with an empty string still leaves the variable defined; only nullopt removes it.
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  void environment(std::optional<std::string> root, std::optional<std::string> xdg,
                   std::optional<std::string> home) {
    set("LETTERJUMP_DEVICE_ROOT", root);
    set("XDG_DATA_HOME", xdg);
    set("HOME", home);
  }

 private:
  static constexpr const char* kNames[] = {"LETTERJUMP_DEVICE_ROOT", "XDG_DATA_HOME", "HOME"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(PathsTest, DeviceRootPrecedence) {
  struct Case {
    std::optional<std::string> root, xdg, home;
    std::string expected;
  };
  // The first root that qualifies wins. A trailing slash is dropped, so /dev-root/ gives
  // /dev-root. With no root, /xdg gets letterjump/device appended, while relative/xdg is passed
  // over because it is not absolute, and the result is built from the home folder.
  const Case cases[] = {
      {"/dev-root", "/xdg", "/home/u", "/dev-root"},
      {"/dev-root/", "/xdg", "/home/u", "/dev-root"},
      {"", "/xdg", "/home/u", "/xdg/letterjump/device"},
      {std::nullopt, "/xdg", "/home/u", "/xdg/letterjump/device"},
      {std::nullopt, "relative/xdg", "/home/u", "/home/u/.local/share/letterjump/device"},
      {std::nullopt, "", "/home/u", "/home/u/.local/share/letterjump/device"},
      {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/letterjump/device"},
  };
  for (const auto& c : cases) {
    environment(c.root, c.xdg, c.home);
    EXPECT_EQ(Paths::deviceRoot(), c.expected) << c.root.value_or("-") << " " << c.xdg.value_or("-");
  }
}

TEST_F(PathsTest, MapJoinsUnderTheRootUnlessOverridden) {
  environment("/dev-root", std::nullopt, "/home/u");
  EXPECT_EQ(Paths::map(kStore), std::string("/dev-root") + kStore);
  // The override stands for the complete result and is not placed under /dev-root.
  Paths::setOverride(kStore, "/elsewhere/prefs.plist");
  EXPECT_EQ(Paths::map(kStore), "/elsewhere/prefs.plist");
  // An override holds for the path it was set on; another path still goes under the root.
  EXPECT_EQ(Paths::map("/var/other.plist"), "/dev-root/var/other.plist");
  Paths::setOverride(kStore, std::nullopt);
  EXPECT_EQ(Paths::map(kStore), std::string("/dev-root") + kStore);
  Paths::setOverride(kStore, "/elsewhere/prefs.plist");
  Paths::clearOverridesForTesting();
  EXPECT_EQ(Paths::map(kStore), std::string("/dev-root") + kStore);
  // The root is read at each call, so a change of the environment takes effect at once.
  environment("/other-root", std::nullopt, "/home/u");
  EXPECT_EQ(Paths::map(kStore), std::string("/other-root") + kStore);
}

}  // namespace
