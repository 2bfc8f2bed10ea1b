// lj-test-colour-window: a Wayland window of one solid colour (an xdg_toplevel drawn through wl_shm) that
// stays until it is killed or the compositor closes it, and prints what it receives, a line each, so that a
// test can see the keys and pointer events that reached a client:
//   shown W H                      the first frame of that size is on the screen (its frame callback came)
//   configure W H                  a size from the compositor (0 0: the window's choice)
//   keyboard enter | leave         keyboard focus
//   key NAME TEXT pressed|released a key as the compositor's keymap reads it (TEXT "-" when it has none)
//   pointer enter X Y | leave      pointer focus, in surface coordinates
//   motion X Y                     the pointer moved
//   button CODE pressed|released   a pointer button
// usage: lj-test-colour-window RRGGBB [--size WxH] [--app-id ID] [--title TITLE]
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ShmBuffer.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Holds the one state of a client that runs on callbacks: main fills it and passes its address to
// the listeners, and the handlers read and change it as events are dispatched. The registry
// handler stores the globals that main needs to build the window. A toplevel configure leaves a
// size here, the surface configure after it draws at that size, and the frame callback reports it.
// The keymap handler prepares the keyboard state with which later modifier and key events are
// read. A close request only sets a flag, which ends main's dispatch loop.
struct Window {
  wl_display* display{nullptr};
  wl_compositor* compositor{nullptr};
  wl_shm* shm{nullptr};
  wl_seat* seat{nullptr};
  xdg_wm_base* wmBase{nullptr};
  wl_surface* surface{nullptr};
  xdg_surface* xdgSurface{nullptr};
  xdg_toplevel* toplevel{nullptr};
  wl_keyboard* keyboard{nullptr};
  wl_pointer* pointer{nullptr};
  xkb_context* xkb{nullptr};
  xkb_keymap* keymap{nullptr};
  xkb_state* keyState{nullptr};
  std::unique_ptr<lj::test::ShmBuffer> buffer;
  std::uint32_t colour{0};
  int width{320}, height{240};            // what the window asks for
  // Zero leaves that dimension to the window, and draw() then falls back to the size it asks for.
  int pendingWidth{0}, pendingHeight{0};  // the last configure's
  // They start at 0, which no drawn buffer has, so the first frame is reported.
  int shownWidth{0}, shownHeight{0};      // the size of the last frame on the screen
  bool closed{false};
};

// The flush after each line matters when stdout is a pipe: it would be fully buffered, and a
// waiting test would not see the line until much later. The attribute lets the compiler check the
// arguments against the format.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  std::fflush(stdout);
}

// A frame callback fires once, so it is destroyed here and draw() asks for a new one with each
// commit. Redraws at an unchanged size print nothing.
void frameDone(void* data, wl_callback* callback, std::uint32_t) {
  auto* w = static_cast<Window*>(data);
  wl_callback_destroy(callback);
  if (w->shownWidth != w->buffer->width() || w->shownHeight != w->buffer->height()) {
    w->shownWidth = w->buffer->width();
    w->shownHeight = w->buffer->height();
    say("shown %d %d", w->shownWidth, w->shownHeight);
  }
}
const wl_callback_listener kFrameListener{frameDone};

// Each dimension is chosen by itself: with --size 400x300, a configure of 0 0 draws 400x300 and
// one of 800 0 draws 800x300.
void draw(Window* w) {
  const int width = w->pendingWidth > 0 ? w->pendingWidth : w->width;
  const int height = w->pendingHeight > 0 ? w->pendingHeight : w->height;
  // A solid colour needs no repainting, so the buffer is kept until the size changes.
  if (!w->buffer || w->buffer->width() != width || w->buffer->height() != height) {
    // The stride is four bytes a pixel: a window 320 wide has rows of 1280 bytes.
    w->buffer =
        std::make_unique<lj::test::ShmBuffer>(w->shm, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    if (!w->buffer->ok()) std::exit(1);
    w->buffer->fill(w->colour);
  }
  wl_surface_attach(w->surface, w->buffer->buffer(), 0, 0);
  wl_surface_damage(w->surface, 0, 0, width, height);
  // The frame request belongs to the commit that follows it. Made after the commit, it would wait
  // for the next one, which may not come, and "shown" would not be printed.
  wl_callback_add_listener(wl_surface_frame(w->surface), &kFrameListener, w);
  wl_surface_commit(w->surface);
}

// This event closes a configure sequence, so toplevelConfigure() has already stored the size. The
// acknowledgement has to go out before the commit in draw() that answers it.
void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  draw(static_cast<Window*>(data));
}
const xdg_surface_listener kSurfaceListener{surfaceConfigure};

