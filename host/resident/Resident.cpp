#include "resident/Resident.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>

#include "Host.h"
#include "access/AccessBridge.h"
#include "base/ShownViews.h"
#include "catalogue/CatalogueXdg.h"
#include "common/Identity.h"
#include "display/TypedKey.h"
#include "platform/base/MainQueue.h"
#include "platform/services/Activator.h"
#include "platform/services/AppCatalogue.h"
#include "platform/services/Application.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "render/Renderer.h"
#include "resident/ControlSocket.h"
#include "resident/ResidentWindow.h"
#include "resident/X11Display.h"
#include "window/PointerRouter.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// While something moves, frames follow at this interval.
constexpr auto kFrameInterval = std::chrono::microseconds(16'667);
// While a launch is going on, the longest the host sleeps before it looks at the start service again.
constexpr std::chrono::milliseconds kLaunchCheck{250};

// The write end of the pipe a signal to end is turned into, so that the poll wakes for it.
int signalPipe[2] = {-1, -1};
Host* runningHost = nullptr;

void onEndSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

bool installEndSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::signal(SIGPIPE, SIG_IGN);
  return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

// The display connection broke inside Xlib: what was written is flushed before the process ends.
void settleBeforeExit() {
  if (runningHost) runningHost->settleWrites();
}

void say(const std::string& message) {
  std::cerr << "letterjump: " << message << std::endl;
}

bool overlayVisible() {
  for (const auto& window : ljp::Window::allWindows())
    if (window && !window->isHidden()) return true;
  return false;
}

// A key SDL reports that is not a character: characters come as text input.
std::optional<TypedKey> keyOf(SDL_Keycode code) {
  using Kind = TypedKey::Kind;
  switch (code) {
    case SDLK_UP:
      return TypedKey{Kind::Up, {}};
    case SDLK_DOWN:
      return TypedKey{Kind::Down, {}};
    case SDLK_LEFT:
      return TypedKey{Kind::Left, {}};
    case SDLK_RIGHT:
      return TypedKey{Kind::Right, {}};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return TypedKey{Kind::Enter, {}};
    case SDLK_ESCAPE:
      return TypedKey{Kind::Escape, {}};
    case SDLK_BACKSPACE:
      return TypedKey{Kind::Backspace, {}};
    case SDLK_TAB:
      return TypedKey{Kind::Tab, {}};
    default:
      return std::nullopt;
  }
}

class ResidentLoop {
 public:
  ResidentLoop(Host& host, ResidentWindow& window, X11Display& x11, ControlServer& server,
               ResidentWindow::Output output, const Options& options)
      : host_(host),
        window_(window),
        x11_(x11),
        server_(server),
        options_(options),
        output_(output),
        pointers_([](ljp::TouchPhase phase,
                     ljp::Point p) { ljp::Application::sharedApplication().sendTouch(phase, p); },
                  [](ljp::Point) { return false; }, [] {}) {
    server_.setHandler(
        [this](const std::string& command, const ControlServer::Reply& reply) { request(command, reply); });
    server_.setLogger([](const std::string& message) { say(message); });
    if (auto* xdg =
            dynamic_cast<CatalogueXdg*>(ljp::ApplicationList::sharedApplicationList().backend().get()))
      catalogue_ = xdg;
  }

  int run() {
    auto last = Clock::now();
    while (!ending_) {
      if (!wait()) break;
      pumpWindowEvents();
      const auto now = Clock::now();
      advanceQueue(now - last);
      last = now;
      if (phase_ == Phase::Showing) presentFirstFrame();
      if (phase_ == Phase::Shown) {
        if (!overlayVisible()) {
          hideWindow();
        } else {
          const bool animating = anyShownViewAnimating();
          if (animating || animating_) dirty_ = true;
          animating_ = animating;
          if (dirty_ && now >= nextFrame_) {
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

 private:
  enum class Phase { Hidden, Showing, Shown };

  // Sleeps until something comes: a display event, a request, a catalogue change, a signal, or the time for
  // the next frame, delayed block or request deadline. Hidden and idle, it has no time limit at all.
  bool wait() {
    std::vector<pollfd> fds;
    const int sdlFd = window_.connectionFd();
    const int x11Fd = x11_.fd();
    fds.push_back({signalPipe[0], POLLIN, 0});
    if (sdlFd >= 0) fds.push_back({sdlFd, POLLIN, 0});
    if (x11Fd >= 0) fds.push_back({x11Fd, POLLIN, 0});
    const int watchFd = catalogue_ ? catalogue_->changeDescriptor() : -1;
    if (watchFd >= 0) fds.push_back({watchFd, POLLIN, 0});
    // A launch's failure may come up to a second after it (the start service watches that long).
    const int launchFd = host_.launchDescriptor();
    if (launchFd >= 0) fds.push_back({launchFd, POLLIN, 0});
    const std::size_t firstControl = fds.size();
    for (int fd : server_.descriptors()) fds.push_back({fd, POLLIN, 0});

    int timeout = -1;
    // Events that SDL or Xlib read already would not wake the poll.
    window_.sdl().PumpEvents();
    x11_.drain();
    if (window_.sdl().HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) timeout = 0;
    auto limit = [&timeout](std::chrono::milliseconds ms) {
      const int value = static_cast<int>(std::clamp<long long>(ms.count(), 0, 60'000));
      if (timeout < 0 || value < timeout) timeout = value;
    };
    const auto now = Clock::now();
    if (phase_ == Phase::Shown && (dirty_ || animating_))
      limit(std::chrono::ceil<std::chrono::milliseconds>(std::max(nextFrame_ - now, Clock::duration(0))));
    const std::int64_t due = ljp::MainQueue::main().nextDueTime();
    if (due >= 0)
      limit(std::chrono::ceil<std::chrono::milliseconds>(
          std::chrono::nanoseconds(std::max<std::int64_t>(0, due - ljp::MainQueue::main().now()))));
    if (auto deadline = server_.timeUntilDeadline()) limit(*deadline);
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
      char bytes[16];
      while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
      }
      ending_ = true;
      return false;
    }
    for (std::size_t i = 1; i < firstControl; ++i) {
      if (fds[i].fd == watchFd) {
        // Read while hidden, so that the next trigger finds the catalogue as it is.
        if (fds[i].revents & POLLIN) catalogue_->sharedApplications();
        continue;
      }
      if (fds[i].fd == launchFd) continue;  // read below, ended or not
      if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        say("the display went away; ending");
        status_ = 1;
        return false;
      }
    }
    for (std::size_t i = firstControl; i < endControl; ++i)
      if (fds[i].revents) server_.serve(fds[i].fd);
    server_.dropExpired();
    // Failures are told on standard output and by the desktop's notification, as the window tells them.
    if (host_.launchesPending()) host_.collectLaunches(false);
    return !ending_;
  }

  void request(const std::string& command, const ControlServer::Reply& reply) {
    if (command == "trigger") {
      trigger(reply);
    } else if (command == "hide") {
      // Answered once the window is gone, after the overlay's closing animation.
      if (phase_ == Phase::Hidden) {
        reply.send("hidden");
        return;
      }
      hiding_.push_back(reply);
      ljp::Activator::sharedInstance().sendDeactivationEvent(lj::kListenerName);
    } else if (command == "quit") {
      reply.send("quitting");
      ending_ = true;
    }
  }

  // Shows the overlay, unless it shows already: triggers that come while it is up change nothing, as the
  // activation rule says, and are answered at once (or with the first frame, when that is still to come).
  void trigger(const ControlServer::Reply& reply) {
    if (phase_ == Phase::Shown) {
      reply.send("shown");
      return;
    }
    waiting_.push_back(reply);
    if (phase_ == Phase::Showing) return;
    // Keys typed from now on are kept until the overlay can take them.
    if (x11_.isOpen()) x11_.grabKeyboard();
    placeOnOutput();
    SurfacePtr picture;
    // The last picture is out of the shared memory before the next is read into it.
    finishTakingDesktopPicture();
    if (x11_.isOpen())
      picture = x11_.rootPicture(output_.bounds.x, output_.bounds.y, output_.bounds.w, output_.bounds.h);
    // Read into the shared memory the frames are drawn into, the picture is the next frame's beneath.
    const bool inFrame = x11_.inSharedMemory(picture.get());
    setDesktopPicture(std::move(picture));
    // The overlay's blurred background is made on the other processor while the launcher gets ready.
    prepareScreenBackdrop(output_.bounds.w, output_.bounds.h, inFrame);
    ljp::Activator::sharedInstance().sendActivationEvent(lj::kListenerName);
    phase_ = Phase::Showing;
  }

  // The output the pointer is on now (or the one --output names), and the main screen its size in points.
  void placeOnOutput() {
    ResidentWindow::Output output;
    if (!window_.output(options_.output.value_or(-1), &output)) return;
    output_ = output;
    const double scale = options_.scaleGiven ? options_.scale : output_.dpiScale;
    const ljp::Size points{output_.bounds.w / scale, output_.bounds.h / scale};
    auto screen = ljp::Screen::mainScreen();
    if (!screen || screen->bounds().size.width != points.width ||
        screen->bounds().size.height != points.height)
      ljp::Screen::configureMainScreen(points);
    // The launcher's snapshot of the screen at the display's own density: no finer than what it shows.
    installSnapshotProvider(scale);
    window_.place(output_.bounds);
  }

  void presentFirstFrame() {
    if (!overlayVisible()) {
      // The launcher did not open (nothing listens for the trigger).
      for (const auto& reply : waiting_) reply.send("error: the launcher did not open");
      waiting_.clear();
      for (const auto& reply : hiding_) reply.send("hidden");
      hiding_.clear();
      std::vector<TypedKey> dropped;
      x11_.releaseKeyboard(&dropped);
      phase_ = Phase::Hidden;
      return;
    }
    // Drawn before the window is mapped, so that its first picture is the overlay's.
    const bool drawn = drawInto();
    window_.show();
    hadFocus_ = false;
    if (drawn) present();
    phase_ = Phase::Shown;
    dirty_ = false;
    nextFrame_ = Clock::now() + kFrameInterval;
    for (const auto& reply : waiting_) reply.send("shown");
    waiting_.clear();
    // Readers hear of the window once it is up, and before the keys typed meanwhile move the focus.
    if (auto screen = ljp::Screen::mainScreen())
      access_.shown({static_cast<double>(output_.bounds.x), static_cast<double>(output_.bounds.y),
                     window_.size().width / screen->bounds().size.width});
    // Raised and given the focus once its frame is up (the keyboard has been ours since the trigger): what
    // was typed meanwhile goes to the launcher now, in order.
    window_.takeFocus();
    std::vector<TypedKey> early;
    x11_.releaseKeyboard(&early);
    for (const auto& key : early) {
      if (!overlayVisible()) break;
      deliverKey(key);
      dirty_ = true;
    }
  }

  // Draws the screen into the window's pixels, at as many pixels per point as the window has: on X11 the
  // shared memory the display's picture is read into, else the pixels SDL keeps for the window.
  bool drawInto() {
    std::string error;
    SurfacePtr shared;
    if (x11_.isOpen()) {
      // The shared memory is made again when the window's size is another; the picture must be out of it.
      finishTakingDesktopPicture();
      const ljp::Size size = window_.size();
      shared = x11_.frame(static_cast<int>(size.width), static_cast<int>(size.height));
    }
    sharedFrame_ = shared != nullptr;
    cairo_surface_t* target = shared ? shared.get() : window_.frame(&error);
    auto screen = ljp::Screen::mainScreen();
    if (!target || !screen) {
      if (!target) say(error);
      return false;
    }
    return drawScreen(target, cairo_image_surface_get_width(target) / screen->bounds().size.width);
  }

  void present() {
    std::string error;
    const ljp::Size size = window_.size();
    const bool shown = sharedFrame_ ? x11_.putFrame(window_.x11Window(), static_cast<int>(size.width),
                                                    static_cast<int>(size.height), &error)
                                    : window_.present(&error);
    if (!shown) say(error);
  }

  void drawFrame() {
    if (drawInto()) present();
    dirty_ = false;
    access_.changed();
  }

  void hideWindow() {
    window_.hide();
    access_.hidden();
    pointers_.cancel();
    phase_ = Phase::Hidden;
    animating_ = false;
    std::vector<TypedKey> dropped;
    x11_.releaseKeyboard(&dropped);
    // The picture of the display is not kept while hidden, nor what was drawn from it; what the launch
    // wrote goes to disk now.
    setDesktopPicture(nullptr);
    dropPictureCaches();
    host_.settleWrites();
    // The frames and pictures of a showing are megabytes each, freed now; the allocator keeps freed memory
    // for reuse unless asked, and a process that waits hidden for hours should not hold it.
    ::malloc_trim(0);
    for (const auto& reply : hiding_) reply.send("hidden");
    hiding_.clear();
  }

  void advanceQueue(Clock::duration elapsed) {
    auto& queue = ljp::MainQueue::main();
    const std::int64_t due = queue.nextDueTime();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    if (ns > 0) queue.advance(ns);
    if (due >= 0 && due <= queue.now()) dirty_ = true;
  }

  ljp::Point toScreen(double x, double y) const {
    auto screen = ljp::Screen::mainScreen();
    const ljp::Size window = window_.size();
    if (!screen || window.width <= 0 || window.height <= 0) return {x, y};
    return {x * screen->bounds().size.width / window.width, y * screen->bounds().size.height / window.height};
  }

  void pumpWindowEvents() {
    const auto& sdl = window_.sdl();
    SDL_Event event;
    while (sdl.PollEvent(&event)) handle(event);
  }

  void handle(const SDL_Event& event) {
    const bool shown = phase_ == Phase::Shown;
    bool changed = false;
    switch (event.type) {
      case SDL_MOUSEBUTTONDOWN:
        if (shown && event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
          changed = pointers_.press(PointerRouter::kMouse, toScreen(event.button.x, event.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (shown && event.motion.which != SDL_TOUCH_MOUSEID)
          changed = pointers_.move(PointerRouter::kMouse, toScreen(event.motion.x, event.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (shown && event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
          changed = pointers_.release(PointerRouter::kMouse, toScreen(event.button.x, event.button.y));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        if (!shown) break;
        const PointerRouter::Pointer finger{static_cast<std::int64_t>(event.tfinger.touchId),
                                            static_cast<std::int64_t>(event.tfinger.fingerId)};
        const ljp::Size window = window_.size();
        const ljp::Point p = toScreen(event.tfinger.x * window.width, event.tfinger.y * window.height);
        changed = event.type == SDL_FINGERDOWN ? pointers_.press(finger, p)
                  : event.type == SDL_FINGERUP ? pointers_.release(finger, p)
                                               : pointers_.move(finger, p);
        break;
      }
      case SDL_TEXTINPUT:
        if (shown) {
          deliverKey(TypedKey{TypedKey::Kind::Character, event.text.text});
          changed = true;
        }
        break;
      case SDL_KEYDOWN:
        if (shown)
          if (auto key = keyOf(event.key.keysym.sym)) {
            deliverKey(*key);
            changed = true;
          }
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            hadFocus_ = shown;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // Another window took the keyboard: the user went elsewhere, so the overlay goes.
            if (shown && hadFocus_) {
              pointers_.cancel();
              ljp::Activator::sharedInstance().sendDeactivationEvent(lj::kListenerName);
            }
            hadFocus_ = false;
            break;
          case SDL_WINDOWEVENT_CLOSE:
            if (shown) ljp::Activator::sharedInstance().sendDeactivationEvent(lj::kListenerName);
            break;
          default:
            break;
        }
        changed = true;
        break;
      default:
        break;
    }
    if (changed) dirty_ = true;
  }

  Host& host_;
  ResidentWindow& window_;
  X11Display& x11_;
  ControlServer& server_;
  const Options& options_;
  ResidentWindow::Output output_;
  PointerRouter pointers_;
  access::AccessBridge access_;
  CatalogueXdg* catalogue_{nullptr};
  Phase phase_{Phase::Hidden};
  std::vector<ControlServer::Reply> waiting_;  // triggers, answered with the first frame
  std::vector<ControlServer::Reply> hiding_;   // hides, answered once the window is gone
  Clock::time_point nextFrame_{};
  bool dirty_{false};
  bool animating_{false};
  bool hadFocus_{false};
  bool sharedFrame_{false};  // whether the last frame was drawn into the X connection's shared memory
  bool ending_{false};
  int status_{0};
};

}  // namespace

int runResident(Options options) {
  std::string error;
  const auto folder = control::folder(&error);
  if (!folder) {
    say(error);
    return 1;
  }
  ControlServer server;
  pid_t running = 0;
  if (!server.listen(*folder, &error, &running)) {
    say(error);
    return 1;
  }
  if (!installEndSignals()) {
    say(std::string("cannot install the signal handlers: ") + std::strerror(errno));
    return 1;
  }

  ResidentWindow window;
  if (!window.open(&error)) {
    say(error);
    return 1;
  }
  X11Display x11;
  if (window.isX11()) {
    if (!x11.open(&error)) {
      say(error);
      return 1;
    }
    X11Display::setLostHandler(settleBeforeExit);
  }
  ResidentWindow::Output output;
  if (options.output && *options.output >= window.outputCount()) {
    say("option --output: no output " + std::to_string(*options.output) + " (the display has " +
        std::to_string(window.outputCount()) + ")");
    return 2;
  }
  if (!window.output(options.output.value_or(-1), &output)) {
    say("the display has no output to show the launcher on");
    return 1;
  }
  const double scale = options.scaleGiven ? options.scale : output.dpiScale;
  options.screen = ljp::Size{output.bounds.w / scale, output.bounds.h / scale};
  options.orientation = 1;
  if (!options.catalogueGiven) options.catalogue = "xdg";

  Host host(options);
  installSnapshotProvider();
  if (!host.start(&error)) {
    say(error);
    return 2;
  }
  setDesktopPicture(nullptr);
  // Read now, so that the first trigger does not wait for every desktop entry.
  ljp::ApplicationList::sharedApplicationList().applicationsFilteredUsingPredicate();
  runningHost = &host;
  say("resident on output " + std::to_string(output.index) + " (" + std::to_string(output.bounds.w) + "x" +
      std::to_string(output.bounds.h) + ", " + std::to_string(scale).substr(0, 4) +
      " pixels per point), listening on " + server.socketPath());
  const int status = ResidentLoop(host, window, x11, server, output, options).run();
  // The display's picture may borrow the connection's memory, which goes before the picture would.
  setDesktopPicture(nullptr);
  host.settleWrites();
  runningHost = nullptr;
  return status;
}

}  // namespace host
