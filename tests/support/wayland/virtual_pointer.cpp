// lj-test-pointer: a pointer device of the test's own on a wlroots compositor (zwlr_virtual_pointer_v1), for
// the tests to press, drag and release where a user's mouse would. Positions are in the output's logical
// pixels (the output's mode over its scale).
//   lj-test-pointer move X Y
//   lj-test-pointer click X Y
//   lj-test-pointer drag X1 Y1 X2 Y2 [--steps N] [--step-ms MS]
//   lj-test-pointer serve        the same commands, and "press X Y" and "release", a line each on standard
//                                input; "ok" on standard output once each has reached the compositor
// Options before the command: --output N (the Nth output, from 0; the first by default) and --settle-ms MS
// (how long the new device is given before its first event, so that clients have bound their wl_pointer to
// the seat that has just gained one; 200 by default).
#include <linux/input-event-codes.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

// One wl_output as its events describe it. Width and height are the current mode's and stay 0
// until the compositor reports one, which main takes as no such output; scale stays 1 if no scale
// event comes.
struct Output {
  wl_output* output{nullptr};
  int width{0}, height{0}, scale{1};
};

// Shared by the registry and output listeners, which get it as their data pointer, and by the
// commands. The listeners fill in seat, manager and outputs during main's first two round trips;
// main then sets width, height and device, which moveTo and buttonTo need.
struct Pointer {
  wl_display* display{nullptr};
  wl_seat* seat{nullptr};
  zwlr_virtual_pointer_manager_v1* manager{nullptr};
  std::uint32_t managerVersion{0};
  std::vector<Output> outputs;
  zwlr_virtual_pointer_v1* device{nullptr};
  int width{0}, height{0};
};

// Event times are 32-bit milliseconds in the protocol, so the count is cut to its low 32 bits and
// wraps after about 49.7 days. 5 s and 250,000,000 ns give 5250.
std::uint32_t now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1'000'000);
}

void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t) {}
void outputMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width, std::int32_t height,
                std::int32_t) {
  // Outputs are looked up by their proxy, not through a kept pointer to the element, because the
  // vector may move its elements when another output is added.
  for (auto& o : static_cast<Pointer*>(data)->outputs)
    if (o.output == output && (flags & WL_OUTPUT_MODE_CURRENT)) o.width = width, o.height = height;
}
void outputDone(void*, wl_output*) {}
// A scale of 0 or less is ignored, since main divides the mode by it.
void outputScale(void* data, wl_output* output, std::int32_t scale) {
  for (auto& o : static_cast<Pointer*>(data)->outputs)
    if (o.output == output && scale > 0) o.scale = scale;
}
void outputText(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener{outputGeometry, outputMode, outputDone,
                                         outputScale,    outputText, outputText};

// Runs for each global the compositor announces. The first seat wins, and outputs are kept in the
// order announced, which is the order --output N counts in. The binds made here are answered only
// in a later round trip.
void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  auto* p = static_cast<Pointer*>(data);
  const std::string is = interface;
  if (is == wl_seat_interface.name && !p->seat) {
    p->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (is == wl_output_interface.name) {
    // Version 2 of wl_output is the first to send the scale and done events.
    auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    p->outputs.push_back({output});
    wl_output_add_listener(output, &kOutputListener, p);
  } else if (is == zwlr_virtual_pointer_manager_v1_interface.name) {
    // Binding a higher version than the compositor offers is a protocol error, hence the minimum.
    // Version 2 brings the request that ties a device to an output, and main looks at
    // managerVersion before using it.
    p->managerVersion = std::min<std::uint32_t>(version, 2);
    p->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, p->managerVersion));
  }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{global, globalRemove};

// Waits until the compositor has handled the requests sent so far, so a true result means more
// than that they were written to the socket. False means that the connection has failed.
bool sent(Pointer& p) {
  return wl_display_roundtrip(p.display) != -1;
}

bool moveTo(Pointer& p, int x, int y) {
  // The far edges count as inside: at 1920x1080, 1920,1080 is taken and 1921,1080 is refused
  // before anything is sent. Refusing negatives here also keeps the unsigned casts below from
  // turning them into huge positions.
  if (x < 0 || y < 0 || x > p.width || y > p.height) {
    std::fprintf(stderr, "lj-test-pointer: %d,%d is outside the output (%dx%d)\n", x, y, p.width, p.height);
    return false;
  }
  // The protocol takes a position together with the extent it is measured in, so 960 of 1920 means
  // halfway across.
  zwlr_virtual_pointer_v1_motion_absolute(p.device, now(), std::uint32_t(x), std::uint32_t(y),
                                          std::uint32_t(p.width), std::uint32_t(p.height));
  // A frame closes a group of pointer events; clients wait for it before acting on them.
  zwlr_virtual_pointer_v1_frame(p.device);
  return sent(p);
}

