// The FNV-1a hash (Fowler-Noll-Vo), fed byte by byte: its 64-bit form keys the raster cache and its 32-bit
// form picks the demo catalogue's colours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

template <typename Word, Word kOffsetBasis, Word kPrime>
class Fnv1a {
 public:
  void add(unsigned char byte) { hash_ = static_cast<Word>((hash_ ^ byte) * kPrime); }
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) add(bytes[i]);
  }
  Word value() const { return hash_; }

 private:
  Word hash_{kOffsetBasis};
};

using Fnv1a32 = Fnv1a<std::uint32_t, 2166136261u, 16777619u>;
using Fnv1a64 = Fnv1a<std::uint64_t, 14695981039346656037ull, 1099511628211ull>;

}  // namespace host
