// The FNV-1a hash against known values from the algorithm's reference test vectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/Fnv.h"

namespace {

// One text with the hash expected of it in each width.
struct Vector {
  std::string text;
  std::uint32_t fnv32;
  std::uint64_t fnv64;
};

// Hashing no bytes leaves the starting value untouched, so the empty text checks that constant
// alone.
const Vector kVectors[] = {
    {"", 0x811c9dc5u, 0xcbf29ce484222325ull},
    {"a", 0xe40c292cu, 0xaf63dc4c8601ec8cull},
    {"foobar", 0xbf9cf968u, 0x85944171f73967e8ull},
};

TEST(FnvHashTest, MatchesTheReferenceVectorsInBothWidths) {
  for (const Vector& v : kVectors) {
    // New hashers for each text, because add() continues from the bytes already taken in.
    host::Fnv1a32 narrow;
    host::Fnv1a64 wide;
    narrow.add(v.text.data(), v.text.size());
    wide.add(v.text.data(), v.text.size());
    EXPECT_EQ(narrow.value(), v.fnv32) << '"' << v.text << '"';
    EXPECT_EQ(wide.value(), v.fnv64) << '"' << v.text << '"';
  }
}

}  // namespace
