/*
 * Translates a key from the display's form into the platform's and offers it to the shared
 * application, with closing the overlay as the fallback for Escape.
 */
#include "display/TypedKey.h"

#include "common/Identity.h"
#include "platform/base/Utf.h"
#include "platform/services/Activator.h"
#include "platform/services/Application.h"
#include "platform/toolkit/KeyPress.h"

namespace host {

namespace {

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// newly added kind.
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

}  // namespace

bool deliverKey(const TypedKey& key) {
  ljp::KeyPress press;
  press.key = platformKey(key.kind);
  press.characters = ljp::utf16FromUtf8(key.text);
  // The application comes first: a view that takes Escape for itself keeps the overlay open, and
  // the deactivation event is sent only when this call gives false.
  if (ljp::Application::sharedApplication().sendKeyPress(press)) return true;
  // Escape closes the overlay even where no view of it has taken the keyboard.
  if (key.kind == TypedKey::Kind::Escape)
    return ljp::Activator::sharedInstance().sendDeactivationEvent(lj::kListenerName);
  return false;
}

}  // namespace host
