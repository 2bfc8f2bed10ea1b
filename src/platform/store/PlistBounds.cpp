#include "platform/store/PlistBounds.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ljp {

namespace {

bool startsWith(std::string_view s, std::size_t at, std::string_view prefix) {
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
      const std::size_t close = s.find('"', i + 1);
      if (close == std::string_view::npos) return close;
      i = close;
      continue;
    }
    if (s.compare(i, marker.size(), marker) == 0) return i;
  }
  return std::string_view::npos;
}

// libplist 2.2 reads an integer beyond 64 bits as some other number, and a date's fraction of a second not at
// all. `text` is the element's content; one holding markup or references is taken as altered, to be safe.
bool xmlValueAltered(std::string_view name, std::string_view text) {
  if (text.find_first_of("&<") != std::string_view::npos) return true;
  if (name == "date") return text.find('.') != std::string_view::npos;
  const std::string digits(text);
  const std::size_t sign = digits.find_first_not_of(" \t\r\n");
  const bool negative = sign != std::string::npos && digits[sign] == '-';
  for (const int base : {10, 0}) {
    errno = 0;
    if (negative) {
      (void)std::strtoll(digits.c_str(), nullptr, base);
    } else {
      (void)std::strtoull(digits.c_str(), nullptr, base);
    }
    if (errno == ERANGE) return true;
  }
  return false;
}

// Walks the XML markup as the parser will and refuses anything nested deeper, or holding more elements, than
// the limits allow. Anything it cannot follow exactly as the parser would (an internal DTD subset, a closing
// tag that does not match, a '<' inside a tag) is refused too, so that no construct can hide nesting from it.
PlistProblem xmlWithinLimits(std::string_view s, const PlistLimits& limits, bool& altered) {
  constexpr PlistProblem kMalformed = PlistProblem::Malformed;
  // XML has no NUL character, and the parser trips over one inside a key.
  if (s.find('\0') != std::string_view::npos) return kMalformed;
  std::vector<std::string_view> open;
  int containers = 0;
  std::size_t elements = 0;
  bool sawElement = false;
  const std::size_t maxOpen = static_cast<std::size_t>(std::max(limits.maxDepth, 0)) + 3;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      if (open.empty() && !isXmlSpace(s[i])) return kMalformed;
      ++i;
      continue;
    }
    if (startsWith(s, i, "<?")) {
      const std::size_t end = findSkippingQuotes(s, i + 2, "?>", true);
      if (end == std::string_view::npos) return kMalformed;
      i = end + 2;
    } else if (startsWith(s, i, "<!--")) {
      const std::size_t end = s.find("-->", i + 4);
      if (end == std::string_view::npos) return kMalformed;
      i = end + 3;
    } else if (startsWith(s, i, "<![CDATA[")) {
      if (open.empty() || open.back() == "dict" || open.back() == "array" || open.back() == "plist")
        return kMalformed;
      const std::size_t end = s.find("]]>", i + 9);
      if (end == std::string_view::npos) return kMalformed;
      i = end + 3;
    } else if (startsWith(s, i, "<!DOCTYPE")) {
      if (!open.empty()) return kMalformed;
      const std::size_t end = findSkippingQuotes(s, i + 9, ">", true);
      if (end == std::string_view::npos) return kMalformed;
      if (s.substr(i, end - i).find('[') != std::string_view::npos) return kMalformed;
      i = end + 1;
    } else if (startsWith(s, i, "<!")) {
      return kMalformed;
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
        if (s[end] == '<') return kMalformed;
        if (s[end] == '"') {
          end = s.find('"', end + 1);
          if (end == std::string_view::npos) return kMalformed;
        }
        ++end;
      }
      if (end >= s.size() || nameEnd == nameStart) return kMalformed;
      const std::string_view name = s.substr(nameStart, nameEnd - nameStart);
      const bool container = name == "dict" || name == "array";
      if (closing) {
        if (open.empty() || open.back() != name) return kMalformed;
        if (container) --containers;
        open.pop_back();
      } else {
        sawElement = true;
        if (name != "plist" && ++elements > limits.maxNodes) return PlistProblem::TooManyNodes;
        if (s[end - 1] != '/') {
          if (!altered && (name == "integer" || name == "date")) {
            const std::size_t close = s.find('<', end + 1);
            const std::size_t to = close == std::string_view::npos ? s.size() : close;
            altered = xmlValueAltered(name, s.substr(end + 1, to - end - 1)) || !startsWith(s, to, "</");
          }
          open.push_back(name);
          if (container && ++containers > limits.maxDepth) return PlistProblem::TooDeep;
          if (open.size() > maxOpen) return PlistProblem::TooDeep;
        }
      }
      i = end + 1;
    }
  }
  return sawElement && open.empty() ? PlistProblem::None : kMalformed;
}

