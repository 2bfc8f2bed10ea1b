/*
 * Drives the launcher from a script, one command per line. run() takes a line from the LineReader,
 * parseLine() turns it into a Command, and execute() performs it and lets the host settle before
 * the next line is read, so commands take effect strictly in order. Nothing is checked ahead: when
 * a line is bad, those before it have already run. The tables of touches, calls and keys decide
 * which words are accepted, and the touch and call tables are used again when the command is
 * performed.
 */
#include "script/Script.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <ostream>

#include "base/ShownViews.h"
#include "cli/Numbers.h"
#include "home/HomeDump.h"
#include "platform/base/MainQueue.h"
#include "platform/base/Utf.h"
#include "platform/services/Activator.h"
#include "platform/services/Application.h"
#include "platform/services/Runtime.h"

namespace host {

namespace {

// Carriage return counts as a space, so a script with CRLF line ends reads the same, LineReader
// having removed only the newline. There is no quoting: a word cannot contain a space.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> result;
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    if (i > start) result.emplace_back(line.substr(start, i - start));
  }
  return result;
}

// The one-finger lines: the phases each sends, in order.
struct TouchLine {
  const char* word;
  Script::Kind kind;
  ljp::TouchPhase phase;
  // A second phase sent straight after the first at the same point; of the rows below only tap has
  // one.
  std::optional<ljp::TouchPhase> then;
};

// A new row makes its word parse, but its kind also needs a case in perform() to have any effect.
constexpr TouchLine kTouchLines[] = {
    {"down", Script::Kind::Down, ljp::TouchPhase::Began, std::nullopt},
    {"move", Script::Kind::Move, ljp::TouchPhase::Moved, std::nullopt},
    {"up", Script::Kind::Up, ljp::TouchPhase::Ended, std::nullopt},
    {"cancel", Script::Kind::Cancel, ljp::TouchPhase::Cancelled, std::nullopt},
    {"tap", Script::Kind::Tap, ljp::TouchPhase::Began, ljp::TouchPhase::Ended},
};

const TouchLine* findTouchLine(std::string_view word) {
  for (const auto& line : kTouchLines)
    if (word == line.word) return &line;
  return nullptr;
}

// perform() uses the result without a null check, so each kind in its touch cases must have a row
// in the table.
const TouchLine* findTouchLine(Script::Kind kind) {
  for (const auto& line : kTouchLines)
    if (kind == line.kind) return &line;
  return nullptr;
}

// An operation a script may call. The parser checks both the name and the number of arguments
// against this, so a misspelt call stops the script instead of being silently ignored.
struct CallSignature {
  const char* selector;
  std::size_t arguments;
  bool toView;  // sent to the shown launcher view rather than to the controller
};

constexpr CallSignature kCalls[] = {
    {"start_automate", 0, false},
    {"needAppUpdate", 0, false},
    {"ADD_RANDOM_APPS", 0, true},
    {"addRecentAppId", 1, false},
};

const CallSignature* findCall(const std::string& selector) {
  for (const auto& call : kCalls)
    if (selector == call.selector) return &call;
  return nullptr;
}

struct NamedKey {
  const char* name;
  ljp::Key key;
};

// These presses carry no text. The space key is handled apart because it is a Character press
// whose text is a space.
constexpr NamedKey kNamedKeys[] = {
    {"up", ljp::Key::Up},
    {"down", ljp::Key::Down},
    {"left", ljp::Key::Left},
    {"right", ljp::Key::Right},
    {"enter", ljp::Key::Enter},
    {"escape", ljp::Key::Escape},
    {"backspace", ljp::Key::Backspace},
    {"tab", ljp::Key::Tab},
};

// A character a key can type: a Unicode scalar value that is not a control character.
bool isTypedCharacter(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  // Refuses 0x00 to 0x1F and 0x7F to 0x9F; the space at 0x20 and the no-break space at 0xA0 both
  // pass.
  return !(c < 0x20 || (c >= 0x7F && c < 0xA0));
}

std::u16string utf16Of(char32_t c) {
  std::string utf8;
  ljp::appendUtf8(utf8, c);
  return ljp::utf16FromUtf8(utf8);
}

}  // namespace

