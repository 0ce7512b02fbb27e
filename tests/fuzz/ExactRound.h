// Exact integer arithmetic the fuzz targets check the core against: 128-bit
// integers, rounded by hand to a 64-bit significand. x86-64 clang only (the fuzz
// build), so unsigned __int128 is at hand.
#pragma once

#include <cstdint>
#include <cstdio>

namespace spacelet::fuzz {

using U128 = unsigned __int128;

// Stops the run where the core disagrees with the reference, naming the check.
inline void Check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (!ok) {
        std::fprintf(stderr, "mismatch: %s:%d\n", file, line);
        __builtin_trap();
    }
}

// mantissa x 2^exponent with the mantissa's top bit at bit 63; zero has mantissa 0.
struct Significand {
    uint64_t Mantissa = 0;
    int64_t Exponent = 0;
};

inline int BitLength(U128 v) {
    const auto hi = static_cast<uint64_t>(v >> 64);
    const auto lo = static_cast<uint64_t>(v);
    if (hi != 0) {
        return 128 - __builtin_clzll(hi);
    }
    return lo == 0 ? 0 : 64 - __builtin_clzll(lo);
}

// v x 2^exponent, plus a non-zero amount below v's last bit when sticky, rounded to
// the nearest 64-bit significand with ties to even. With sticky, v must be longer than
// 64 bits so that the amount lies below a dropped bit.
inline Significand Round64(U128 v, int64_t exponent, bool sticky) {
    const int length = BitLength(v);
    if (length == 0) {
        Check(!sticky);
        return {};
    }
    if (length <= 64) {
        Check(!sticky);
        const int shift = 64 - length;
        return {static_cast<uint64_t>(v) << shift, exponent - shift};
    }
    const int drop = length - 64;
    U128 kept = v >> drop;
    const U128 rest = v - (kept << drop);
    const U128 half = U128{1} << (drop - 1);
    const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
    exponent += drop;
    if (up) {
        kept += 1;
        if (BitLength(kept) > 64) {
            kept >>= 1;
            ++exponent;
        }
    }
    return {static_cast<uint64_t>(kept), exponent};
}

// A 256-bit unsigned integer, as much as a sum of two significands far apart needs.
struct U256 {
    U128 Hi = 0;
    U128 Lo = 0;
};

inline U256 ShiftLeft(U128 v, int n) { // n below 256, v << n fitting 256 bits
    if (n == 0) {
        return {0, v};
    }
    if (n >= 128) {
        return {v << (n - 128), 0};
    }
    return {v >> (128 - n), v << n};
}

inline U256 ShiftRight(const U256& v, int n) { // n below 256
    if (n == 0) {
        return v;
    }
    if (n >= 128) {
        return {0, v.Hi >> (n - 128)};
    }
    return {v.Hi >> n, (v.Lo >> n) | (v.Hi << (128 - n))};
}

inline U256 Add(const U256& a, const U256& b) {
    const U128 lo = a.Lo + b.Lo;
    return {a.Hi + b.Hi + (lo < a.Lo ? 1 : 0), lo};
}

// a - b for a >= b.
inline U256 Sub(const U256& a, const U256& b) {
    return {a.Hi - b.Hi - (a.Lo < b.Lo ? 1 : 0), a.Lo - b.Lo};
}

inline bool Less(const U256& a, const U256& b) {
    return a.Hi != b.Hi ? a.Hi < b.Hi : a.Lo < b.Lo;
}

inline bool Equal(const U256& a, const U256& b) {
    return a.Hi == b.Hi && a.Lo == b.Lo;
}

// v x 2^exponent rounded to the nearest 64-bit significand, ties to even.
inline Significand Round64(const U256& v, int64_t exponent) {
    const int length = v.Hi != 0 ? 128 + BitLength(v.Hi) : BitLength(v.Lo);
    if (length <= 128) {
        return Round64(v.Lo, exponent, false);
    }
    const int drop = length - 64;
    const U256 kept = ShiftRight(v, drop);
    const U256 back = ShiftLeft(kept.Lo, drop);
    const U256 rest = Sub(v, back);
    const U256 half = ShiftLeft(1, drop - 1);
    const bool up = Less(half, rest) || (Equal(rest, half) && (kept.Lo & 1) != 0);
    U128 top = kept.Lo + (up ? 1 : 0);
    exponent += drop;
    if (BitLength(top) > 64) {
        top >>= 1;
        ++exponent;
    }
    return {static_cast<uint64_t>(top), exponent};
}

// The magnitude of a 64-bit integer, INT64_MIN included.
inline uint64_t Magnitude(int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

} // namespace spacelet::fuzz
