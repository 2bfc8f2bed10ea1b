// The picture of an output as the compositor shows it, copied into shared memory through wlr-screencopy where
// the compositor offers it: the desktop to lie blurred behind the overlay.
#pragma once

#include <memory>
#include <string>

#include "display/wayland/ShmBuffer.h"
#include "display/wayland/WaylandGlobals.h"
#include "render/Surfaces.h"

struct wl_output;

namespace host {

class WaylandPicture {
 public:
  explicit WaylandPicture(const WaylandGlobals& globals) : globals_(globals) {}

  bool available() const { return globals_.screencopy != nullptr && globals_.shm != nullptr; }

  // The output's pixels now, as an RGB24 surface over memory kept for the next picture; nullptr, with the
  // reason, when the compositor refuses or fails the copy or does not answer in time. The memory is kept
  // while the overlay is hidden too: a compositor's first copy into new memory takes 30 to 60 ms under sway
  // on a busy machine (its page faults), the copy into memory it has written before well under a
  // millisecond.
  SurfacePtr take(wl_output* output, std::string* error);

 private:
  friend struct WaylandPictureEvents;

  const WaylandGlobals& globals_;
  std::unique_ptr<ShmBuffer> buffer_;
  // What the copy under way has said.
  std::uint32_t format_{0};
  int width_{0}, height_{0}, stride_{0};
  bool offered_{false}, offersDone_{false}, yInvert_{false}, ready_{false}, failed_{false};
};

}  // namespace host
