// The resident host's own connection to an X display, beside SDL's, for what SDL does not give: the root
// window's picture taken just before the overlay shows, and the keyboard held from the moment a trigger
// arrives until the overlay's window has the focus, so that keys typed in between are kept. Xlib is opened
// when first used, as SDL is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/TypedKey.h"
#include "render/Surfaces.h"

namespace host {

class X11Display {
 public:
  X11Display() = default;
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  // Connects to the display SDL uses ($DISPLAY); false, with the reason, when there is none.
  bool open(std::string* error);
  bool isOpen() const { return display_ != nullptr; }
  // The connection's descriptor, to wait on; -1 when not open.
  int fd() const;

  // The root window's pixels in that rectangle of the display, as an RGB24 surface; nullptr when they cannot
  // be read (a visual other than 24-bit true colour, or the rectangle off the screen). Through shared memory
  // where the server can attach it, else over the connection. A picture read through shared memory borrows
  // the connection's pixels: it is valid until the next call or the connection's end.
  SurfacePtr rootPicture(int x, int y, int width, int height);

  // The frames the resident window shows are drawn into the same shared memory that pictures are read into,
  // and put into the window by the server from there: one picture's memory for both, kept between showings.
  // An ARGB32 surface over that memory, `width` by `height`, for the next frame; nullptr without shared
  // memory. Valid until the next picture or frame of another size.
  SurfacePtr frame(int width, int height);
  // Whether `surface`'s pixels are that shared memory's (a picture read into it, or a frame).
  bool inSharedMemory(cairo_surface_t* surface) const;
  // Shows the frame in the X window `window` and returns once the server has copied it; false, with the
  // reason, when it cannot.
  bool putFrame(unsigned long window, int width, int height, std::string* error);

  // Takes the keyboard for this connection; the keys then come here until release().
  bool grabKeyboard();
  // Gives the keyboard back and appends every key typed while it was held, in order, to *keys.
  void releaseKeyboard(std::vector<TypedKey>* keys);
  // Reads what arrived on the connection; keys typed during a grab are kept for release().
  void drain();

  // Xlib ends the process when a connection breaks; this is said first, and `onLost` runs, then the process
  // exits with status 1. For every Xlib connection of the process, SDL's too.
  static void setLostHandler(void (*onLost)());

 private:
  // The shared memory the server writes pictures into, attached on both sides (Xlib's types stay in the
  // source file).
  struct Segment {
    alignas(8) unsigned char info[32];  // XShmSegmentInfo
    void* image{nullptr};               // XImage
    int width{0}, height{0};
  };
  SurfacePtr sharedRootPicture(int x, int y, int width, int height);
  // The segment made again when it is not `width` by `height`; false when it cannot be made.
  bool segmentOfSize(int width, int height);
  SurfacePtr segmentSurface(cairo_format_t format) const;
  bool makeSegment(int width, int height);
  void releaseSegment();

  void* display_{nullptr};
  void* gc_{nullptr};  // for putting frames into windows
  unsigned long gcWindow_{0};
  bool useSharedMemory_{false};
  std::unique_ptr<Segment> segment_;
  bool grabbed_{false};
  std::vector<TypedKey> typed_;
};

}  // namespace host