// The binary form: a header, the objects, a table of their offsets and a trailer saying where the table is.
// Containers refer to other objects by index, so one object may be reached many times (each reach becomes a
// node of its own when parsed) and the references may even form a cycle. The walk below measures, from the
// root, the nesting depth and the number of nodes that parsing would make, remembering both per object so
// that it stays linear in the size of the table.
class BinaryPlistCheck {
 public:
  BinaryPlistCheck(std::string_view bytes, const PlistLimits& limits)
      : d_(reinterpret_cast<const std::uint8_t*>(bytes.data())), n_(bytes.size()), limits_(limits) {}

  // Whether the parser will pass some value on altered.
  bool altered() const { return altered_; }
  // What stopped the last run: malformed unless a bound was passed.
  PlistProblem problem() const { return problem_; }

  bool run() {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (n_ < kHeader + kTrailer + 1 || std::memcmp(d_, "bplist00", kHeader) != 0) return false;
    const std::uint8_t* trailer = d_ + n_ - kTrailer;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    const std::uint64_t count = readBigEndian(trailer + 8, 8);
    const std::uint64_t top = readBigEndian(trailer + 16, 8);
    const std::uint64_t table = readBigEndian(trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
    if (table < kHeader + 1 || table >= n_ - kTrailer) return false;
    if (count < 1 || top >= count || count > (n_ - kTrailer - table) / offsetSize_) return false;
    objectsEnd_ = table;
    offsets_.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      offsets_[i] = readBigEndian(d_ + table + i * offsetSize_, offsetSize_);
      if (offsets_[i] < kHeader || offsets_[i] >= objectsEnd_) return false;
    }
    state_.assign(count, State::Unvisited);
    nodes_.assign(count, 0);
    height_.assign(count, 0);
    return visit(top, 0);
  }

 private:
  enum class State : std::uint8_t { Unvisited, Visiting, Done };

  struct Object {
    std::uint8_t type{0};
    std::uint64_t payloadAt{0};  // where a string's or a data object's bytes start
    std::uint64_t length{0};     // in the object's own units
    std::uint64_t refsAt{0};     // where a container's references start
    std::uint64_t refCount{0};
  };

  static std::uint64_t readBigEndian(const std::uint8_t* p, int size) {
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
  }

