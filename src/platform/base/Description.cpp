/*
 * Edits and searches a description's members by linear scan, which keeps them in insertion order.
 */
#include "platform/base/Description.h"

namespace ljp {

// A replaced member keeps its position. Calling this on a value that is neither null nor an object
// throws std::bad_variant_access.
Description& Description::set(const std::string& key, Description v) {
  if (isNull()) value_ = Object{};
  auto& members = std::get<Object>(value_);
  for (auto& [k, existing] : members) {
    if (k == key) {
      existing = std::move(v);
      return *this;
    }
  }
  members.emplace_back(key, std::move(v));
  return *this;
}

Description& Description::push(Description v) {
  if (isNull()) value_ = Array{};
  std::get<Array>(value_).push_back(std::move(v));
  return *this;
}

const Description* Description::find(const std::string& key) const {
  if (auto* members = std::get_if<Object>(&value_)) {
    for (auto& [k, v] : *members)
      if (k == key) return &v;
  }
  return nullptr;
}

}  // namespace ljp
