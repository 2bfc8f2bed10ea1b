// A key typed on the resident host's display, as the launcher's keyboard delivery takes it: which key, and
// for a key that types, what it typed. The display's back-end gives them: while the overlay has the focus,
// and those it kept while the keyboard was held between a trigger and the overlay's first frame.
#pragma once

#include <string>

namespace host {

struct TypedKey {
  enum class Kind { Character, Up, Down, Left, Right, Enter, Escape, Backspace, Tab, Other };
  Kind kind{Kind::Other};
  std::string text;  // UTF-8: what a Character key types
  bool operator==(const TypedKey&) const = default;
};

// Hands a typed key to the launcher through the platform's keyboard delivery. Escape that nothing took
// closes the overlay, as a deactivation. Returns whether anything took the key.
bool deliverKey(const TypedKey& key);

}  // namespace host