// Only records the size; drawing waits for the xdg_surface configure that completes the sequence.
void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
  auto* w = static_cast<Window*>(data);
  w->pendingWidth = width;
  w->pendingHeight = height;
  say("configure %d %d", width, height);
}
void toplevelClose(void* data, xdg_toplevel*) {
  static_cast<Window*>(data)->closed = true;
}
// Empty handlers still fill their slots, because libwayland aborts the client when an event
// arrives for a null one.
void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener{toplevelConfigure, toplevelClose, toplevelBounds,
                                              toplevelCapabilities};

// A compositor may treat a client that leaves pings unanswered as hung.
void ping(void*, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener{ping};

// The descriptor belongs to the client once received, so it is closed whatever the format or
// outcome. The old keymap and state are dropped only after the new text compiles; a bad keymap
// leaves the former one working.
void keymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
  auto* w = static_cast<Window*>(data);
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      xkb_keymap* map = xkb_keymap_new_from_string(w->xkb, static_cast<const char*>(text),
                                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      ::munmap(text, size);
      if (map) {
        if (w->keyState) xkb_state_unref(w->keyState);
        if (w->keymap) xkb_keymap_unref(w->keymap);
        w->keymap = map;
        w->keyState = xkb_state_new(map);
      }
    }
  }
  ::close(fd);
}
void keyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
  say("keyboard enter");
}
void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {
  say("keyboard leave");
}
void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
  auto* w = static_cast<Window*>(data);
  // Without a keymap the code has no name or text, so the key is not reported.
  if (!w->keyState) return;
  // For example, KEY_A is 30 in evdev and 38 in xkb.
  const xkb_keycode_t code = key + 8;  // evdev codes to xkb's
  char name[64] = "unknown", text[64] = "";
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(w->keyState, code);
  xkb_keysym_get_name(sym, name, sizeof name);
  xkb_state_key_get_utf8(w->keyState, code, text, sizeof text);
  // Control characters, such as the carriage return of Return, become "-" so that they cannot
  // break up the line. The cast is needed where char is signed: the first byte of "é", 0xc3, would
  // be negative and fail the comparison with 0x20.
  const bool printable = text[0] != '\0' && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f;
  say("key %s %s %s", name, printable ? text : "-",
      state == WL_KEYBOARD_KEY_STATE_PRESSED ? "pressed" : "released");
}
void modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
               std::uint32_t locked, std::uint32_t group) {
  auto* w = static_cast<Window*>(data);
  // The compositor sends the whole modifier state, which replaces the old one. Without this,
  // Shift+A would be read as "a". The group goes in as the locked layout, the last argument.
  if (w->keyState) xkb_state_update_mask(w->keyState, depressed, latched, locked, 0, 0, group);
}
void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboardListener{keymap, keyboardEnter, keyboardLeave,
                                             key,    modifiers,     repeatInfo};

void pointerEnter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
  // Coordinates are fixed-point in 1/256 steps and lose their fraction here: 2688 is 10.5 and
  // prints as 10.
  say("pointer enter %d %d", wl_fixed_to_int(x), wl_fixed_to_int(y));
}
void pointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {
  say("pointer leave");
}
void motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
  say("motion %d %d", wl_fixed_to_int(x), wl_fixed_to_int(y));
}
void button(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
  say("button %u %s", button, state == WL_POINTER_BUTTON_STATE_PRESSED ? "pressed" : "released");
}
void axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void pointerFrame(void*, wl_pointer*) {}
void axisSource(void*, wl_pointer*, std::uint32_t) {}
void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void axisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void axisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
const wl_pointer_listener kPointerListener{pointerEnter, pointerLeave, motion,   button,       axis,
                                           pointerFrame, axisSource,   axisStop, axisDiscrete, axisValue120};

