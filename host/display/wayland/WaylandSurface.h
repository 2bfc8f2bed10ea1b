// The overlay's surface on a Wayland compositor: a layer-shell surface on the overlay layer where the
// compositor offers one, else a fullscreen toplevel activated with the token the trigger's caller had. Its
// frames are drawn into shared buffers, paced by the compositor's frame callbacks, and the compositor's
// presentation feedback says when each is on the screen.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/wayland/ShmBuffer.h"
#include "display/wayland/WaylandGlobals.h"
#include "platform/base/Geometry.h"

struct wl_surface;
struct wl_output;
struct wl_callback;
struct zwlr_layer_surface_v1;
struct xdg_surface;
struct xdg_toplevel;
struct wp_viewport;
struct wp_fractional_scale_v1;
struct wp_presentation_feedback;

namespace host {

class WaylandSurface {
 public:
  explicit WaylandSurface(const WaylandGlobals& globals) : globals_(globals) {}
  ~WaylandSurface();
  WaylandSurface(const WaylandSurface&) = delete;
  WaylandSurface& operator=(const WaylandSurface&) = delete;

  // Makes the surface, not yet shown, over `output` (null: the one the compositor chooses), whose size in
  // its own units is `logical` and whose integer scale is `scale`, and waits for the compositor's size;
  // false, with the reason, when the compositor gives none.
  bool create(wl_output* output, ljp::Size logical, int scale, std::string* error);
  // Makes a layer-shell surface over `output` ahead of the trigger, without waiting for its size and without
  // the keyboard: the compositor draws a frame for a new surface's first commit, and the overlay's first
  // frame right after it would wait for the compositor's next one. Where there is no layer shell nothing is
  // made (a toplevel would be a window of its own).
  void prepare(wl_output* output, ljp::Size logical, int scale);
  // The surface prepare() made, when it is over `output` and the compositor has not closed it, given the
  // keyboard; else one made now, as create() makes it.
  bool takePrepared(wl_output* output, ljp::Size logical, int scale, std::string* error);
  // Whether the surface is one made ahead, not yet taken.
  bool prepared() const { return prepared_; }
  void destroy();
  bool exists() const { return surface_ != nullptr; }
  wl_surface* surface() const { return surface_; }
  bool isLayer() const { return layer_ != nullptr; }

  // The size in the compositor's units (those of pointer positions), and the pixels a unit.
  ljp::Size size() const { return {static_cast<double>(width_), static_cast<double>(height_)}; }
  double scale() const;

  // The token to activate a toplevel with once it is shown (the trigger's caller's); used once.
  void setActivationToken(std::string token) { token_ = std::move(token); }

  cairo_surface_t* frame(std::string* error);
  bool present(std::string* error);
  bool readyForFrame() const { return frameCallback_ == nullptr; }
  bool frameOnScreen() const { return onScreen_; }

  // Whether the compositor will not show the surface again (its output went away, or it asked the toplevel
  // to close).
  bool closed() const { return closed_; }
  // Whether the compositor has given the surface another size since it first sized it; asked once.
  bool takeResized() { return std::exchange(resized_, false); }
  // The output the compositor shows the surface on, once it says so.
  wl_output* enteredOutput() const { return entered_; }

 private:
  friend struct WaylandSurfaceEvents;
  void resize(int width, int height);
  // Makes the surface and commits it without a buffer; waitForSize() then waits for the compositor's size.
  void begin(wl_output* output, ljp::Size logical, int scale, std::uint32_t keyboard);
  bool waitForSize(std::string* error);

  const WaylandGlobals& globals_;
  wl_surface* surface_{nullptr};
  zwlr_layer_surface_v1* layer_{nullptr};
  xdg_surface* xdgSurface_{nullptr};
  xdg_toplevel* toplevel_{nullptr};
  wp_viewport* viewport_{nullptr};
  wp_fractional_scale_v1* fractional_{nullptr};
  wl_callback* frameCallback_{nullptr};
  wp_presentation_feedback* feedback_{nullptr};

  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
  ShmBuffer* current_{nullptr};

  int width_{0}, height_{0};                  // what the compositor configured, in its units
  int toplevelWidth_{0}, toplevelHeight_{0};  // a toplevel's size until its configure is done
  int fallbackWidth_{0}, fallbackHeight_{0};
  int integerScale_{1};
  std::uint32_t preferredScale_{0};  // in 120ths, from wp_fractional_scale_v1; 0 until said
  std::uint32_t pendingSerial_{0};
  bool configured_{false};
  bool ackPending_{false};
  bool onScreen_{false};
  bool closed_{false};
  bool resized_{false};
  bool prepared_{false};
  wl_output* preparedOutput_{nullptr};
  ljp::Size preparedLogical_{};
  int preparedScale_{0};
  bool presentedOnce_{false};
  // Whether the compositor has said that a frame of this surface's was presented (kept from one showing to
  // the next).
  bool feedbackHonoured_{false};
  std::string token_;
  wl_output* entered_{nullptr};
};

}  // namespace host
