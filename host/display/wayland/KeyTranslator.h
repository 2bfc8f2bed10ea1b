// The compositor's keymap and the keyboard's state through xkbcommon: a key pressed on the overlay turned
// into the key the launcher takes, the text it types in whatever layout is in use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "display/TypedKey.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace host {

class KeyTranslator {
 public:
  KeyTranslator();
  ~KeyTranslator();
  KeyTranslator(const KeyTranslator&) = delete;
  KeyTranslator& operator=(const KeyTranslator&) = delete;

  // The keymap the compositor sent, in xkb's text format; false, with the reason, when it cannot be compiled
  // (keys are then ignored until a keymap that can be arrives).
  bool setKeymap(const std::string& text, std::string* error);
  // A keymap made from xkb's rule names (layout "de", variant "nodeadkeys"), as a keyboard configuration
  // names one.
  bool setKeymapFromNames(const std::string& layout, const std::string& variant, std::string* error);
  bool hasKeymap() const { return state_ != nullptr; }
  xkb_keymap* keymap() const { return keymap_; }

  // The modifiers and group as the compositor reports them.
  void setModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                    std::uint32_t group);
  // The mask of a modifier by its xkb name ("Shift", "Control", "Mod5"); 0 where the keymap has none.
  std::uint32_t modifierMask(const char* name) const;

  // The key for a press of the evdev key code `key`; nothing without a keymap.
  std::optional<TypedKey> press(std::uint32_t key) const;
  // Whether the keymap says that key repeats while held.
  bool keyRepeats(std::uint32_t key) const;

  // Whether a key repeats for the launcher while held: moving through the list and rubbing out.
  static bool repeatsWhileHeld(const TypedKey& key);

 private:
  void replace(xkb_keymap* keymap);

  xkb_context* context_{nullptr};
  xkb_keymap* keymap_{nullptr};
  xkb_state* state_{nullptr};
};

}  // namespace host
