// The Wayland back-end against a real compositor: a headless sway run as an unprivileged user (and GNOME's
// mutter for the fullscreen toplevel), driven by wtype and a virtual pointer, its output checked in grim's
// pictures. The back-end is used here as the resident host uses it, without the launcher on top.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessMutter.h"
#include "HeadlessSway.h"
#include "PngFile.h"
#include "TempDir.h"
#include "display/wayland/WaylandDisplay.h"

namespace host {
namespace {

using lj::test::ChildProcess;
using lj::test::HeadlessMutter;
using lj::test::HeadlessSway;
using lj::test::TempDir;
using namespace std::chrono_literals;
using Kind = DisplayEvent::Kind;

constexpr int kWidth = 1280, kHeight = 720;
using Pixel = std::array<int, 4>;
constexpr Pixel kWindowColour{0x33, 0x66, 0xcc, 255};
constexpr Pixel kOverlayColour{0xd0, 0x40, 0x10, 255};

// The colour window's line that starts with `prefix`, within the limit.
bool waitForLine(ChildProcess& client, const std::string& prefix, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto line = client.readLine(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    if (!line) return false;
    if (line->rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class WaylandBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = HeadlessSway::missing()) GTEST_SKIP() << *why;
    ASSERT_TRUE(folder.ok());
    sway = std::make_unique<HeadlessSway>();
    ASSERT_TRUE(sway->ok()) << sway->error();
    // A window of a known colour under the overlay, tiled over the whole output.
    window = sway->start({LJ_TEST_COLOUR_WINDOW, "3366cc"});
    ASSERT_TRUE(waitForLine(*window, "shown " + std::to_string(kWidth) + " " + std::to_string(kHeight)));
    // This process is another user than the compositor's: it names the socket by its whole path.
    ::setenv("WAYLAND_DISPLAY", sway->waylandSocket().c_str(), 1);
    std::string error;
    display = WaylandDisplay::open(&error);
    ASSERT_TRUE(display) << error;
  }

  // Reads the display, as the resident host's loop does, until `done` says yes; false when the time is up or
  // the display is gone (the reason in lost).
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      int timeout = display->prepareToWait() ? 0 : 50;
      if (auto next = display->timeUntilNextEvent()) timeout = std::min<int>(timeout, int(next->count()));
      std::vector<pollfd> fds;
      for (int fd : display->descriptors()) fds.push_back({fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), timeout);
      if (!display->dispatch(&events, &lost)) return false;
    }
    return true;
  }

