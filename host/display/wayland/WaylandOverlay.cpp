// The overlay's side of WaylandDisplay: choosing and covering an output, frames, input and activation.
#include <wayland-client.h>

#include <cmath>
#include <iostream>

#include "display/wayland/OutputChoice.h"
#include "display/wayland/ShmBuffer.h"
#include "display/wayland/WaylandDisplay.h"
#include "display/wayland/WaylandInput.h"
#include "display/wayland/WaylandPicture.h"
#include "display/wayland/WaylandSurface.h"
#include "display/wayland/WaylandWait.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "xdg-activation-v1-client.h"

namespace host {

namespace {

constexpr std::chrono::milliseconds kTokenLimit{500};
// Given to each of the probe's two waits, so 600 ms for both.
constexpr std::chrono::milliseconds kProbeLimit{300};

void say(const std::string& message) {
  std::cerr << "letterjump: " << message << std::endl;
}

}  // namespace

// A wanted name decides alone, with no fallback to another output. Otherwise the compositor is
// asked, but only when there is more than one output, as the probe costs a wait; without an answer
// the first output is taken.
std::optional<DisplayOutput> WaylandDisplay::chooseOutput(const std::optional<std::string>& wanted,
                                                          std::string* error) {
  if (outputs_.empty()) {
    if (error) *error = "the Wayland compositor has no outputs";
    return std::nullopt;
  }
  if (wanted) return outputNamed(outputs(), *wanted, error);
  if (outputs_.size() > 1) {
    if (wl_output* chosen = compositorsChoice())
      for (std::size_t i = 0; i < outputs_.size(); ++i)
        if (outputs_[i]->output == chosen) return describe(*outputs_[i], static_cast<int>(i));
  }
  return describe(*outputs_.front(), 0);
}

wl_output* WaylandDisplay::compositorsChoice() {
  // Without a layer shell there is nothing to ask with; a toplevel would show as a window.
  if (!globals_.layerShell) return nullptr;
  wl_surface* surface = wl_compositor_create_surface(globals_.compositor);
  // The listener writes through this local's address, so the surface must be destroyed before
  // returning. It stays null when no enter comes in time.
  wl_output* entered = nullptr;
  static const wl_surface_listener surfaceListener = {
      [](void* data, wl_surface*, wl_output* output) { *static_cast<wl_output**>(data) = output; },
      [](void*, wl_surface*, wl_output*) {}};
  wl_surface_add_listener(surface, &surfaceListener, &entered);
  // One transparent pixel in a corner, that takes no input and no keyboard: shown only to learn where.
  wl_region* nothing = wl_compositor_create_region(globals_.compositor);
  wl_surface_set_input_region(surface, nothing);
  wl_region_destroy(nothing);
  // The null output leaves the choice to the compositor, which is the very thing being asked.
  auto* layer = zwlr_layer_shell_v1_get_layer_surface(globals_.layerShell, surface, nullptr,
                                                      ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "letterjump-probe");
  struct Configured {
    bool done{false};
    uint32_t serial{0};
  } configured;
  static const zwlr_layer_surface_v1_listener layerListener = {
      [](void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t) {
        *static_cast<Configured*>(data) = {true, serial};
      },
      [](void*, zwlr_layer_surface_v1*) {}};
  zwlr_layer_surface_v1_add_listener(layer, &layerListener, &configured);
  zwlr_layer_surface_v1_set_anchor(layer,
                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  zwlr_layer_surface_v1_set_size(layer, 1, 1);
  // This first commit carries no buffer: layer-shell wants the configure answered before a buffer
  // is attached, so the pixel waits for the serial.
  wl_surface_commit(surface);
  std::string reason;
  // Declared out here so the buffer outlives the surface showing it; it is freed only on return.
  std::unique_ptr<ShmBuffer> pixel;
  if (waitOnDisplay(
          globals_.display, [&] { return configured.done; }, kProbeLimit, &reason) == WaitResult::Done) {
    pixel = ShmBuffer::create(globals_.shm, 1, 1, 4, WL_SHM_FORMAT_ARGB8888, &reason);
    if (pixel) {
      // The acknowledgement goes before the commit that attaches the pixel. Only a surface with
      // content is mapped, and only then does it enter an output.
      zwlr_layer_surface_v1_ack_configure(layer, configured.serial);
      wl_surface_attach(surface, pixel->buffer(), 0, 0);
      wl_surface_commit(surface);
      waitOnDisplay(
          globals_.display, [&] { return entered != nullptr; }, kProbeLimit, &reason);
    }
  }
  zwlr_layer_surface_v1_destroy(layer);
  wl_surface_destroy(surface);
  // Requests are buffered on our side; without the flush the probe could linger until the next
  // one.
  wl_display_flush(globals_.display);
  return entered;
}

SurfacePtr WaylandDisplay::picture(const DisplayOutput& output) {
  Output* o = find(output);
  if (!o || !picture_->available()) return nullptr;
  picture_->stopWatching();
  // Unchanged since the watch's last copy, the output's picture is at hand; else a copy is made now, which
  // puts the first frame one of the compositor's frames later.
  if (SurfacePtr kept = picture_->kept(o->output)) return kept;
  std::string error;
  SurfacePtr picture = picture_->take(o->output, &error);
  // A refusal is said: the plain background is drawn instead, which a user may wonder at.
  if (!picture) say(error + "; the plain background is drawn");
  return picture;
}

ljp::Size WaylandDisplay::logicalSize(const DisplayOutput& output) {
  // The output's size in the compositor's units, for a compositor that leaves the size to the client.
  const double scale = output.scale > 0 ? output.scale : 1;
  return {std::round(output.width / scale), std::round(output.height / scale)};
}

bool WaylandDisplay::pictureAtHand() const {
  return picture_->keptIsCurrent();
}

void WaylandDisplay::place(const DisplayOutput& output) {
  placeError_.clear();
  placedOutputGone_ = false;
  closedSaid_ = false;
  Output* o = find(output);
  placedOutput_ = o ? o->global : 0;
  // No copy may be made once the overlay can be on the output; the surface's first answer comes after the
  // compositor has read this.
  picture_->stopWatching();
  watchNext_ = nullptr;
  placed_ = true;
  if (!surface_->takePrepared(o ? o->output : nullptr, logicalSize(output), o ? o->scale : 1, &placeError_))
    say("cannot show the overlay: " + placeError_);
  input_->setSurface(surface_->surface());
}

ljp::Size WaylandDisplay::size() const {
  return surface_->exists() ? surface_->size() : ljp::Size{};
}

cairo_surface_t* WaylandDisplay::frame(std::string* error) {
  if (!surface_->exists()) {
    if (error) *error = placeError_.empty() ? "the overlay has no surface" : placeError_;
    return nullptr;
  }
  return surface_->frame(error);
}

bool WaylandDisplay::present(std::string* error) {
  if (!surface_->exists()) {
    if (error) *error = placeError_.empty() ? "the overlay has no surface" : placeError_;
    return false;
  }
  return surface_->present(error);
}

bool WaylandDisplay::readyForFrame() const {
  return surface_->exists() && surface_->readyForFrame();
}

bool WaylandDisplay::frameOnScreen() const {
  return surface_->exists() && surface_->frameOnScreen();
}

void WaylandDisplay::show() {
  shown_ = true;
  surface_->setActivationToken(triggerToken_);
  // A token stands for one trigger, so a later show() must not pass it again.
  triggerToken_.clear();
}

void WaylandDisplay::hide() {
  shown_ = false;
  placed_ = false;
  // The output the overlay was on is the likeliest for the next trigger: watched from the next turn, once
  // the host has let go of the picture it took from the watch's memory.
  for (auto& o : outputs_)
    if (o->global == placedOutput_) watchNext_ = o->output;
  surface_->destroy();
  input_->setSurface(nullptr);
  placedOutput_ = 0;
  placedOutputGone_ = false;
  wl_display_flush(globals_.display);
}

void WaylandDisplay::holdKeyboard() {
  input_->hold();
}

void WaylandDisplay::releaseKeyboard(std::vector<TypedKey>* keys) {
  input_->release(keys);
}

std::vector<int> WaylandDisplay::descriptors() const {
  return {wl_display_get_fd(globals_.display)};
}

bool WaylandDisplay::prepareToWait() {
  if (watchNext_ && !surface_->exists()) {
    picture_->watch(watchNext_);
    // The next overlay's surface made now, while nothing waits for it.
    for (std::size_t i = 0; i < outputs_.size(); ++i)
      if (outputs_[i]->output == watchNext_)
        surface_->prepare(watchNext_, logicalSize(describe(*outputs_[i], static_cast<int>(i))),
                          outputs_[i]->scale);
    watchNext_ = nullptr;
  }
  wl_display_dispatch_pending(globals_.display);
  wl_display_flush(globals_.display);
  return input_->hasEvents() || (placed_ && !closedSaid_ && (surface_->closed() || placedOutputGone_));
}

bool WaylandDisplay::dispatch(std::vector<DisplayEvent>* events, std::string* error) {
  std::string reason;
  if (!readDisplay(globals_.display, &reason)) {
    if (error) *error = "the Wayland compositor went away: " + reason;
    return false;
  }
  input_->take(events);
  picture_->resumeIfRested(WaylandPicture::Clock::now());
  if (placed_ && surface_->takeResized()) {
    DisplayEvent resized;
    resized.kind = DisplayEvent::Kind::Resized;
    events->push_back(resized);
  }
  if (placed_ && !closedSaid_ && (surface_->closed() || placedOutputGone_)) {
    closedSaid_ = true;
    say(placedOutputGone_ ? "the overlay's output went away; the overlay is hidden"
                          : "the compositor closed the overlay");
    DisplayEvent closed;
    closed.kind = DisplayEvent::Kind::Closed;
    events->push_back(closed);
  }
  return true;
}

std::optional<std::chrono::milliseconds> WaylandDisplay::timeUntilNextEvent() const {
  auto next = input_->timeUntilRepeat();
  if (auto copy = picture_->timeUntilNextCopy(WaylandPicture::Clock::now()))
    if (!next || *copy < *next) next = copy;
  return next;
}

// Blocks the host while the compositor answers, within kTokenLimit. The result is empty when
// activation is not offered or no answer came in time, so a caller must be ready to launch without
// a token.
std::string WaylandDisplay::activationToken() {
  if (!globals_.activation) return {};
  struct Answer {
    std::string token;
    bool done{false};
  } answer;
  // Static because libwayland keeps the listener's address and does not copy the table.
  static const xdg_activation_token_v1_listener listener = {
      [](void* data, xdg_activation_token_v1*, const char* token) {
        auto* a = static_cast<Answer*>(data);
        a->token = token ? token : "";
        a->done = true;
      }};
  xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(globals_.activation);
  xdg_activation_token_v1_add_listener(request, &listener, &answer);
  // The compositor hands the focus on only for an input of the user's on the overlay, which these name.
  if (input_->lastSerial() != 0 && globals_.seat)
    xdg_activation_token_v1_set_serial(request, input_->lastSerial(), globals_.seat);
  if (surface_->exists()) xdg_activation_token_v1_set_surface(request, surface_->surface());
  xdg_activation_token_v1_commit(request);
  std::string reason;
  waitOnDisplay(
      globals_.display, [&] { return answer.done; }, kTokenLimit, &reason);
  // Destroyed before answer goes out of scope, so a late reply cannot write into it.
  xdg_activation_token_v1_destroy(request);
  return answer.token;
}

}  // namespace host
