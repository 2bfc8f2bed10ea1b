/*
 * Reads and writes property lists in XML and binary form through libplist, and provides a lock for
 * a store. Reading loads a file under a size cap, checks nesting and node count on the raw bytes,
 * and then lets libplist parse them and fromNode copy the tree into values. Writing runs the other
 * way: toNode builds a libplist tree, serialize makes bytes of it, and writeAtomically puts them
 * into a temporary file that is renamed over the target. Neither direction takes the StoreLock, so
 * a caller that reads, changes and writes back holds one across the whole sequence.
 */
#include "platform/PropertyList.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

#include "platform/Utf.h"

namespace ljp {

// ---------------------------------------------------------------------------------------------------------
// Values

PlistPtr PlistDictionary::get(const std::u16string& key) const {
  // A linear search in entry order. A null result means the key is absent, because set stores no
  // null value.
  for (const auto& [k, v] : entries_) {
    if (k == key) return v;
  }
  return nullptr;
}

// A null value removes the key. An existing key keeps its place and gets the new value, while a
// new key goes to the end, so editing does not reorder the entries.
void PlistDictionary::set(const std::u16string& key, PlistPtr value) {
  if (!value) {
    remove(key);
    return;
  }
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(key, std::move(value));
}

bool PlistDictionary::remove(const std::u16string& key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

namespace {

bool sameValue(const PlistPtr& a, const PlistPtr& b) {
  // Two nulls are equal, and a null differs from a real value; otherwise the contents are
  // compared, not the pointers.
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

// Takes the number at the start of the text and ignores what follows: " -12abc" gives -12, and
// text without a leading number gives 0.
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
    // kBeyond is 2147483649, one more than the magnitude of the smallest int32. Capping there
    // keeps the next multiplication by ten far inside 64 bits, and the clamp below still saturates
    // for both signs.
    magnitude = std::min(kBeyond, magnitude * 10 + (s[i] - u'0'));
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// True for a leading Y or T in either case, or for a number whose first digit after sign and zeros
// is 1 to 9. So "-007" is true, while "0x1" and "no" are false.
bool boolFromString(const std::u16string& s) {
  std::size_t i = 0;
  while (i < s.size() && isWhiteSpace(s[i])) ++i;
  if (i < s.size() && (s[i] == u'Y' || s[i] == u'y' || s[i] == u'T' || s[i] == u't')) return true;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  while (i < s.size() && s[i] == u'0') ++i;
  return i < s.size() && s[i] >= u'1' && s[i] <= u'9';
}

std::int32_t intFromReal(double v) {
  // NaN and values out of range are settled first, because converting them to an integer is
  // undefined in C++.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);  // truncates toward zero
}

}  // namespace

bool operator==(const PlistDictionary& a, const PlistDictionary& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a.entries()) {
    // The order of entries does not count. A key missing from b comes back as null, which equals
    // no stored value, and with equal sizes b cannot hold extra keys.
    if (!sameValue(value, b.get(key))) return false;
  }
  return true;
}

bool operator==(const PlistValue& a, const PlistValue& b) {
  // Values of different kinds are unequal even when they denote the same number: the integer 1 is
  // not the real 1.0.
  if (a.storage_.index() != b.storage_.index()) return false;
  if (const auto* x = a.as<double>()) {
    const double y = *b.as<double>();
    // NaN is taken as equal to NaN here, so that a value holding one still equals its copy.
    return *x == y || (std::isnan(*x) && std::isnan(y));
  }
  if (const auto* x = a.as<PlistArray>()) {
    const auto& y = *b.as<PlistArray>();
    // Array items are pointers, so they go through sameValue to be compared by content.
    return std::equal(x->begin(), x->end(), y.begin(), y.end(), sameValue);
  }
  return a.storage_ == b.storage_;
}

std::int32_t PlistValue::intValue() const {
  // An integer keeps its low 32 bits, whereas reals and strings saturate: the integer 4294967297
  // gives 1, but the same number as a string gives 2147483647.
  if (const auto* v = as<PlistInteger>())
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v->value));
  if (const auto* v = as<double>()) return intFromReal(*v);
  if (const auto* v = as<bool>()) return *v ? 1 : 0;
  if (const auto* v = as<std::u16string>()) return intFromString(*v);
  return 0;
}

