/*
 * Hands one typed key to the launcher: its kind becomes the platform's key, its UTF-8 text becomes
 * UTF-16, and the application is offered the press first. Only when the application declines, or
 * when the build has no key press header, does Escape turn into a deactivation event; any other
 * key is then reported as not taken.
 */
#include "resident/TypedKey.h"

#include "common/Identity.h"
#include "platform/services/Activator.h"
#include "platform/services/Application.h"

// The platform's key press arrives with the keyboard work; until it is there, only Escape reaches the
// launcher, as the deactivation it stands for.
#if __has_include("platform/toolkit/KeyPress.h")
#include "platform/toolkit/KeyPress.h"
#include "platform/base/Utf.h"
#define LJ_HAVE_KEY_PRESS 1
#endif

namespace host {

namespace {

#ifdef LJ_HAVE_KEY_PRESS
ljp::Key platformKey(TypedKey::Kind kind) {
  switch (kind) {
    case TypedKey::Kind::Character:
      return ljp::Key::Character;
    case TypedKey::Kind::Up:
      return ljp::Key::Up;
    case TypedKey::Kind::Down:
      return ljp::Key::Down;
    case TypedKey::Kind::Left:
      return ljp::Key::Left;
    case TypedKey::Kind::Right:
      return ljp::Key::Right;
    case TypedKey::Kind::Enter:
      return ljp::Key::Enter;
    case TypedKey::Kind::Escape:
      return ljp::Key::Escape;
    case TypedKey::Kind::Backspace:
      return ljp::Key::Backspace;
    case TypedKey::Kind::Tab:
      return ljp::Key::Tab;
    case TypedKey::Kind::Other:
      break;
  }
  return ljp::Key::Other;
}
#endif

}  // namespace

bool deliverKey(const TypedKey& key) {
#ifdef LJ_HAVE_KEY_PRESS
  ljp::KeyPress press;
  press.key = platformKey(key.kind);
  press.characters = ljp::utf16FromUtf8(key.text);
  if (ljp::Application::sharedApplication().sendKeyPress(press)) return true;
#endif
  // Also reached after the application declined the press, so an Escape nobody took still asks the
  // launcher to deactivate.
  if (key.kind == TypedKey::Kind::Escape)
    return ljp::Activator::sharedInstance().sendDeactivationEvent(lj::kListenerName);
  return false;
}

}  // namespace host
