// Multiword fixed point for the software unit's transcendental instructions.
//
// A Fixed<W> is an unsigned integer of W 64-bit words, least significant first, read as
// value x 2^-(64W - 4): four integer bits, so that every quantity the series use (below 16) fits,
// and a table of constants in that layout gives each precision its top words. Every operation
// truncates, so each one adds less than one unit of the last place (an ulp, 2^-(64W - 4)) to the
// error of its operands; the error bounds next to the series count these ulps.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tesmira::soft {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

template <int W>
struct Fixed {
  static constexpr int kFraction = 64 * W - 4;
  std::array<u64, W> w{};

  static Fixed One() {
    Fixed f;
    f.w[W - 1] = u64{1} << 60;
    return f;
  }
  // The top W words of a ten-word table (see soft_constants.h).
  template <typename Table>
  static Fixed FromTable(const Table& t) {
    Fixed f;
    for (int i = 0; i < W; ++i) f.w[i] = t[t.size() - W + i];
    return f;
  }
  bool IsZero() const {
    for (u64 v : w)
      if (v != 0) return false;
    return true;
  }
};

// Two words as one 128-bit integer, the first precision's form.
inline u128 Join(const std::array<u64, 2>& w) {
  return (u128{w[1]} << 64) | w[0];
}
inline void Split(u128 v, std::array<u64, 2>& w) {
  w[0] = static_cast<u64>(v);
  w[1] = static_cast<u64>(v >> 64);
}