  // Shows the overlay over `output` in one colour and waits until it is on the screen.
  void showOverlay(const DisplayOutput& output, Pixel colour = kOverlayColour) {
    display->place(output);
    std::string error;
    cairo_surface_t* frame = display->frame(&error);
    ASSERT_TRUE(frame) << error;
    cairo_t* cr = cairo_create(frame);
    cairo_set_source_rgb(cr, colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    display->show();
    ASSERT_TRUE(display->present(&error)) << error;
    ASSERT_TRUE(pump([&] { return display->frameOnScreen(); })) << lost;
  }

  Pixel pixel(int x, int y, const std::string& output = HeadlessSway::kOutput) {
    const std::string png = folder.file("output.png");
    EXPECT_TRUE(sway->screenshot(png, output));
    return lj::test::pngPixel(png, x, y);
  }

  std::vector<DisplayEvent> take() { return std::exchange(events, {}); }

  // The colour in the middle of a picture the display gave (black when it gave none).
  static Pixel middleOf(const SurfacePtr& picture) {
    if (!picture) return {0, 0, 0, 255};
    const auto* row =
        cairo_image_surface_get_data(picture.get()) +
        cairo_image_surface_get_stride(picture.get()) * (cairo_image_surface_get_height(picture.get()) / 2);
    const auto* p = row + 4 * (cairo_image_surface_get_width(picture.get()) / 2);  // B, G, R, X
    return {p[2], p[1], p[0], 255};
  }

  // A trigger's turn as the resident host takes it: the overlay placed, the picture behind it taken, the
  // overlay shown, then hidden; the colour in the middle of that picture.
  Pixel triggerAndHide(const DisplayOutput& output) {
    display->place(output);
    const Pixel behind = middleOf(display->picture(output));
    showOverlay(output);
    display->hide();
    return behind;
  }

  // Replaces the window under the overlay by one of another colour, and waits until the output shows it
  // (a window's first frame callback can come before the compositor draws it).
  void replaceWindow(const std::string& colour, Pixel shows) {
    window.reset();
    window = sway->start({LJ_TEST_COLOUR_WINDOW, colour});
    ASSERT_TRUE(waitForLine(*window, "shown " + std::to_string(kWidth) + " " + std::to_string(kHeight)));
    for (int tries = 0; tries < 100 && pixel(kWidth / 2, kHeight / 2) != shows; ++tries)
      std::this_thread::sleep_for(20ms);
    ASSERT_EQ(pixel(kWidth / 2, kHeight / 2), shows);
  }

  TempDir folder;
  std::unique_ptr<HeadlessSway> sway;
  std::unique_ptr<ChildProcess> window;
  std::unique_ptr<WaylandDisplay> display;
  std::vector<DisplayEvent> events;
  std::string lost;
};

TEST_F(WaylandBackend, CoversTheWholeOutputOverTheWindowWhosePictureItCopies) {
  EXPECT_TRUE(display->hasLayerShell());
  std::string error;
  auto output = display->chooseOutput(std::nullopt, &error);
  ASSERT_TRUE(output) << error;
  EXPECT_EQ(output->name, HeadlessSway::kOutput);
  EXPECT_EQ(output->width, kWidth);
  EXPECT_EQ(output->height, kHeight);
  EXPECT_EQ(output->scale, 1);

  SurfacePtr picture = display->picture(*output);
  ASSERT_TRUE(picture);
  ASSERT_EQ(cairo_image_surface_get_width(picture.get()), kWidth);
  ASSERT_EQ(cairo_image_surface_get_height(picture.get()), kHeight);
  const auto* row = cairo_image_surface_get_data(picture.get()) +
                    cairo_image_surface_get_stride(picture.get()) * (kHeight / 2);
  const auto* p = row + 4 * (kWidth / 2);  // B, G, R, X
  EXPECT_EQ((Pixel{p[2], p[1], p[0], 255}), kWindowColour);

  showOverlay(*output);
  EXPECT_EQ(display->size().width, kWidth);
  EXPECT_EQ(display->size().height, kHeight);
  for (auto [x, y] : {std::pair{0, 0}, {kWidth / 2, kHeight / 2}, {kWidth - 1, kHeight - 1}})
    EXPECT_EQ(pixel(x, y), kOverlayColour) << "at " << x << "," << y;

  display->hide();
  EXPECT_TRUE(pump([] { return true; }));
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), kWindowColour);
  // Shown again, as a second trigger does.
  showOverlay(*output, {0x10, 0xa0, 0x30, 255});
  EXPECT_EQ(pixel(10, 10), (Pixel{0x10, 0xa0, 0x30, 255}));
}

TEST_F(WaylandBackend, TheHiddenOverlaysPictureIsWatchedAndIsAlwaysTheOutputAsItIsNow) {
  std::string error;
  auto output = display->chooseOutput(std::nullopt, &error);
  ASSERT_TRUE(output) << error;
  // Watched from the start: once the compositor has said the output is still, the picture is at hand, and a
  // still output wakes nobody.
  ASSERT_TRUE(pump([&] { return display->pictureAtHand(); })) << lost;
  EXPECT_FALSE(display->timeUntilNextEvent());
  for (int fd : display->descriptors()) {
    pollfd still{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&still, 1, 300), 0) << "the compositor spoke while the output was still";
  }
  EXPECT_EQ(triggerAndHide(*output), kWindowColour);
  // The overlay's own going is no change: the picture is at hand again once it has gone, with no rest on
  // the way, every time.
  for (int showing = 0; showing < 5; ++showing) {
    SCOPED_TRACE("showing " + std::to_string(showing));
    if (showing > 0) {
      EXPECT_EQ(triggerAndHide(*output), kWindowColour);
    }
    bool rested = false;
    ASSERT_TRUE(pump([&] {
      rested = rested || display->timeUntilNextEvent().has_value();
      return display->pictureAtHand();
    })) << lost;
    EXPECT_FALSE(rested);
  }

  // Another window, and a trigger before the display has read what the compositor said of it: the picture
  // taken shows the new window all the same.
  const Pixel green{0x20, 0xb0, 0x40, 255}, purple{0x80, 0x30, 0xa0, 255};
  replaceWindow("20b040", green);
  EXPECT_EQ(triggerAndHide(*output), green);

  // Changed while hidden, the output is copied again after a rest, and the picture at hand is the new one.
  ASSERT_TRUE(pump([&] { return display->pictureAtHand(); })) << lost;
  replaceWindow("8030a0", purple);
  ASSERT_TRUE(pump([&] { return !display->pictureAtHand() && display->timeUntilNextEvent(); })) << lost;
  EXPECT_LE(display->timeUntilNextEvent()->count(), 500);
  ASSERT_TRUE(pump([&] { return display->pictureAtHand(); })) << lost;
  EXPECT_EQ(triggerAndHide(*output), purple);
  ASSERT_TRUE(pump([&] { return display->pictureAtHand(); })) << lost;
  EXPECT_EQ(triggerAndHide(*output), purple);
}

