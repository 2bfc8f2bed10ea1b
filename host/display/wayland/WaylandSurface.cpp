#include "display/wayland/WaylandSurface.h"

#include <wayland-client.h>

#include <cerrno>
#include <climits>
#include <cmath>

#include "display/wayland/WaylandWait.h"
#include "fractional-scale-v1-client.h"
#include "presentation-time-client.h"
#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "xdg-activation-v1-client.h"
#include "xdg-shell-client.h"

namespace host {

namespace {

// The longest the host waits for the compositor to size a new surface.
constexpr std::chrono::milliseconds kConfigureLimit{1000};
// Frames in flight at most: one on the screen, one the compositor is taking, one being drawn.
constexpr std::size_t kMostBuffers = 3;

}  // namespace

struct WaylandSurfaceEvents {
  static void layerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                             uint32_t height) {
    auto* self = static_cast<WaylandSurface*>(data);
    self->resize(width ? static_cast<int>(width) : self->fallbackWidth_,
                 height ? static_cast<int>(height) : self->fallbackHeight_);
    self->pendingSerial_ = serial;
    self->ackPending_ = true;
    self->configured_ = true;
  }
  static void layerClosed(void* data, zwlr_layer_surface_v1*) {
    static_cast<WaylandSurface*>(data)->closed_ = true;
  }

  static void xdgConfigure(void* data, xdg_surface*, uint32_t serial) {
    auto* self = static_cast<WaylandSurface*>(data);
    self->resize(self->toplevelWidth_, self->toplevelHeight_);
    self->pendingSerial_ = serial;
    self->ackPending_ = true;
    self->configured_ = true;
  }
  static void toplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto* self = static_cast<WaylandSurface*>(data);
    // No size: the client chooses, and a fullscreen overlay takes its output's.
    self->toplevelWidth_ = width > 0 ? width : self->fallbackWidth_;
    self->toplevelHeight_ = height > 0 ? height : self->fallbackHeight_;
  }
  static void toplevelClose(void* data, xdg_toplevel*) { static_cast<WaylandSurface*>(data)->closed_ = true; }
  static void toplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
  static void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

  static void preferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
    static_cast<WaylandSurface*>(data)->preferredScale_ = scale;
  }

  static void enter(void* data, wl_surface*, wl_output* output) {
    static_cast<WaylandSurface*>(data)->entered_ = output;
  }
  static void leave(void* data, wl_surface*, wl_output* output) {
    auto* self = static_cast<WaylandSurface*>(data);
    if (self->entered_ == output) self->entered_ = nullptr;
  }

  static void frameDone(void* data, wl_callback* callback, uint32_t) {
    auto* self = static_cast<WaylandSurface*>(data);
    wl_callback_destroy(callback);
    if (self->frameCallback_ != callback) return;
    self->frameCallback_ = nullptr;
    // The frame's callback comes once the compositor has drawn the frame. It is the word that the frame is up
    // where the compositor gives no presentation feedback, or gives none for this kind of surface (sway
    // gives none for a layer surface); where it has given feedback before, the feedback is waited for.
    if (!self->globals_.presentation || (self->feedback_ && !self->feedbackHonoured_)) self->onScreen_ = true;
  }

  static void syncOutput(void*, struct wp_presentation_feedback*, wl_output*) {}
  static void presented(void* data, struct wp_presentation_feedback* feedback, uint32_t, uint32_t, uint32_t,
                        uint32_t, uint32_t, uint32_t, uint32_t) {
    auto* self = static_cast<WaylandSurface*>(data);
    self->feedbackHonoured_ = true;
    if (self->feedback_ == feedback) {
      self->onScreen_ = true;
      self->feedback_ = nullptr;
    }
    wp_presentation_feedback_destroy(feedback);
  }
  static void discarded(void* data, struct wp_presentation_feedback* feedback) {
    // A frame the compositor never showed (its output went away) says nothing of whether it reports those it
    // shows.
    auto* self = static_cast<WaylandSurface*>(data);
    if (self->feedback_ == feedback) self->feedback_ = nullptr;
    wp_presentation_feedback_destroy(feedback);
  }
};

namespace {

const zwlr_layer_surface_v1_listener kLayerListener = {&WaylandSurfaceEvents::layerConfigure,
                                                       &WaylandSurfaceEvents::layerClosed};
const xdg_surface_listener kXdgSurfaceListener = {&WaylandSurfaceEvents::xdgConfigure};
const xdg_toplevel_listener kToplevelListener = {
    &WaylandSurfaceEvents::toplevelConfigure, &WaylandSurfaceEvents::toplevelClose,
    &WaylandSurfaceEvents::toplevelBounds, &WaylandSurfaceEvents::toplevelCapabilities};
const wp_fractional_scale_v1_listener kFractionalListener = {&WaylandSurfaceEvents::preferredScale};
const wl_surface_listener kSurfaceListener = {&WaylandSurfaceEvents::enter, &WaylandSurfaceEvents::leave};
const wl_callback_listener kFrameListener = {&WaylandSurfaceEvents::frameDone};
const wp_presentation_feedback_listener kFeedbackListener = {
    &WaylandSurfaceEvents::syncOutput, &WaylandSurfaceEvents::presented, &WaylandSurfaceEvents::discarded};

}  // namespace

