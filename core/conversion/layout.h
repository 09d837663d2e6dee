// The layout of a number's text: its digits in fixed or in scientific form, with the separator.
//
// Layout writes a digit form one character at a time and is the reference; LayoutDigits, the
// fast path, writes the 15 digits of the 18 sixteen at a time, without a loop, and what changes
// with the value is only where the separator and the exponent go.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "digits.h"
#include "extended.h"
#include "number_parts.h"

namespace tesmira::conversion {

// Lays out the digits d1 ... dn of |x| = 0.d1 d2 ... x 10^d at `out` and returns the end; at most
// 23 characters.
char16_t* Layout(char16_t* out, bool negative, const char* digits, std::size_t count, int d,
                 char16_t separator);

inline char16_t* LayoutForm(char16_t* out, const DigitForm& form, char16_t separator) {
  return Layout(out, form.negative, form.digits.data(), form.digits.size(), form.exponent,
                separator);
}

// The text of NaN, the infinities and zero, which need no digits; null for any other value.
inline const char16_t* SpecialText(const Extended& value) {
  if (value.IsNaN() || value.IsUnnormal()) return u"NAN";
  if (value.IsInfinity()) return value.Negative() ? u"-INF" : u"INF";
  if (value.IsZero()) return u"0";
  return nullptr;
}

// Sixteen decimal digits, one byte each, the first in the lowest byte.
using DigitBytes = unsigned __int128;

// The eight decimal digits of n < 10^8, one byte each, the first in the lowest byte. Each
// level splits every lane of the word in two at once: q = L / 10^k by a multiplication that is
// exact in its range (L * 10486 >> 20 is L / 100 for L < 43690, L * 103 >> 10 is L / 10 for
// L < 170), and then (L << w) - q * ((10^k << w) - 1) is the remainder in the upper half of the
// lane and q in the lower, with one multiplication; no lane reaches into the next.
constexpr std::uint64_t EightDigitBytes(std::uint32_t n) {
  const std::uint64_t q = n / 10000;
  std::uint64_t x = (std::uint64_t{n} << 32) - q * ((10000ULL << 32) - 1);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
  x = (x << 16) - hundreds * ((100ULL << 16) - 1);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
  return (x << 8) - tens * ((10ULL << 8) - 1);
}

// The four decimal digits of n < 10^4 as characters in the four 16-bit lanes, the first lowest.
constexpr std::uint64_t FourDigitChars(std::uint32_t n) {
  const std::uint64_t q = n / 100;
  std::uint64_t x = (std::uint64_t{n} << 32) - q * ((100ULL << 32) - 1);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x0000000F0000000FULL;
  return (x << 16) - tens * ((10ULL << 16) - 1) + 0x0030003000300030ULL;
}

// d1 ... d15 of the 18 digits S rounded as FifteenDigits rounds them, and a zero byte as the
// 16th; `count`, the number of digits without the trailing zeros, which are the highest zero
// bytes; and d, raised by one when the rounding carried out of d1.
struct FifteenDigitBytesOf {
  DigitBytes digits;
  int d;
  int count;
};

[[gnu::always_inline]] inline FifteenDigitBytesOf FifteenDigitBytes(std::uint64_t s, int d) {
  // d1 ... d8, and d9 ... d15 rounded up when d16 >= 5, that is when the three digits cut off are
  // 500 or more: each from S itself rather than one after the other, as the digits wait on them.
  auto high = static_cast<std::uint32_t>(s / 10000000000ULL);
  const std::uint64_t low_and_cut = s % 10000000000ULL;
  // Adding 500 before dividing adds the one exactly when the three cut off are 500 or more.
  auto low = static_cast<std::uint32_t>((low_and_cut + 500) / 1000);
  if (low == 10000000) [[unlikely]] {
    // The rounding carries into d8, and out of d1 when all fifteen were nines: 1 and d + 1.
    low = 0;
    if (++high == 100000000) {
      high = 10000000;
      ++d;
    }
  }
  const std::uint64_t first = EightDigitBytes(high);
  const std::uint64_t last = EightDigitBytes(low * 10);
  // d1 is not zero, so `first` never is, and the word the last digit is in never is.
  const bool in_last = last != 0;
  const std::uint64_t top = in_last ? last : first;
  // Unsigned, so that the division by 8 is a shift.
  const unsigned zero_bytes = static_cast<unsigned>(std::countl_zero(top | 1)) / 8;
  return {first | (DigitBytes{last} << 64), d, (in_last ? 16 : 8) - static_cast<int>(zero_bytes)};
}

// kHeadBytes[k] has the lowest k bytes set: a table rather than a shift by 8k, which on 128 bits
// is several instructions and, by a variable count, several micro-operations each.
inline constexpr std::array<DigitBytes, 16> kHeadBytes = [] {
  std::array<DigitBytes, 16> masks{};
  for (int k = 0; k < 16; ++k) masks[k] = (DigitBytes{1} << (8 * k)) - 1;
  return masks;
}();

// The digit bytes with a zero byte let in after the first k (1 <= k <= 15), the rest moved up by
// one; the 16th, always zero, falls out.
constexpr DigitBytes WithGap(DigitBytes digits, int k) {
  const DigitBytes head = digits & kHeadBytes[k];
  return head | ((digits ^ head) << 8);
}

// Writes sixteen digit bytes as sixteen characters at `out`.
[[gnu::always_inline]] inline void PutDigitBytes(char16_t* out, DigitBytes digits) {
  // A digit's byte or'ed with 0x30 is its ASCII character, widened by interleaving zero bytes.
  constexpr std::uint64_t kAsciiZeros = 0x3030303030303030ULL;
#if defined(__SSE2__)
  const __m128i bytes = _mm_set_epi64x(static_cast<long long>((digits >> 64) | kAsciiZeros),
                                       static_cast<long long>(digits | kAsciiZeros));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
#else
  // Without SSE2 (ARM, the web page), byte by byte; the compiler vectorises it where it can.
  const std::uint64_t halves[2] = {static_cast<std::uint64_t>(digits) | kAsciiZeros,
                                   static_cast<std::uint64_t>(digits >> 64) | kAsciiZeros};
  for (int i = 0; i < 16; ++i)
    out[i] = static_cast<char16_t>((halves[i / 8] >> (8 * (i % 8))) & 0xFF);
#endif
}

// Layout's text for d1 ... d15 of S at `out`, at most 23 characters (every store stays within
// 24); returns the end.
[[gnu::always_inline]] inline char16_t* LayoutDigits(char16_t* out, bool negative, std::uint64_t s,
                                                     int d18, char16_t separator) {
  const auto [digits, d, count] = FifteenDigitBytes(s, d18);
  // The sign is written always and passed over when there is none.
  out[0] = u'-';
  char16_t* const p = out + negative;
  if (d >= -3 && d <= 0) {
    // "25", -2 -> "0.0025": eight zeros, the separator, and the digits after 2 - d of them.
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_set1_epi16(u'0'));
#else
    for (int i = 0; i < 8; ++i) p[i] = u'0';
#endif
    p[1] = separator;
    PutDigitBytes(p + 2 - d, digits);
    return p + 2 - d + count;
  }
  // The fixed form has the separator after d digits, the scientific after d1: "1.25", "1.5E300".
  // Where no digit follows it, what comes after is not part of the text, or is the "E".
  const bool fixed = d >= 1 && d <= 15;
  const int whole = fixed ? d : 1;
  PutDigitBytes(p, WithGap(digits, whole));
  p[whole] = separator;
  // "12", 4 -> "1200": the digits beyond `count` are zeros.
  if (fixed) return p + (count > whole ? count + 1 : whole);
  // "1", -4 -> "1E-5": the minus is written always and passed over for a positive exponent,
  // and the exponent's four digits moved down past its leading zeros.
  char16_t* e = p + (count > 1 ? count + 1 : 1);
  const int exponent = d - 1;
  e[0] = u'E';
  e[1] = u'-';
  e += 1 + (exponent < 0);
  // At most 4951, the exponent of the smallest Extended.
  const unsigned magnitude =
      exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
  const int width = 1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000);
  const std::uint64_t chars = FourDigitChars(magnitude) >> (16 * (4 - width));
  std::memcpy(e, &chars, sizeof chars);
  return e + width;
}

}  // namespace tesmira::conversion
