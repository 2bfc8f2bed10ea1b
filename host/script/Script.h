// The headless script: one command per line, read as the lines arrive and run at once, each line's output
// flushed before the next line is read.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Host.h"
#include "platform/toolkit/KeyPress.h"
#include "script/LineReader.h"

namespace host {

class Script {
 public:
  enum class Kind {
    Activate,
    Deactivate,
    Down,
    Move,
    Up,
    Cancel,
    Tap,
    Wait,
    Dump,
    Render,
    Orientation,
    Call,
    Key
  };

  struct Command {
    Kind kind{Kind::Activate};
    double x{0}, y{0};     // touches
    double seconds{0};     // wait
    long orientation{0};   // orientation
    std::string file;      // render
    double scale{0};       // render: pixels per point, 0 for the host's own
    std::string selector;  // call
    std::vector<std::string> arguments;
    ljp::KeyPress key;  // key
  };

  // Writes a PNG picture of the screen at `scale` pixels per point (0: the host's own); false with a message
  // when it cannot.
  using RenderFunction = std::function<bool(const std::string& file, double scale, std::string* error)>;

  explicit Script(Host& host) : host_(host) {}
  void setRenderFunction(RenderFunction render) { render_ = std::move(render); }
  Host& host() { return host_; }

  // One line: false with a message when it is not a valid command; true with nothing for a blank line or a
  // comment.
  static bool parseLine(std::string_view line, std::optional<Command>* command, std::string* error);
  // A key's name on a `key` line: a character written as itself, `space`, `U+` and its code point in hex, or
  // one of up, down, left, right, enter, escape, backspace, tab. False when it names no key.
  static bool parseKeyName(std::string_view name, ljp::KeyPress* press);
  // Runs one command; false with a message when it cannot be carried out. What it wrote is on disk when it
  // returns, and no icon that it asked for is still being decoded.
  bool execute(const Command& command, std::string* error);
  // Runs every line of `in` until its end. 0, or 2 after a message on `err` naming the line that failed, a
  // line too long or the read error, or 1 as soon as standard output or error cannot be written (with a
  // message where it still can be).
  int run(LineReader& in, std::ostream& err);

 private:
  bool perform(const Command& command, std::string* error);
  bool call(const Command& command, std::string* error);

  Host& host_;
  RenderFunction render_;
};

}  // namespace host
