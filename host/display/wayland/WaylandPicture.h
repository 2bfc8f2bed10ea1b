// The picture of an output as the compositor shows it, copied into shared memory through wlr-screencopy where
// the compositor offers it: the desktop to lie blurred behind the overlay.
//
// A copy comes with the compositor's next frame, and the overlay's first frame can only follow the frame
// after that: a copy asked for at the trigger costs the trigger a whole refresh (17 ms at 60 Hz). So while
// the overlay is hidden the picture is watched: a copy that waits for the output's next change is kept asked
// for, and a trigger that finds the output unchanged since the last copy takes that one at once. Once the
// output has changed the next such copy is asked for only after a rest, so that a screen that keeps changing
// (a video, a game) wakes the host every few seconds at the most; a trigger during a rest asks for a copy
// of its own. A still screen costs nothing at all: the compositor says nothing and the host sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "display/wayland/ShmBuffer.h"
#include "display/wayland/WaylandGlobals.h"
#include "render/Surfaces.h"

struct wl_output;
struct wl_callback;
struct zwlr_screencopy_frame_v1;

namespace host {

class WaylandPicture {
 public:
  using Clock = std::chrono::steady_clock;

  // The first rest after a change, and the longest, which it doubles to while each copy asked for after a
  // rest finds the output changed again at once.
  static constexpr std::chrono::milliseconds kFirstRest{500};
  static constexpr std::chrono::milliseconds kLongestRest{4000};

  explicit WaylandPicture(const WaylandGlobals& globals) : globals_(globals) {}
  ~WaylandPicture();
  WaylandPicture(const WaylandPicture&) = delete;
  WaylandPicture& operator=(const WaylandPicture&) = delete;

  bool available() const { return globals_.screencopy != nullptr && globals_.shm != nullptr; }

  // The output's pixels now, as an RGB24 surface over memory kept for the next picture; nullptr, with the
  // reason, when the compositor refuses or fails the copy or does not answer in time. The memory is kept
  // while the overlay is hidden too: a compositor's first copy into new memory takes 30 to 60 ms under sway
  // on a busy machine (its page faults), the copy into memory it has written before well under a
  // millisecond.
  SurfacePtr take(wl_output* output, std::string* error);

  // Watches `output` from now on (while the overlay is hidden), until stopWatching().
  void watch(wl_output* output);
  // Stops the watch: a copy made once the overlay is on the output would hold the overlay.
  void stopWatching();
  // The watched output's picture when the compositor has said that the output has not changed since it was
  // copied; nullptr otherwise (a change, a rest, no copy yet, another output). After stopWatching() only, and
  // once: the overlay is about to change the output.
  SurfacePtr kept(wl_output* output);
  // An output the compositor took away is watched no more.
  void forget(wl_output* output);

  // How long until the watch's rest is over and it asks for the next copy; nothing while it is not resting.
  std::optional<std::chrono::milliseconds> timeUntilNextCopy(Clock::time_point now) const;
  // Asks for the next copy when the rest is over.
  void resumeIfRested(Clock::time_point now);

  // Whether the output watched now is known to be as its kept picture shows it.
  bool keptIsCurrent() const { return watched_ != nullptr && keptIsCurrent_; }

 private:
  friend struct WaylandPictureEvents;

  // One copy of an output under way, as the compositor describes it.
  struct Copy {
    WaylandPicture* owner{nullptr};
    zwlr_screencopy_frame_v1* frame{nullptr};
    std::uint32_t format{0};
    int width{0}, height{0}, stride{0};
    bool listsOffers{false};
    bool offered{false}, offersDone{false}, yInvert{false}, ready{false}, failed{false};
    bool asked{false};  // the copy into a buffer has been asked for
    void (*onOffers)(Copy&){nullptr};
    void (*onEnd)(Copy&){nullptr};
  };

  // Starts a copy of the output: its offers, then whatever onOffers asks; `region` copies one pixel only.
  void begin(Copy& copy, wl_output* output, bool onePixel);
  static void end(Copy& copy);
  bool keepBufferFor(const Copy& copy, std::string* error);
  // The watch's next copy that waits for a change, with the one-pixel copy that answers at the compositor's
  // next frame: once that one comes and the other has not, the output has not changed since.
  void askForChange();
  void changed();
  void confirmed();
  // The picture in the buffer as cairo reads it, turned and swapped where the compositor's copy needs it.
  SurfacePtr pictureInBuffer();

  const WaylandGlobals& globals_;
  std::unique_ptr<ShmBuffer> buffer_;
  std::unique_ptr<ShmBuffer> pixel_;

  // What the buffer holds: a picture of this output (null: none), not yet turned or swapped where `raw_`.
  wl_output* keptOutput_{nullptr};
  std::uint32_t keptFormat_{0};
  bool keptYInvert_{false};
  bool raw_{false};
  bool keptIsCurrent_{false};

  wl_output* watched_{nullptr};
  Copy change_;  // the copy that waits for a change
  Copy probe_;   // the one pixel, copied at the compositor's next frame
  // A copy that waited for a change, asked to end: what the compositor made of it before it read that still
  // comes, until the compositor answers stopped_.
  Copy ending_;
  // Changes still taken for the overlay's own going, watched again at once: a compositor that repaints the
  // buffers it draws into in turn says the same damage once for each of them.
  int ownChanges_{0};
  static constexpr int kOwnChanges = 4;
  bool resting_{false};
  bool askedAfterRest_{false};
  Clock::time_point askedAt_{};
  Clock::time_point restEnds_{};
  std::chrono::milliseconds rest_{kFirstRest};
  // Answered once the compositor has read the end of the watch, after which it no longer writes the buffer
  // and has said whether it wrote it before.
  wl_callback* stopped_{nullptr};
};

}  // namespace host