// Tries the key names, then "space", then the U+ form, then a single character as itself; *press
// is written only on success. Since parseLine() cuts the line at #, that character can only be
// typed as U+0023.
bool Script::parseKeyName(std::string_view name, ljp::KeyPress* press) {
  for (const auto& named : kNamedKeys) {
    if (name == named.name) {
      *press = ljp::KeyPress{named.key, {}};
      return true;
    }
  }
  if (name == "space") {
    *press = ljp::KeyPress{ljp::Key::Character, u" "};
    return true;
  }
  // A bare "U+" is too short for this branch and is refused below as two characters; a lone "U" or
  // "+" is still a character.
  if (name.size() >= 3 && name.starts_with("U+")) {
    const std::string_view hex = name.substr(2);
    // Four to six digits are needed: "U+0041" is A, while "U+41" is refused.
    if (hex.size() < 4 || hex.size() > 6) return false;
    std::uint32_t c = 0;
    const auto [end, status] = std::from_chars(hex.data(), hex.data() + hex.size(), c, 16);
    // from_chars stops at the first character that is not a hex digit and still reports success,
    // so the end must be compared too; otherwise "U+0041z" would pass as A.
    if (status != std::errc() || end != hex.data() + hex.size()) return false;
    if (!isTypedCharacter(c)) return false;
    *press = ljp::KeyPress{ljp::Key::Character, utf16Of(c)};
    return true;
  }
  // One character written as itself, in well-formed UTF-8.
  const std::u16string text = ljp::utf16FromUtf8(name);
  // One character is one UTF-16 unit, or two when the first is a high surrogate. An empty name or
  // a longer word fails here.
  const bool one = text.size() == 1 || (text.size() == 2 && text[0] >= 0xD800 && text[0] <= 0xDBFF);
  // Converting back must give the same bytes, which refuses input that decoding did not preserve.
  if (!one || ljp::utf8FromUtf16(text) != name) return false;
  // Joins a surrogate pair: for D83D DE00, 0x3D shifted left by 10 is 0xF400, and adding 0x200 and
  // 0x10000 gives U+1F600.
  const char32_t c =
      text.size() == 1 ? text[0] : 0x10000 + ((char32_t(text[0]) - 0xD800) << 10) + (text[1] - 0xDC00);
  if (!isTypedCharacter(c)) return false;
  *press = ljp::KeyPress{ljp::Key::Character, text};
  return true;
}

