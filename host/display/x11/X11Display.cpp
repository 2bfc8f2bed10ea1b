#include "display/x11/X11Display.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/LazyLibrary.h"
#include "platform/base/Utf.h"

// Last: Xlib's macros would otherwise reach into the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

namespace host {

namespace {

// clang-format off
#define LJ_X11_FUNCTIONS(X) \
  X(XCloseDisplay) \
  X(XConnectionNumber) \
  X(XCreateGC) \
  X(XDefaultRootWindow) \
  X(XFlush) \
  X(XFreeGC) \
  X(XGetImage) \
  X(XGrabKeyboard) \
  X(XLookupString) \
  X(XNextEvent) \
  X(XOpenDisplay) \
  X(XPending) \
  X(XSetErrorHandler) \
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

// clang-format off
#define LJ_XSHM_FUNCTIONS(X) \
  X(XShmAttach) \
  X(XShmCreateImage) \
  X(XShmDetach) \
  X(XShmGetImage) \
  X(XShmPutImage) \
  X(XShmQueryExtension)
// clang-format on

// The shared-memory extension, with which the server writes a picture straight into our memory instead of
// sending it over the connection: at 1920 x 1080 that is 8 MB, and the difference is tens of milliseconds.
struct XShm {
#define LJ_X11_MEMBER(name) decltype(&::name) name = nullptr;
  LJ_XSHM_FUNCTIONS(LJ_X11_MEMBER)
#undef LJ_X11_MEMBER
};

const XShm* loadXShm() {
  static LazyLibrary library("libXext.so.6");
  static const XShm functions = [] {
    XShm loaded;
#define LJ_X11_BIND(name) library.bind(loaded.name, #name);
    LJ_XSHM_FUNCTIONS(LJ_X11_BIND)
#undef LJ_X11_BIND
    return loaded;
  }();
  return library.ok() ? &functions : nullptr;
}

Display* asDisplay(void* display) {
  return static_cast<Display*>(display);
}

void (*lostHandler)() = nullptr;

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
  if (!display_) return;
  if (gc_) loadXlib(nullptr)->XFreeGC(asDisplay(display_), static_cast<GC>(gc_));
  releaseSegment();
  loadXlib(nullptr)->XCloseDisplay(asDisplay(display_));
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
  const XShm* shm = loadXShm();
  useSharedMemory_ = shm && shm->XShmQueryExtension(asDisplay(display_));
  return true;
}

int X11Display::fd() const {
  return display_ ? loadXlib(nullptr)->XConnectionNumber(asDisplay(display_)) : -1;
}

void X11Display::setLostHandler(void (*onLost)()) {
  const Xlib* x = loadXlib(nullptr);
  if (!x) return;
  lostHandler = onLost;
  x->XSetIOErrorHandler(onConnectionLost);
}

namespace {

// Whether an image's pixels are 32-bit words of 8-bit red, green and blue, as cairo keeps them.
bool isCairoLayout(const XImage& image) {
  return image.bits_per_pixel == 32 && image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
         image.blue_mask == 0xff && image.byte_order == LSBFirst;
}

// Set while a request whose failure is expected is checked; X errors come to a handler for the whole process.
bool requestFailed = false;

int noteFailure(Display*, XErrorEvent*) {
  requestFailed = true;
  return 0;
}

// Runs `request`, which ends in a round trip, with the X errors it causes noted rather than reported by Xlib;
// whether it succeeded without one.
template <typename Request>
bool checked(Request request) {
  const Xlib& x = *loadXlib(nullptr);
  requestFailed = false;
  auto* previous = x.XSetErrorHandler(noteFailure);
  const bool done = request();
  x.XSetErrorHandler(previous);
  return done && !requestFailed;
}

}  // namespace

SurfacePtr X11Display::rootPicture(int left, int top, int width, int height) {
  if (!display_ || width <= 0 || height <= 0) return nullptr;
  if (useSharedMemory_) {
    if (SurfacePtr picture = sharedRootPicture(left, top, width, height)) return picture;
  }
  const Xlib& x = *loadXlib(nullptr);
  Display* dpy = asDisplay(display_);
  // A rectangle off the screen is an X error, which Xlib would report on standard error; the caller gives
  // the output's own bounds, which lie on it.
  XImage* image = x.XGetImage(dpy, x.XDefaultRootWindow(dpy), left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return nullptr;
  SurfacePtr surface;
  if (isCairoLayout(*image)) {
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(surface.get());
      unsigned char* out = cairo_image_surface_get_data(surface.get());
      const int stride = cairo_image_surface_get_stride(surface.get());
      const auto rowBytes = static_cast<std::size_t>(width) * 4;
      for (int row = 0; row < height; ++row)
        std::memcpy(out + row * stride, image->data + row * image->bytes_per_line, rowBytes);
      cairo_surface_mark_dirty(surface.get());
    } else {
      surface.reset();
    }
  }
  XDestroyImage(image);
  return surface;
}

// The picture read into a shared memory segment the server stays attached to: kept from one showing to the
// next while the output's size stays, so that neither side touches new memory when the trigger comes, which
// costs more than the copy itself. The segment is marked for removal as soon as the server has attached it,
// so that nothing is left behind however the process ends.
SurfacePtr X11Display::sharedRootPicture(int left, int top, int width, int height) {
  const Xlib& x = *loadXlib(nullptr);
  Display* dpy = asDisplay(display_);
  if (!segmentOfSize(width, height)) return nullptr;
  auto* image = static_cast<XImage*>(segment_->image);
  if (!checked([&] {
        return loadXShm()->XShmGetImage(dpy, x.XDefaultRootWindow(dpy), image, left, top, AllPlanes);
      }))
    return nullptr;
  return segmentSurface(CAIRO_FORMAT_RGB24);
}

SurfacePtr X11Display::frame(int width, int height) {
  if (!display_ || !useSharedMemory_ || width <= 0 || height <= 0 || !segmentOfSize(width, height))
    return nullptr;
  // The display ignores the top byte of each word; cairo's ARGB32 words are the server's 32-bit pixels.
  return segmentSurface(CAIRO_FORMAT_ARGB32);
}

bool X11Display::segmentOfSize(int width, int height) {
  if (segment_ && segment_->width == width && segment_->height == height) return true;
  releaseSegment();
  return makeSegment(width, height);
}

// The surface only borrows the segment's pixels: they stay until the segment is made again or the
// connection ends.
SurfacePtr X11Display::segmentSurface(cairo_format_t format) const {
  auto* image = static_cast<XImage*>(segment_->image);
  SurfacePtr surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image->data),
                                                         format, segment_->width, segment_->height,
                                                         image->bytes_per_line));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