// The button acts wherever the pointer was last put, so press, click and drag move first.
bool buttonTo(Pointer& p, bool pressed) {
  zwlr_virtual_pointer_v1_button(
      p.device, now(), BTN_LEFT,
      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(p.device);
  return sent(p);
}

// Sleeps stepMs before each step and once more before the release, so the default 10 steps of 10
// ms take at least 110 ms. Each event makes its own round trip, which keeps the compositor in step
// with the drag.
bool drag(Pointer& p, int x1, int y1, int x2, int y2, int steps, int stepMs) {
  if (!moveTo(p, x1, y1) || !buttonTo(p, true)) return false;
  for (int i = 1; i <= steps; ++i) {
    ::usleep(useconds_t(stepMs) * 1000);
    // Multiplying before dividing keeps rounding from building up and makes the last step land on
    // the end point. From 100 to 205 in 10 steps, step 1 is at 110, step 5 at 152 and step 10 at
    // 205.
    if (!moveTo(p, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps)) return false;
  }
  ::usleep(useconds_t(stepMs) * 1000);
  return buttonTo(p, false);
}

// One command from its words; false, with a message, when it is not one or it could not be sent.
bool run(Pointer& p, const std::vector<std::string>& words) {
  // Takes a word only if all of it is a decimal integer within 100000 of zero, so that it fits an
  // int. A missing word, an empty one and "12px" are refused, with out left as it was.
  auto number = [&](std::size_t i, int* out) {
    if (i >= words.size()) return false;
    char* end = nullptr;
    const long v = std::strtol(words[i].c_str(), &end, 10);
    if (*end != '\0' || end == words[i].c_str() || v < -100000 || v > 100000) return false;
    *out = int(v);
    return true;
  };
  int x1, y1, x2, y2;
  // The two arms differ in type, so the result is a temporary std::string, which the reference
  // keeps alive until run returns.
  const std::string& c = words.empty() ? "" : words[0];
  if (c == "move" && words.size() == 3 && number(1, &x1) && number(2, &y1)) return moveTo(p, x1, y1);
  if (c == "press" && words.size() == 3 && number(1, &x1) && number(2, &y1))
    return moveTo(p, x1, y1) && buttonTo(p, true);
  if (c == "release" && words.size() == 1) return buttonTo(p, false);
  if (c == "click" && words.size() == 3 && number(1, &x1) && number(2, &y1))
    return moveTo(p, x1, y1) && buttonTo(p, true) && buttonTo(p, false);
  if (c == "drag" && words.size() >= 5 && number(1, &x1) && number(2, &y1) && number(3, &x2) &&
      number(4, &y2)) {
    int steps = 10, stepMs = 10;
    // Options come in pairs and a later one overrides an earlier. A last option without its value
    // makes number fail on the index past the end, and so ends in the message below.
    for (std::size_t i = 5; i < words.size(); i += 2) {
      // With 0 steps the loop in drag would not run, and the button would go down and up at the
      // start point.
      if (words[i] == "--steps" && number(i + 1, &steps) && steps > 0) continue;
      if (words[i] == "--step-ms" && number(i + 1, &stepMs) && stepMs >= 0) continue;
      std::fprintf(stderr, "lj-test-pointer: drag takes --steps N (N > 0) and --step-ms MS\n");
      return false;
    }
    return drag(p, x1, y1, x2, y2, steps, stepMs);
  }
  std::fprintf(stderr, "lj-test-pointer: not a command: %s\n", c.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int outputIndex = 0, settleMs = 200;
  // Only options ahead of the command are taken here; the first other word ends the loop, which
  // leaves --steps and --step-ms for run.
  while (args.size() >= 2 && (args[0] == "--output" || args[0] == "--settle-ms")) {
    const int value = std::atoi(args[1].c_str());
    (args[0] == "--output" ? outputIndex : settleMs) = value;
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) {
    std::fprintf(stderr,
                 "usage: lj-test-pointer [--output N] [--settle-ms MS] move X Y | click X Y | "
                 "drag X1 Y1 X2 Y2 [--steps N] [--step-ms MS] | serve\n");
    return 2;
  }
  Pointer p;
  p.display = wl_display_connect(nullptr);
  if (!p.display) {
    std::fprintf(stderr, "lj-test-pointer: no Wayland compositor answers\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(p.display);
  wl_registry_add_listener(registry, &kRegistryListener, &p);
  // Brings in the globals, from which the listener makes its binds.
  wl_display_roundtrip(p.display);
  wl_display_roundtrip(p.display);  // the outputs' modes
  if (!p.manager) {
    std::fprintf(stderr, "lj-test-pointer: the compositor offers no zwlr_virtual_pointer_manager_v1\n");
    return 1;
  }
  // A width of 0 is an output whose current mode never arrived.
  if (outputIndex < 0 || std::size_t(outputIndex) >= p.outputs.size() || p.outputs[outputIndex].width <= 0) {
    std::fprintf(stderr, "lj-test-pointer: there is no output %d\n", outputIndex);
    return 1;
  }
  const Output& o = p.outputs[outputIndex];
  // A 2560x1440 mode at scale 2 becomes 1280x720, the range that moveTo checks against and sends
  // as the extent.
  p.width = o.width / o.scale;
  p.height = o.height / o.scale;
  p.device =
      p.managerVersion >= 2
          ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(p.manager, p.seat, o.output)
          : zwlr_virtual_pointer_manager_v1_create_virtual_pointer(p.manager, p.seat);
  // The round trip comes before the pause so that the settling time starts once the compositor has
  // handled the request for the device.
  if (!sent(p)) return 1;
  ::usleep(useconds_t(settleMs) * 1000);

  bool ok = true;
  if (args[0] == "serve") {
    // Tells the caller the range of positions before its first command. The flush matters because
    // standard output is block-buffered on a pipe and the caller would wait for a line still in
    // the buffer.
    std::printf("ready %d %d\n", p.width, p.height);
    std::fflush(stdout);
    // A failed command is answered with "error" and the loop goes on to the next line. It ends
    // with the input, and ok stays true.
    for (std::string line; std::getline(std::cin, line);) {
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string word; in >> word;) words.push_back(word);
      // A blank line gets no answer, so a caller must not wait for one.
      if (words.empty()) continue;
      std::printf(run(p, words) ? "ok\n" : "error\n");
      std::fflush(stdout);
    }
  } else {
    ok = run(p, args);
  }
  // Destroyed ahead of the last round trip, so that the compositor has dealt with it before the
  // connection closes.
  zwlr_virtual_pointer_v1_destroy(p.device);
  wl_display_roundtrip(p.display);
  wl_display_disconnect(p.display);
  return ok ? 0 : 1;
}