// Raw little-endian word arrays: the products and the rounding work on these.
inline bool AddWords(u64* a, const u64* b, int n) {  // a += b; returns the carry out
  unsigned carry = 0;
  for (int i = 0; i < n; ++i) {
    const u128 s = u128{a[i]} + b[i] + carry;
    a[i] = static_cast<u64>(s);
    carry = static_cast<unsigned>(s >> 64);
  }
  return carry != 0;
}
inline bool SubtractWords(u64* a, const u64* b, int n) {  // a -= b; returns the borrow out
  unsigned borrow = 0;
  for (int i = 0; i < n; ++i) {
    const u128 d = u128{a[i]} - b[i] - borrow;
    a[i] = static_cast<u64>(d);
    borrow = static_cast<unsigned>(d >> 64) & 1;
  }
  return borrow != 0;
}
inline int CompareWords(const u64* a, const u64* b, int n) {
  for (int i = n - 1; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
// out[0 .. na+nb) = a x b.
inline void MultiplyWords(const u64* a, int na, const u64* b, int nb, u64* out) {
  for (int i = 0; i < na + nb; ++i) out[i] = 0;
  for (int i = 0; i < na; ++i) {
    u64 carry = 0;
    for (int j = 0; j < nb; ++j) {
      const u128 p = u128{a[i]} * b[j] + out[i + j] + carry;
      out[i + j] = static_cast<u64>(p);
      carry = static_cast<u64>(p >> 64);
    }
    out[i + nb] = carry;
  }
}
// a >>= bits (any count, zeros shifted in).
inline void ShiftRightWords(u64* a, int n, long long bits) {
  if (bits <= 0) return;
  const long long words = bits / 64;
  const int rest = static_cast<int>(bits % 64);
  for (int i = 0; i < n; ++i) {
    const long long src = i + words;
    u64 v = 0;
    if (src < n) {
      v = a[src] >> rest;
      if (rest != 0 && src + 1 < n) v |= a[src + 1] << (64 - rest);
    }
    a[i] = v;
  }
}

// The first precision's product as one 128-bit integer: (a x b) >> 124, truncated, its four
// partial products written out so that the series keep everything in registers.
[[gnu::always_inline]] inline u128 Multiply124(u128 a, u128 b) {
  const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
  const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
  const u128 p00 = u128{a0} * b0, p01 = u128{a0} * b1, p10 = u128{a1} * b0, p11 = u128{a1} * b1;
  const u128 t1 = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
  const u128 t2 = (p01 >> 64) + (p10 >> 64) + p11 + (t1 >> 64);  // bits 128 and up
  return (t2 << 4) | (static_cast<u64>(t1) >> 60);
}

template <int W>
Fixed<W> operator+(Fixed<W> a, const Fixed<W>& b) {
  if constexpr (W == 2)
    Split(Join(a.w) + Join(b.w), a.w);
  else
    AddWords(a.w.data(), b.w.data(), W);
  return a;
}
// a - b for a >= b.
template <int W>
Fixed<W> operator-(Fixed<W> a, const Fixed<W>& b) {
  if constexpr (W == 2)
    Split(Join(a.w) - Join(b.w), a.w);
  else
    SubtractWords(a.w.data(), b.w.data(), W);
  return a;
}
template <int W>
bool operator<(const Fixed<W>& a, const Fixed<W>& b) {
  return CompareWords(a.w.data(), b.w.data(), W) < 0;
}

// a x b, truncated; the product must stay below 16. Inlined: the series are made of these.
template <int W>
[[gnu::always_inline]] inline Fixed<W> operator*(const Fixed<W>& a, const Fixed<W>& b) {
  if constexpr (W == 2) {
    Fixed<W> r;
    Split(Multiply124(Join(a.w), Join(b.w)), r.w);
    return r;
  }
  std::array<u64, 2 * W> p{};
  for (int i = 0; i < W; ++i) {
    u64 carry = 0;
    for (int j = 0; j < W; ++j) {
      const u128 t = u128{a.w[i]} * b.w[j] + p[i + j] + carry;
      p[i + j] = static_cast<u64>(t);
      carry = static_cast<u64>(t >> 64);
    }
    p[i + W] = carry;
  }
  Fixed<W> r;
  for (int i = 0; i < W; ++i) r.w[i] = (p[W - 1 + i] >> 60) | (p[W + i] << 4);
  return r;
}

// a / d, truncated.
template <int W>
Fixed<W> DivideSmall(Fixed<W> a, u64 d) {
  u128 rem = 0;
  for (int i = W - 1; i >= 0; --i) {
    const u128 cur = (rem << 64) | a.w[i];
    a.w[i] = static_cast<u64>(cur / d);
    rem = cur % d;
  }
  return a;
}

template <int W>
Fixed<W> ShiftRight(Fixed<W> a, long long bits) {
  ShiftRightWords(a.w.data(), W, bits);
  return a;
}

// floor(num / den x 2^fraction) for num / den < 16 and 0 < den < 2^124: long division, as many
// bits at a step as the remainder, shifted, keeps within 128.
template <int W>
Fixed<W> Ratio(u128 num, u128 den) {
  const int den_bits = 128 - ((den >> 64) != 0 ? std::countl_zero(static_cast<u64>(den >> 64))
                                               : 64 + std::countl_zero(static_cast<u64>(den)));
  const int step = 128 - den_bits;  // at least 4
  Fixed<W> f;
  u128 rem = num % den;
  f.w[W - 1] = static_cast<u64>(num / den) << 60;
  int bit = Fixed<W>::kFraction;  // fraction bits still to come
  while (bit > 0) {
    const int n = bit < step ? bit : step;
    rem <<= n;
    const u128 q = rem / den;
    rem %= den;
    bit -= n;
    // q < 2^n lands on bits bit .. bit + n - 1.
    const int word = bit / 64, offset = bit % 64;
    const u128 placed_lo = q << offset;
    f.w[word] |= static_cast<u64>(placed_lo);
    if (word + 1 < W) f.w[word + 1] |= static_cast<u64>(placed_lo >> 64);
    if (offset != 0 && word + 2 < W && n + offset > 128)
      f.w[word + 2] |= static_cast<u64>(q >> (128 - offset));
  }
  return f;
}

// v x 2^(shift) as a Fixed, truncated, for v x 2^shift < 16.
template <int W>
Fixed<W> FromScaled(u128 v, long long shift) {
  // v x 2^(shift + fraction): place v's two words, then move them by shift + fraction bits.
  constexpr int n = W + 2;
  std::array<u64, n> buf{};
  const long long total = shift + Fixed<W>::kFraction;  // left shift of v
  Fixed<W> f;
  if constexpr (W == 2) {
    Split(total >= 128 || total <= -128 ? 0 : total >= 0 ? v << total : v >> -total, f.w);
    return f;
  }
  if (total >= 0) {
    const long long words = total / 64;
    const int rest = static_cast<int>(total % 64);
    const u64 lo = static_cast<u64>(v), hi = static_cast<u64>(v >> 64);
    const u64 parts[3] = {rest ? lo << rest : lo, rest ? (hi << rest) | (lo >> (64 - rest)) : hi,
                          rest ? hi >> (64 - rest) : 0};
    for (int k = 0; k < 3; ++k)
      if (words + k < n) buf[words + k] = parts[k];
  } else {
    buf[0] = static_cast<u64>(v);
    buf[1] = static_cast<u64>(v >> 64);
    ShiftRightWords(buf.data(), n, -total);
  }
  for (int i = 0; i < W; ++i) f.w[i] = buf[i];
  return f;
}

}  // namespace tesmira::soft
