// lj-test-damage-observer: tells when something new is on an output, the same way for any client, by asking
// a wlroots compositor for copies of the output that wait for damage (zwlr_screencopy_frame_v1's
// copy_with_damage). It prints, a line each:
//   ready                    the copies wait for damage: whatever changes the output from now on is seen
//   damage T_RECEIVED T_SHOWN AREA X,Y,WxH ...
//                            the output changed: T_RECEIVED is when the observer learnt it and T_SHOWN when
//                            the compositor put that frame on the output (its time for the copy), both in
//                            nanoseconds of CLOCK_MONOTONIC; AREA is the damaged pixels' count (rectangles
//                            may overlap) and the rectangles follow, in the output's pixels
//   timeout                  nothing changed within --timeout
// usage: lj-test-damage-observer [--output N] [--frames N] [--min-area PIXELS] [--timeout SECONDS] [--save
// PPM]
//   --frames N: end after N damaged frames (0, the default: run until killed); --min-area: frames whose
//   damage covers fewer pixels are not reported (a cursor's), and do not count; --save: each reported frame's
//   copy is written to that file (a binary PPM) before its line, to see what was on the output then.
#include <poll.h>
#include <time.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ShmBuffer.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace {

std::int64_t monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Observer {
  wl_display* display{nullptr};
  wl_shm* shm{nullptr};
  zwlr_screencopy_manager_v1* manager{nullptr};
  std::uint32_t managerVersion{0};
  std::vector<wl_output*> outputs;
  wl_output* output{nullptr};

  zwlr_screencopy_frame_v1* frame{nullptr};
  std::uint32_t format{0};
  std::uint32_t flags{0};
  std::string save;
  int width{0}, height{0}, stride{0};
  bool bufferOffered{false}, copyAsked{false};
  std::unique_ptr<lj::test::ShmBuffer> buffer;
  std::int64_t received{0};
  std::string rectangles;
  long long area{0};

  bool armed{false};  // the first copy, which reports the whole output, is behind us
  bool failed{false};
  int reported{0};
  int frames{0};
  long long minArea{1};
};

void capture(Observer* o);

void askCopy(Observer* o) {
  if (o->copyAsked || !o->bufferOffered) return;
  if (!o->buffer || o->buffer->width() != o->width || o->buffer->height() != o->height ||
      o->buffer->stride() != o->stride) {
    o->buffer = std::make_unique<lj::test::ShmBuffer>(o->shm, o->width, o->height, o->stride, o->format);
    if (!o->buffer->ok()) {
      o->failed = true;
      return;
    }
  }
  o->copyAsked = true;
  zwlr_screencopy_frame_v1_copy_with_damage(o->frame, o->buffer->buffer());
}

void buffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
            std::uint32_t height, std::uint32_t stride) {
  auto* o = static_cast<Observer*>(data);
  o->format = format, o->width = int(width), o->height = int(height), o->stride = int(stride);
  o->bufferOffered = true;
  // Before version 3 there is no word that the offers are complete: the shared memory one is all there is.
  if (o->managerVersion < 3) askCopy(o);
}
void flags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<Observer*>(data)->flags = flags;
}

// The copy as a binary PPM: the 32-bit formats wl_shm always has keep blue in the lowest byte.
bool savePicture(const Observer& o) {
  if (o.format != WL_SHM_FORMAT_XRGB8888 && o.format != WL_SHM_FORMAT_ARGB8888) {
    std::fprintf(stderr, "lj-test-damage-observer: cannot save pixels of format %#x\n", o.format);
    return false;
  }
  const std::string partial = o.save + ".partial";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return false;
  std::fprintf(out, "P6\n%d %d\n255\n", o.width, o.height);
  std::vector<std::uint8_t> row(std::size_t(o.width) * 3);
  for (int y = 0; y < o.height; ++y) {
    const int from = (o.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) ? o.height - 1 - y : y;
    const auto* pixels =
        reinterpret_cast<const std::uint32_t*>(o.buffer->data() + std::size_t(from) * o.stride);
    for (int x = 0; x < o.width; ++x) {
      row[std::size_t(x) * 3] = std::uint8_t(pixels[x] >> 16);
      row[std::size_t(x) * 3 + 1] = std::uint8_t(pixels[x] >> 8);
      row[std::size_t(x) * 3 + 2] = std::uint8_t(pixels[x]);
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return std::fclose(out) == 0 && std::rename(partial.c_str(), o.save.c_str()) == 0;
}
void ready(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t secHi, std::uint32_t secLo,
           std::uint32_t nsec) {
  auto* o = static_cast<Observer*>(data);
  const std::int64_t shown = ((std::int64_t(secHi) << 32) | secLo) * 1'000'000'000 + nsec;
  if (!o->received) o->received = monotonicNs();
  zwlr_screencopy_frame_v1_destroy(frame);
  o->frame = nullptr;
  if (!o->armed) {
    o->armed = true;
    std::printf("ready\n");
  } else if (o->area >= o->minArea) {
    if (!o->save.empty() && !savePicture(*o)) {
      std::fprintf(stderr, "lj-test-damage-observer: cannot write %s\n", o->save.c_str());
      o->failed = true;
      return;
    }
    std::printf("damage %lld %lld %lld%s\n", static_cast<long long>(o->received),
                static_cast<long long>(shown), o->area, o->rectangles.c_str());
    ++o->reported;
  }
  std::fflush(stdout);
  if (o->frames == 0 || o->reported < o->frames) capture(o);
}
void failed(void* data, zwlr_screencopy_frame_v1* frame) {
  auto* o = static_cast<Observer*>(data);
  std::fprintf(stderr, "lj-test-damage-observer: the compositor could not copy the output\n");
  zwlr_screencopy_frame_v1_destroy(frame);
  o->frame = nullptr;
  o->failed = true;
}
void damage(void* data, zwlr_screencopy_frame_v1*, std::uint32_t x, std::uint32_t y, std::uint32_t width,
            std::uint32_t height) {
  auto* o = static_cast<Observer*>(data);
  if (!o->received) o->received = monotonicNs();
  o->area += static_cast<long long>(width) * height;
  char rectangle[64];
  std::snprintf(rectangle, sizeof rectangle, " %u,%u,%ux%u", x, y, width, height);
  o->rectangles += rectangle;
}
void linuxDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void bufferDone(void* data, zwlr_screencopy_frame_v1*) {
  auto* o = static_cast<Observer*>(data);
  if (!o->bufferOffered) {
    std::fprintf(stderr, "lj-test-damage-observer: the compositor offers no shared memory buffer\n");
    o->failed = true;
    return;
  }
  askCopy(o);
}
const zwlr_screencopy_frame_v1_listener kFrameListener{buffer, flags,       ready,     failed,
                                                       damage, linuxDmabuf, bufferDone};

void capture(Observer* o) {
  o->bufferOffered = o->copyAsked = false;
  o->flags = 0;
  o->received = 0;
  o->area = 0;
  o->rectangles.clear();
  o->frame = zwlr_screencopy_manager_v1_capture_output(o->manager, 0, o->output);
  zwlr_screencopy_frame_v1_add_listener(o->frame, &kFrameListener, o);
}

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  auto* o = static_cast<Observer*>(data);
  const std::string is = interface;
  if (is == wl_shm_interface.name) {
    o->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (is == wl_output_interface.name) {
    o->outputs.push_back(static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1)));
  } else if (is == zwlr_screencopy_manager_v1_interface.name) {
    o->managerVersion = std::min<std::uint32_t>(version, 3);
    o->manager = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, o->managerVersion));
  }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{global, globalRemove};

