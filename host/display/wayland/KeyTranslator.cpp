/*
 * Keeps an xkbcommon keymap and the keyboard state made from it, replaced together whenever a new
 * keymap is set. `press` reads that state as the last `setModifiers` left it, so modifiers have to
 * be reported before the key they apply to. Until a keymap compiles, presses give nothing and
 * masks are 0.
 */
#include "display/wayland/KeyTranslator.h"

#include <xkbcommon/xkbcommon.h>

namespace host {

namespace {

// wl_keyboard sends the kernel's key codes; xkb's start 8 higher.
constexpr std::uint32_t kEvdevOffset = 8;

}  // namespace

KeyTranslator::KeyTranslator() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
  // A keymap that cannot be compiled is said once, by the back-end, not line by line by the compiler.
  if (context_) xkb_context_set_log_level(context_, XKB_LOG_LEVEL_CRITICAL);
}

KeyTranslator::~KeyTranslator() {
  replace(nullptr);
  if (context_) xkb_context_unref(context_);
}

// Takes over the caller's reference to `keymap`; null just clears. The new state starts with no
// modifiers held, so they must be reported again.
void KeyTranslator::replace(xkb_keymap* keymap) {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  state_ = keymap ? xkb_state_new(keymap) : nullptr;
}

bool KeyTranslator::setKeymap(const std::string& text, std::string* error) {
  xkb_keymap* keymap =
      context_ ? xkb_keymap_new_from_buffer(context_, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                            XKB_KEYMAP_COMPILE_NO_FLAGS)
               : nullptr;
  // The old keymap goes even when the new one failed to compile: keys are then ignored, not read
  // by an outdated layout.
  replace(keymap);
  if (!state_ && error) *error = "the compositor's keymap cannot be compiled; keys are ignored";
  return state_ != nullptr;
}

bool KeyTranslator::setKeymapFromNames(const std::string& layout, const std::string& variant,
                                       std::string* error) {
  // The fields left null (rules, model, options) get xkbcommon's defaults.
  xkb_rule_names names{};
  names.layout = layout.c_str();
  names.variant = variant.c_str();
  xkb_keymap* keymap =
      context_ ? xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  replace(keymap);
  if (!state_ && error) *error = "no keymap for the layout \"" + layout + "\"";
  return state_ != nullptr;
}

void KeyTranslator::setModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                                 std::uint32_t group) {
  // The masks replace the earlier ones whole. The group goes in as the locked layout, with the
  // depressed and latched layouts at 0.
  if (state_) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

std::uint32_t KeyTranslator::modifierMask(const char* name) const {
  if (!keymap_) return 0;
  const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap_, name);
  // The index is a bit position: a modifier at index 2 has the mask 4.
  return index == XKB_MOD_INVALID ? 0 : (1u << index);
}

std::optional<TypedKey> KeyTranslator::press(std::uint32_t key) const {
  if (!state_) return std::nullopt;
  using Kind = TypedKey::Kind;
  const xkb_keycode_t code = key + kEvdevOffset;
  // Num Lock is already applied here: the keypad's 8 gives KP_Up with it off, but KP_8 with it on,
  // which ends up as the character "8".
  switch (xkb_state_key_get_one_sym(state_, code)) {
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up:
      return TypedKey{Kind::Up, {}};
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down:
      return TypedKey{Kind::Down, {}};
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left:
      return TypedKey{Kind::Left, {}};
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right:
      return TypedKey{Kind::Right, {}};
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
    case XKB_KEY_ISO_Enter:
      return TypedKey{Kind::Enter, {}};
    case XKB_KEY_Escape:
      return TypedKey{Kind::Escape, {}};
    case XKB_KEY_BackSpace:
      return TypedKey{Kind::Backspace, {}};
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:
    case XKB_KEY_KP_Tab:
      return TypedKey{Kind::Tab, {}};
    default:
      break;
  }
  char text[64];
  // `n` is the length the text needs without its closing zero, so 64 or more means that it was cut
  // short.
  const int n = xkb_state_key_get_utf8(state_, code, text, sizeof text);
  // Control characters (a letter with Control held) type nothing into the launcher's filter.
  if (n <= 0 || n >= static_cast<int>(sizeof text) || static_cast<unsigned char>(text[0]) < 0x20 ||
      text[0] == 0x7f)
    return TypedKey{Kind::Other, {}};
  return TypedKey{Kind::Character, std::string(text, static_cast<std::size_t>(n))};
}

bool KeyTranslator::keyRepeats(std::uint32_t key) const {
  return keymap_ && xkb_keymap_key_repeats(keymap_, key + kEvdevOffset);
}

bool KeyTranslator::repeatsWhileHeld(const TypedKey& key) {
  using Kind = TypedKey::Kind;
  return key.kind == Kind::Up || key.kind == Kind::Down || key.kind == Kind::Left ||
         key.kind == Kind::Right || key.kind == Kind::Backspace;
}

}  // namespace host
