// Input for the interactive window's tests: SDL events queued before the window's loop reads them, a video
// driver that needs no display, and recorders for what the input reached.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/services/Activator.h"
#include "platform/toolkit/Touch.h"
#include "platform/toolkit/View.h"

namespace windowtest {

// Picks a video driver that needs no display; false when this SDL has none.
inline bool useHeadlessVideo() {
  for (const char* driver : {"dummy", "offscreen"}) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
      SDL_Quit();
      return true;
    }
  }
  return false;
}

class RecordingListener : public ljp::ActivationListener {
 public:
  void activatorReceiveEvent(ljp::Activator*, ljp::ActivationEvent*) override { ++activations; }
  void activatorReceiveDeactivateEvent(ljp::Activator*, ljp::ActivationEvent* event) override {
    ++deactivations;
    event->setHandled(handlesDeactivation);
  }
  int activations{0};
  int deactivations{0};
  bool handlesDeactivation{true};
};

class RecordingView : public ljp::View {
 public:
  using ljp::View::View;
  struct Seen {
    char phase;
    ljp::Point point;
  };
  void touchesBegan(const ljp::TouchSet& touches, const ljp::Event&) override { record('B', touches); }
  void touchesMoved(const ljp::TouchSet& touches, const ljp::Event&) override { record('M', touches); }
  void touchesEnded(const ljp::TouchSet& touches, const ljp::Event&) override { record('E', touches); }
  void touchesCancelled(const ljp::TouchSet& touches, const ljp::Event&) override { record('C', touches); }
  std::vector<Seen> seen;

 private:
  void record(char phase, const ljp::TouchSet& touches) {
    if (!touches.empty() && touches.front()) seen.push_back({phase, touches.front()->locationInView(this)});
  }
};

inline void pushKey(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

inline void pushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, text, sizeof event.text.text);
  SDL_PushEvent(&event);
}

inline void pushMouse(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event event{};
  event.type = type;
  if (type == SDL_MOUSEMOTION) {
    event.motion.which = which;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.state = SDL_BUTTON_LMASK;
  } else {
    event.button.which = which;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
  }
  SDL_PushEvent(&event);
}

// A touch screen's finger at a position normalised to the window, 0 to 1 across each side.
inline void pushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
  SDL_Event event{};
  event.type = type;
  event.tfinger.touchId = 1;
  event.tfinger.fingerId = finger;
  event.tfinger.x = x;
  event.tfinger.y = y;
  event.tfinger.pressure = 1;
  SDL_PushEvent(&event);
}

}  // namespace windowtest
