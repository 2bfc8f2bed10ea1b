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

struct WaylandPictureEvents {
  using Copy = WaylandPicture::Copy;
  static Copy& of(void* data) { return *static_cast<Copy*>(data); }

  static void buffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
                     uint32_t stride) {
    Copy& copy = of(data);
    // The first offer in a format this host reads is taken.
    if (copy.offered || !(cairoOrder(format) || swappedOrder(format))) return;
    copy.offered = true;
    copy.format = format;
    copy.width = static_cast<int>(width);
    copy.height = static_cast<int>(height);
    copy.stride = static_cast<int>(stride);
    // Before version 3 the compositor says nothing after its one offer.
    if (!copy.listsOffers && copy.onOffers) copy.onOffers(copy);
  }
  static void flags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
    of(data).yInvert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
  }
  static void ready(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    Copy& copy = of(data);
    copy.ready = true;
    if (copy.onEnd) copy.onEnd(copy);
  }
  static void failed(void* data, zwlr_screencopy_frame_v1*) {
    Copy& copy = of(data);
    copy.failed = true;
    if (copy.onEnd) copy.onEnd(copy);
  }
  static void damage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
  static void dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
  static void bufferDone(void* data, zwlr_screencopy_frame_v1*) {
    Copy& copy = of(data);
    copy.offersDone = true;
    if (copy.onOffers) copy.onOffers(copy);
  }
  static void stopped(void* data, wl_callback* callback, uint32_t) {
    auto* self = static_cast<WaylandPicture*>(data);
    if (self->stopped_ == callback) {
      self->stopped_ = nullptr;
      // The compositor has let go of the copy that was ending: its object is gone on both sides now.
      if (self->ending_.frame) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(self->ending_.frame));
      self->ending_.frame = nullptr;
    }
    wl_callback_destroy(callback);
  }
};

namespace {

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    &WaylandPictureEvents::buffer,    &WaylandPictureEvents::flags,  &WaylandPictureEvents::ready,
    &WaylandPictureEvents::failed,    &WaylandPictureEvents::damage, &WaylandPictureEvents::dmabuf,
    &WaylandPictureEvents::bufferDone};
const wl_callback_listener kStoppedListener = {&WaylandPictureEvents::stopped};

}  // namespace

WaylandPicture::~WaylandPicture() {
  end(change_);
  end(probe_);
  if (ending_.frame) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(ending_.frame));
  if (stopped_) wl_callback_destroy(stopped_);
}

void WaylandPicture::begin(Copy& copy, wl_output* output, bool onePixel) {
  end(copy);
  auto onOffers = copy.onOffers;
  auto onEnd = copy.onEnd;
  copy = Copy{};
  copy.owner = this;
  copy.onOffers = onOffers;
  copy.onEnd = onEnd;
  copy.frame =
      onePixel ? zwlr_screencopy_manager_v1_capture_output_region(globals_.screencopy, 0, output, 0, 0, 1, 1)
               : zwlr_screencopy_manager_v1_capture_output(globals_.screencopy, 0, output);
  zwlr_screencopy_frame_v1_add_listener(copy.frame, &kFrameListener, &copy);
  copy.listsOffers = zwlr_screencopy_frame_v1_get_version(copy.frame) >= 3;
}

void WaylandPicture::end(Copy& copy) {
  if (copy.frame) zwlr_screencopy_frame_v1_destroy(copy.frame);
  copy.frame = nullptr;
}

bool WaylandPicture::keepBufferFor(const Copy& copy, std::string* error) {
  if (!buffer_ || !buffer_->fits(copy.width, copy.height, copy.stride, copy.format)) {
    // The picture in the old buffer goes with it.
    keptOutput_ = nullptr;
    keptIsCurrent_ = false;
    buffer_ = ShmBuffer::create(globals_.shm, copy.width, copy.height, copy.stride, copy.format, error);
  }
  return buffer_ != nullptr;
}

