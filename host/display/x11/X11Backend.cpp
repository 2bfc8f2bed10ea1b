#include "display/x11/X11Backend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

#include "display/x11/ResidentWindow.h"
#include "display/x11/X11Display.h"

namespace host {

namespace {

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

DisplayEvent pointer(DisplayEvent::Kind kind, double x, double y) {
  DisplayEvent event;
  event.kind = kind;
  event.x = x;
  event.y = y;
  return event;
}

// SDL's window on the X display, with a connection of our own beside SDL's: the root window's picture and the
// frames go through one shared memory segment there, and the keyboard is grabbed there from a trigger until
// the window has the focus.
class X11Backend final : public Display {
 public:
  bool open(std::string* error) { return window_.open(error) && x11_.open(error); }

  std::string name() const override { return "x11"; }

  std::vector<DisplayOutput> outputs() const override {
    std::vector<DisplayOutput> all;
    for (int i = 0; i < window_.outputCount(); ++i) {
      DisplayOutput output;
      if (window_.output(i, &output)) all.push_back(output);
    }
    return all;
  }

  std::optional<DisplayOutput> chooseOutput(const std::optional<std::string>& wanted,
                                            std::string* error) override {
    DisplayOutput output;
    if (!wanted) {
      if (window_.output(-1, &output)) return output;
      *error = "the display has no output to show the launcher on";
      return std::nullopt;
    }
    const int count = window_.outputCount();
    const std::string have = " (the display has " + std::to_string(count) + ")";
    // An output is named by its place in the display's order, or by the name the display gives it.
    const bool isIndex =
        !wanted->empty() && wanted->size() <= 9 &&
        std::all_of(wanted->begin(), wanted->end(), [](unsigned char c) { return std::isdigit(c); });
    if (isIndex) {
      const int index = std::stoi(*wanted);
      if (index < count && window_.output(index, &output)) return output;
      *error = "no output " + *wanted + have;
      return std::nullopt;
    }
    for (int i = 0; i < count; ++i)
      if (window_.output(i, &output) && output.name == *wanted) return output;
    *error = "no output named \"" + *wanted + "\"" + have;
    return std::nullopt;
  }

  void holdKeyboard() override { x11_.grabKeyboard(); }
  void releaseKeyboard(std::vector<TypedKey>* keys) override { x11_.releaseKeyboard(keys); }

  SurfacePtr picture(const DisplayOutput& output) override {
    // The picture is read into the memory the last frame was drawn in.
    sharedFrame_.reset();
    return x11_.rootPicture(output.x, output.y, output.width, output.height);
  }
  bool pictureInFrame(cairo_surface_t* picture) const override { return x11_.inSharedMemory(picture); }

  void place(const DisplayOutput& output) override {
    window_.place(SDL_Rect{output.x, output.y, output.width, output.height});
  }
  ljp::Size size() const override { return window_.size(); }

  // Drawn into the shared memory the display's picture is read into, which the server then copies into the
  // window; where there is no such memory (a remote display), into the pixels SDL keeps for the window.
  cairo_surface_t* frame(std::string* error) override {
    sharedFrame_.reset();
    const ljp::Size size = window_.size();
    sharedFrame_ = x11_.frame(static_cast<int>(size.width), static_cast<int>(size.height));
    return sharedFrame_ ? sharedFrame_.get() : window_.frame(error);
  }

  bool present(std::string* error) override {
    if (!sharedFrame_) return window_.present(error);
    sharedFrame_.reset();
    const ljp::Size size = window_.size();
    return x11_.putFrame(window_.x11Window(), static_cast<int>(size.width), static_cast<int>(size.height),
                         error);
  }

  void show() override { window_.show(); }
  void takeFocus() override { window_.takeFocus(); }
  void hide() override { window_.hide(); }

  std::vector<int> descriptors() const override {
    std::vector<int> fds;
    for (int fd : {window_.connectionFd(), x11_.fd()})
      if (fd >= 0) fds.push_back(fd);
    return fds;
  }

  bool prepareToWait() override {
    // Events that SDL or Xlib read already would not wake the poll.
    window_.sdl().PumpEvents();
    x11_.drain();
    return window_.sdl().HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  bool dispatch(std::vector<DisplayEvent>* events, std::string*) override {
    SDL_Event event;
    while (window_.sdl().PollEvent(&event)) translate(event, events);
    return true;
  }

  void whenLost(void (*settle)()) override { X11Display::setLostHandler(settle); }

 private:
  void translate(const SDL_Event& event, std::vector<DisplayEvent>* events) const {
    using Kind = DisplayEvent::Kind;
    switch (event.type) {
      // SDL also reports a touch screen's fingers as the mouse; those copies are left out.
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
          events->push_back(pointer(event.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                                    event.button.x, event.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID)
          events->push_back(pointer(Kind::PointerMove, event.motion.x, event.motion.y));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // A finger comes normalised to the window, 0 to 1 across each side.
        const ljp::Size window = window_.size();
        DisplayEvent finger = pointer(event.type == SDL_FINGERDOWN ? Kind::PointerDown
                                      : event.type == SDL_FINGERUP ? Kind::PointerUp
                                                                   : Kind::PointerMove,
                                      event.tfinger.x * window.width, event.tfinger.y * window.height);
        finger.device = static_cast<std::int64_t>(event.tfinger.touchId);
        finger.finger = static_cast<std::int64_t>(event.tfinger.fingerId);
        events->push_back(finger);
        break;
      }
      case SDL_TEXTINPUT: {
        DisplayEvent key;
        key.kind = Kind::Key;
        key.key = TypedKey{TypedKey::Kind::Character, event.text.text};
        events->push_back(key);
        break;
      }
      case SDL_KEYDOWN:
        if (auto typed = keyOf(event.key.keysym.sym)) {
          DisplayEvent key;
          key.kind = Kind::Key;
          key.key = *typed;
          events->push_back(key);
        }
        break;
      case SDL_WINDOWEVENT: {
        DisplayEvent change;
        change.kind = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? Kind::FocusGained
                      : event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ? Kind::FocusLost
                      : event.window.event == SDL_WINDOWEVENT_CLOSE      ? Kind::Closed
                                                                         : Kind::Redraw;
        events->push_back(change);
        break;
      }
      default:
        break;
    }
  }

  // Made in this order and ended in the other: the connection of our own goes before SDL's video.
  ResidentWindow window_;
  X11Display x11_;
  // The frame drawn into the connection's shared memory, until it is put into the window.
  SurfacePtr sharedFrame_;
};

}  // namespace

std::unique_ptr<Display> openX11Backend(std::string* error) {
  // X11 has no display to fall back on; without the variable SDL would go to another system's.
  const char* named = std::getenv("DISPLAY");
  if (!named || !*named) {
    *error = "no X display to show the launcher on: DISPLAY is not set";
    return nullptr;
  }
  auto backend = std::make_unique<X11Backend>();
  if (!backend->open(error)) return nullptr;
  return backend;
}

}  // namespace host