// Hidden, the overlay's next surface is made ahead, and takes neither the keyboard nor a frame of the
// output: keys go to the window under it, and the output shows the window.
TEST_F(WaylandBackend, TheSurfaceMadeAheadWhileHiddenTakesNoKeys) {
  std::string error;
  auto output = display->chooseOutput(std::nullopt, &error);
  ASSERT_TRUE(output) << error;
  showOverlay(*output);
  display->hide();
  ASSERT_TRUE(pump([&] { return display->pictureAtHand(); })) << lost;
  ASSERT_TRUE(sway->type({"q"}));
  EXPECT_TRUE(waitForLine(*window, "key q")) << "the window did not get the key";
  pump([] { return false; }, 200ms);
  for (const auto& e : take()) EXPECT_NE(e.kind, Kind::Key);
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), kWindowColour);
  // Shown again on the surface made ahead, it has the keyboard.
  display->holdKeyboard();
  showOverlay(*output);
  ASSERT_TRUE(sway->type({"w"}));
  ASSERT_TRUE(pump([&] { return false; }, 300ms) || lost.empty()) << lost;
  std::vector<TypedKey> held;
  display->releaseKeyboard(&held);
  EXPECT_EQ(held, (std::vector<TypedKey>{{TypedKey::Kind::Character, "w"}}));
}

TEST_F(WaylandBackend, KeysAreHeldUntilReleasedThenComeInOrderAndArrowsRepeat) {
  std::string error;
  auto output = display->chooseOutput(std::nullopt, &error);
  ASSERT_TRUE(output) << error;
  display->holdKeyboard();
  showOverlay(*output);
  ASSERT_TRUE(sway->type({"fö", "-k", "Return"}));
  ASSERT_TRUE(pump([&] { return false; }, 300ms) || lost.empty()) << lost;
  std::vector<TypedKey> held;
  display->releaseKeyboard(&held);
  using K = TypedKey::Kind;
  EXPECT_EQ(held, (std::vector<TypedKey>{{K::Character, "f"}, {K::Character, "ö"}, {K::Enter, ""}}));
  for (const auto& e : take()) EXPECT_NE(e.kind, Kind::Key);

  // Released, keys come as events; Down held for a second repeats at the compositor's rate (25 a second
  // after 600 ms), and stops when it is let go of.
  // Typed while this process reads the display, as the host would: a repeat is made from the time between
  // the press and the release as they arrive.
  auto typing = sway->start({"wtype", "-P", "Down", "-s", "1000", "-p", "Down", "-k", "Escape"});
  ASSERT_TRUE(pump([&] {
    return !events.empty() && events.back().kind == Kind::Key && events.back().key.kind == K::Escape;
  })) << lost;
  EXPECT_EQ(typing->finish(10s).exitStatus, 0);
  int downs = 0;
  for (const auto& e : take())
    if (e.kind == Kind::Key && e.key.kind == K::Down) ++downs;
  EXPECT_GE(downs, 4);
  EXPECT_LE(downs, 15);
  EXPECT_FALSE(display->timeUntilNextEvent());

  // A launch from here gets a token for the compositor's focus.
  EXPECT_FALSE(display->activationToken().empty());
}

