// Gives SessionBus, a private D-Bus session bus (dbus-daemon --session) for one test, and
// NotificationListener, a small notification service on it written with GDBus: it owns
// org.freedesktop.Notifications and records every Notify call, as a desktop's notification daemon would
// receive them.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace lj::test {

// Starts a private bus daemon and runs a recording notification service on it, in a thread of its
// own with its own GLib main context. The daemon's printed address goes from the first class to
// the second, whose constructor returns only once serving has begun or failed. Calls then arrive
// on the serving thread, are stored under a mutex, and are copied out to the test thread that
// waits on the condition variable.
class SessionBus {
 public:
  SessionBus() : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}) {
    if (auto line = daemon_.readLine()) address_ = *line;
  }
  // The address to put in DBUS_SESSION_BUS_ADDRESS; empty when the daemon did not start.
  const std::string& address() const { return address_; }

 private:
  ChildProcess daemon_;
  std::string address_;
};

class NotificationListener {
 public:
  // One Notify call's arguments.
  struct Notification {
    std::string appName;
    std::uint32_t replacesId{0};
    std::string appIcon, summary, body;
    std::vector<std::string> actions;
    int urgency{-1};  // the "urgency" hint, -1 when absent
    std::int32_t expireTimeout{0};
  };

  explicit NotificationListener(const std::string& address) {
    // The thread starts in the constructor body, when the mutex, condition variable and state it
    // uses are already constructed; thread_ is declared before them, so starting it in an
    // initialiser would be too early.
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers a thread that finished its setup before this wait began. state_
    // and loop_ are not written again afterwards, so ready() and the destructor read them without
    // the lock.
    changed_.wait(lock, [this] { return state_ != State::Starting; });
  }
  ~NotificationListener() {
    if (loop_) g_main_loop_quit(loop_);
    // The thread works on this object's members, so it has to end before they are destroyed. After
    // a failed setup loop_ is null and the thread ends without being told to.
    if (thread_.joinable()) thread_.join();
  }
  NotificationListener(const NotificationListener&) = delete;
  NotificationListener& operator=(const NotificationListener&) = delete;

  // Whether it owns the notification service's name on the bus.
  bool ready() const { return state_ == State::Serving; }

  // Waits up to `limit` for at least `count` calls; the calls so far.
  std::vector<Notification> waitFor(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
    // A copy made under the lock, since the serving thread may append at any time. Records are
    // never removed, so `count` is the total since the start: waitFor(2, limit) after a single
    // call returns one element once the limit has passed.
    return received_;
  }

 private:
  enum class State { Starting, Serving, Failed };

  // GDBus checks a call's arguments against this description before onCall runs, so the types here
  // must agree with the format string there.
  static constexpr const char* kInterface =
      "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
      "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
      "</method></interface></node>";

  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls in the context that is the thread's default at registration, so this
    // comes before the object is registered; otherwise the loop below would not dispatch them.
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&NotificationListener::onCall, nullptr, nullptr, {}};
    bool owned = false;
    // The object is exported before the name is requested, so a client that sees the name taken
    // finds the object already there.
    if (bus && node &&
        g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                          this, nullptr, nullptr) > 0) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply) {
        std::uint32_t result = 0;
        g_variant_get(reply, "(u)", &result);
        owned = result == 1;  // the primary owner
        g_variant_unref(reply);
      }
    }
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      loop_ = owned ? loop : nullptr;
      state_ = owned ? State::Serving : State::Failed;
    }
    changed_.notify_all();
    // Blocks here until the destructor quits the loop; after a failure it goes straight to the
    // cleanup.
    if (owned) g_main_loop_run(loop);
    g_main_loop_unref(loop);
    if (node) g_dbus_node_info_unref(node);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* listener = static_cast<NotificationListener*>(self);
    if (std::string(method) != "Notify") return;
    Notification n;
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    // The &s strings point into `parameters` and are not freed, hence the copies below; the
    // iterator and the hints are owned here and released after use.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &n.replacesId, &icon, &summary, &body, &actions,
                  &hints, &n.expireTimeout);
    n.appName = app, n.appIcon = icon, n.summary = summary, n.body = body;
    for (const gchar* action = nullptr; g_variant_iter_next(actions, "&s", &action);)
      n.actions.push_back(action);
    guint8 urgency = 0;
    // Matches only a hint of byte type: a byte 2 gives 2, while an urgency sent as an int32 leaves
    // -1.
    if (g_variant_lookup(hints, "urgency", "y", &urgency)) n.urgency = urgency;
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    {
      std::lock_guard<std::mutex> lock(listener->mutex_);
      listener->received_.push_back(std::move(n));
    }
    listener->changed_.notify_all();
    // Replies after the record is stored, so a sender that has its answer can count on the call
    // being in received_. The identifier is 1 for every notification, whatever replacesId was.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_{State::Starting};
  GMainLoop* loop_{nullptr};
  std::vector<Notification> received_;
};

}  // namespace lj::test