SurfacePtr WaylandPicture::take(wl_output* output, std::string* error) {
  if (!available() || !output) {
    if (error) *error = "the compositor does not copy its outputs' pictures";
    return nullptr;
  }
  stopWatching();
  keptIsCurrent_ = false;
  Copy copy;
  begin(copy, output, false);
  std::string reason;
  WaitResult waited = waitOnDisplay(
      globals_.display, [&] { return copy.failed || (copy.listsOffers ? copy.offersDone : copy.offered); },
      kCopyLimit, &reason);
  bool copied = false;
  if (waited == WaitResult::Done && !copy.failed && copy.offered && keepBufferFor(copy, &reason)) {
    zwlr_screencopy_frame_v1_copy(copy.frame, buffer_->buffer());
    waited = waitOnDisplay(
        globals_.display, [&] { return copy.ready || copy.failed; }, kCopyLimit, &reason);
    copied = copy.ready;
  }
  end(copy);
  if (!copied) {
    // What the compositor may have written into the buffer is no picture to keep.
    keptOutput_ = nullptr;
    if (error)
      *error = waited == WaitResult::Lost       ? reason
               : waited == WaitResult::TimedOut ? "the compositor did not copy the output's picture in time"
               : copy.failed                    ? "the compositor refused to copy the output's picture"
               : !copy.offered ? "the compositor offers the output's picture in no format read here"
                               : reason;
    return nullptr;
  }
  keptOutput_ = output;
  keptFormat_ = copy.format;
  keptYInvert_ = copy.yInvert;
  raw_ = true;
  return pictureInBuffer();
}

void WaylandPicture::watch(wl_output* output) {
  stopWatching();
  if (!available() || !output) return;
  watched_ = output;
  // Whatever is kept was handed out and may have been turned since; it is current again only once the
  // compositor has said so.
  keptIsCurrent_ = false;
  ownChanges_ = kOwnChanges;
  resting_ = false;
  rest_ = kFirstRest;
  askedAfterRest_ = false;
  askForChange();
}

void WaylandPicture::askForChange() {
  change_.onOffers = [](Copy& copy) {
    WaylandPicture& self = *copy.owner;
    std::string ignored;
    if (copy.asked || copy.failed || !copy.offered || !self.keepBufferFor(copy, &ignored)) {
      if (!copy.asked) self.stopWatching();
      return;
    }
    copy.asked = true;
    zwlr_screencopy_frame_v1_copy_with_damage(copy.frame, self.buffer_->buffer());
    self.askedAt_ = Clock::now();
    // Asked after the other, the pixel is copied at the same frame or a later one, and the compositor
    // answers for the other first.
    self.probe_.onOffers = [](Copy& pixel) {
      WaylandPicture& owner = *pixel.owner;
      std::string reason;
      if (pixel.asked || pixel.failed || !pixel.offered) return;
      if (!owner.pixel_ || !owner.pixel_->fits(pixel.width, pixel.height, pixel.stride, pixel.format))
        owner.pixel_ = ShmBuffer::create(owner.globals_.shm, pixel.width, pixel.height, pixel.stride,
                                         pixel.format, &reason);
      if (!owner.pixel_) return;
      pixel.asked = true;
      zwlr_screencopy_frame_v1_copy(pixel.frame, owner.pixel_->buffer());
    };
    self.probe_.onEnd = [](Copy& pixel) {
      WaylandPicture& owner = *pixel.owner;
      const bool answered = pixel.ready;
      end(pixel);
      if (answered && owner.change_.frame && !owner.change_.ready && !owner.change_.failed) owner.confirmed();
    };
    self.begin(self.probe_, self.watched_, true);
  };
  change_.onEnd = [](Copy& copy) {
    WaylandPicture& self = *copy.owner;
    const bool changedNow = copy.ready;
    const std::uint32_t format = copy.format;
    const bool yInvert = copy.yInvert;
    end(copy);
    end(self.probe_);
    if (!changedNow) {
      // A compositor that will not copy the output (it went away, or refuses) is not asked again until the
      // next watch.
      self.keptOutput_ = nullptr;
      self.keptIsCurrent_ = false;
      self.watched_ = nullptr;
      return;
    }
    self.keptOutput_ = self.watched_;
    self.keptFormat_ = format;
    self.keptYInvert_ = yInvert;
    self.raw_ = true;
    self.keptIsCurrent_ = false;
    self.changed();
  };
  begin(change_, watched_, false);
}

void WaylandPicture::changed() {
  const auto now = Clock::now();
  if (ownChanges_ > 0) {
    // The overlay's own going (or the first copy), until the compositor has drawn a frame that changed
    // nothing: the desktop as it is now, watched again at once.
    --ownChanges_;
    askForChange();
    askedAfterRest_ = false;
    return;
  }
  // A screen that changed again within a rest of the copy asked after the last rest rests longer next time.
  rest_ = askedAfterRest_ && now - askedAt_ < rest_
              ? std::min(rest_ * 2, std::chrono::milliseconds(kLongestRest))
              : std::chrono::milliseconds(kFirstRest);
  resting_ = true;
  restEnds_ = now + rest_;
}