bool X11Display::inSharedMemory(cairo_surface_t* surface) const {
  return segment_ && surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
         cairo_image_surface_get_data(surface) ==
             reinterpret_cast<unsigned char*>(static_cast<XImage*>(segment_->image)->data);
}

bool X11Display::putFrame(unsigned long window, int width, int height, std::string* error) {
  if (!display_ || !segment_ || segment_->width < width || segment_->height < height) {
    *error = "cannot show the launcher's window: no frame was drawn";
    return false;
  }
  const Xlib& x = *loadXlib(nullptr);
  Display* dpy = asDisplay(display_);
  if (!gc_ || gcWindow_ != window) {
    if (gc_) x.XFreeGC(dpy, static_cast<GC>(gc_));
    gc_ = x.XCreateGC(dpy, window, 0, nullptr);
    gcWindow_ = window;
  }
  // A window that went away meanwhile is an X error, noted rather than reported.
  const bool put = checked([&] {
    const bool sent =
        loadXShm()->XShmPutImage(dpy, window, static_cast<GC>(gc_), static_cast<XImage*>(segment_->image), 0,
                                 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), False);
    x.XSync(dpy, False);
    return sent;
  });
  if (!put) {
    *error = "cannot show the launcher's window: the display refused its pixels";
    return false;
  }
  return true;
}

bool X11Display::makeSegment(int width, int height) {
  const Xlib& x = *loadXlib(nullptr);
  const XShm& shm = *loadXShm();
  Display* dpy = asDisplay(display_);
  const int screen = DefaultScreen(dpy);
  auto segment = std::make_unique<Segment>();
  static_assert(sizeof(XShmSegmentInfo) <= sizeof(Segment::info));
  auto* info = reinterpret_cast<XShmSegmentInfo*>(segment->info);
  XImage* image =
      shm.XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap, nullptr, info,
                          static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image) return false;
  if (!isCairoLayout(*image) ||
      image->bytes_per_line != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width)) {
    XDestroyImage(image);
    useSharedMemory_ = false;
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
  info->shmid = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* address = info->shmid >= 0 ? ::shmat(info->shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (address == reinterpret_cast<void*>(-1)) {
    if (info->shmid >= 0) ::shmctl(info->shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    return false;
  }
  info->shmaddr = image->data = static_cast<char*>(address);
  info->readOnly = False;
  // A server on another machine cannot attach the segment; it says so with an error, which is noted here
  // rather than printed, and the picture then travels over the connection from now on.
  const bool attached = checked([&] { return shm.XShmAttach(dpy, info) && (x.XSync(dpy, False), true); });
  ::shmctl(info->shmid, IPC_RMID, nullptr);
  if (!attached) {
    useSharedMemory_ = false;
    ::shmdt(address);
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  segment->image = image;
  segment->width = width;
  segment->height = height;
  segment_ = std::move(segment);
  return true;
}

void X11Display::releaseSegment() {
  if (!segment_) return;
  auto* info = reinterpret_cast<XShmSegmentInfo*>(segment_->info);
  auto* image = static_cast<XImage*>(segment_->image);
  loadXShm()->XShmDetach(asDisplay(display_), info);
  loadXlib(nullptr)->XSync(asDisplay(display_), False);
  ::shmdt(info->shmaddr);
  image->data = nullptr;  // the segment is not Xlib's to free
  XDestroyImage(image);
  segment_.reset();
}

bool X11Display::grabKeyboard() {
  if (!display_) return false;
  const Xlib& x = *loadXlib(nullptr);
  Display* dpy = asDisplay(display_);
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