  // Checks that the object lies whole before the offset table, and where its references are.
  bool describe(std::uint64_t index, Object& object) const {
    const std::uint64_t at = offsets_[index];
    const std::uint8_t marker = d_[at];
    const std::uint8_t type = marker >> 4, info = marker & 0x0F;
    const std::uint64_t room = objectsEnd_ - at;  // at least 1
    object.type = type;
    auto fits = [&](std::uint64_t size) { return size <= room; };
    switch (type) {
      case 0x0:
        return info == 0x0 || info == 0x8 || info == 0x9 || info == 0xF;
      case 0x1:
        return info <= 4 && fits(1 + (std::uint64_t{1} << info));
      case 0x2:
        return (info == 2 || info == 3) && fits(1 + (std::uint64_t{1} << info));
      case 0x3:
        return info == 3 && fits(9);
      case 0x8:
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
    if (length > (room - header) / unit) return false;
    object.payloadAt = at + header;
    object.length = length;
    if (type == 0xA || type == 0xC || type == 0xD) {
      object.refsAt = at + header;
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
    for (std::uint64_t i = 0; i < key.length; ++i) {
      if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) return false;
    }
    return true;
  }

  // `above` is the number of containers that enclose this reach of the object.
  bool visit(std::uint64_t index, int above) {
    if (state_[index] == State::Visiting) return false;  // a cycle
    if (state_[index] == State::Done)
      return above + height_[index] <= limits_.maxDepth || fail(PlistProblem::TooDeep);
    Object object;
    if (!describe(index, object)) return false;
    const bool container = object.type == 0xA || object.type == 0xC || object.type == 0xD;
    if (!container) {
      if (altered(index, object)) altered_ = true;
      nodes_[index] = 1;
      state_[index] = State::Done;
      return true;
    }
    if (above + 1 > limits_.maxDepth) return fail(PlistProblem::TooDeep);
    state_[index] = State::Visiting;
    std::uint64_t nodes = 1;
    int height = 0;
    for (std::uint64_t r = 0; r < object.refCount; ++r) {
      const std::uint64_t child = readBigEndian(d_ + object.refsAt + r * refSize_, refSize_);
      if (child >= offsets_.size()) return false;
      if (object.type == 0xD && r < object.refCount / 2 && !isKey(child)) return false;
      if (!visit(child, above + 1)) return false;
      nodes += nodes_[child];
      if (nodes > limits_.maxNodes) return fail(PlistProblem::TooManyNodes);
      height = std::max(height, height_[child]);
    }
    nodes_[index] = nodes;
    height_[index] = height + 1;
    state_[index] = State::Done;
    return nodes <= limits_.maxNodes || fail(PlistProblem::TooManyNodes);
  }

  // libplist 2.2 cuts a string at its first NUL, cannot hold a 128-bit integer, and keeps a date as whole
  // seconds in 32 bits and microseconds without a sign (cut, not rounded).
  bool altered(std::uint64_t index, const Object& object) const {
    const std::uint8_t* bytes = d_ + object.payloadAt;
    if (object.type == 0x1) return (d_[offsets_[index]] & 0x0F) == 4;
    if (object.type == 0x3) {
      const std::uint64_t bits = readBigEndian(d_ + offsets_[index] + 1, 8);
      double v = 0;
      std::memcpy(&v, &bits, sizeof v);
      if (!(v >= -2147483648.0 && v < 2147483648.0)) return true;
      const auto sec = static_cast<std::int32_t>(v);
      const auto usec = static_cast<std::int32_t>(std::fabs((v - static_cast<std::int64_t>(v)) * 1e6));
      return (sec < 0 ? sec - usec / 1e6 : sec + usec / 1e6) != v;
    }
    if (object.type == 0x5) return std::memchr(bytes, 0, object.length) != nullptr;
    if (object.type != 0x6) return false;
    for (std::uint64_t i = 0; i < object.length; ++i) {
      if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) return true;
    }
    return false;
  }

  bool fail(PlistProblem problem) {
    problem_ = problem;
    return false;
  }

  const std::uint8_t* d_;
  std::size_t n_;
  const PlistLimits& limits_;
  int offsetSize_{0};
  int refSize_{0};
  std::uint64_t objectsEnd_{0};
  std::vector<std::uint64_t> offsets_;
  std::vector<State> state_;
  std::vector<std::uint64_t> nodes_;
  std::vector<int> height_;
  PlistProblem problem_{PlistProblem::Malformed};
  bool altered_{false};
};

}  // namespace

PlistProblem PlistBounds::check(std::string_view bytes, const PlistLimits& limits, bool* altered) {
  if (altered) *altered = false;
  if (bytes.empty()) return PlistProblem::Malformed;
  if (bytes.size() > limits.maxFileBytes) return PlistProblem::TooLarge;
  if (!isBinary(bytes)) {
    bool xmlAltered = false;
    const PlistProblem problem = xmlWithinLimits(bytes, limits, xmlAltered);
    if (altered) *altered = xmlAltered;
    return problem;
  }
  BinaryPlistCheck check(bytes, limits);
  const bool ok = check.run();
  if (altered) *altered = check.altered();
  return ok ? PlistProblem::None : check.problem();
}

bool PlistBounds::isBinary(std::string_view bytes) {
  return startsWith(bytes, 0, "bplist00");
}

const char* PlistBounds::describe(PlistProblem problem) {
  switch (problem) {
    case PlistProblem::None:
      return "readable";
    case PlistProblem::Missing:
      return "missing";
    case PlistProblem::NotRegularFile:
      return "not a regular file";
    case PlistProblem::Unreadable:
      return "cannot be read";
    case PlistProblem::TooLarge:
      return "too large";
    case PlistProblem::TooDeep:
      return "nested too deep";
    case PlistProblem::TooManyNodes:
      return "holds too many values";
    case PlistProblem::Malformed:
      return "not a property list";
    case PlistProblem::NotDictionary:
      return "not a property-list dictionary";
  }
  return "unknown";
}

bool PlistBounds::isDamage(PlistProblem problem) {
  switch (problem) {
    case PlistProblem::TooLarge:
    case PlistProblem::TooDeep:
    case PlistProblem::TooManyNodes:
    case PlistProblem::Malformed:
    case PlistProblem::NotDictionary:
      return true;
    default:
      return false;
  }
}

}  // namespace ljp
