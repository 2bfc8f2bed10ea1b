/*
 * Keeps, compares and converts the values of a property-list tree. A dictionary holds its pairs in
 * the order of insertion in entries_, while index_ maps each key to its place there, so set and
 * remove have to change both together. Equality goes down the tree through sameValue, which
 * compares what two pointers lead to. The integer and boolean readings choose by the stored type
 * and hand strings to small parsers that return a result for any text instead of failing.
 */
#include "platform/store/PlistValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ljp {

PlistPtr PlistDictionary::get(const std::u16string& key) const {
  const auto found = index_.find(key);
  return found == index_.end() ? nullptr : entries_[found->second].second;
}

void PlistDictionary::set(const std::u16string& key, PlistPtr value) {
  if (!value) {
    remove(key);
    return;
  }
  // The current size is the place a new pair will take, so it must be read before the append. For
  // a known key try_emplace leaves the stored position alone.
  const auto [found, added] = index_.try_emplace(key, entries_.size());
  if (added) {
    entries_.emplace_back(key, std::move(value));
  } else {
    entries_[found->second].second = std::move(value);
  }
}

bool PlistDictionary::remove(const std::u16string& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return false;
  const std::size_t at = found->second;
  index_.erase(found);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  // The pairs behind the gap moved up by one and their positions must follow: with position 1 of 4
  // removed, 2 and 3 become 1 and 2. A removal is therefore linear in the dictionary's size.
  for (auto& [k, position] : index_) {
    if (position > at) --position;
  }
  return true;
}

namespace {

bool sameValue(const PlistPtr& a, const PlistPtr& b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

// The white space a number scanner skips: ASCII white space and the Unicode space separators and line breaks.
bool isWhiteSpace(char16_t c) {
  switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::int32_t intFromString(const std::u16string& s) {
  std::size_t i = 0;
  while (i < s.size() && isWhiteSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  // Past the int32 range the result saturates, so the accumulator only needs to get just beyond it.
  constexpr std::int64_t kBeyond = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
  std::int64_t magnitude = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    // The cap, 2147483649, keeps the product well within 64 bits however many digits follow, yet
    // leaves room for -2147483648 to come out exact.
    magnitude = std::min(kBeyond, magnitude * 10 + (s[i] - u'0'));
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool boolFromString(const std::u16string& s) {
  std::size_t i = 0;
  while (i < s.size() && isWhiteSpace(s[i])) ++i;
  // The letters are tested before the sign is skipped, so "+Y" is false.
  if (i < s.size() && (s[i] == u'Y' || s[i] == u'y' || s[i] == u'T' || s[i] == u't')) return true;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  while (i < s.size() && s[i] == u'0') ++i;
  return i < s.size() && s[i] >= u'1' && s[i] <= u'9';
}

std::int32_t intFromReal(double v) {
  if (std::isnan(v)) return 0;
  // Converting a double outside the int32 range is undefined behaviour, so both ends are settled
  // before the cast.
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);  // truncates toward zero
}

}  // namespace

bool operator==(const PlistDictionary& a, const PlistDictionary& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a.entries()) {
    // Order does not matter here. Keys are unique and the sizes agree, so looking up one side's
    // keys in the other is enough.
    if (!sameValue(value, b.get(key))) return false;
  }
  return true;
}

bool operator==(const PlistValue& a, const PlistValue& b) {
  if (a.storage_.index() != b.storage_.index()) return false;
  if (const auto* x = a.as<double>()) {
    const double y = *b.as<double>();
    return *x == y || (std::isnan(*x) && std::isnan(y));
  }
  if (const auto* x = a.as<PlistArray>()) {
    const auto& y = *b.as<PlistArray>();
    // The vector's own comparison would compare the shared pointers, not the values they lead to.
    return std::equal(x->begin(), x->end(), y.begin(), y.end(), sameValue);
  }
  return a.storage_ == b.storage_;
}

std::int32_t PlistValue::intValue() const {
  if (const auto* v = as<PlistInteger>())
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v->value));
  if (const auto* v = as<double>()) return intFromReal(*v);
  if (const auto* v = as<bool>()) return *v ? 1 : 0;
  if (const auto* v = as<std::u16string>()) return intFromString(*v);
  return 0;
}

bool PlistValue::boolValue() const {
  if (const auto* v = as<PlistInteger>()) return v->value != 0;
  if (const auto* v = as<double>()) return *v != 0.0;
  if (const auto* v = as<bool>()) return *v;
  if (const auto* v = as<std::u16string>()) return boolFromString(*v);
  return false;
}

}  // namespace ljp
