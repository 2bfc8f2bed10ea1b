/*
 * Connects to the session's Wayland compositor, binds the protocol objects the overlay uses and
 * keeps the list of outputs current. open() makes the object and connect() runs two round trips,
 * during which the registry handler fills globals_ and outputs_ and the output listeners write
 * what they hear into each Output. An output that goes away comes through the same registry
 * listener, which detaches the picture and the surface from it before its entry is freed.
 * describe() turns an Output's raw fields into a DisplayOutput, and find() leads back from one to
 * its Output.
 */
#include "display/wayland/WaylandDisplay.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "display/wayland/OutputChoice.h"
#include "display/wayland/WaylandInput.h"
#include "display/wayland/WaylandPicture.h"
#include "display/wayland/WaylandSurface.h"
#include "display/wayland/WaylandWait.h"
#include "fractional-scale-v1-client.h"
#include "presentation-time-client.h"
#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "wlr-screencopy-unstable-v1-client.h"
#include "xdg-activation-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace host {

namespace {

// The longest the host waits for the compositor's answer to a question of its own.
constexpr std::chrono::milliseconds kAnswerLimit{2000};

// A round trip: every request sent so far has been answered once the compositor's callback comes.
WaitResult roundTrip(wl_display* display, std::string* error) {
  bool done = false;
  // The listener is static because libwayland keeps the pointer to it, not a copy; `done` lives on
  // this stack frame and is reached through the data pointer.
  static const wl_callback_listener listener = {[](void* data, wl_callback* callback, uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
  }};
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &listener, &done);
  const WaitResult result = waitOnDisplay(
      display, [&] { return done; }, kAnswerLimit, error);
  // After a timeout or an error the callback is still pending. Destroying it keeps a late answer
  // from writing to `done` once this frame is gone; when the answer did come, the listener has
  // destroyed it already, so it is freed once either way.
  if (!done) wl_callback_destroy(callback);
  return result;
}

}  // namespace

// The listener functions, gathered in one type so that the tables below can point at them. The
// registry's handlers get the WaylandDisplay as `data`, those of wl_output and xdg-output the
// Output; the casts hold only as long as the listeners are added with those same pointers.
struct WaylandDisplayEvents {
  static WaylandDisplay* self(void* data) { return static_cast<WaylandDisplay*>(data); }

  // Defined further down: it needs the listener tables, and these need this struct to be complete.
  static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version);
  static void globalRemove(void* data, wl_registry*, uint32_t name) {
    auto* display = self(data);
    auto& outputs = display->outputs_;
    auto it = std::find_if(outputs.begin(), outputs.end(), [&](const auto& o) { return o->global == name; });
    // The registry reports the removal of every kind of global, so a name that is no output's is
    // ordinary and ignored.
    if (it == outputs.end()) return;
    // The output is matched by its registry name, a number that stays comparable after the Output
    // is freed. Without a surface in existence the flag is left as it was.
    if (display->placedOutput_ == name && display->surface_->exists()) display->placedOutputGone_ = true;
    // The wl_output is destroyed below, so a pending watch must not keep a pointer to it.
    if (display->watchNext_ == (*it)->output) display->watchNext_ = nullptr;
    // A surface made ahead over the output is closed by the compositor; made again at the next trigger.
    if (display->surface_->prepared() && !display->placed_) display->surface_->destroy();
    // The picture lets go of the output while its wl_output is still valid; the xdg-output goes
    // next, then the wl_output it was made from.
    display->picture_->forget((*it)->output);
    if ((*it)->xdgOutput) zxdg_output_v1_destroy((*it)->xdgOutput);
    // The release request exists from wl_output version 3 on; sending it to an older object would
    // be a protocol error that ends the connection, so those are only destroyed on this side.
    if (wl_output_get_version((*it)->output) >= 3)
      wl_output_release((*it)->output);
    else
      wl_output_destroy((*it)->output);
    // Last, because this frees the Output that both listeners were given as their data.
    outputs.erase(it);
  }

  // A compositor may take a client that leaves a ping unanswered for hung.
  static void ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
  // Empty, but it has to be there: libwayland aborts when an event arrives whose listener entry is
  // null. The same goes for the other empty handlers here.
  static void clockId(void*, wp_presentation*, uint32_t) {}

  static WaylandDisplay::Output* out(void* data) { return static_cast<WaylandDisplay::Output*>(data); }
  static void geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                       const char*, int32_t transform) {
    // Without xdg-output, wl_output's place is the best there is.
    if (out(data)->logicalWidth == 0) {
      out(data)->x = x;
      out(data)->y = y;
    }
    out(data)->transform = transform;
  }
  static void mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    // An output may list several modes; only the one in use gives its size, in pixels before any
    // rotation.
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    out(data)->modeWidth = width;
    out(data)->modeHeight = height;
  }
  static void done(void*, wl_output*) {}
  static void scale(void* data, wl_output*, int32_t factor) { out(data)->scale = std::max(1, factor); }
  static void outputName(void* data, wl_output*, const char* name) { out(data)->name = name ? name : ""; }
  static void description(void*, wl_output*, const char*) {}

  static void logicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    out(data)->x = x;
    out(data)->y = y;
  }
  static void logicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    out(data)->logicalWidth = width;
    out(data)->logicalHeight = height;
  }
  static void xdgDone(void*, zxdg_output_v1*) {}
  // The name from wl_output wins: this one fills in only where none has come, as with a wl_output
  // older than version 4, and outputName() overwrites it if it comes later.
  static void xdgName(void* data, zxdg_output_v1*, const char* name) {
    if (out(data)->name.empty() && name) out(data)->name = name;
  }
  static void xdgDescription(void*, zxdg_output_v1*, const char*) {}
};

