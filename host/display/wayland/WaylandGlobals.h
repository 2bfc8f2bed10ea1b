// The compositor's objects the Wayland back-end binds once at the start, shared by its parts; a member is
// null where the compositor does not offer that protocol.
#pragma once

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct xdg_wm_base;
struct xdg_activation_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct wp_presentation;
struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;

namespace host {

struct WaylandGlobals {
  wl_display* display{nullptr};
  wl_registry* registry{nullptr};
  wl_compositor* compositor{nullptr};
  wl_shm* shm{nullptr};
  wl_seat* seat{nullptr};
  xdg_wm_base* wmBase{nullptr};
  xdg_activation_v1* activation{nullptr};
  wp_viewporter* viewporter{nullptr};
  wp_fractional_scale_manager_v1* fractionalScale{nullptr};
  wp_presentation* presentation{nullptr};
  zwlr_layer_shell_v1* layerShell{nullptr};
  zwlr_screencopy_manager_v1* screencopy{nullptr};
  zxdg_output_manager_v1* xdgOutputs{nullptr};
  unsigned compositorVersion{0};
};

}  // namespace host