bool PlistValue::boolValue() const {
  if (const auto* v = as<PlistInteger>()) return v->value != 0;
  // NaN differs from zero and so counts as true.
  if (const auto* v = as<double>()) return *v != 0.0;
  if (const auto* v = as<bool>()) return *v;
  if (const auto* v = as<std::u16string>()) return boolFromString(*v);
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// Bounds checked before the parser sees a file

namespace {

bool startsWith(std::string_view s, std::size_t at, std::string_view prefix) {
  // The min keeps the subtraction from wrapping when `at` lies past the end, and the length test
  // runs before compare, which throws for such a position.
  return s.size() - std::min(at, s.size()) >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Finds `marker` from `from` on, stepping over double-quoted runs when `skipQuotes` (as the parser does
// inside tags and processing instructions). npos when absent.
std::size_t findSkippingQuotes(std::string_view s, std::size_t from, std::string_view marker,
                               bool skipQuotes) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (skipQuotes && s[i] == '"') {
      // A quote that is not closed swallows the rest of the text, so the marker counts as absent.
      const std::size_t close = s.find('"', i + 1);
      if (close == std::string_view::npos) return close;
      i = close;
      continue;
    }
    if (s.compare(i, marker.size(), marker) == 0) return i;
  }
  return std::string_view::npos;
}

// Walks the XML markup as the parser will and refuses anything nested deeper, or holding more elements, than
// the limits allow. Anything it cannot follow exactly as the parser would (an internal DTD subset, a closing
// tag that does not match, a '<' inside a tag) is refused too, so that no construct can hide nesting from it.
bool xmlWithinLimits(std::string_view s, const PlistLimits& limits) {
  // XML has no NUL character, and the parser trips over one inside a key.
  if (s.find('\0') != std::string_view::npos) return false;
  // The names of the elements now open, innermost last, as views into the text. `containers`
  // counts just the dict and array elements among them.
  std::vector<std::string_view> open;
  int containers = 0;
  std::size_t elements = 0;
  bool sawElement = false;
  // The three extra places leave room for elements that are not containers, such as plist itself
  // and a string in the deepest array. The cap also stops deep nesting of other elements, which
  // `containers` does not count.
  const std::size_t maxOpen = static_cast<std::size_t>(std::max(limits.maxDepth, 0)) + 3;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      // Outside the elements nothing but white space and markup may stand.
      if (open.empty() && !isXmlSpace(s[i])) return false;
      ++i;
      continue;
    }
    if (startsWith(s, i, "<?")) {
      const std::size_t end = findSkippingQuotes(s, i + 2, "?>", true);
      if (end == std::string_view::npos) return false;
      i = end + 2;
    } else if (startsWith(s, i, "<!--")) {
      // Quotes have no meaning inside a comment, so this is a plain search.
      const std::size_t end = s.find("-->", i + 4);
      if (end == std::string_view::npos) return false;
      i = end + 3;
    } else if (startsWith(s, i, "<![CDATA[")) {
      // A CDATA section is character data, which belongs in a leaf such as a string and not
      // directly in a container.
      if (open.empty() || open.back() == "dict" || open.back() == "array" || open.back() == "plist")
        return false;
      const std::size_t end = s.find("]]>", i + 9);
      if (end == std::string_view::npos) return false;
      i = end + 3;
    } else if (startsWith(s, i, "<!DOCTYPE")) {
      if (!open.empty()) return false;
      const std::size_t end = findSkippingQuotes(s, i + 9, ">", true);
      if (end == std::string_view::npos) return false;
      if (s.substr(i, end - i).find('[') != std::string_view::npos) return false;
      i = end + 1;
    } else if (startsWith(s, i, "<!")) {
      return false;
    } else {
      const bool closing = startsWith(s, i, "</");
      const std::size_t nameStart = i + (closing ? 2 : 1);
      std::size_t nameEnd = nameStart;
      while (nameEnd < s.size() && !isXmlSpace(s[nameEnd]) && s[nameEnd] != '<' && s[nameEnd] != '>' &&
             s[nameEnd] != '/') {
        ++nameEnd;
      }
      std::size_t end = nameEnd;
      while (end < s.size() && s[end] != '>') {
        if (s[end] == '<') return false;
        // A quoted attribute value is stepped over whole, so that a '>' inside it does not end the
        // tag.
        if (s[end] == '"') {
          end = s.find('"', end + 1);
          if (end == std::string_view::npos) return false;
        }
        ++end;
      }
      if (end >= s.size() || nameEnd == nameStart) return false;
      const std::string_view name = s.substr(nameStart, nameEnd - nameStart);
      const bool container = name == "dict" || name == "array";
      if (closing) {
        if (open.empty() || open.back() != name) return false;
        if (container) --containers;
        open.pop_back();
      } else {
        sawElement = true;
        // Keys count as elements and the plist wrapper does not: a dict with one key and one
        // string makes three.
        if (name != "plist" && ++elements > limits.maxNodes) return false;
        // A tag that closes itself opens nothing, so it counts as an element but adds no depth.
        if (s[end - 1] != '/') {
          open.push_back(name);
          if (container && ++containers > limits.maxDepth) return false;
          if (open.size() > maxOpen) return false;
        }
      }
      i = end + 1;
    }
  }
  return sawElement && open.empty();
}

