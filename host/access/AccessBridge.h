// The overlay on the accessibility bus for screen readers: the AT-SPI bridge started only while the bus says
// assistive technology is wanted, GLib's main context served from the resident host's one poll, and the
// accessible tree told as the overlay shows, changes and goes.
#pragma once

#include <gio/gio.h>
#include <poll.h>

#include <memory>
#include <vector>

#include "access/AccessTree.h"

namespace host::access {

class AccessBridge {
 public:
  // Watches the accessibility bus's status when there is a session bus to ask; without one
  // (no DBUS_SESSION_BUS_ADDRESS) nothing is started, nor any bus for it.
  AccessBridge();
  ~AccessBridge();
  AccessBridge(const AccessBridge&) = delete;
  AccessBridge& operator=(const AccessBridge&) = delete;

  // GLib's descriptors added to the poll's, and the longest the poll may sleep for GLib (-1: no limit).
  int prepare(std::vector<pollfd>& fds);
  // After the poll (whatever it returned): GLib's ready sources run, then any reader's press. True when
  // something ran that may have changed the overlay.
  bool dispatch(const std::vector<pollfd>& fds);

  // The overlay shows (its topmost shown window), at that place of the screen in pixels; it went; its views
  // changed.
  void shown(AccessTree::Placement placement);
  void hidden();
  void changed();

  // Whether the bridge is up (a reader is wanted).
  bool isRunning() const { return running_; }

 private:
  static void busReady(GObject* source, GAsyncResult* result, gpointer self);
  static void statusRead(GObject* source, GAsyncResult* result, gpointer self);
  static void statusChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                            GVariant* parameters, gpointer self);
  static void launcherCame(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void launcherWent(GDBusConnection*, const gchar*, gpointer self);
  void askStatus();
  void setWanted(bool wanted);

  AccessTree tree_;
  GCancellable* cancellable_{nullptr};
  GDBusConnection* bus_{nullptr};
  guint subscription_{0};
  guint watch_{0};
  bool running_{false};
  bool served_{false};  // whether GLib's main context is ours to serve
  std::weak_ptr<ljp::Window> window_;
  AccessTree::Placement placement_;
  std::vector<std::weak_ptr<ljp::View>> presses_;
  std::vector<GPollFD> glibFds_;
  std::size_t firstFd_{0};
  gint priority_{0};
  bool prepared_{false};
};

}  // namespace host::access