// A blank or comment line succeeds with *command empty, so the caller must test it before
// executing. The command is handed over only when the whole line has passed.
bool Script::parseLine(std::string_view line, std::optional<Command>* command, std::string* error) {
  command->reset();
  // A # ends the line even inside a word, so "render a#b.png" names the file "a".
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  auto w = words(line);
  if (w.empty()) return true;

  const std::string& name = w[0];
  auto fail = [&](const std::string& message) {
    *error = message;
    return false;
  };
  auto expectArguments = [&](std::size_t count, const char* form) {
    if (w.size() - 1 == count) return true;
    return fail(name + ": expected \"" + form + "\"");
  };
  auto number = [&](const std::string& word, double* out) {
    if (parseFiniteNumber(word, out)) return true;
    return fail(name + ": not a number: \"" + word + "\"");
  };

  Command c;
  if (name == "activate" || name == "deactivate" || name == "dump") {
    if (!expectArguments(0, name.c_str())) return false;
    c.kind = name == "activate" ? Kind::Activate : name == "deactivate" ? Kind::Deactivate : Kind::Dump;
  } else if (name == "wait") {
    if (!expectArguments(1, "wait SECONDS") || !number(w[1], &c.seconds)) return false;
    // The clock counts nanoseconds in 64 bits; beyond that a wait has no meaning.
    if (c.seconds < 0 || c.seconds * 1e9 >= 9.0e18)
      return fail("wait: seconds out of range: \"" + w[1] + "\"");
    c.kind = Kind::Wait;
  } else if (name == "render") {
    if (w.size() != 2 && w.size() != 3) return fail("render: expected \"render FILE [SCALE]\"");
    // The negated range also refuses a NaN, and this message replaces the one number() stored.
    // Without a third word the scale keeps the Command's initial value.
    if (w.size() == 3 && (!number(w[2], &c.scale) || !(c.scale >= 0.5 && c.scale <= 4)))
      return fail("render: the scale must be a number from 0.5 to 4: \"" + w[2] + "\"");
    c.kind = Kind::Render;
    c.file = w[1];
  } else if (name == "orientation") {
    if (!expectArguments(1, "orientation N")) return false;
    if (!parseInteger(w[1], &c.orientation)) return fail("orientation: not an integer: \"" + w[1] + "\"");
    c.kind = Kind::Orientation;
  } else if (name == "call") {
    if (w.size() < 2) return fail("call: expected \"call OPERATION [ARGUMENT]\"");
    const CallSignature* signature = findCall(w[1]);
    if (!signature) return fail("call: unknown operation \"" + w[1] + "\"");
    // The size test at the top of this branch keeps this unsigned subtraction from wrapping round.
    if (w.size() - 2 != signature->arguments)
      return fail("call " + w[1] + ": expected " + std::to_string(signature->arguments) + " argument" +
                  (signature->arguments == 1 ? "" : "s"));
    c.kind = Kind::Call;
    c.selector = w[1];
    c.arguments.assign(w.begin() + 2, w.end());
  } else if (name == "key") {
    if (!expectArguments(1, "key NAME")) return false;
    if (!parseKeyName(w[1], &c.key))
      return fail("key: not a key: \"" + w[1] +
                  "\" (a character, space, U+ and a code point, up, down, left, right, enter, escape, "
                  "backspace or tab)");
    c.kind = Kind::Key;
  } else if (const TouchLine* touch = findTouchLine(name)) {
    if (!expectArguments(2, (name + " X Y").c_str()) || !number(w[1], &c.x) || !number(w[2], &c.y))
      return false;
    c.kind = touch->kind;
  } else {
    return fail("unknown command \"" + name + "\"");
  }
  *command = std::move(c);
  return true;
}

// The host settles whether or not the command worked, so a failing line's effects are dealt with
// too. The result is kept first because it is returned only after that.
bool Script::execute(const Command& command, std::string* error) {
  const bool done = perform(command, error);
  host_.settleWrites();
  host_.settleIcons();
  host_.collectLaunches(false);
  return done;
}

bool Script::perform(const Command& command, std::string* error) {
  auto& application = ljp::Application::sharedApplication();
  ljp::Point point{command.x, command.y};
  switch (command.kind) {
    case Kind::Activate:
      ljp::Activator::sharedInstance().sendActivationEvent(Host::kListenerName);
      return true;
    case Kind::Deactivate: {
      bool handled = ljp::Activator::sharedInstance().sendDeactivationEvent(Host::kListenerName);
      Host::print(Dump::Json{{"deactivate", Dump::Json{{"handled", handled}}}});
      return true;
    }
    case Kind::Down:
    case Kind::Move:
    case Kind::Up:
    case Kind::Cancel:
    case Kind::Tap: {
      const TouchLine* touch = findTouchLine(command.kind);
      // A tap's two phases go out back to back, with the main queue not advanced between them.
      application.sendTouch(touch->phase, point);
      if (touch->then) application.sendTouch(*touch->then, point);
      return true;
    }
    case Kind::Wait: {
      auto& queue = ljp::MainQueue::main();
      // parseLine() keeps the product below 9.0e18, under the 64-bit limit of about 9.22e18, so
      // the rounding fits. A wait of 0.5 becomes 500000000.
      std::int64_t delta = std::llround(command.seconds * 1e9);
      // Compares with the room left on the clock, because adding first could overflow. Several
      // waits, each within range, can still add up to too much.
      if (delta > std::numeric_limits<std::int64_t>::max() - queue.now()) {
        *error = "wait: the clock would run past its end";
        return false;
      }
      queue.advance(delta);
      return true;
    }
    case Kind::Dump: {
      Dump::Json state = Dump::state();
      state["home"] = homeDump(host_.homeScreen());
      Host::print(Dump::Json{{"dump", state}});
    }
      return true;
    case Kind::Render:
      // Drawing is a callable that may be unset; the script then fails at its first render line
      // and not at the start.
      if (!render_) {
        *error = "render: drawing is not available";
        return false;
      }
      if (!render_(command.file, command.scale, error)) {
        // Fills in a message when the callable failed without giving one, so the report never ends
        // in an empty reason.
        if (error->empty()) *error = "render: cannot write " + command.file;
        return false;
      }
      return true;
    case Kind::Orientation:
      host_.setOrientation(command.orientation);
      return true;
    case Kind::Call:
      return call(command, error);
    case Kind::Key:
      // Whether anything took the press is not printed: what it did shows in what follows.
      application.sendKeyPress(command.key);
      return true;
  }
  return true;
}