// The binary form: a header, the objects, a table of their offsets and a trailer saying where the table is.
// Containers refer to other objects by index, so one object may be reached many times (each reach becomes a
// node of its own when parsed) and the references may even form a cycle. The walk below measures, from the
// root, the nesting depth and the number of nodes that parsing would make, remembering both per object so
// that it stays linear in the size of the table.
class BinaryPlistCheck {
 public:
  // The bytes and the limits are borrowed, so both must outlive the check; parse uses it as a
  // temporary within one expression.
  BinaryPlistCheck(std::string_view bytes, const PlistLimits& limits)
      : d_(reinterpret_cast<const std::uint8_t*>(bytes.data())), n_(bytes.size()), limits_(limits) {}

  bool run() {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (n_ < kHeader + kTrailer + 1 || std::memcmp(d_, "bplist00", kHeader) != 0) return false;
    const std::uint8_t* trailer = d_ + n_ - kTrailer;
    // Two size bytes come first, then three big-endian numbers of 8 bytes: the object count, the
    // index of the root and the position of the offset table.
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    const std::uint64_t count = readBigEndian(trailer + 8, 8);
    const std::uint64_t top = readBigEndian(trailer + 16, 8);
    const std::uint64_t table = readBigEndian(trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
    // The table must start at 9 or later, which leaves at least one byte for an object after the
    // header, and must end before the trailer.
    if (table < kHeader + 1 || table >= n_ - kTrailer) return false;
    // Dividing the room avoids a product that could wrap: a count of 2^62 with 4-byte offsets
    // would multiply to 0 and seem to fit.
    if (count < 1 || top >= count || count > (n_ - kTrailer - table) / offsetSize_) return false;
    objectsEnd_ = table;
    offsets_.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      offsets_[i] = readBigEndian(d_ + table + i * offsetSize_, offsetSize_);
      // With each offset held between the header and the table, describe can read a marker byte
      // without testing its position again.
      if (offsets_[i] < kHeader || offsets_[i] >= objectsEnd_) return false;
    }
    state_.assign(count, State::Unvisited);
    nodes_.assign(count, 0);
    height_.assign(count, 0);
    return visit(top, 0);
  }

 private:
  // Visiting marks the objects on the path from the root to the current one, so meeting one again
  // means a cycle. Done means that nodes_ and height_ are final for the object.
  enum class State : std::uint8_t { Unvisited, Visiting, Done };

  // What describe finds out about one object; for the kinds of fixed size it fills in just the
  // type.
  struct Object {
    std::uint8_t type{0};
    std::uint64_t payloadAt{0};  // where a string's or a data object's bytes start
    std::uint64_t length{0};     // in the object's own units
    std::uint64_t refsAt{0};     // where a container's references start
    std::uint64_t refCount{0};
  };

  static std::uint64_t readBigEndian(const std::uint8_t* p, int size) {
    // The most significant byte comes first: 01 02 gives 258. Sizes go up to 8 bytes, which fill
    // the result exactly.
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
  }

