// A JSON-shaped description of an object's state, for the host's dump. It keeps single and double precision
// numbers apart so that each is printed to read back exactly in its own type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ljp {

class Description {
 public:
  using Array = std::vector<Description>;
  using Object = std::vector<std::pair<std::string, Description>>;  // members in insertion order
  using Value = std::variant<std::monostate, bool, std::int64_t, float, double, std::string, Array, Object>;

  Description() = default;
  Description(std::nullptr_t) {}
  Description(bool v) : value_(v) {}
  Description(int v) : value_(std::int64_t{v}) {}
  Description(long v) : value_(std::int64_t{v}) {}
  Description(long long v) : value_(std::int64_t{v}) {}
  Description(float v) : value_(v) {}
  Description(double v) : value_(v) {}
  Description(const char* v) : value_(std::string(v)) {}
  Description(std::string v) : value_(std::move(v)) {}
  Description(Array v) : value_(std::move(v)) {}
  Description(Object v) : value_(std::move(v)) {}

  static Description object() { return Description(Object{}); }
  static Description array() { return Description(Array{}); }

  const Value& value() const { return value_; }
  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }

  // Sets a member of an object description, replacing one of the same name; turns a null into an object.
  Description& set(const std::string& key, Description v);
  // Appends to an array description; turns a null into an array.
  Description& push(Description v);
  // The member of that name, or nullptr.
  const Description* find(const std::string& key) const;

 private:
  Value value_;
};

}  // namespace ljp