TEST_F(WaylandBackend, ThePointersDragIsOneFingerAndAHoverIsNothing) {
  std::string error;
  auto output = display->chooseOutput(std::string("0"), &error);
  ASSERT_TRUE(output) << error;
  showOverlay(*output);
  // The pointer device is made by its first command; the display learns of it before the drag, as it would
  // of a mouse plugged in. Moving without the button is no finger.
  ASSERT_TRUE(sway->pointer("move 50 50"));
  pump([] { return false; }, 300ms);
  ASSERT_TRUE(sway->pointer("move 70 80"));
  ASSERT_TRUE(sway->pointer("drag 100 100 600 400 --steps 5"));
  ASSERT_TRUE(pump([&] { return !events.empty() && events.back().kind == Kind::PointerUp; })) << [&] {
    std::ostringstream said;
    said << lost;
    for (const auto& e : events) said << " " << int(e.kind) << "@" << e.x << "," << e.y;
    return said.str();
  }();
  std::vector<DisplayEvent> pointer;
  for (const auto& e : take())
    if (e.kind != Kind::FocusGained) pointer.push_back(e);
  ASSERT_GE(pointer.size(), 3u);
  EXPECT_EQ(pointer.front().kind, Kind::PointerDown);
  EXPECT_EQ(pointer.front().x, 100);
  EXPECT_EQ(pointer.front().y, 100);
  EXPECT_EQ(pointer.front().device, -1);
  for (std::size_t i = 1; i + 1 < pointer.size(); ++i) EXPECT_EQ(pointer[i].kind, Kind::PointerMove);
  EXPECT_EQ(pointer.back().x, 600);
  EXPECT_EQ(pointer.back().y, 400);
}

TEST_F(WaylandBackend, AFloodOfMovesComesMergedAndEndsWhereTheFingerLeft) {
  std::string error;
  showOverlay(*display->chooseOutput(std::nullopt, &error));
  ASSERT_TRUE(sway->pointer("move 10 10"));
  pump([] { return false; }, 300ms);
  // Thousands of moves as fast as the compositor passes them on, read as the host reads them.
  bool dragged = false;
  std::thread drag([&] { dragged = sway->pointer("drag 20 20 1200 700 --steps 1000"); });
  const bool up = pump([&] { return !events.empty() && events.back().kind == Kind::PointerUp; }, 60s);
  drag.join();
  ASSERT_TRUE(dragged);
  ASSERT_TRUE(up) << lost;
  std::vector<DisplayEvent> got;
  for (const auto& e : take())
    if (e.kind != Kind::FocusGained) got.push_back(e);
  ASSERT_GE(got.size(), 3u);
  EXPECT_LT(got.size(), 1003u);
  EXPECT_EQ(got.front().kind, Kind::PointerDown);
  for (std::size_t i = 1; i + 1 < got.size(); ++i) ASSERT_EQ(got[i].kind, Kind::PointerMove) << i;
  EXPECT_EQ(got.back().x, 1200);
  EXPECT_EQ(got.back().y, 700);
}