// Succeeds whatever happens, which leaves the error parameter unused. The arguments are converted
// to UTF-16 before they are passed on.
bool Script::call(const Command& command, std::string* /*error*/) {
  const CallSignature* signature = findCall(command.selector);
  if (!signature) return true;
  std::vector<std::u16string> arguments;
  for (const auto& argument : command.arguments) arguments.push_back(ljp::utf16FromUtf8(argument));

  // Nothing that answers (no module, nothing shown) is not an error of the script: the message goes to an
  // absent object and does nothing.
  std::shared_ptr<ljp::Object> receiver;
  if (signature->toView) {
    // The view is recognised by its class name alone, so no type from a module is needed here.
    receiver = findInShownWindows(
        [](const ljp::View& view) { return std::string_view(view.className()) == "LJView"; },
        HiddenViews::Searched);
  } else if (auto* cls = ljp::Runtime::classNamed("LetterjumpController")) {
    receiver = cls->sharedInstance();
  }
  if (receiver) receiver->perform(command.selector, arguments);
  return true;
}

// Returns the outcome as a number: 0 at the end of the script, 1 when output cannot be written, 2
// when a line cannot be read, parsed or performed.
int Script::run(LineReader& in, std::ostream& err) {
  std::string line;
  long number = 0;
  // Output that cannot be written is lost to whoever reads it: the host ends rather than run on unheard.
  auto outputFailed = [&] {
    const std::string failure = Host::outputFailure();
    // Both the host's own output and the state of err are tested. If err is what failed, the
    // message is lost but the result still tells.
    if (failure.empty() && err) return false;
    err << "letterjump: cannot write " << (failure.empty() ? "standard error" : failure) << std::endl;
    return true;
  };
  for (;;) {
    // Tested before each read, so a failure caused by the last command is noticed before waiting
    // for another line.
    if (outputFailed()) return 1;
    const auto status = in.next(&line);
    if (status == LineReader::Status::End) {
      // The launches still going on, and the first second of each, are told before the host ends.
      host_.collectLaunches(true);
      // Asked again because collecting the launches may itself have produced output.
      return outputFailed() ? 1 : 0;
    }
    std::cout.flush();
    // The line that failed was never counted, hence number + 1 in the message; a line that is too
    // long is counted first.
    if (status == LineReader::Status::Error) {
      err << "letterjump: script: cannot read line " << number + 1 << ": " << std::strerror(in.error())
          << std::endl;
      return 2;
    }
    ++number;
    if (status == LineReader::Status::TooLong) {
      err << "letterjump: script line " << number << ": longer than " << LineReader::kMaxLineBytes << " bytes"
          << std::endl;
      return 2;
    }
    std::optional<Command> command;
    std::string error;
    // The && skips execution for a blank line, which has no command and is no error. Parsing and
    // performing share one error text, so both are reported the same way.
    if (!parseLine(line, &command, &error) || (command && !execute(*command, &error))) {
      // Flushed before the message, so that what the failing command printed comes ahead of it
      // when both streams go to one place.
      std::cout.flush();
      err << "letterjump: script line " << number << ": " << error << std::endl;
      return 2;
    }
    // Whoever reads the output through a pipe sees this command's result before the host waits for
    // the next line.
    std::cout.flush();
  }
}

}  // namespace host
