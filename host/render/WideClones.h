// The loops that do most of the pixel work are built twice where the compiler can: once for any x86-64
// processor and once for one with AVX2, the one chosen when the program starts.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LJ_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LJ_WIDE_CLONES
#endif
