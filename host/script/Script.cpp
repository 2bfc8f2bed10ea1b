#include "script/Script.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <istream>
#include <limits>
#include <ostream>

#include "platform/Activator.h"
#include "platform/Application.h"
#include "platform/MainQueue.h"
#include "platform/Runtime.h"
#include "platform/Utf.h"
#include "platform/Window.h"
#include "script/Numbers.h"

namespace {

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

// The launcher view in the topmost visible window that holds one.
std::shared_ptr<ljp::View> findShownView(const char* className) {
  auto windows = ljp::Window::allWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (!*it || (*it)->isHidden()) continue;
    std::vector<std::shared_ptr<ljp::View>> pending{*it};
    while (!pending.empty()) {
      auto view = pending.back();
      pending.pop_back();
      if (std::string_view(view->className()) == className) return view;
      const auto& subviews = view->subviews();
      for (auto sub = subviews.rbegin(); sub != subviews.rend(); ++sub)
        if (*sub) pending.push_back(*sub);
    }
  }
  return nullptr;
}

}  // namespace

bool Script::parseLine(std::string_view line, std::optional<Command>* command, std::string* error) {
  command->reset();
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
  static const std::pair<const char*, Kind> kTouches[] = {{"down", Kind::Down},
                                                          {"move", Kind::Move},
                                                          {"up", Kind::Up},
                                                          {"cancel", Kind::Cancel},
                                                          {"tap", Kind::Tap}};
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
    if (!expectArguments(1, "render FILE")) return false;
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
    if (w.size() - 2 != signature->arguments)
      return fail("call " + w[1] + ": expected " + std::to_string(signature->arguments) + " argument" +
                  (signature->arguments == 1 ? "" : "s"));
    c.kind = Kind::Call;
    c.selector = w[1];
    c.arguments.assign(w.begin() + 2, w.end());
  } else {
    bool touch = false;
    for (const auto& [word, kind] : kTouches) {
      if (name != word) continue;
      if (!expectArguments(2, (name + " X Y").c_str()) || !number(w[1], &c.x) || !number(w[2], &c.y))
        return false;
      c.kind = kind;
      touch = true;
    }
    if (!touch) return fail("unknown command \"" + name + "\"");
  }
  *command = std::move(c);
  return true;
}

bool Script::execute(const Command& command, std::string* error) {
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
      application.sendTouch(ljp::TouchPhase::Began, point);
      return true;
    case Kind::Move:
      application.sendTouch(ljp::TouchPhase::Moved, point);
      return true;
    case Kind::Up:
      application.sendTouch(ljp::TouchPhase::Ended, point);
      return true;
    case Kind::Cancel:
      application.sendTouch(ljp::TouchPhase::Cancelled, point);
      return true;
    case Kind::Tap:
      application.sendTouch(ljp::TouchPhase::Began, point);
      application.sendTouch(ljp::TouchPhase::Ended, point);
      return true;
    case Kind::Wait: {
      auto& queue = ljp::MainQueue::main();
      std::int64_t delta = std::llround(command.seconds * 1e9);
      if (delta > std::numeric_limits<std::int64_t>::max() - queue.now()) {
        *error = "wait: the clock would run past its end";
        return false;
      }
      queue.advance(delta);
      return true;
    }
    case Kind::Dump:
      Host::print(Dump::Json{{"dump", Dump::state()}});
      return true;
    case Kind::Render:
      if (!render_) {
        *error = "render: drawing is not available";
        return false;
      }
      if (!render_(command.file, error)) {
        if (error->empty()) *error = "render: cannot write " + command.file;
        return false;
      }
      return true;
    case Kind::Orientation:
      host_.setOrientation(command.orientation);
      return true;
    case Kind::Call:
      return call(command, error);
  }
  return true;
}

bool Script::call(const Command& command, std::string* /*error*/) {
  const CallSignature* signature = findCall(command.selector);
  if (!signature) return true;
  std::vector<std::u16string> arguments;
  for (const auto& argument : command.arguments) arguments.push_back(ljp::utf16FromUtf8(argument));

  // Nothing that answers (no module, nothing shown) is not an error of the script: the message goes to an
  // absent object and does nothing.
  std::shared_ptr<ljp::Object> receiver;
  if (signature->toView) {
    receiver = findShownView("LJView");
  } else if (auto* cls = ljp::Runtime::classNamed("LetterjumpController")) {
    receiver = cls->sharedInstance();
  }
  if (receiver) receiver->perform(command.selector, arguments);
  return true;
}

int Script::run(std::istream& in, std::ostream& err) {
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::optional<Command> command;
    std::string error;
    if (!parseLine(line, &command, &error) || (command && !execute(*command, &error))) {
      std::cout.flush();
      err << "letterjump: script line " << number << ": " << error << std::endl;
      return 2;
    }
    std::cout.flush();
  }
  return 0;
}
