// The bounds a property-list file must keep before libplist parses it. libplist 2.2 recurses without a bound
// on nesting and follows the binary form's references as they come, so a small hostile file could exhaust the
// stack or expand into millions of nodes; these checks walk the bytes iteratively and refuse such files
// first.
#pragma once

#include <cstddef>
#include <string_view>

namespace ljp {

struct PlistLimits {
  std::size_t maxFileBytes{1 << 20};
  int maxDepth{64};
  std::size_t maxNodes{100'000};  // after shared references are expanded
};

// Why a file could not be read as a property list (or, for a store, as a dictionary).
enum class PlistProblem {
  None,
  Missing,
  NotRegularFile,
  Unreadable,  // the system refused it: permissions, I/O
  TooLarge,
  TooDeep,
  TooManyNodes,
  Malformed,
  NotDictionary,
};

class PlistBounds {
 public:
  // None when the bytes keep every bound and nothing in them could mislead the parser. `altered`, when given,
  // tells whether the parser will pass some value on altered (a string holding a NUL or a 128-bit integer in
  // the binary form, a date it rounds, an integer beyond 64 bits in the XML form), so that the file must not
  // be written back whole from what was read.
  static PlistProblem check(std::string_view bytes, const PlistLimits& limits, bool* altered = nullptr);
  static bool isBinary(std::string_view bytes);
  // A few words for messages: "too large", "nested too deep"...
  static const char* describe(PlistProblem problem);
  // Whether the content itself is at fault (as opposed to the file being absent, special or refused).
  static bool isDamage(PlistProblem problem);
};

}  // namespace ljp
