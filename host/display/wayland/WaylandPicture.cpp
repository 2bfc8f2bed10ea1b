/*
 * Asks the compositor, through wlr-screencopy, for a copy of one output and hands it back as a
 * cairo surface. A take runs in two waits: first the compositor's offers fill in format and size,
 * then, once a buffer that fits is handed over, it reports ready or failed. The listener's
 * callbacks write those answers into the object's fields, and the waits' conditions read them.
 * What arrives upside down or with red and blue swapped is put right in place, in the shared
 * memory itself.
 */
#include "display/wayland/WaylandPicture.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/wayland/WaylandWait.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace host {

namespace {

// The longest a trigger waits for the compositor's copy: past it the plain background is drawn, still in
// time for the first frame.
constexpr std::chrono::milliseconds kCopyLimit{150};

// The formats cairo reads as its RGB24 (in memory B, G, R, X on a little-endian machine), and those that only
// need red and blue swapped.
bool cairoOrder(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888;
}
bool swappedOrder(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

}  // namespace

// The `data` of each callback is the WaylandPicture that take() registered. The callbacks run
// while take() waits, since the frame they belong to is destroyed before it returns.
struct WaylandPictureEvents {
  static void buffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
                     uint32_t stride) {
    auto* self = static_cast<WaylandPicture*>(data);
    // The first offer in a format this host reads is taken.
    if (self->offered_ || !(cairoOrder(format) || swappedOrder(format))) return;
    // Later offers are ignored from here on, so format, size and stride always come from the same
    // offer.
    self->offered_ = true;
    self->format_ = format;
    self->width_ = static_cast<int>(width);
    self->height_ = static_cast<int>(height);
    self->stride_ = static_cast<int>(stride);
  }
  static void flags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
    static_cast<WaylandPicture*>(data)->yInvert_ = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
  }
  static void ready(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    static_cast<WaylandPicture*>(data)->ready_ = true;
  }
  static void failed(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<WaylandPicture*>(data)->failed_ = true;
  }
  // Empty, but needed: libwayland aborts when an event arrives whose listener entry is null.
  static void damage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
  static void dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
  static void bufferDone(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<WaylandPicture*>(data)->offersDone_ = true;
  }
};

namespace {

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    &WaylandPictureEvents::buffer,    &WaylandPictureEvents::flags,  &WaylandPictureEvents::ready,
    &WaylandPictureEvents::failed,    &WaylandPictureEvents::damage, &WaylandPictureEvents::dmabuf,
    &WaylandPictureEvents::bufferDone};

}  // namespace

SurfacePtr WaylandPicture::take(wl_output* output, std::string* error) {
  if (!available() || !output) {
    if (error) *error = "the compositor does not copy its outputs' pictures";
    return nullptr;
  }
  // Left over from the previous take, these would end the waits below at once, with an answer
  // about another copy.
  offered_ = offersDone_ = yInvert_ = ready_ = failed_ = false;
  zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output(globals_.screencopy, 0, output);
  zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, this);
  const bool listsOffers = zwlr_screencopy_frame_v1_get_version(frame) >= 3;
  std::string reason;
  // Before version 3 the compositor says nothing after its one offer.
  WaitResult waited = waitOnDisplay(
      globals_.display, [&] { return failed_ || (listsOffers ? offersDone_ : offered_); }, kCopyLimit,
      &reason);
  if (waited == WaitResult::Done && !failed_ && offered_) {
    // The last picture's memory serves again as long as size, stride and format are the same. If a
    // new buffer can't be made, `buffer_` is null and `reason` says why.
    if (!buffer_ || !buffer_->fits(width_, height_, stride_, format_))
      buffer_ = ShmBuffer::create(globals_.shm, width_, height_, stride_, format_, &reason);
    if (buffer_) {
      zwlr_screencopy_frame_v1_copy(frame, buffer_->buffer());
      // The limit starts afresh here, so the two waits together can last about 300 ms.
      waited = waitOnDisplay(
          globals_.display, [&] { return ready_ || failed_; }, kCopyLimit, &reason);
    }
  }
  zwlr_screencopy_frame_v1_destroy(frame);
  if (!ready_ || !buffer_) {
    // How the last wait ended is looked at before the flags: after a lost connection or a timeout,
    // the flags merely show how far the copy got.
    if (error)
      *error = waited == WaitResult::Lost       ? reason
               : waited == WaitResult::TimedOut ? "the compositor did not copy the output's picture in time"
               : failed_                        ? "the compositor refused to copy the output's picture"
               : !offered_ ? "the compositor offers the output's picture in no format read here"
                           : reason;
    return nullptr;
  }
  unsigned char* pixels = buffer_->data();
  if (yInvert_) {
    std::vector<unsigned char> row(static_cast<std::size_t>(stride_));
    // Rows trade places from the outside in, whole strides at a time: of 5 rows, 0 and 4 swap,
    // then 1 and 3, and row 2 stays.
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
      unsigned char* a = pixels + static_cast<std::size_t>(top) * stride_;
      unsigned char* b = pixels + static_cast<std::size_t>(bottom) * stride_;
      std::memcpy(row.data(), a, row.size());
      std::memcpy(a, b, row.size());
      std::memcpy(b, row.data(), row.size());
    }
  }
  if (swappedOrder(format_)) {
    for (int y = 0; y < height_; ++y) {
      // Each row is found by its stride, which may be more than 4 bytes times the width. Within it
      // R, G, B, X becomes B, G, R, X.
      unsigned char* p = pixels + static_cast<std::size_t>(y) * stride_;
      for (int x = 0; x < width_; ++x, p += 4) std::swap(p[0], p[2]);
    }
  }
  // The desktop is opaque: whatever a format's fourth byte holds, the picture is read as RGB24.
  return SurfacePtr(
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, width_, height_, stride_));
}

}  // namespace host