namespace {

const wl_registry_listener kRegistryListener = {&WaylandDisplayEvents::global,
                                                &WaylandDisplayEvents::globalRemove};
const xdg_wm_base_listener kWmBaseListener = {&WaylandDisplayEvents::ping};
const wp_presentation_listener kPresentationListener = {&WaylandDisplayEvents::clockId};
// The entries follow the order of the protocol's events. Name and description belong to version 4,
// the highest version global() binds, so a higher one there needs more entries here.
const wl_output_listener kOutputListener = {
    &WaylandDisplayEvents::geometry, &WaylandDisplayEvents::mode,       &WaylandDisplayEvents::done,
    &WaylandDisplayEvents::scale,    &WaylandDisplayEvents::outputName, &WaylandDisplayEvents::description};
const zxdg_output_v1_listener kXdgOutputListener = {
    &WaylandDisplayEvents::logicalPosition, &WaylandDisplayEvents::logicalSize,
    &WaylandDisplayEvents::xdgDone, &WaylandDisplayEvents::xdgName, &WaylandDisplayEvents::xdgDescription};

// Binds at the lower of the two versions: above what is offered is a protocol error, above what is
// wanted could bring events the listeners have no entry for. Offered 6 and wanted 4 binds 4;
// offered 2 binds 2.
template <typename T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void watchXdgOutput(zxdg_output_manager_v1* manager, WaylandDisplay::Output* output);

}  // namespace

