// The resident host's display on a Wayland compositor, spoken to directly through libwayland-client: the
// overlay as a layer-shell surface (or a fullscreen toplevel where there is no layer shell), the desktop's
// picture through wlr-screencopy, input from the seat, and activation tokens for what is launched.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/Display.h"
#include "display/wayland/WaylandGlobals.h"

struct wl_output;
struct zxdg_output_v1;

namespace host {

class WaylandInput;
class WaylandPicture;
class WaylandSurface;

class WaylandDisplay final : public Display {
 public:
  // Connects to the compositor $WAYLAND_DISPLAY names (or "wayland-0") and learns its outputs; nullptr, with
  // the reason, when none answers.
  static std::unique_ptr<WaylandDisplay> open(std::string* error);
  ~WaylandDisplay() override;

  std::string name() const override { return "wayland"; }
  std::vector<DisplayOutput> outputs() const override;
  std::optional<DisplayOutput> chooseOutput(const std::optional<std::string>& wanted,
                                            std::string* error) override;

  void holdKeyboard() override;
  void releaseKeyboard(std::vector<TypedKey>* keys) override;

  SurfacePtr picture(const DisplayOutput& output) override;
  bool pictureInFrame(cairo_surface_t*) const override { return false; }

  void place(const DisplayOutput& output) override;
  ljp::Size size() const override;
  cairo_surface_t* frame(std::string* error) override;
  bool present(std::string* error) override;
  bool readyForFrame() const override;
  bool frameOnScreen() const override;

  void show() override;
  void takeFocus() override {}
  void hide() override;

  std::vector<int> descriptors() const override;
  bool prepareToWait() override;
  bool dispatch(std::vector<DisplayEvent>* events, std::string* error) override;
  std::optional<std::chrono::milliseconds> timeUntilNextEvent() const override;

  void setTriggerToken(const std::string& token) override { triggerToken_ = token; }
  std::string activationToken() override;

  // Whether the overlay is a layer-shell surface (false: a fullscreen toplevel).
  bool hasLayerShell() const { return globals_.layerShell != nullptr; }
  // Whether the compositor has said that the watched output has not changed since its picture was copied:
  // the next trigger on it then needs no copy of its own.
  bool pictureAtHand() const;

  // An output as the compositor describes it.
  struct Output {
    std::uint32_t global{0};
    wl_output* output{nullptr};
    zxdg_output_v1* xdgOutput{nullptr};
    std::string name;
    int x{0}, y{0}, logicalWidth{0}, logicalHeight{0};  // from xdg-output, where offered
    int modeWidth{0}, modeHeight{0}, transform{0}, scale{1};
  };

 private:
  friend struct WaylandDisplayEvents;

  WaylandDisplay();
  bool connect(std::string* error);
  DisplayOutput describe(const Output& output, int index) const;
  static ljp::Size logicalSize(const DisplayOutput& output);
  Output* find(const DisplayOutput& output);
  Output* find(wl_output* output);
  // The output the compositor puts a new overlay on, where it says: a tiny surface is shown for a moment.
  wl_output* compositorsChoice();

  WaylandGlobals globals_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::unique_ptr<WaylandInput> input_;
  std::unique_ptr<WaylandPicture> picture_;
  std::unique_ptr<WaylandSurface> surface_;

  // The output whose picture is to be watched from the next turn on (after a hide).
  wl_output* watchNext_{nullptr};
  std::uint32_t placedOutput_{0};  // the global of the output placed on; 0: the compositor's choice
  bool placedOutputGone_{false};
  bool closedSaid_{false};
  bool shown_{false};
  bool placed_{false};  // from place() until hide(): the surface is the overlay's, not one made ahead
  std::string triggerToken_;
  std::string placeError_;
};

}  // namespace host