  // Checks that the object lies whole before the offset table, and where its references are.
  bool describe(std::uint64_t index, Object& object) const {
    const std::uint64_t at = offsets_[index];
    const std::uint8_t marker = d_[at];
    // The high half of the marker is the type and the low half a size or a detail: 0x5B is type 5
    // with length 11.
    const std::uint8_t type = marker >> 4, info = marker & 0x0F;
    const std::uint64_t room = objectsEnd_ - at;  // at least 1
    object.type = type;
    auto fits = [&](std::uint64_t size) { return size <= room; };
    switch (type) {
      case 0x0:
        return info == 0x0 || info == 0x8 || info == 0x9 || info == 0xF;
      case 0x1:
        // The payload is 2 to the power of info bytes, after one marker byte: info 3 means 8 bytes
        // and 9 in total.
        return info <= 4 && fits(1 + (std::uint64_t{1} << info));
      case 0x2:
        return (info == 2 || info == 3) && fits(1 + (std::uint64_t{1} << info));
      case 0x3:
        return info == 3 && fits(9);
      case 0x8:
        // The payload is info + 1 bytes long, so with its marker the object takes info + 2.
        return (info == 0 || info == 1 || info == 3 || info == 7) && fits(2 + std::uint64_t{info});
      case 0x4:
      case 0x5:
      case 0x6:
      case 0xA:
      case 0xC:
      case 0xD:
        break;
      default:
        return false;
    }
    std::uint64_t length = info, header = 1;
    // A low half of 0xF says that the length follows as an integer with a marker of its own. The
    // bytes 5F 10 20 give one length byte, a header of 3 and a length of 32.
    if (info == 0xF) {
      if (!fits(2)) return false;
      const std::uint8_t lengthMarker = d_[at + 1];
      if ((lengthMarker >> 4) != 0x1 || (lengthMarker & 0x0F) > 3) return false;
      const int bytes = 1 << (lengthMarker & 0x0F);
      header = 2 + bytes;
      if (!fits(header)) return false;
      length = readBigEndian(d_ + at + 2, bytes);
    }
    std::uint64_t unit = 1;
    if (type == 0x6) unit = 2;
    if (type == 0xA || type == 0xC) unit = static_cast<std::uint64_t>(refSize_);
    if (type == 0xD) unit = 2 * static_cast<std::uint64_t>(refSize_);
    // The header is already known to fit, so the subtraction cannot wrap, and dividing the room
    // keeps a huge length from overflowing a product.
    if (length > (room - header) / unit) return false;
    object.payloadAt = at + header;
    object.length = length;
    if (type == 0xA || type == 0xC || type == 0xD) {
      object.refsAt = at + header;
      // A dictionary holds its key references first and then as many value references, hence twice
      // the length; visit relies on this order when it checks keys.
      object.refCount = type == 0xD ? 2 * length : length;
    }
    return true;
  }