// The event carries the full set each time and can come again as devices come and go. The null
// checks prevent a second keyboard or pointer, and clearing the field on release lets a returning
// device be taken up. It also prints a line such as "capabilities pointer keyboard".
void capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto* w = static_cast<Window*>(data);
  const bool hasKeyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD, hasPointer = caps & WL_SEAT_CAPABILITY_POINTER;
  if (hasKeyboard && !w->keyboard) {
    w->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(w->keyboard, &kKeyboardListener, w);
  } else if (!hasKeyboard && w->keyboard) {
    wl_keyboard_release(w->keyboard);
    w->keyboard = nullptr;
  }
  if (hasPointer && !w->pointer) {
    w->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(w->pointer, &kPointerListener, w);
  } else if (!hasPointer && w->pointer) {
    wl_pointer_release(w->pointer);
    w->pointer = nullptr;
  }
  say("capabilities%s%s", hasPointer ? " pointer" : "", hasKeyboard ? " keyboard" : "");
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener{capabilities, seatName};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  auto* w = static_cast<Window*>(data);
  const std::string is = interface;
  if (is == wl_compositor_interface.name) {
    w->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (is == wl_shm_interface.name) {
    w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (is == xdg_wm_base_interface.name) {
    // Binding above the advertised version is a protocol error, and the cap limits which events
    // can arrive: an offer of 6 is bound as 4, an offer of 2 as 2.
    w->wmBase = static_cast<xdg_wm_base*>(
        wl_registry_bind(registry, name, &xdg_wm_base_interface, std::min<std::uint32_t>(version, 4)));
    xdg_wm_base_add_listener(w->wmBase, &kWmBaseListener, w);
  } else if (is == wl_seat_interface.name && !w->seat) {
    // Only the first seat announced is used; input from others is not reported.
    w->seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 5)));
    wl_seat_add_listener(w->seat, &kSeatListener, w);
  }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{global, globalRemove};

int usage() {
  std::fprintf(stderr, "usage: lj-test-colour-window RRGGBB [--size WxH] [--app-id ID] [--title TITLE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Both tests are needed: "ff88" is hex but too short, while "#ff880" has six characters but does
  // not start with a hex digit.
  if (argc < 2 || std::strlen(argv[1]) != 6 || std::strspn(argv[1], "0123456789abcdefABCDEF") != 6)
    return usage();
  Window w;
  // "ff8800" becomes 0xffff8800; XRGB8888 ignores the top byte.
  w.colour = 0xff000000u | std::uint32_t(std::strtoul(argv[1], nullptr, 16));
  std::string appId = "lj-test-colour-window", title = "colour " + std::string(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (option == "--size") {
      if (std::sscanf(value, "%dx%d", &w.width, &w.height) != 2 || w.width <= 0 || w.height <= 0)
        return usage();
    } else if (option == "--app-id") {
      appId = value;
    } else if (option == "--title") {
      title = value;
    } else {
      return usage();
    }
  }
  w.display = wl_display_connect(nullptr);
  if (!w.display) {
    std::fprintf(stderr, "lj-test-colour-window: no Wayland compositor answers\n");
    return 1;
  }
  // Made before any event is dispatched, since keymap() compiles with it.
  w.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  wl_registry* registry = wl_display_get_registry(w.display);
  wl_registry_add_listener(registry, &kRegistryListener, &w);
  // Waits until the globals have been announced; the check below would otherwise find null
  // pointers.
  wl_display_roundtrip(w.display);
  if (!w.compositor || !w.shm || !w.wmBase) {
    std::fprintf(stderr,
                 "lj-test-colour-window: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  w.surface = wl_compositor_create_surface(w.compositor);
  w.xdgSurface = xdg_wm_base_get_xdg_surface(w.wmBase, w.surface);
  xdg_surface_add_listener(w.xdgSurface, &kSurfaceListener, &w);
  w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
  xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, &w);
  xdg_toplevel_set_app_id(w.toplevel, appId.c_str());
  xdg_toplevel_set_title(w.toplevel, title.c_str());
  // This first commit carries no buffer, as xdg-shell demands: it prompts the initial configure,
  // and surfaceConfigure() then draws the first frame.
  wl_surface_commit(w.surface);
  // Dispatching sends queued requests, then blocks until events arrive and runs their handlers.
  while (!w.closed && wl_display_dispatch(w.display) != -1) {
  }
  const int status = w.closed ? 0 : 1;
  if (!w.closed) std::fprintf(stderr, "lj-test-colour-window: the compositor went away\n");
  // The buffer has to go before the disconnect, because destroying a wl_buffer uses the
  // connection; left to w's destructor, it would come too late.
  w.buffer.reset();
  if (w.keyState) xkb_state_unref(w.keyState);
  if (w.keymap) xkb_keymap_unref(w.keymap);
  xkb_context_unref(w.xkb);
  wl_display_disconnect(w.display);
  return status;
}