void WaylandPicture::confirmed() {
  ownChanges_ = 0;
  // Only a picture as the compositor wrote it: one handed out since may have been turned in place.
  keptIsCurrent_ = raw_ && keptOutput_ != nullptr && keptOutput_ == watched_;
}

std::optional<std::chrono::milliseconds> WaylandPicture::timeUntilNextCopy(Clock::time_point now) const {
  if (!watched_ || !resting_) return std::nullopt;
  return std::chrono::ceil<std::chrono::milliseconds>(std::max(restEnds_ - now, Clock::duration(0)));
}

void WaylandPicture::resumeIfRested(Clock::time_point now) {
  if (!watched_ || !resting_ || now < restEnds_) return;
  resting_ = false;
  askForChange();
  askedAfterRest_ = true;
}

void WaylandPicture::stopWatching() {
  if (!watched_) return;
  std::string ignored;
  // One copy ends at a time: the last one's end is heard first.
  if (ending_.frame)
    waitOnDisplay(
        globals_.display, [this] { return stopped_ == nullptr; }, kCopyLimit, &ignored);
  if (change_.frame && change_.asked && !ending_.frame) {
    // Until the compositor has read the end of a copy it was asked for, it may still make it, and a copy it
    // made before the output changed again would be taken for the output as it is. So the copy is asked to
    // end while its object is kept: what the compositor said of it until then still comes, before the answer
    // to a sync asked after it.
    ending_ = change_;
    change_.frame = nullptr;
    ending_.onOffers = nullptr;
    ending_.onEnd = [](Copy& copy) {
      WaylandPicture& self = *copy.owner;
      // Made at a change: a picture, but of the output before whatever changed since.
      self.keptIsCurrent_ = false;
      if (copy.ready) {
        self.keptFormat_ = copy.format;
        self.keptYInvert_ = copy.yInvert;
        self.raw_ = true;
      } else {
        self.keptOutput_ = nullptr;
      }
    };
    zwlr_screencopy_frame_v1_set_user_data(ending_.frame, &ending_);
    wl_proxy_marshal_flags(reinterpret_cast<wl_proxy*>(ending_.frame), ZWLR_SCREENCOPY_FRAME_V1_DESTROY,
                           nullptr, wl_proxy_get_version(reinterpret_cast<wl_proxy*>(ending_.frame)), 0);
    if (!stopped_) {
      stopped_ = wl_display_sync(globals_.display);
      wl_callback_add_listener(stopped_, &kStoppedListener, this);
    }
  }
  end(change_);
  end(probe_);
  watched_ = nullptr;
  resting_ = false;
}

void WaylandPicture::forget(wl_output* output) {
  if (watched_ == output) stopWatching();
  if (keptOutput_ == output) {
    keptOutput_ = nullptr;
    keptIsCurrent_ = false;
  }
}

SurfacePtr WaylandPicture::kept(wl_output* output) {
  if (watched_ || !output) return nullptr;
  if (stopped_) {
    // What the compositor said of the copy that was ending comes before this answer.
    std::string ignored;
    waitOnDisplay(
        globals_.display, [this] { return stopped_ == nullptr; }, kCopyLimit, &ignored);
    if (stopped_) return nullptr;
  }
  if (!keptIsCurrent_ || keptOutput_ != output || !buffer_) return nullptr;
  keptIsCurrent_ = false;
  return pictureInBuffer();
}

SurfacePtr WaylandPicture::pictureInBuffer() {
  unsigned char* pixels = buffer_->data();
  const int width = buffer_->width(), height = buffer_->height(), stride = buffer_->stride();
  if (raw_ && keptYInvert_) {
    std::vector<unsigned char> row(static_cast<std::size_t>(stride));
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      unsigned char* a = pixels + static_cast<std::size_t>(top) * stride;
      unsigned char* b = pixels + static_cast<std::size_t>(bottom) * stride;
      std::memcpy(row.data(), a, row.size());
      std::memcpy(a, b, row.size());
      std::memcpy(b, row.data(), row.size());
    }
  }
  if (raw_ && swappedOrder(keptFormat_)) {
    for (int y = 0; y < height; ++y) {
      unsigned char* p = pixels + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < width; ++x, p += 4) std::swap(p[0], p[2]);
    }
  }
  raw_ = false;
  // The desktop is opaque: whatever a format's fourth byte holds, the picture is read as RGB24.
  return SurfacePtr(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, width, height, stride));
}

}  // namespace host