  // A dictionary's keys must be strings, and without a NUL: the parser insists that a key's length is that of
  // the C string.
  bool isKey(std::uint64_t index) const {
    Object key;
    if (!describe(index, key)) return false;
    const std::uint8_t* bytes = d_ + key.payloadAt;
    if (key.type == 0x5) return std::memchr(bytes, 0, key.length) == nullptr;
    if (key.type != 0x6) return false;
    // In the two-byte form a NUL is a pair of zero bytes. One zero byte alone is ordinary: the
    // letter A is 00 41.
    for (std::uint64_t i = 0; i < key.length; ++i) {
      if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) return false;
    }
    return true;
  }

  // `above` is the number of containers that enclose this reach of the object.
  bool visit(std::uint64_t index, int above) {
    if (state_[index] == State::Visiting) return false;  // a cycle
    // An object measured before is not walked again; its height is simply added to the new
    // position. With height 3 under four containers it needs a maxDepth of at least 7.
    if (state_[index] == State::Done) return above + height_[index] <= limits_.maxDepth;
    Object object;
    if (!describe(index, object)) return false;
    const bool container = object.type == 0xA || object.type == 0xC || object.type == 0xD;
    if (!container) {
      nodes_[index] = 1;
      state_[index] = State::Done;
      return true;
    }
    // Testing before going down also bounds the recursion of this function.
    if (above + 1 > limits_.maxDepth) return false;
    state_[index] = State::Visiting;
    std::uint64_t nodes = 1;
    int height = 0;
    for (std::uint64_t r = 0; r < object.refCount; ++r) {
      const std::uint64_t child = readBigEndian(d_ + object.refsAt + r * refSize_, refSize_);
      if (child >= offsets_.size()) return false;
      // The first half of a dictionary's references are its keys.
      if (object.type == 0xD && r < object.refCount / 2 && !isKey(child)) return false;
      if (!visit(child, above + 1)) return false;
      // A shared child counts once for each reference to it: an array that refers three times to a
      // child of 100 nodes counts 301.
      nodes += nodes_[child];
      if (nodes > limits_.maxNodes) return false;
      height = std::max(height, height_[child]);
    }
    nodes_[index] = nodes;
    // A leaf has height 0 and an array of leaves 1.
    height_[index] = height + 1;
    state_[index] = State::Done;
    return nodes <= limits_.maxNodes;
  }

  const std::uint8_t* d_;
  std::size_t n_;
  const PlistLimits& limits_;
  int offsetSize_{0};
  int refSize_{0};
  std::uint64_t objectsEnd_{0};
  std::vector<std::uint64_t> offsets_;
  std::vector<State> state_;
  // For each object, the nodes that parsing it would make, repeats included; height_ holds the
  // levels of containers from the object down.
  std::vector<std::uint64_t> nodes_;
  std::vector<int> height_;
};

// ---------------------------------------------------------------------------------------------------------
// Between libplist's nodes and values

struct NodeDeleter {
  // plist_free releases the node with its whole subtree, so a Node holds either a root or a child
  // not yet attached to a parent.
  void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Copies a libplist tree into values that no longer depend on it; the node stays with its owner.
// If a nested node cannot be converted, the whole result is null. The recursion has no limit of
// its own and relies on the checks that parse makes first.
PlistPtr fromNode(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t v = 0;
      plist_get_bool_val(node, &v);
      return PlistValue::boolean(v != 0);
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      // libplist hands over raw 64 bits, so a negative number arrives as a very large one and the
      // cast restores it. Above the int64 maximum the bits alone are ambiguous: with all of them
      // set they mean -1 or 18446744073709551615.
      PlistInteger integer{static_cast<std::int64_t>(v), false};
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        // libplist keeps one bit apart for values read as unsigned; a fresh node of the same value lacks
        // it, so the two compare unequal exactly when the value was unsigned.
        Node probe(plist_new_uint(v));
        integer.isUnsigned = plist_compare_node_value(node, probe.get()) == 0;
      }
      return std::make_shared<PlistValue>(PlistValue::Storage{integer});
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return PlistValue::real(v);
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return PlistValue::string(utf16FromUtf8(text ? std::string_view(text, length) : ""));
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      PlistData data;
      if (bytes) data.assign(bytes, bytes + length);
      return std::make_shared<PlistValue>(PlistValue::Storage{std::move(data)});
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // The two parts become one number of seconds: 5 seconds and 250000 microseconds give 5.25.
      return std::make_shared<PlistValue>(PlistValue::Storage{PlistDate{sec + usec / 1e6}});
    }
    case PLIST_UID: {
      std::uint64_t v = 0;
      plist_get_uid_val(node, &v);
      return std::make_shared<PlistValue>(PlistValue::Storage{PlistUid{v}});
    }
    case PLIST_ARRAY: {
      PlistArray items;
      const std::uint32_t size = plist_array_get_size(node);
      items.reserve(size);
      for (std::uint32_t i = 0; i < size; ++i) {
        auto item = fromNode(plist_array_get_item(node, i));
        if (!item) return nullptr;
        items.push_back(std::move(item));
      }
      return PlistValue::array(std::move(items));
    }
    case PLIST_DICT: {
      PlistDictionary dictionary;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      bool ok = iter != nullptr;
      while (ok) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        // A missing value marks the end of the dictionary and leaves `ok` true, so what was
        // collected so far is the result.
        if (!value) {
          std::free(key);
          break;
        }
        auto converted = key ? fromNode(value) : nullptr;
        ok = converted != nullptr;
        // If a key comes twice, it keeps its first place and takes the later value.
        if (ok) dictionary.set(utf16FromUtf8(key), std::move(converted));
        // libplist allocates a new copy of the key for each item and leaves it to the caller to
        // free, as it does the iterator.
        std::free(key);
      }
      std::free(iter);
      return ok ? PlistValue::dictionary(std::move(dictionary)) : nullptr;
    }
    default:
      return nullptr;
  }
}

