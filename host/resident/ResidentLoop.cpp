#include "resident/ResidentLoop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "Host.h"
#include "apps/CatalogueXdg.h"
#include "base/ShownViews.h"
#include "common/Identity.h"
#include "icons/IconDecoder.h"
#include "platform/base/MainQueue.h"
#include "platform/services/Activator.h"
#include "platform/services/AppCatalogue.h"
#include "platform/services/Application.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "resident/EndSignals.h"

namespace host {

namespace {

// While a launch is going on, the longest the host sleeps before it looks at the start service again.
constexpr std::chrono::milliseconds kLaunchCheck{250};

void deactivate() {
  ljp::Activator::sharedInstance().sendDeactivationEvent(lj::kListenerName);
}

}  // namespace

void say(const std::string& message) {
  std::cerr << "letterjump: " << message << std::endl;
}

bool overlayVisible() {
  for (const auto& window : ljp::Window::allWindows())
    if (window && !window->isHidden()) return true;
  return false;
}

ResidentLoop::ResidentLoop(Host& host, Display& display, ControlServer& server, const DisplayOutput& output,
                           const Options& options)
    : host_(host),
      display_(display),
      server_(server),
      options_(options),
      output_(output),
      pointers_([](ljp::TouchPhase phase,
                   ljp::Point p) { ljp::Application::sharedApplication().sendTouch(phase, p); },
                [](ljp::Point) { return false; }, [] {}) {
  server_.setHandler(
      [this](const std::string& command, const ControlServer::Reply& reply) { request(command, reply); });
  server_.setLogger([](const std::string& message) { say(message); });
  if (auto* xdg = dynamic_cast<CatalogueXdg*>(ljp::ApplicationList::sharedApplicationList().backend().get()))
    catalogue_ = xdg;
}

int ResidentLoop::run() {
  auto last = Clock::now();
  while (!ending_) {
    if (!wait() || !readDisplay()) break;
    const auto now = Clock::now();
    advanceQueue(now - last);
    last = now;
    if (phase_ == Phase::Showing) presentFirstFrame();
    if (phase_ == Phase::Shown) {
      if (!overlayVisible()) {
        hideWindow();
      } else {
        answerOnScreen();
        // Closed once, after its first frame is answered, and shown again once it has gone.
        if (resizedWhileShown_ && waiting_.empty()) {
          resizedWhileShown_ = false;
          showAgainAfterHide_ = true;
          pointers_.cancel();
          deactivate();
        }
        const bool animating = anyShownViewAnimating();
        if (animating || animating_) dirty_ = true;
        animating_ = animating;
        if (dirty_ && now >= nextFrame_ && display_.readyForFrame()) {
          drawFrame();
          nextFrame_ = now + kFrameInterval;
        }
      }
    }
  }
  // Whoever waits for a first frame that will not come hears so.
  for (const auto& reply : waiting_) reply.send("error: the resident host is ending");
  waiting_.clear();
  for (const auto& reply : hiding_) reply.send("hidden");
  hiding_.clear();
  return status_;
}

// Sleeps until something comes: a display event, a request, a catalogue change, a signal, or the time for the
// next frame, delayed block or request deadline. Hidden and idle, it has no time limit at all.
bool ResidentLoop::wait() {
  std::vector<pollfd> fds;
  fds.push_back({endSignalDescriptor(), POLLIN, 0});
  for (int fd : display_.descriptors()) fds.push_back({fd, POLLIN, 0});
  const int watchFd = catalogue_ ? catalogue_->changeDescriptor() : -1;
  if (watchFd >= 0) fds.push_back({watchFd, POLLIN, 0});
  // A launch's failure may come up to a second after it (the start service watches that long).
  const int launchFd = host_.launchDescriptor();
  if (launchFd >= 0) fds.push_back({launchFd, POLLIN, 0});
  // An icon being decoded: its pixels are drawn as soon as they come, hidden or shown.
  auto& icons = IconDecoder::shared();
  const int iconFd = icons.descriptor();
  if (iconFd >= 0) fds.push_back({iconFd, POLLIN, 0});
  const std::size_t firstControl = fds.size();
  for (int fd : server_.descriptors()) fds.push_back({fd, POLLIN, 0});

  int timeout = -1;
  // Events the display's library read already would not wake the poll, and a first frame to draw must not
  // wait for one.
  if (display_.prepareToWait() || phase_ == Phase::Showing) timeout = 0;
  auto limit = [&timeout](std::chrono::milliseconds ms) {
    const int value = static_cast<int>(std::clamp<long long>(ms.count(), 0, 60'000));
    if (timeout < 0 || value < timeout) timeout = value;
  };
  const auto now = Clock::now();
  // A display that paces frames wakes the poll itself when it wants the next.
  if (phase_ == Phase::Shown && (dirty_ || animating_) && display_.readyForFrame())
    limit(std::chrono::ceil<std::chrono::milliseconds>(std::max(nextFrame_ - now, Clock::duration(0))));
  const std::int64_t due = ljp::MainQueue::main().nextDueTime();
  if (due >= 0)
    limit(std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::nanoseconds(std::max<std::int64_t>(0, due - ljp::MainQueue::main().now()))));
  if (auto deadline = server_.timeUntilDeadline()) limit(*deadline);
  if (auto budget = icons.timeUntilDeadline()) limit(*budget);
  // A held key's next repeat, where the display makes them itself.
  if (auto next = display_.timeUntilNextEvent()) limit(*next);
  // A start service that stopped answering is found by its time-outs, which only a turn looks at.
  if (host_.launchesPending()) limit(kLaunchCheck);
  // GLib's main context (the accessibility bus, a screen reader's requests) sleeps in the same poll.
  const std::size_t endControl = fds.size();
  if (const int glib = access_.prepare(fds); glib >= 0) limit(std::chrono::milliseconds(glib));

  const int ready = ::poll(fds.data(), fds.size(), timeout);
  if (access_.dispatch(fds)) dirty_ = true;
  if (ready < 0) {
    if (errno == EINTR) return true;
    say(std::string("cannot wait: ") + std::strerror(errno));
    status_ = 1;
    return false;
  }
  if (fds[0].revents & POLLIN) {
    drainEndSignals();
    ending_ = true;
    return false;
  }
  for (std::size_t i = 1; i < firstControl; ++i) {
    if (fds[i].fd == watchFd) {
      // Read while hidden, so that the next trigger finds the catalogue as it is.
      if (fds[i].revents & POLLIN) catalogue_->sharedApplications();
      continue;
    }
    if (fds[i].fd == launchFd || fds[i].fd == iconFd) continue;  // read below, ended or not
    if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      say("the display went away; ending");
      status_ = 1;
      return false;
    }
  }
  for (std::size_t i = firstControl; i < endControl; ++i)
    if (fds[i].revents) server_.serve(fds[i].fd);
  server_.dropExpired();
  // Taken without waiting: a frame never waits for a picture, which shows its stand-in until then.
  if (icons.collect()) dirty_ = true;
  // Failures are told on standard output and by the desktop's notification, as the window tells them.
  if (host_.launchesPending()) host_.collectLaunches(false);
  return !ending_;
}

void ResidentLoop::request(const std::string& command, const ControlServer::Reply& reply) {
  if (command.rfind("trigger", 0) == 0) {
    // A token of the trigger's caller, for a display that hands the focus only to whom the desktop gave one.
    if (phase_ == Phase::Hidden)
      display_.setTriggerToken(command.size() > 8 ? command.substr(8) : std::string());
    trigger(reply);
  } else if (command == "hide") {
    // Answered once the window is gone, after the overlay's closing animation.
    if (phase_ == Phase::Hidden) {
      reply.send("hidden");
      return;
    }
    hiding_.push_back(reply);
    // A trigger of this same turn is served first: its first frame is shown, and this hide takes it away.
    if (phase_ == Phase::Showing) {
      hideAfterFirstFrame_ = true;
      return;
    }
    deactivate();
  } else if (command == "quit") {
    reply.send("quitting");
    ending_ = true;
  }
}

bool ResidentLoop::readDisplay() {
  std::string error;
  events_.clear();
  if (!display_.dispatch(&events_, &error)) {
    say(error);
    status_ = 1;
    return false;
  }
  for (const auto& event : events_) handle(event);
  return true;
}

void ResidentLoop::handle(const DisplayEvent& event) {
  using Kind = DisplayEvent::Kind;
  const bool shown = phase_ == Phase::Shown;
  const PointerRouter::Pointer pointer{event.device, event.finger};
  bool changed = false;
  switch (event.kind) {
    case Kind::PointerDown:
      if (shown) changed = pointers_.press(pointer, toScreen(event.x, event.y));
      break;
    case Kind::PointerMove:
      if (shown) changed = pointers_.move(pointer, toScreen(event.x, event.y));
      break;
    case Kind::PointerUp:
      if (shown) changed = pointers_.release(pointer, toScreen(event.x, event.y));
      break;
    case Kind::PointerCancel:
      if (shown) changed = pointers_.cancel();
      break;
    case Kind::Key:
      if (shown) {
        deliverKey(event.key);
        changed = true;
      }
      break;
    case Kind::FocusGained:
      hadFocus_ = shown;
      changed = true;
      break;
    case Kind::FocusLost:
      // Another window took the keyboard: the user went elsewhere, so the overlay goes.
      if (shown && hadFocus_) {
        pointers_.cancel();
        deactivate();
      }
      hadFocus_ = false;
      changed = true;
      break;
    case Kind::Closed:
      if (shown) deactivate();
      changed = true;
      break;
    case Kind::Redraw:
      changed = true;
      break;
    case Kind::Resized:
      // The launcher was laid out for the old size: it is shown again at the new one, as a trigger would.
      if (phase_ != Phase::Hidden && !showAgainAfterHide_) resizedWhileShown_ = true;
      changed = true;
      break;
  }
  if (changed) dirty_ = true;
}

void ResidentLoop::advanceQueue(Clock::duration elapsed) {
  auto& queue = ljp::MainQueue::main();
  const std::int64_t due = queue.nextDueTime();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  if (ns > 0) queue.advance(ns);
  if (due >= 0 && due <= queue.now()) dirty_ = true;
}

ljp::Point ResidentLoop::toScreen(double x, double y) const {
  auto screen = ljp::Screen::mainScreen();
  const ljp::Size surface = display_.size();
  if (!screen || surface.width <= 0 || surface.height <= 0) return {x, y};
  return {x * screen->bounds().size.width / surface.width, y * screen->bounds().size.height / surface.height};
}

}  // namespace host
