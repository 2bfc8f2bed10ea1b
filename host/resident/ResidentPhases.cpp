#include "resident/ResidentLoop.h"

#include <malloc.h>

#include <utility>

#include "Host.h"
#include "common/Identity.h"
#include "platform/services/Activator.h"
#include "platform/toolkit/Screen.h"
#include "render/Renderer.h"

// The overlay's phases: a trigger takes the keyboard and the display's picture and activates the launcher;
// the first frame is drawn before the surface shows; the surface goes when the launcher's windows have.

namespace host {

// Shows the overlay, unless it shows already: triggers that come while it is up change nothing, as the
// activation rule says, and are answered at once (or with the first frame, when that is still to come).
void ResidentLoop::trigger(const ControlServer::Reply& reply) {
  if (phase_ == Phase::Shown && waiting_.empty()) {
    reply.send("shown");
    return;
  }
  waiting_.push_back(reply);
  if (phase_ != Phase::Hidden) return;
  // Keys typed from now on are kept until the overlay can take them.
  display_.holdKeyboard();
  placeOnOutput();
  // The last picture is out of the display's memory before the next is read into it.
  finishTakingDesktopPicture();
  SurfacePtr picture = display_.picture(output_);
  // Read into the memory the frames are drawn into, the picture is the next frame's beneath.
  const bool inFrame = display_.pictureInFrame(picture.get());
  setDesktopPicture(std::move(picture));
  // The overlay's blurred background is made on the other processor while the launcher gets ready.
  prepareScreenBackdrop(output_.width, output_.height, inFrame);
  ljp::Activator::sharedInstance().sendActivationEvent(lj::kListenerName);
  phase_ = Phase::Showing;
}

// The output the pointer is on now (or the one --output names), and the main screen its size in points.
void ResidentLoop::placeOnOutput() {
  std::string error;
  const auto wanted = options_.output;
  // An output that went away since leaves the overlay where it was.
  const auto output = display_.chooseOutput(wanted, &error);
  if (!output) return;
  output_ = *output;
  const double scale = options_.scaleGiven ? options_.scale : output_.scale;
  const ljp::Size points{output_.width / scale, output_.height / scale};
  auto screen = ljp::Screen::mainScreen();
  if (!screen || screen->bounds().size.width != points.width || screen->bounds().size.height != points.height)
    ljp::Screen::configureMainScreen(points);
  // The launcher's snapshot of the screen at the display's own density: no finer than what it shows.
  installSnapshotProvider(scale);
  display_.place(output_);
}

void ResidentLoop::presentFirstFrame() {
  if (!overlayVisible()) {
    // The launcher did not open (nothing listens for the trigger).
    for (const auto& reply : waiting_) reply.send("error: the launcher did not open");
    waiting_.clear();
    for (const auto& reply : hiding_) reply.send("hidden");
    hiding_.clear();
    hideAfterFirstFrame_ = false;
    std::vector<TypedKey> dropped;
    display_.releaseKeyboard(&dropped);
    phase_ = Phase::Hidden;
    return;
  }
  // Drawn before the surface is mapped, so that its first picture is the overlay's.
  std::string error;
  const bool drawn = drawInto(&error);
  display_.show();
  hadFocus_ = false;
  if (!drawn || !present(&error)) {
    // Nothing is on the screen: the trigger hears why, never that the overlay is shown, and the launcher
    // closes again.
    say("cannot show the overlay: " + error);
    for (const auto& reply : waiting_) reply.send("error: cannot show the overlay: " + error);
    waiting_.clear();
    phase_ = Phase::Shown;
    ljp::Activator::sharedInstance().sendDeactivationEvent(lj::kListenerName);
    return;
  }
  phase_ = Phase::Shown;
  dirty_ = false;
  nextFrame_ = Clock::now() + kFrameInterval;
  answerOnScreen();
  // Readers hear of the window once it is up, and before the keys typed meanwhile move the focus.
  if (auto screen = ljp::Screen::mainScreen())
    access_.shown({static_cast<double>(output_.x), static_cast<double>(output_.y),
                   display_.size().width / screen->bounds().size.width});
  // Raised and given the focus once its frame is up (the keyboard has been ours since the trigger): what
  // was typed meanwhile goes to the launcher now, in order.
  display_.takeFocus();
  std::vector<TypedKey> early;
  display_.releaseKeyboard(&early);
  for (const auto& key : early) {
    if (!overlayVisible()) break;
    deliverKey(key);
    dirty_ = true;
  }
  if (hideAfterFirstFrame_) {
    hideAfterFirstFrame_ = false;
    if (overlayVisible()) ljp::Activator::sharedInstance().sendDeactivationEvent(lj::kListenerName);
  }
}

// Triggers are answered once the first frame is on the screen: at once where the display cannot tell.
void ResidentLoop::answerOnScreen() {
  if (waiting_.empty() || !display_.frameOnScreen()) return;
  for (const auto& reply : waiting_) reply.send("shown");
  waiting_.clear();
}

// Draws the screen into the display's frame, at as many pixels per point as the surface has.
bool ResidentLoop::drawInto(std::string* error) {
  // The frame may be the memory the picture was read into: the picture must be out of it.
  finishTakingDesktopPicture();
  cairo_surface_t* target = display_.frame(error);
  auto screen = ljp::Screen::mainScreen();
  if (!target || !screen) {
    if (target) *error = "the launcher has no screen";
    return false;
  }
  if (drawScreen(target, cairo_image_surface_get_width(target) / screen->bounds().size.width)) return true;
  *error = "nothing could be drawn";
  return false;
}

bool ResidentLoop::present(std::string* error) {
  return display_.present(error);
}

void ResidentLoop::drawFrame() {
  std::string error;
  if (!drawInto(&error) || !present(&error)) say(error);
  dirty_ = false;
  access_.changed();
}

void ResidentLoop::hideWindow() {
  display_.hide();
  access_.hidden();
  pointers_.cancel();
  phase_ = Phase::Hidden;
  animating_ = false;
  std::vector<TypedKey> dropped;
  display_.releaseKeyboard(&dropped);
  // A trigger whose frame was presented but never reached the screen hears it shown all the same.
  for (const auto& reply : waiting_) reply.send("shown");
  waiting_.clear();
  // The picture of the display is not kept while hidden, nor what was drawn from it; what the launch wrote
  // goes to disk now.
  setDesktopPicture(nullptr);
  dropPictureCaches();
  host_.settleWrites();
  // The frames and pictures of a showing are megabytes each, freed now; the allocator keeps freed memory
  // for reuse unless asked, and a process that waits hidden for hours should not hold it.
  ::malloc_trim(0);
  // Shown again at the display's new size, unless someone asked for the hide meanwhile.
  const bool showAgain = std::exchange(showAgainAfterHide_, false) && hiding_.empty();
  resizedWhileShown_ = false;
  for (const auto& reply : hiding_) reply.send("hidden");
  hiding_.clear();
  if (showAgain) trigger(ControlServer::Reply{});
}

}  // namespace host
