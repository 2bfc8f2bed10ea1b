/*
 * Turns platform descriptions into ordered JSON by recursion over their variant. A view's JSON is
 * its own description plus its children's, and the screen's state gathers the clock, the
 * controller, its class and the windows. Text that is not valid UTF-8 is dealt with only when the
 * finished JSON is written out.
 */
#include "base/Dump.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/base/MainQueue.h"
#include "platform/services/Runtime.h"
#include "platform/toolkit/Window.h"

namespace host {

namespace {

// Widening 0.1f directly would print as 0.10000000149011612; going through its shortest text,
// "0.1", gives the double 0.1.
double shortestFloat(float f) {
  char buffer[64];
  // One byte is held back for the terminator that strtod needs, as to_chars writes none.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, f);
  if (ec != std::errc()) return f;
  *end = '\0';
  return std::strtod(buffer, nullptr);
}

}  // namespace

Dump::Json Dump::toJson(const ljp::Description& description) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, float>) {
          return shortestFloat(v);
        } else if constexpr (std::is_same_v<T, ljp::Description::Array>) {
          Json array = Json::array();
          for (const auto& item : v) array.push_back(toJson(item));
          return array;
        } else if constexpr (std::is_same_v<T, ljp::Description::Object>) {
          Json object = Json::object();
          for (const auto& [key, item] : v) object[key] = toJson(item);
          return object;
        } else {
          return v;
        }
      },
      description.value());
}

Dump::Json Dump::view(const ljp::View& view) {
  ljp::Description description = ljp::Description::object();
  view.describe(description);
  Json json = toJson(description);
  // Only an object can hold the member added below, so any other description is replaced by an
  // empty one.
  if (!json.is_object()) json = Json::object();
  Json subviews = Json::array();
  // A copy: describing calls into the views' own code.
  auto children = view.subviews();
  for (const auto& child : children)
    if (child) subviews.push_back(Dump::view(*child));
  json["subviews"] = std::move(subviews);
  return json;
}

Dump::Json Dump::state() {
  Json state = Json::object();
  state["time"] =
      static_cast<double>(ljp::MainQueue::main().now()) / static_cast<double>(ljp::kNanosecondsPerSecond);

  // Both stay null when no such class is registered; a class without a shared instance still gives
  // its flags.
  Json controller = nullptr;
  Json flags = nullptr;
  if (auto* cls = ljp::Runtime::classNamed("LetterjumpController")) {
    if (auto instance = cls->sharedInstance()) {
      ljp::Description description = ljp::Description::object();
      instance->describe(description);
      controller = toJson(description);
    }
    ljp::Description classDescription = ljp::Description::object();
    cls->describeClass(classDescription);
    flags = toJson(classDescription);
  }
  state["controller"] = std::move(controller);
  state["flags"] = std::move(flags);

  Json windows = Json::array();
  for (const auto& window : ljp::Window::allWindows())
    if (window) windows.push_back(view(*window));
  state["windows"] = std::move(windows);
  return state;
}

std::string Dump::line(const Json& json) {
  // The default handler throws on invalid UTF-8; this one writes U+FFFD in its place. The indent
  // of -1 keeps everything on one line.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace host
