// Gives ScreenReaderClient: the test's screen reader (a pyatspi program, access/reader.py) asked one command
// at a time, and the reader's scenarios over the resident host that the X11 and the Wayland tests both play,
// each desktop moving the keys in its own way (a ReaderDesktop). Also how a test says that assistive
// technology is wanted (org.a11y.Status's IsEnabled) and reads the trees the reader answers with.
#pragma once

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DumpQueries.h"
#include "Files.h"
#include "ResidentFixture.h"

namespace lj::test {

// What a scenario does on the desktop: the host's trigger, keys typed (wtype's or xdotool's way), the host's
// output lines and the fixture application's marker.
struct ReaderDesktop {
  std::function<void()> trigger;
  std::function<void(const std::string&)> type;  // text, one key per character
  std::function<void(const std::string&)> key;   // a named key: "Down", "Escape"
  std::function<std::optional<std::string>(const std::string&)> hostLineWith;
  std::function<std::string()> launchedArguments;
};

class ScreenReaderClient {
 public:
  // The reader's program, for a desktop to start in its own way.
  static std::vector<std::string> argv() {
    return {LJ_PYTHON3, std::string(LJ_FIXTURES_DIR) + "/access/reader.py"};
  }
  static bool pyatspiInstalled() {
    using namespace std::chrono_literals;
    return runProcess({LJ_PYTHON3, "-c", "import pyatspi"}, {}, 30s).exitStatus == 0;
  }

  // Takes the started reader and waits for it to say it listens.
  explicit ScreenReaderClient(std::unique_ptr<ChildProcess> process) : process_(std::move(process)) {
    using namespace std::chrono_literals;
    ready_ = process_ && process_->started() && process_->readLine(30s).value_or("") == "\"ready\"";
  }
  bool ready() const { return ready_; }

  // One command to the reader and its answer.
  Json ask(const std::string& line) {
    using namespace std::chrono_literals;
    process_->send(line + "\n");
    const auto answer = process_->readLine(60s);
    if (!answer) {
      ADD_FAILURE() << "the reader did not answer " << line;
      return Json();
    }
    return Json::parse(*answer);
  }

  // Sets org.a11y.Status's IsEnabled on the session bus at `address`, as a reader does when it starts (which
  // starts the accessibility bus's launcher, by D-Bus activation, if it is not running).
  static bool setAccessibility(const std::string& address, bool enabled) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (!reply) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
    g_object_unref(bus);
    return reply != nullptr;
  }

  // The same as a program, for a session bus that takes no peer of another user (one run as the session's
  // user while the tests run as root): it sets the status on the bus its environment names.
  static std::vector<std::string> setAccessibilityArgv(bool enabled) {
    return {
        LJ_PYTHON3, "-c",
        std::string("from gi.repository import Gio, GLib\n"
                    "Gio.bus_get_sync(Gio.BusType.SESSION, None).call_sync('org.a11y.Bus', '/org/a11y/bus',"
                    " 'org.freedesktop.DBus.Properties', 'Set', GLib.Variant('(ssv)', ('org.a11y.Status',"
                    " 'IsEnabled', GLib.Variant('b', ") +
            (enabled ? "True" : "False") + "))), None, Gio.DBusCallFlags.NONE, 20000, None)\n"};
  }

  // The names of a tree's nodes of that role, depth first.
  static void namesOf(const Json& node, const std::string& role, std::vector<std::string>& out) {
    if (node.value("role", "") == role) out.push_back(node.value("name", ""));
    if (node.contains("children"))
      for (const auto& child : node["children"]) namesOf(child, role, out);
  }
  static const Json* childNamed(const Json& node, const std::string& name) {
    if (node.value("name", "") == name) return &node;
    if (node.contains("children"))
      for (const auto& child : node["children"])
        if (const Json* found = childNamed(child, name)) return found;
    return nullptr;
  }

  // With the host resident and the reader listening: the application with no window, then after the trigger
  // its window with the strip's letters; a letter typed and Down twice heard as focus moves, the letter's
  // applications read; an application pressed launches with its arguments and takes the window away.
  void readsTheOverlayHearsTheKeysAndPresses(ReaderDesktop& desktop) {
    EXPECT_EQ(ask("tree 1"), Json({{"missing", false}}));

    desktop.trigger();
    Json tree = ask("tree 10");
    EXPECT_EQ(tree["name"], "letterjump");
    EXPECT_EQ(tree["role"], "application");
    ASSERT_EQ(tree["children"].size(), 1u) << tree.dump();
    const Json& window = tree["children"][0];
    EXPECT_EQ(window["name"], "Letterjump");
    EXPECT_EQ(window["role"], "window");
    const Json* letters = childNamed(window, "Letters");
    ASSERT_TRUE(letters) << tree.dump();
    std::vector<std::string> items;
    namesOf(*letters, "list item", items);
    EXPECT_EQ(items, (std::vector<std::string>{"A, 1 application", "B, 1 application", "C, 1 application",
                                               "D, 1 application", "E, 1 application", "Z, 3 applications"}));
    const Json* close = childNamed(window, "Close");
    ASSERT_TRUE(close);
    EXPECT_EQ((*close)["role"], "push button");
    EXPECT_EQ((*close)["actions"], Json({"press"}));

    ASSERT_EQ(ask("clear"), "cleared");
    desktop.type("z");
    desktop.key("Down");
    desktop.key("Down");
    // The letter, then its first application (typing highlights it), then one for each Down.
    EXPECT_EQ(ask("focus 4 10"), Json({"Z, 3 applications", "Zebra Writer", "Zest Timer", "Zinc Paint"}));
    tree = ask("tree 10");
    const Json* open = childNamed(tree, "Z");
    ASSERT_TRUE(open) << tree.dump();
    EXPECT_EQ((*open)["role"], "list");
    std::vector<std::string> apps;
    namesOf(*open, "list item", apps);
    EXPECT_EQ(apps, (std::vector<std::string>{"Zebra Writer", "Zest Timer", "Zinc Paint"}));

    EXPECT_EQ(ask("press 10 Zebra Writer"), Json({{"pressed", true}}));
    auto launch = desktop.hostLineWith("\"launch\"");
    ASSERT_TRUE(launch);
    EXPECT_NE(launch->find(ResidentDesktop::kAppId), std::string::npos) << *launch;
    EXPECT_EQ(desktop.launchedArguments(), "--flag\ntwo words\n");
    // The launch took the overlay down, as a lift's does.
    EXPECT_EQ(ask("gone 10"), Json({{"gone", true}, {"deactivated", true}}));
  }

  void escapeTakesTheWindowAway(ReaderDesktop& desktop) {
    desktop.trigger();
    ASSERT_EQ(ask("tree 10")["children"][0]["name"], "Letterjump");
    desktop.key("Escape");
    EXPECT_EQ(ask("gone 10"), Json({{"gone", true}, {"deactivated", true}}));
  }

  // Two more applications under Z in the desktop's applications folder, so that the letter holds three.
  static void addZApplications(const std::string& applicationsFolder) {
    for (const char* name : {"Zest Timer", "Zinc Paint"})
      writeFile(applicationsFolder + "/" + std::string(name).substr(0, 4) + ".desktop",
                std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=true\n");
  }

 private:
  std::unique_ptr<ChildProcess> process_;
  bool ready_{false};
};

}  // namespace lj::test
