// Gives the JSON type of the host's output lines and searches of a dump's view tree: by any field, or by the
// field name under which the launcher holds the view.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace lj::test {

// Ordered, so that a test sees the fields in the order the host printed them.
using Json = nlohmann::ordered_json;

// Depth-first search of a view and its subviews for the view whose `key` is `value`.
inline const Json* findView(const Json& view, const std::string& key, const std::string& value) {
  if (view.is_object() && view.contains(key) && view[key] == value) return &view;
  if (view.is_object() && view.contains("subviews"))
    for (const auto& s : view["subviews"])
      if (const Json* found = findView(s, key, value)) return found;
  return nullptr;
}
inline const Json* findView(const Json& view, const std::string& name) {
  return findView(view, "name", name);
}

// The same search over every window of a dump.
inline const Json* findInDump(const Json& dump, const std::string& key, const std::string& value) {
  if (!dump.is_object() || !dump.contains("windows")) return nullptr;
  for (const auto& w : dump["windows"])
    if (const Json* found = findView(w, key, value)) return found;
  return nullptr;
}
inline const Json* findInDump(const Json& dump, const std::string& name) {
  return findInDump(dump, "name", name);
}

// The screen point, in points, at the centre of the entry of application `app` in the launcher's panel named
// `panel` (e.g. "recentPanel"), where a finger would touch it; nothing when the dump does not show it.
inline std::optional<std::pair<double, double>> entryCentre(const Json& dump, const std::string& panel,
                                                            const std::string& app) {
  const Json* list = findInDump(dump, "name", panel);
  const Json* entry = list ? findView(*list, "app", app) : nullptr;
  const Json* view = findInDump(dump, "class", "LJView");
  if (!entry || !view) return std::nullopt;
  return std::pair{(*view)["frame"][0].get<double>() + (*list)["frame"][0].get<double>() +
                       (*entry)["center"][0].get<double>(),
                   (*view)["frame"][1].get<double>() + (*list)["frame"][1].get<double>() +
                       (*entry)["center"][1].get<double>()};
}

}  // namespace lj::test