TEST_F(WaylandBackend, DrawsAtTheOutputsScale) {
  // A whole scale, and a fraction, which sway 1.7 gives clients as the next whole scale and a logical size
  // (xdg-output) it scales down to the output's pixels.
  struct Case {
    std::string scale;
    double density;
    int logicalWidth, logicalHeight, frameWidth, frameHeight;
  };
  for (const Case& c : {Case{"2", 2, kWidth / 2, kHeight / 2, kWidth, kHeight},
                        Case{"1.5", 1.5, 853, 480, 2 * 853, 2 * 480}}) {
    SCOPED_TRACE("scale " + c.scale);
    ASSERT_EQ(sway->swaymsg({"output", HeadlessSway::kOutput, "scale", c.scale}).exitStatus, 0);
    ASSERT_TRUE(pump([&] { return std::abs(display->outputs().front().scale - c.density) < 0.01; })) << lost;
    std::string error;
    auto output = display->chooseOutput(std::nullopt, &error);
    ASSERT_TRUE(output) << error;
    EXPECT_EQ(output->width, kWidth);
    showOverlay(*output);
    // Pointer positions come in the compositor's units; the frame has a pixel for each of the scale's.
    EXPECT_EQ(display->size().width, c.logicalWidth);
    EXPECT_EQ(display->size().height, c.logicalHeight);
    cairo_surface_t* frame = display->frame(&error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(cairo_image_surface_get_width(frame), c.frameWidth);
    EXPECT_EQ(cairo_image_surface_get_height(frame), c.frameHeight);
    // At 1.5 the compositor's filter blends the outermost pixels with what lies outside the surface.
    for (auto [x, y] : {std::pair{2, 2}, {kWidth / 2, kHeight / 2}, {kWidth - 3, kHeight - 3}})
      EXPECT_EQ(pixel(x, y), kOverlayColour) << "at " << x << "," << y;
    display->hide();
    pump([] { return true; });
  }
}

TEST_F(WaylandBackend, AnOutputGivenAnotherModeWhileShownSaysTheOverlayWasResized) {
  std::string error;
  auto output = display->chooseOutput(std::nullopt, &error);
  ASSERT_TRUE(output) << error;
  showOverlay(*output);
  take();
  ASSERT_EQ(sway->swaymsg({"output", HeadlessSway::kOutput, "mode", "1024x768"}).exitStatus, 0);
  ASSERT_TRUE(pump([&] {
    for (const auto& e : events)
      if (e.kind == Kind::Resized) return true;
    return false;
  })) << lost;
  EXPECT_EQ(display->size().width, 1024);
  EXPECT_EQ(display->size().height, 768);
  auto resized = display->chooseOutput(std::nullopt, &error);
  ASSERT_TRUE(resized) << error;
  EXPECT_EQ(resized->width, 1024);
  EXPECT_EQ(resized->height, 768);
  // Shown again at the new size (as the resident host does), the overlay covers all of it.
  take();
  display->hide();
  showOverlay(*resized);
  EXPECT_EQ(pixel(1023, 767), kOverlayColour);
  for (const auto& e : take()) EXPECT_NE(e.kind, Kind::Resized);
}

TEST_F(WaylandBackend, AnOutputIsChosenByNameOrByTheCompositor) {
  ASSERT_EQ(sway->swaymsg({"create_output"}).exitStatus, 0);
  ASSERT_TRUE(pump([&] { return display->outputs().size() == 2 && !display->outputs()[1].name.empty(); }))
      << lost;
  std::string error;
  auto second = display->chooseOutput(std::string("HEADLESS-2"), &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->index, 1);
  EXPECT_FALSE(display->chooseOutput(std::string("HDMI-A-1"), &error));
  EXPECT_NE(error.find("0 (HEADLESS-1), 1 (HEADLESS-2)"), std::string::npos) << error;

  showOverlay(*second);
  EXPECT_EQ(pixel(5, 5, "HEADLESS-2"), kOverlayColour);
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), kWindowColour);
  display->hide();

  // Without a name, the output sway has focused.
  for (const char* focused : {"HEADLESS-2", "HEADLESS-1"}) {
    ASSERT_EQ(sway->swaymsg({"focus", "output", focused}).exitStatus, 0);
    auto chosen = display->chooseOutput(std::nullopt, &error);
    ASSERT_TRUE(chosen) << error;
    EXPECT_EQ(chosen->name, focused);
  }
}

