/*
 * Talks to the X server through an Xlib loaded at run time, to copy part of the root window into a
 * cairo picture and to collect what is typed while the keyboard is grabbed. open() comes first:
 * without a connection pictures are null, grabs fail and drains do nothing. Between grabKeyboard()
 * and releaseKeyboard(), drain() turns key presses into TypedKeys kept in typed_, and
 * releaseKeyboard() hands them over. The function table and the lost-connection handler are shared
 * by the whole process.
 */
#include "resident/X11Display.h"

#include <cstdio>
#include <cstdlib>

#include "base/LazyLibrary.h"
#include "platform/base/Utf.h"

// Last: Xlib's macros would otherwise reach into the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace host {

namespace {

// clang-format off
#define LJ_X11_FUNCTIONS(X) \
  X(XCloseDisplay) \
  X(XConnectionNumber) \
  X(XDefaultRootWindow) \
  X(XFlush) \
  X(XGetImage) \
  X(XGrabKeyboard) \
  X(XLookupString) \
  X(XNextEvent) \
  X(XOpenDisplay) \
  X(XPending) \
  X(XSetIOErrorHandler) \
  X(XSync) \
  X(XUngrabKeyboard)
// clang-format on

struct Xlib {
#define LJ_X11_MEMBER(name) decltype(&::name) name = nullptr;
  LJ_X11_FUNCTIONS(LJ_X11_MEMBER)
#undef LJ_X11_MEMBER
};

const Xlib* loadXlib(std::string* error) {
  static LazyLibrary library("libX11.so.6");
  // Built on the first call only, after library, which it is bound from. Methods that find
  // display_ set dereference the result unchecked, because open() already got a table.
  static const Xlib functions = [] {
    Xlib loaded;
#define LJ_X11_BIND(name) library.bind(loaded.name, #name);
    LJ_X11_FUNCTIONS(LJ_X11_BIND)
#undef LJ_X11_BIND
    return loaded;
  }();
  if (!library.ok()) {
    if (error) *error = "Xlib cannot be loaded: " + library.error();
    return nullptr;
  }
  return &functions;
}

Display* asDisplay(void* display) {
  return static_cast<Display*>(display);
}

void (*lostHandler)() = nullptr;

// Xlib ends the process itself if this handler returns. _Exit skips destructors and atexit
// handlers, ~X11Display() among them, which would use the dead connection; buffered output is
// therefore flushed by hand first.
int onConnectionLost(Display*) {
  std::fputs("letterjump: the connection to the display was lost (the display went away)\n", stderr);
  if (lostHandler) lostHandler();
  std::fflush(nullptr);
  std::_Exit(1);
}

// What a key press means to the launcher, from its key symbol.
TypedKey typedKey(KeySym symbol) {
  using Kind = TypedKey::Kind;
  switch (symbol) {
    case XK_Up:
    case XK_KP_Up:
      return {Kind::Up, {}};
    case XK_Down:
    case XK_KP_Down:
      return {Kind::Down, {}};
    case XK_Left:
    case XK_KP_Left:
      return {Kind::Left, {}};
    case XK_Right:
    case XK_KP_Right:
      return {Kind::Right, {}};
    case XK_Return:
    case XK_KP_Enter:
      return {Kind::Enter, {}};
    case XK_Escape:
      return {Kind::Escape, {}};
    case XK_BackSpace:
      return {Kind::Backspace, {}};
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return {Kind::Tab, {}};
    default:
      break;
  }
  // Latin-1 symbols are their own code points; every other character has the Unicode flag set.
  char32_t c = 0;
  // Symbol 0xe9 is its own code point, and 0x010020ac loses its flag to become U+20AC. A symbol in
  // neither range leaves c at 0 and ends as Other, which drain() drops.
  if ((symbol >= 0x20 && symbol <= 0x7e) || (symbol >= 0xa0 && symbol <= 0xff))
    c = static_cast<char32_t>(symbol);
  else if ((symbol & 0xff000000) == 0x01000000)
    c = static_cast<char32_t>(symbol & 0x00ffffff);
  if (c == 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return {Kind::Other, {}};
  TypedKey key{Kind::Character, {}};
  ljp::appendUtf8(key.text, c);
  return key;
}

}  // namespace

X11Display::~X11Display() {
  if (display_) loadXlib(nullptr)->XCloseDisplay(asDisplay(display_));
}

bool X11Display::open(std::string* error) {
  const Xlib* x = loadXlib(error);
  if (!x) return false;
  display_ = x->XOpenDisplay(nullptr);
  if (!display_) {
    *error = "cannot connect to the X display " +
             std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return false;
  }
  return true;
}

int X11Display::fd() const {
  return display_ ? loadXlib(nullptr)->XConnectionNumber(asDisplay(display_)) : -1;
}

void X11Display::setLostHandler(void (*onLost)()) {
  const Xlib* x = loadXlib(nullptr);
  if (!x) return;
  // Xlib keeps one such handler for the process, so no open display is needed here.
  lostHandler = onLost;
  x->XSetIOErrorHandler(onConnectionLost);
}

SurfacePtr X11Display::rootPicture(int left, int top, int width, int height) {
  if (!display_ || width <= 0 || height <= 0) return nullptr;
  const Xlib& x = *loadXlib(nullptr);
  Display* dpy = asDisplay(display_);
  // A rectangle off the screen is an X error, which Xlib would report on standard error; the caller gives
  // the output's own bounds, which lie on it.
  XImage* image = x.XGetImage(dpy, x.XDefaultRootWindow(dpy), left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return nullptr;
  SurfacePtr surface;
  // Only this layout has the same 32-bit words as cairo's ARGB32 on a little-endian machine; any
  // other gives a null picture.
  if (image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
      image->blue_mask == 0xff && image->byte_order == LSBFirst) {
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(surface.get());
      unsigned char* out = cairo_image_surface_get_data(surface.get());
      const int stride = cairo_image_surface_get_stride(surface.get());
      for (int row = 0; row < height; ++row) {
        // Each side has its own row length, since either may pad its rows. The top byte carries no
        // alpha in this layout, so it is forced: 0x00336699 becomes 0xff336699, fully opaque.
        const auto* from = reinterpret_cast<const std::uint32_t*>(image->data + row * image->bytes_per_line);
        auto* to = reinterpret_cast<std::uint32_t*>(out + row * stride);
        for (int col = 0; col < width; ++col) to[col] = from[col] | 0xff000000u;
      }
      cairo_surface_mark_dirty(surface.get());
    } else {
      surface.reset();
    }
  }
  XDestroyImage(image);
  return surface;
}

bool X11Display::grabKeyboard() {
  if (!display_) return false;
  const Xlib& x = *loadXlib(nullptr);
  Display* dpy = asDisplay(display_);
  // The False makes key events go to the grab window whichever window has the focus, and the async
  // modes keep input from freezing. The grab fails, for instance, while another client holds one.
  grabbed_ = x.XGrabKeyboard(dpy, x.XDefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync,
                             CurrentTime) == GrabSuccess;
  return grabbed_;
}

void X11Display::drain() {
  if (!display_) return;
  const Xlib& x = *loadXlib(nullptr);
  Display* dpy = asDisplay(display_);
  while (x.XPending(dpy) > 0) {
    XEvent event;
    x.XNextEvent(dpy, &event);
    // A grab brings key releases too; taking them would type each key twice.
    if (event.type != KeyPress) continue;
    KeySym symbol = NoSymbol;
    char text[32];
    x.XLookupString(&event.xkey, text, sizeof text, &symbol, nullptr);
    TypedKey key = typedKey(symbol);
    if (key.kind != TypedKey::Kind::Other) typed_.push_back(std::move(key));
  }
}

void X11Display::releaseKeyboard(std::vector<TypedKey>* keys) {
  if (!display_) return;
  const Xlib& x = *loadXlib(nullptr);
  Display* dpy = asDisplay(display_);
  // The order matters: ungrab, sync, then drain, so that keys still on their way are kept. Without
  // a grab, keys drained earlier are still appended to the caller's list.
  if (grabbed_) {
    x.XUngrabKeyboard(dpy, CurrentTime);
    // Every key the server sent before the grab ended is here once the round trip is done.
    x.XSync(dpy, False);
    grabbed_ = false;
  }
  drain();
  keys->insert(keys->end(), typed_.begin(), typed_.end());
  typed_.clear();
}

}  // namespace host