int usage() {
  std::fprintf(stderr,
               "usage: lj-test-damage-observer [--output N] [--frames N] [--min-area PIXELS] "
               "[--timeout SECONDS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Observer o;
  int outputIndex = 0;
  double timeout = 0;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage();
    if (option == "--save") {
      o.save = argv[i + 1];
      continue;
    }
    char* end = nullptr;
    const double value = std::strtod(argv[i + 1], &end);
    if (*end != '\0' || value < 0) return usage();
    if (option == "--output") {
      outputIndex = int(value);
    } else if (option == "--frames") {
      o.frames = int(value);
    } else if (option == "--min-area") {
      o.minArea = static_cast<long long>(value);
    } else if (option == "--timeout") {
      timeout = value;
    } else {
      return usage();
    }
  }
  o.display = wl_display_connect(nullptr);
  if (!o.display) {
    std::fprintf(stderr, "lj-test-damage-observer: no Wayland compositor answers\n");
    return 1;
  }
  // Every way out after the connection lets go of what it holds, as the sanitizers' leak check wants.
  wl_registry* registry = wl_display_get_registry(o.display);
  const auto finish = [&o, registry](int status) {
    if (o.frame) zwlr_screencopy_frame_v1_destroy(o.frame);
    o.buffer.reset();
    if (o.manager) zwlr_screencopy_manager_v1_destroy(o.manager);
    if (o.shm) wl_shm_destroy(o.shm);
    for (wl_output* output : o.outputs) wl_output_destroy(output);
    wl_registry_destroy(registry);
    wl_display_disconnect(o.display);
    return status;
  };
  wl_registry_add_listener(registry, &kRegistryListener, &o);
  wl_display_roundtrip(o.display);
  if (!o.manager || o.managerVersion < 2 || !o.shm) {
    std::fprintf(stderr,
                 "lj-test-damage-observer: the compositor offers no zwlr_screencopy_manager_v1 "
                 "of version 2 or later (copies on damage)\n");
    return finish(1);
  }
  if (outputIndex < 0 || std::size_t(outputIndex) >= o.outputs.size()) {
    std::fprintf(stderr, "lj-test-damage-observer: there is no output %d\n", outputIndex);
    return finish(1);
  }
  o.output = o.outputs[outputIndex];
  capture(&o);

  // The connection's own loop, with a limit on the wait for each damaged frame.
  std::int64_t deadline = timeout > 0 ? monotonicNs() + std::int64_t(timeout * 1e9) : 0;
  int reportedBefore = 0;
  while (!o.failed && (o.frames == 0 || o.reported < o.frames)) {
    while (wl_display_prepare_read(o.display) != 0) wl_display_dispatch_pending(o.display);
    wl_display_flush(o.display);
    pollfd p{wl_display_get_fd(o.display), POLLIN, 0};
    int wait = -1;
    if (deadline) wait = int(std::max<std::int64_t>(0, (deadline - monotonicNs()) / 1'000'000));
    if (::poll(&p, 1, wait) <= 0) {
      wl_display_cancel_read(o.display);
      if (deadline && monotonicNs() >= deadline) {
        std::printf("timeout\n");
        std::fflush(stdout);
        return finish(1);
      }
      continue;
    }
    if (wl_display_read_events(o.display) != 0 || wl_display_dispatch_pending(o.display) < 0) {
      std::fprintf(stderr, "lj-test-damage-observer: the compositor went away\n");
      return finish(1);
    }
    if (o.reported != reportedBefore && timeout > 0) deadline = monotonicNs() + std::int64_t(timeout * 1e9);
    reportedBefore = o.reported;
  }
  return finish(o.failed ? 1 : 0);
}