// Runs once for each global announced, in whatever order the compositor chooses, during connect()
// and for an output plugged in later. An interface not named here is passed over.
void WaylandDisplayEvents::global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                                  uint32_t version) {
  auto* display = self(data);
  WaylandGlobals& g = display->globals_;
  const std::string_view is(interface);
  if (is == wl_compositor_interface.name) {
    g.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    g.compositorVersion = std::min(version, 4u);
  } else if (is == wl_shm_interface.name) {
    g.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (is == wl_seat_interface.name && !g.seat) {
    // Only the first seat is taken. Its listener is added before this handler returns, since
    // events for an object without a listener are dropped.
    g.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 7);
    display->input_->listen(g.seat);
  } else if (is == wl_output_interface.name) {
    auto output = std::make_unique<WaylandDisplay::Output>();
    output->global = name;
    output->output = bind<wl_output>(registry, name, &wl_output_interface, version, 4);
    // The listener keeps the Output's address, which stays put when outputs_ grows because the
    // vector holds pointers, not the Outputs themselves.
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    if (g.xdgOutputs) watchXdgOutput(g.xdgOutputs, output.get());
    display->outputs_.push_back(std::move(output));
  } else if (is == zxdg_output_manager_v1_interface.name) {
    g.xdgOutputs =
        bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
    // Outputs announced before the manager are caught up here, later ones get their xdg-output in
    // the branch above, so the order of the two does not matter.
    for (auto& output : display->outputs_) watchXdgOutput(g.xdgOutputs, output.get());
  } else if (is == xdg_wm_base_interface.name) {
    g.wmBase = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 4);
    xdg_wm_base_add_listener(g.wmBase, &kWmBaseListener, display);
  } else if (is == xdg_activation_v1_interface.name) {
    g.activation = bind<xdg_activation_v1>(registry, name, &xdg_activation_v1_interface, version, 1);
  } else if (is == wp_viewporter_interface.name) {
    g.viewporter = bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
  } else if (is == wp_fractional_scale_manager_v1_interface.name) {
    g.fractionalScale = bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (is == wp_presentation_interface.name) {
    g.presentation = bind<wp_presentation>(registry, name, &wp_presentation_interface, version, 1);
    wp_presentation_add_listener(g.presentation, &kPresentationListener, display);
  } else if (is == zwlr_layer_shell_v1_interface.name) {
    g.layerShell = bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
  } else if (is == zwlr_screencopy_manager_v1_interface.name) {
    g.screencopy =
        bind<zwlr_screencopy_manager_v1>(registry, name, &zwlr_screencopy_manager_v1_interface, version, 3);
  }
}

namespace {

void watchXdgOutput(zxdg_output_manager_v1* manager, WaylandDisplay::Output* output) {
  // One xdg-output for each output; a second would leave the first without an owner to destroy it.
  if (output->xdgOutput) return;
  output->xdgOutput = zxdg_output_manager_v1_get_xdg_output(manager, output->output);
  zxdg_output_v1_add_listener(output->xdgOutput, &kXdgOutputListener, output);
}

}  // namespace

WaylandDisplay::WaylandDisplay()
    : input_(std::make_unique<WaylandInput>()),
      picture_(std::make_unique<WaylandPicture>(globals_)),
      surface_(std::make_unique<WaylandSurface>(globals_)) {}

std::unique_ptr<WaylandDisplay> WaylandDisplay::open(std::string* error) {
  std::unique_ptr<WaylandDisplay> display(new WaylandDisplay);
  // On failure the destructor cleans up whatever connect() had made by then.
  if (!display->connect(error)) return nullptr;
  return display;
}

bool WaylandDisplay::connect(std::string* error) {
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  // With nullptr libwayland looks up the display name itself and falls back to wayland-0; the
  // variable read above serves only the message.
  globals_.display = wl_display_connect(nullptr);
  if (!globals_.display) {
    if (error)
      *error = std::string("no Wayland compositor answers at \"") +
               (socket && *socket ? socket : "wayland-0") + "\": " + std::strerror(errno);
    return false;
  }
  globals_.registry = wl_display_get_registry(globals_.display);
  wl_registry_add_listener(globals_.registry, &kRegistryListener, this);
  // The first round trip lists the globals, the second what the outputs and the seat say of themselves.
  for (int i = 0; i < 2; ++i) {
    std::string reason;
    // Binding happens inside the first trip's handlers, so the answers to those requests are in
    // only after the second. Each trip waits up to kAnswerLimit, so a silent compositor can hold
    // this up for 2 s, and one that answers just the first for nearly 4 s.
    const WaitResult result = roundTrip(globals_.display, &reason);
    if (result != WaitResult::Done) {
      if (error) *error = result == WaitResult::TimedOut ? "the Wayland compositor does not answer" : reason;
      return false;
    }
  }
  // These two are indispensable, and one of the two shells below; the other globals may stay null.
  if (!globals_.compositor || !globals_.shm) {
    if (error) *error = "the Wayland compositor offers no surfaces in shared memory";
    return false;
  }
  if (!globals_.layerShell && !globals_.wmBase) {
    if (error)
      *error = "the Wayland compositor offers neither wlr-layer-shell nor xdg-shell: nothing can be shown";
    return false;
  }
  // The first output's picture is watched from the start, so that the first trigger finds it copied (and the
  // memory it is copied into the compositor's already: a first copy into new memory takes tens of ms).
  if (!outputs_.empty()) {
    picture_->watch(outputs_.front()->output);
    surface_->prepare(outputs_.front()->output, logicalSize(describe(*outputs_.front(), 0)),
                      outputs_.front()->scale);
  }
  return true;
}

