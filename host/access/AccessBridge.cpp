#include "access/AccessBridge.h"

#include <atk-bridge.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "platform/services/Application.h"
#include "platform/toolkit/Accessibility.h"

namespace host::access {

namespace {

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

short toPoll(gushort events) {
  return static_cast<short>(events);
}

}  // namespace

AccessBridge::AccessBridge() {
  tree_.setPressHandler([this](const std::shared_ptr<ljp::View>& view) { presses_.push_back(view); });
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return;
  GMainContext* context = g_main_context_default();
  // Another owner (none in the resident host) would serve it itself.
  served_ = g_main_context_acquire(context);
  if (!served_) return;
  ljp::Accessibility::setFocusHandler([this](const std::shared_ptr<ljp::View>& element) {
    if (running_) tree_.focus(element);
  });
  cancellable_ = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_, busReady, this);
}

AccessBridge::~AccessBridge() {
  ljp::Accessibility::setFocusHandler(nullptr);
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  if (bus_) {
    if (watch_) g_bus_unwatch_name(watch_);
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
  setWanted(false);
  if (served_) g_main_context_release(g_main_context_default());
}

void AccessBridge::busReady(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    // Cancelled as the host ends, or no session bus after all: no reader can be reached.
    g_error_free(error);
    return;
  }
  auto* self = static_cast<AccessBridge*>(data);
  // A session bus that goes away must not end the launcher.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  self->bus_ = bus;
  // A change from any sender only makes the status be asked again of the bus launcher, which alone is
  // believed. Its name is watched too: a launcher started later (by the first reader) is asked as it comes,
  // and one that goes takes the readers with it.
  self->subscription_ =
      g_dbus_connection_signal_subscribe(bus, nullptr, kProperties, "PropertiesChanged", kBusPath, kStatus,
                                         G_DBUS_SIGNAL_FLAGS_NONE, statusChanged, self, nullptr);
  self->watch_ = g_bus_watch_name_on_connection(bus, kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, launcherCame,
                                                launcherWent, self, nullptr);
}

void AccessBridge::launcherCame(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  static_cast<AccessBridge*>(data)->askStatus();
}

void AccessBridge::launcherWent(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<AccessBridge*>(data)->setWanted(false);
}

void AccessBridge::askStatus() {
  // Not started for us: without the bus launcher running, no reader is.
  g_dbus_connection_call(bus_, kBusName, kBusPath, kProperties, "GetAll", g_variant_new("(s)", kStatus),
                         G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_,
                         statusRead, this);
}

void AccessBridge::statusRead(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (!cancelled) static_cast<AccessBridge*>(data)->setWanted(false);
    return;
  }
  GVariant* properties = g_variant_get_child_value(reply, 0);
  gboolean enabled = FALSE, reader = FALSE;
  g_variant_lookup(properties, "IsEnabled", "b", &enabled);
  g_variant_lookup(properties, "ScreenReaderEnabled", "b", &reader);
  g_variant_unref(properties);
  g_variant_unref(reply);
  static_cast<AccessBridge*>(data)->setWanted(enabled || reader);
}

void AccessBridge::statusChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant*, gpointer data) {
  // Read whole again: a change of one says nothing of the other.
  static_cast<AccessBridge*>(data)->askStatus();
}

void AccessBridge::setWanted(bool wanted) {
  if (wanted == running_) return;
  if (wanted) {
    // The bridge listens to the signals of these interfaces: their types must exist before it starts.
    g_type_ensure(ATK_TYPE_WINDOW);
    g_type_ensure(ATK_TYPE_SELECTION);
    g_type_ensure(ATK_TYPE_ACTION);
    g_type_ensure(ATK_TYPE_COMPONENT);
    tree_.install();
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
      std::cerr << "letterjump: cannot reach the accessibility bus; screen readers will not read the launcher"
                << std::endl;
      return;
    }
    running_ = true;
    if (auto window = window_.lock()) tree_.show(window, placement_);
  } else {
    tree_.hide();
    atk_bridge_adaptor_cleanup();
    running_ = false;
  }
}

int AccessBridge::prepare(std::vector<pollfd>& fds) {
  prepared_ = false;
  if (!served_) return -1;
  GMainContext* context = g_main_context_default();
  g_main_context_prepare(context, &priority_);
  int timeout = -1;
  glibFds_.resize(std::max<std::size_t>(glibFds_.capacity(), 8));
  for (;;) {
    const gint count = g_main_context_query(context, priority_, &timeout, glibFds_.data(),
                                            static_cast<gint>(glibFds_.size()));
    if (count <= static_cast<gint>(glibFds_.size())) {
      glibFds_.resize(static_cast<std::size_t>(count));
      break;
    }
    glibFds_.resize(static_cast<std::size_t>(count));
  }
  firstFd_ = fds.size();
  for (const auto& fd : glibFds_) fds.push_back({fd.fd, toPoll(fd.events), 0});
  prepared_ = true;
  return timeout;
}

bool AccessBridge::dispatch(const std::vector<pollfd>& fds) {
  if (!prepared_) return false;
  prepared_ = false;
  for (std::size_t i = 0; i < glibFds_.size(); ++i)
    glibFds_[i].revents =
        firstFd_ + i < fds.size() ? static_cast<gushort>(fds[firstFd_ + i].revents) : static_cast<gushort>(0);
  GMainContext* context = g_main_context_default();
  const bool ready =
      g_main_context_check(context, priority_, glibFds_.data(), static_cast<gint>(glibFds_.size()));
  if (!ready) return false;
  g_main_context_dispatch(context);
  // A reader's press does what a tap does, after the bridge has answered it.
  auto presses = std::move(presses_);
  presses_.clear();
  for (const auto& weak : presses)
    if (auto view = weak.lock()) ljp::Application::sharedApplication().accessibilityActivate(view);
  if (!presses.empty()) changed();
  return true;
}

void AccessBridge::shown(AccessTree::Placement placement) {
  std::shared_ptr<ljp::Window> window;
  for (const auto& each : ljp::Window::allWindows())
    if (each && !each->isHidden()) window = each;
  window_ = window;
  placement_ = placement;
  if (running_ && window) tree_.show(window, placement);
}

void AccessBridge::hidden() {
  window_.reset();
  if (running_) tree_.hide();
}

void AccessBridge::changed() {
  if (running_) tree_.sync();
}

}  // namespace host::access