// Strings cross into libplist as C strings; a NUL inside one would cut it short without a word.
bool toUtf8(const std::u16string& text, std::string& out) {
  if (text.find(u'\0') != std::u16string::npos) return false;
  out = utf8FromUtf16(text);
  return true;
}

// Builds the libplist tree for a value, or gives null if some part cannot be written: a null item,
// a NUL in a string or key, or containers nested too deep. On an early return the Node objects
// free whatever was built so far.
Node toNode(const PlistValue& value, int depth) {
  if (const auto* v = value.as<bool>()) return Node(plist_new_bool(*v ? 1 : 0));
  if (const auto* v = value.as<PlistInteger>()) {
    // An unsigned value above the int64 maximum is stored as a negative number, and that case
    // alone needs the detour below.
    if (!v->isUnsigned || v->value >= 0) return Node(plist_new_uint(static_cast<std::uint64_t>(v->value)));
    // A fresh node cannot be marked unsigned; one read from text can.
    char text[64];
    const int length = std::snprintf(text, sizeof text, "<plist><integer>%llu</integer></plist>",
                                     static_cast<unsigned long long>(v->unsignedValue()));
    plist_t node = nullptr;
    plist_from_xml(text, static_cast<std::uint32_t>(length), &node);
    return Node(node);
  }
  if (const auto* v = value.as<double>()) return Node(plist_new_real(*v));
  if (const auto* v = value.as<std::u16string>()) {
    std::string text;
    if (!toUtf8(*v, text)) return nullptr;
    return Node(plist_new_string(text.c_str()));
  }
  if (const auto* v = value.as<PlistData>()) {
    return Node(plist_new_data(reinterpret_cast<const char*>(v->data()), v->size()));
  }
  if (const auto* v = value.as<PlistDate>()) {
    double seconds = std::isfinite(v->secondsSince2001) ? v->secondsSince2001 : 0.0;
    // libplist takes the seconds as an int32, so dates beyond that range are pinned to its ends,
    // and one that is not finite becomes 0.
    seconds = std::clamp(seconds, -2147483648.0, 2147483647.0);
    // Rounding down keeps the microseconds from going negative for earlier dates: -1.25 becomes -2
    // seconds and 750000 microseconds.
    double whole = std::floor(seconds);
    auto micro = static_cast<std::int32_t>(std::lround((seconds - whole) * 1e6));
    // Rounding can fill up a whole second: 5.9999999 gives 1000000 microseconds, which carry over
    // to 6 and 0.
    if (micro >= 1'000'000 && whole < 2147483647.0) {
      whole += 1;
      micro = 0;
    }
    micro = std::min(micro, 999'999);
    return Node(plist_new_date(static_cast<std::int32_t>(whole), micro));
  }
  if (const auto* v = value.as<PlistUid>()) return Node(plist_new_uid(v->value));
  // Plain values have returned by now, so the limit applies to containers, and it is the default
  // one, whatever limits the caller used for parsing.
  if (depth >= PlistLimits{}.maxDepth) return nullptr;  // libplist's writers recurse without a bound
  if (const auto* v = value.as<PlistArray>()) {
    Node array(plist_new_array());
    for (const auto& item : *v) {
      Node child = item ? toNode(*item, depth + 1) : nullptr;
      if (!child) return nullptr;
      // The array owns the child from here on, so the Node must let go of it, or it would be freed
      // twice.
      plist_array_append_item(array.get(), child.release());
    }
    return array;
  }
  if (const auto* v = value.as<PlistDictionary>()) {
    Node dictionary(plist_new_dict());
    for (const auto& [key, item] : v->entries()) {
      std::string keyText;
      // The key is converted before the child is built, and a null item or a key with a NUL leaves
      // the child null, which fails the whole tree.
      Node child = item && toUtf8(key, keyText) ? toNode(*item, depth + 1) : nullptr;
      if (!child) return nullptr;
      plist_dict_set_item(dictionary.get(), keyText.c_str(), child.release());
    }
    return dictionary;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Files

std::mutex gInjectionMutex;
// The step of writeAtomically that is made to fail: "open", "write", "fsync" or "rename". It is
// shared by the whole process and is touched under gInjectionMutex.
std::string gInjectedStep;

bool injected(std::string_view step) {
  std::lock_guard lock(gInjectionMutex);
  return gInjectedStep == step;
}

// "store" gives ".", "/store" gives "/" and "/a/store" gives "/a".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates the folder and any missing parents (0755): a fresh device root has none of them.
bool makeFolders(const std::string& folder) {
  struct stat st;
  // A path that exists is enough only if it is a folder; a file in its place fails the call.
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT) return false;
  const std::string parent = folderOf(folder);
  // folderOf returns "." and "/" unchanged, and this comparison ends the recursion there.
  if (parent != folder && !makeFolders(parent)) return false;
  // Another process may have made the folder since the stat above, so EEXIST counts as success.
  if (::mkdir(folder.c_str(), 0755) != 0) return errno == EEXIST;
  ::chmod(folder.c_str(), 0755);  // whatever the umask
  return true;
}

std::optional<std::string> readWhole(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the check for a regular
  // file below then turns such a path away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  bool ok = false;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= maxBytes) {
    // The size is only a hint: the file may grow meanwhile, and must still stay under the cap.
    char chunk[16384];
    while (true) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Reaching the end of the file is the one way to succeed; a read error discards what was
        // read.
        ok = n == 0;
        break;
      }
      // Leaving here keeps `ok` false, so a file that grows past the cap gives nothing rather than
      // a part of itself.
      if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace

// The first bytes decide the format, and the check for that format must pass before libplist gets
// the data. `format` is written only when a value is returned.
PlistPtr PropertyListFile::parse(const std::string& bytes, PlistFormat* format, const PlistLimits& limits) {
  if (bytes.empty() || bytes.size() > limits.maxFileBytes) return nullptr;
  plist_t root = nullptr;
  PlistFormat found;
  if (startsWith(bytes, 0, "bplist00")) {
    if (!BinaryPlistCheck(bytes, limits).run()) return nullptr;
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    found = PlistFormat::Binary;
  } else {
    if (!xmlWithinLimits(bytes, limits)) return nullptr;
    plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    found = PlistFormat::Xml;
  }
  if (!root) return nullptr;
  // fromNode copies what it needs, so the libplist tree can go when this function returns.
  Node owner(root);
  PlistPtr value = fromNode(root);
  if (value && format) *format = found;
  return value;
}

std::optional<PlistDictionary> PropertyListFile::parseDictionary(const std::string& bytes,
                                                                 PlistFormat* format,
                                                                 const PlistLimits& limits) {
  // A local copy leaves the caller's `format` untouched when the root turns out not to be a
  // dictionary.
  PlistFormat found;
  const PlistPtr root = parse(bytes, &found, limits);
  const auto* dictionary = root ? root->as<PlistDictionary>() : nullptr;
  if (!dictionary) return std::nullopt;
  if (format) *format = found;
  return *dictionary;
}

PlistPtr PropertyListFile::read(const std::string& path, PlistFormat* format, const PlistLimits& limits) {
  const auto bytes = readWhole(path, limits.maxFileBytes);
  return bytes ? parse(*bytes, format, limits) : nullptr;
}

std::optional<PlistDictionary> PropertyListFile::readDictionary(const std::string& path, PlistFormat* format,
                                                                const PlistLimits& limits) {
  const auto bytes = readWhole(path, limits.maxFileBytes);
  if (!bytes) return std::nullopt;
  return parseDictionary(*bytes, format, limits);
}

std::optional<std::string> PropertyListFile::serialize(const PlistValue& root, PlistFormat format) {
  Node node = toNode(root, 0);
  if (!node) return std::nullopt;
  char* out = nullptr;
  std::uint32_t length = 0;
  if (format == PlistFormat::Binary) {
    plist_to_bin(node.get(), &out, &length);
  } else {
    plist_to_xml(node.get(), &out, &length);
  }
  if (!out) return std::nullopt;
  // The bytes are copied out so that libplist's buffer can go back through libplist's own free
  // function for the format.
  std::string bytes(out, length);
  if (format == PlistFormat::Binary) {
    plist_to_bin_free(out);
  } else {
    plist_to_xml_free(out);
  }
  return bytes;
}

bool PropertyListFile::writeAtomically(const std::string& path, const PlistValue& root, PlistFormat format) {
  // Serializing comes before any work on disk, so a value that cannot be written creates neither
  // folder nor file. From there to the rename the old file stays as it is, and a reader finds
  // either the old contents or the new, whole.
  const auto bytes = serialize(root, format);
  if (!bytes) return false;
  const std::string folder = folderOf(path);
  if (!makeFolders(folder)) return false;

  mode_t mode = 0644;
  struct stat st;
  // A file that exists passes its permission bits on to its replacement; a new one gets 0644.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  const std::size_t slash = path.rfind('/');
  // The temporary file goes into the target's own folder, because rename cannot cross file
  // systems. For "/a/store" it is "/a/.store." with six characters that mkostemp fills in.
  std::string temporary =
      folder + "/." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".XXXXXX";
  if (injected("open")) {
    errno = EIO;
    return false;
  }
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  auto fail = [&] {
    // close and unlink may change errno, so the error that caused the failure is kept and put back
    // for the caller.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    errno = error;
    return false;
  };

  const bool failWrite = injected("write");
  // An injected failure comes after half the bytes, as a full disk would.
  const std::size_t toWrite = failWrite ? bytes->size() / 2 : bytes->size();
  std::size_t written = 0;
  while (written < toWrite) {
    const ssize_t n = ::write(fd, bytes->data() + written, toWrite - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return fail();
    }
    // write may take fewer bytes than it was given, so the loop goes on from where it stopped.
    written += static_cast<std::size_t>(n);
  }
  if (failWrite) {
    errno = ENOSPC;
    return fail();
  }
  // mkstemp makes the file 0600; the store keeps the bits it had, whatever the umask.
  if (::fchmod(fd, mode) != 0) return fail();
  if (injected("fsync")) {
    errno = EIO;
    return fail();
  }
  // The data must be on disk before the rename; otherwise a crash could leave the final name on a
  // file whose contents were not yet stored.
  if (::fsync(fd) != 0) return fail();
  const int closing = fd;
  // Marking the descriptor as closed first keeps `fail` from closing it a second time when close
  // reports an error.
  fd = -1;
  if (::close(closing) != 0) return fail();
  if (injected("rename")) {
    errno = EIO;
    return fail();
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail();

  // The new file is in place now; a folder that cannot be flushed (some file systems refuse) leaves it so.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

// The step set here stays in force for later writes until another call replaces it.
void PropertyListFile::injectWriteFailure(std::string step) {
  std::lock_guard lock(gInjectionMutex);
  gInjectedStep = std::move(step);
}

// ---------------------------------------------------------------------------------------------------------
// The store lock

StoreLock::StoreLock(const std::string& storePath) {
  // The lock lives in a file of its own because writeAtomically replaces the store by rename: a
  // lock on the store itself would stay with the old file, while others locked the new one.
  const std::string lockPath = storePath + ".lock";
  makeFolders(folderOf(storePath));
  int fd = -1;
  // O_EXCL tells whether this call created the file, and the creator sets its mode whatever the
  // umask. If the file disappears between the two opens, the next round tries again, three rounds
  // at most.
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::fchmod(fd, 0644);
    } else if (errno == EEXIST) {
      fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
      // flock works on a descriptor opened for reading too, so a lock file that this user may not
      // write can still be locked.
      if (fd < 0 && errno == EACCES) fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
      break;
    }
  }
  if (fd < 0) return;
  // This waits without a time limit until the holder lets go, and starts again after a signal. The
  // lock is advisory: it holds back just those who lock the same file.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return;
    }
  }
  // fd_ is set once the lock is held; on the earlier returns it keeps its initial value.
  fd_ = fd;
}

StoreLock::~StoreLock() {
  // The lock file itself stays on disk. If it were deleted, one process could still hold the old
  // file while another created and locked a new one.
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace ljp