WaylandDisplay::~WaylandDisplay() {
  // These three go first, while the connection and the globals are still there for whatever
  // Wayland objects they hold.
  surface_.reset();
  picture_.reset();
  input_.reset();
  // Null when connecting failed. Past this point the registry exists, as it is made right after
  // the connection, while the globals are checked one by one because connect() may have stopped
  // early or the compositor may lack them.
  if (!globals_.display) return;
  for (auto& output : outputs_) {
    if (output->xdgOutput) zxdg_output_v1_destroy(output->xdgOutput);
    wl_output_destroy(output->output);
  }
  if (globals_.xdgOutputs) zxdg_output_manager_v1_destroy(globals_.xdgOutputs);
  if (globals_.layerShell) zwlr_layer_shell_v1_destroy(globals_.layerShell);
  if (globals_.screencopy) zwlr_screencopy_manager_v1_destroy(globals_.screencopy);
  if (globals_.presentation) wp_presentation_destroy(globals_.presentation);
  if (globals_.fractionalScale) wp_fractional_scale_manager_v1_destroy(globals_.fractionalScale);
  if (globals_.viewporter) wp_viewporter_destroy(globals_.viewporter);
  if (globals_.activation) xdg_activation_v1_destroy(globals_.activation);
  if (globals_.wmBase) xdg_wm_base_destroy(globals_.wmBase);
  if (globals_.seat) wl_seat_destroy(globals_.seat);
  if (globals_.shm) wl_shm_destroy(globals_.shm);
  if (globals_.compositor) wl_compositor_destroy(globals_.compositor);
  wl_registry_destroy(globals_.registry);
  wl_display_disconnect(globals_.display);
}

DisplayOutput WaylandDisplay::describe(const Output& output, int index) const {
  DisplayOutput d;
  d.index = index;
  d.name = output.name;
  d.x = output.x;
  d.y = output.y;
  // An output turned a quarter shows its mode on its side.
  const bool sideways = output.transform % 2 == 1;
  // Odd transforms are the quarter turns, flipped or not: a 1920 by 1080 mode with transform 1
  // gives 1080 by 1920.
  d.width = sideways ? output.modeHeight : output.modeWidth;
  d.height = sideways ? output.modeWidth : output.modeHeight;
  d.scale = output.scale;
  // A compositor scaling by a fraction says so through the logical size xdg-output gives.
  if (output.logicalWidth > 0 && d.width > 0) d.scale = static_cast<double>(d.width) / output.logicalWidth;
  return d;
}

// The index is the place in outputs_, in order of announcement, and shifts when an earlier output
// goes: with the second of three removed, index 2 becomes 1.
std::vector<DisplayOutput> WaylandDisplay::outputs() const {
  std::vector<DisplayOutput> list;
  for (std::size_t i = 0; i < outputs_.size(); ++i)
    list.push_back(describe(*outputs_[i], static_cast<int>(i)));
  return list;
}

// A name decides whenever there is one, because indices shift; a named output that is gone gives
// nullptr even if its old index is in use. The pointer holds only until globalRemove() erases the
// output.
WaylandDisplay::Output* WaylandDisplay::find(const DisplayOutput& output) {
  for (std::size_t i = 0; i < outputs_.size(); ++i)
    if (output.name.empty() ? static_cast<int>(i) == output.index : outputs_[i]->name == output.name)
      return outputs_[i].get();
  return nullptr;
}

WaylandDisplay::Output* WaylandDisplay::find(wl_output* output) {
  for (auto& o : outputs_)
    if (o->output == output) return o.get();
  return nullptr;
}

}  // namespace host