// sway 1.7 cannot take an output of its headless back-end away; a sway nested in the test's, whose outputs
// are windows there, loses an output when its window is closed, as a monitor unplugged.
TEST_F(WaylandBackend, TheOutputGoingAwayWhileShownClosesTheOverlayWithAMessage) {
  sway->user().writeFile(sway->user().file("home/nested.conf"), "output WL-1 resolution 640x480\n");
  const std::string before = sway->waylandDisplay();
  auto nested = sway->start({"sway", "-c", sway->user().file("home/nested.conf")},
                            {"WLR_BACKENDS=wayland", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                             "WAYLAND_DISPLAY=" + before, "SWAYSOCK"});
  // Its socket is the one made after the test's, its IPC socket named after its process.
  std::string ipc = sway->user().runtimeDir();
  ipc += "/sway-ipc.";
  ipc += std::to_string(sway->user().uid());
  ipc += ".";
  ipc += std::to_string(nested->pid());
  ipc += ".sock";
  std::string socket;
  for (int i = 0; i < 500 && (socket.empty() || !std::filesystem::exists(ipc)); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator(sway->user().runtimeDir()))
      if (const auto name = entry.path().filename().string();
          name.rfind("wayland-", 0) == 0 && !name.ends_with(".lock") && name != before)
        socket = entry.path();
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(socket.empty()) << "the nested sway made no socket";
  auto nestedMsg = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{"swaymsg", "-s", ipc};
    argv.insert(argv.end(), args.begin(), args.end());
    return sway->run(argv);
  };
  ASSERT_EQ(nestedMsg({"create_output"}).exitStatus, 0);

  ::setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
  std::string error;
  auto inner = WaylandDisplay::open(&error);
  ASSERT_TRUE(inner) << error;
  display = std::move(inner);
  ASSERT_TRUE(pump([&] { return display->outputs().size() == 2 && display->outputs()[1].name == "WL-2"; }))
      << lost;
  {
    SCOPED_TRACE("on the nested output");
    showOverlay(*display->chooseOutput(std::string("WL-2"), &error));
  }

  testing::internal::CaptureStderr();
  ASSERT_EQ(sway->swaymsg({"[title=\"wlroots - WL-2\"]", "kill"}).exitStatus, 0);
  const bool closed = pump([&] { return !events.empty() && events.back().kind == Kind::Closed; });
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(closed) << lost;
  EXPECT_NE(said.find("the overlay's output went away"), std::string::npos) << said;
  EXPECT_EQ(display->outputs().size(), 1u);
  // Hidden, it shows again on the output that is left.
  display->hide();
  showOverlay(*display->chooseOutput(std::nullopt, &error));
  EXPECT_EQ(display->size().width, 640);
  display.reset();
  nested.reset();
}

TEST_F(WaylandBackend, TheCompositorGoingAwayIsSaidWhileShownAndWhileHidden) {
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    if (!sway) {
      SetUp();
      if (HasFatalFailure()) return;
    }
    std::string error;
    if (shown) showOverlay(*display->chooseOutput(std::nullopt, &error));
    window.reset();
    sway.reset();
    EXPECT_FALSE(pump([] { return false; }, 5s));
    EXPECT_NE(lost.find("the Wayland compositor went away"), std::string::npos) << lost;
    lost.clear();
    display.reset();
  }
}

TEST(WaylandBackendOnMutter, ShowsAFullscreenToplevelOnItsPresentationFeedback) {
  if (auto why = HeadlessMutter::missing()) GTEST_SKIP() << *why;
  HeadlessMutter mutter;
  ASSERT_TRUE(mutter.ok()) << mutter.error();
  ::setenv("WAYLAND_DISPLAY", mutter.waylandSocket().c_str(), 1);
  std::string error;
  auto display = WaylandDisplay::open(&error);
  ASSERT_TRUE(display) << error;
  EXPECT_FALSE(display->hasLayerShell());
  auto output = display->chooseOutput(std::nullopt, &error);
  ASSERT_TRUE(output) << error;
  EXPECT_FALSE(display->picture(*output));
  for (int showing = 0; showing < 2; ++showing) {
    display->place(*output);
    EXPECT_EQ(display->size().width, output->width);
    EXPECT_EQ(display->size().height, output->height);
    cairo_surface_t* frame = display->frame(&error);
    ASSERT_TRUE(frame) << error;
    display->show();
    ASSERT_TRUE(display->present(&error)) << error;
    EXPECT_FALSE(display->frameOnScreen());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::vector<DisplayEvent> events;
    while (!display->frameOnScreen() && std::chrono::steady_clock::now() < deadline) {
      display->prepareToWait();
      pollfd fd{display->descriptors().front(), POLLIN, 0};
      ::poll(&fd, 1, 50);
      ASSERT_TRUE(display->dispatch(&events, &error)) << error;
    }
    EXPECT_TRUE(display->frameOnScreen());
    display->hide();
    EXPECT_FALSE(display->frameOnScreen());
  }
}

}  // namespace
}  // namespace host
