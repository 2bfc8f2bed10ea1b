// One press of a hardware keyboard's key, as the application delivers it to the key window's first responder.
#pragma once

#include <string>

namespace ljp {

enum class Key { Character, Up, Down, Left, Right, Enter, Escape, Backspace, Tab, Other };

struct KeyPress {
  Key key{Key::Other};
  std::u16string characters;  // what a Character key types
};

}  // namespace ljp
