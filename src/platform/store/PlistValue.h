// A property-list value tree: the preferences store's content and the host's catalogue, as read and as to be
// written, independent of the library that parses and writes the files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace ljp {

class PlistValue;
using PlistPtr = std::shared_ptr<const PlistValue>;

// A dictionary that keeps its keys in the order they were read or added.
class PlistDictionary {
 public:
  PlistPtr get(const std::u16string& key) const;
  bool contains(const std::u16string& key) const { return get(key) != nullptr; }
  void set(const std::u16string& key, PlistPtr value);  // replaces in place, else appends
  bool remove(const std::u16string& key);
  const std::vector<std::pair<std::u16string, PlistPtr>>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  friend bool operator==(const PlistDictionary& a, const PlistDictionary& b);

 private:
  std::vector<std::pair<std::u16string, PlistPtr>> entries_;
  // Position of each key in entries_, so that reading a large dictionary stays linear.
  std::unordered_map<std::u16string, std::size_t> index_;
};

using PlistArray = std::vector<PlistPtr>;
using PlistData = std::vector<std::uint8_t>;

struct PlistInteger {
  std::int64_t value{0};
  bool isUnsigned{false};  // stored as an unsigned 64-bit value above INT64_MAX
  std::uint64_t unsignedValue() const { return static_cast<std::uint64_t>(value); }
  friend bool operator==(const PlistInteger&, const PlistInteger&) = default;
};
struct PlistDate {
  double secondsSince2001{0};
  bool exact{true};  // false: the file held a date the parser could only pass on altered
  friend bool operator==(const PlistDate&, const PlistDate&) = default;
};
struct PlistUid {
  std::uint64_t value{0};
  friend bool operator==(const PlistUid&, const PlistUid&) = default;
};

class PlistValue {
 public:
  using Storage = std::variant<bool, PlistInteger, double, std::u16string, PlistData, PlistDate, PlistUid,
                               PlistArray, PlistDictionary>;

  explicit PlistValue(Storage storage) : storage_(std::move(storage)) {}
  static PlistPtr boolean(bool v) { return std::make_shared<PlistValue>(Storage{v}); }
  static PlistPtr integer(std::int64_t v) {
    return std::make_shared<PlistValue>(Storage{PlistInteger{v, false}});
  }
  static PlistPtr real(double v) { return std::make_shared<PlistValue>(Storage{v}); }
  static PlistPtr string(std::u16string v) { return std::make_shared<PlistValue>(Storage{std::move(v)}); }
  static PlistPtr array(PlistArray v) { return std::make_shared<PlistValue>(Storage{std::move(v)}); }
  static PlistPtr dictionary(PlistDictionary v) {
    return std::make_shared<PlistValue>(Storage{std::move(v)});
  }

  const Storage& storage() const { return storage_; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&storage_);
  }

  // The platform's integer reading: an integer keeps its low 32 bits; a real truncates toward zero,
  // saturating where out of range; a boolean is 1 or 0; a string skips leading white space and reads an
  // optional sign and decimal digits ("12abc" is 12, "0x10" is 0); anything else is 0.
  std::int32_t intValue() const;
  // The platform's boolean reading: numbers are true when not zero; a string is true when, after white space,
  // it starts with Y, y, T or t, or with an optional sign, any zeros and a digit 1 to 9; anything else false.
  bool boolValue() const;

  friend bool operator==(const PlistValue& a, const PlistValue& b);

 private:
  Storage storage_;
};

enum class PlistFormat { Xml, Binary };

}  // namespace ljp