WaylandSurface::~WaylandSurface() {
  destroy();
}

void WaylandSurface::prepare(wl_output* output, ljp::Size logical, int scale) {
  if (!globals_.layerShell || !globals_.compositor) return;
  begin(output, logical, scale, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  prepared_ = true;
  preparedOutput_ = output;
  preparedLogical_ = logical;
  preparedScale_ = scale;
}

bool WaylandSurface::takePrepared(wl_output* output, ljp::Size logical, int scale, std::string* error) {
  const bool usable = prepared_ && layer_ && !closed_ && output == preparedOutput_ &&
                      logical.width == preparedLogical_.width && logical.height == preparedLogical_.height &&
                      scale == preparedScale_;
  prepared_ = false;
  if (!usable) return create(output, logical, scale, error);
  // Taken with the buffer's first commit.
  zwlr_layer_surface_v1_set_keyboard_interactivity(layer_,
                                                   ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  // A size the compositor gave while it waited is the surface's, not a change under the overlay.
  resized_ = false;
  return waitForSize(error);
}

bool WaylandSurface::create(wl_output* output, ljp::Size logical, int scale, std::string* error) {
  if (!globals_.compositor || (!globals_.layerShell && !globals_.wmBase)) {
    destroy();
    if (error) *error = "the compositor offers neither a layer shell nor xdg-shell: nothing can be shown";
    return false;
  }
  begin(output, logical, scale, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  return waitForSize(error);
}

void WaylandSurface::begin(wl_output* output, ljp::Size logical, int scale, std::uint32_t keyboard) {
  destroy();
  fallbackWidth_ = toplevelWidth_ = static_cast<int>(std::lround(logical.width));
  fallbackHeight_ = toplevelHeight_ = static_cast<int>(std::lround(logical.height));
  integerScale_ = std::max(1, scale);
  surface_ = wl_compositor_create_surface(globals_.compositor);
  wl_surface_add_listener(surface_, &kSurfaceListener, this);
  if (globals_.fractionalScale && globals_.viewporter) {
    fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(globals_.fractionalScale, surface_);
    wp_fractional_scale_v1_add_listener(fractional_, &kFractionalListener, this);
    viewport_ = wp_viewporter_get_viewport(globals_.viewporter, surface_);
  }
  if (globals_.layerShell) {
    layer_ = zwlr_layer_shell_v1_get_layer_surface(globals_.layerShell, surface_, output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "letterjump");
    zwlr_layer_surface_v1_add_listener(layer_, &kLayerListener, this);
    zwlr_layer_surface_v1_set_anchor(
        layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer_, 0, 0);
    // Over every panel and dock: no other surface's exclusive zone moves it.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, keyboard);
  } else {
    xdgSurface_ = xdg_wm_base_get_xdg_surface(globals_.wmBase, surface_);
    xdg_surface_add_listener(xdgSurface_, &kXdgSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    xdg_toplevel_set_title(toplevel_, "Letterjump");
    xdg_toplevel_set_app_id(toplevel_, "letterjump");
    xdg_toplevel_set_fullscreen(toplevel_, output);
  }
  // The first commit, with no buffer, asks the compositor for the surface's size.
  wl_surface_commit(surface_);
  wl_display_flush(globals_.display);
}

bool WaylandSurface::waitForSize(std::string* error) {
  std::string reason;
  const WaitResult waited = waitOnDisplay(
      globals_.display, [this] { return configured_ || closed_; }, kConfigureLimit, &reason);
  if (waited != WaitResult::Done || closed_ || width_ <= 0 || height_ <= 0) {
    if (error)
      *error = waited == WaitResult::Lost       ? reason
               : waited == WaitResult::TimedOut ? "the compositor did not size the overlay's surface in time"
                                                : "the compositor will not show the overlay's surface";
    destroy();
    return false;
  }
  return true;
}

void WaylandSurface::destroy() {
  if (frameCallback_) wl_callback_destroy(frameCallback_);
  if (feedback_) wp_presentation_feedback_destroy(feedback_);
  frameCallback_ = nullptr;
  feedback_ = nullptr;
  if (viewport_) wp_viewport_destroy(viewport_);
  if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
  if (layer_) zwlr_layer_surface_v1_destroy(layer_);
  if (toplevel_) xdg_toplevel_destroy(toplevel_);
  if (xdgSurface_) xdg_surface_destroy(xdgSurface_);
  if (surface_) wl_surface_destroy(surface_);
  viewport_ = nullptr;
  fractional_ = nullptr;
  layer_ = nullptr;
  toplevel_ = nullptr;
  xdgSurface_ = nullptr;
  surface_ = nullptr;
  // The buffers are kept for the next showing, whose first frame then touches no new memory on either side
  // (new memory costs more than the drawing). The compositor lets go of the last one shown once the surface
  // is gone.
  current_ = nullptr;
  width_ = height_ = 0;
  preferredScale_ = 0;
  configured_ = ackPending_ = onScreen_ = closed_ = presentedOnce_ = resized_ = prepared_ = false;
  preparedOutput_ = nullptr;
  entered_ = nullptr;
  token_.clear();
}

void WaylandSurface::resize(int width, int height) {
  if (configured_ && (width != width_ || height != height_)) resized_ = true;
  width_ = width;
  height_ = height;
}

double WaylandSurface::scale() const {
  if (preferredScale_ > 0 && viewport_) return preferredScale_ / 120.0;
  return integerScale_;
}

cairo_surface_t* WaylandSurface::frame(std::string* error) {
  if (!surface_) {
    if (error) *error = "the overlay has no surface";
    return nullptr;
  }
  const double s = scale();
  const int width = static_cast<int>(std::lround(width_ * s));
  const int height = static_cast<int>(std::lround(height_ * s));
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  // Buffers of another size (the output's scale or the surface changed) are let go of once free.
  std::erase_if(buffers_, [&](const std::unique_ptr<ShmBuffer>& b) {
    return !b->busy() && !b->fits(width, height, stride, WL_SHM_FORMAT_XRGB8888);
  });
  current_ = nullptr;
  for (auto& buffer : buffers_)
    if (!buffer->busy() && buffer->fits(width, height, stride, WL_SHM_FORMAT_XRGB8888))
      current_ = buffer.get();
  if (!current_) {
    // A compositor that holds on to every buffer (it has not let go of those of a surface gone) loses the
    // oldest: destroyed, its memory stays the compositor's for as long as it reads it.
    if (buffers_.size() >= kMostBuffers) buffers_.erase(buffers_.begin());
    auto buffer = ShmBuffer::create(globals_.shm, width, height, stride, WL_SHM_FORMAT_XRGB8888, error);
    if (!buffer) return nullptr;
    current_ = buffer.get();
    buffers_.push_back(std::move(buffer));
  }
  return current_->surface(CAIRO_FORMAT_ARGB32);
}

bool WaylandSurface::present(std::string* error) {
  if (!surface_ || !current_) {
    if (error) *error = "no frame was drawn for the overlay";
    return false;
  }
  cairo_surface_flush(current_->surface(CAIRO_FORMAT_ARGB32));
  if (ackPending_) {
    if (layer_) zwlr_layer_surface_v1_ack_configure(layer_, pendingSerial_);
    if (xdgSurface_) xdg_surface_ack_configure(xdgSurface_, pendingSerial_);
    ackPending_ = false;
  }
  if (viewport_ && preferredScale_ > 0) {
    wl_surface_set_buffer_scale(surface_, 1);
    wp_viewport_set_destination(viewport_, width_, height_);
  } else {
    wl_surface_set_buffer_scale(surface_, integerScale_);
  }
  wl_surface_attach(surface_, current_->buffer(), 0, 0);
  if (globals_.compositorVersion >= 4)
    wl_surface_damage_buffer(surface_, 0, 0, INT32_MAX, INT32_MAX);
  else
    wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
  if (frameCallback_) wl_callback_destroy(frameCallback_);
  frameCallback_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frameCallback_, &kFrameListener, this);
  onScreen_ = false;
  if (globals_.presentation) {
    if (feedback_) wp_presentation_feedback_destroy(feedback_);
    feedback_ = wp_presentation_feedback(globals_.presentation, surface_);
    wp_presentation_feedback_add_listener(feedback_, &kFeedbackListener, this);
  }
  wl_surface_commit(surface_);
  current_->setBusy();
  current_ = nullptr;
  // A toplevel asks for the focus with the trigger's token once it is mapped.
  if (!presentedOnce_ && toplevel_ && globals_.activation && !token_.empty()) {
    xdg_activation_v1_activate(globals_.activation, token_.c_str(), surface_);
    token_.clear();
  }
  presentedOnce_ = true;
  if (wl_display_flush(globals_.display) < 0 && errno != EAGAIN) {
    if (error) *error = connectionError(globals_.display);
    return false;
  }
  return true;
}

}  // namespace host
