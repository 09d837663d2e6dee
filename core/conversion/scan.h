// Scanning an operand text: the grammar, and the runs of digits summed as they are checked.
//
// One pass reads the text by the grammar and sums its digits; while there are at most 19 they
// are exact in 64 bits, and beyond that the first 19 significant ones are summed again, apart.
// What is left of the digits, and the power of ten, is for the decimal digits' stage
// (digits.h).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "number_parts.h"

namespace tesmira::conversion {

inline constexpr int kExactDigits = 19;  // any 19-digit integer fits the 64-bit significand

// A text that keeps to the grammar, with its first 19 significant digits summed exactly: up to
// there every rounded step of M := M x 10 + digit is exact.
struct Reading {
  TextPieces pieces;
  bool valid;                 // false when the text breaks the grammar; set on every path
  std::uint64_t leading = 0;  // the integer of the first 19 significant digits
  std::size_t rest = 0;       // where the digits not yet summed begin; digits_end when none
  std::int64_t n = 0;         // the decimal exponent, e - f
};

inline constexpr std::array<std::uint64_t, 9> kPowersOfTen{
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

constexpr unsigned Digit(char16_t c) {
  return static_cast<unsigned>(c) - u'0';  // above 9 for every other character
}

// 5^-k modulo 2^64: a multiple of 10^k divided by it exactly is (v >> k) x kInverseOfFive[k].
inline constexpr std::array<std::uint64_t, 9> kInverseOfFive = [] {
  std::array<std::uint64_t, 9> inverses{};
  // 5 x 0xCCCCCCCCCCCCCCCD = 1 modulo 2^64.
  std::uint64_t inverse = 1;
  for (auto& i : inverses) {
    i = inverse;
    inverse *= 0xCCCCCCCCCCCCCCCDULL;
  }
  return inverses;
}();

// Reads the digits among the eight characters at `c`, up to the first that is not one: adds
// them to `sum` (modulo 2^64) and returns how many there were. The eight are one 16-byte load,
// checked and weighed lane by lane (SSE2, which every x86-64 processor has).
[[gnu::always_inline]] inline unsigned UpToEightDigits(const char16_t* c, std::uint64_t& sum) {
#if !defined(__SSE2__)
  // Without SSE2 (ARM, the web page), one character at a time.
  unsigned count = 0;
  std::uint64_t eight = 0;
  while (count < 8 && static_cast<unsigned>(c[count] - u'0') <= 9) {
    eight = eight * 10 + static_cast<unsigned>(c[count] - u'0');
    ++count;
  }
  if (count != 0) sum = sum * kPowersOfTen[count] + eight;
  return count;
#else
  const __m128i digits =
      _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)), _mm_set1_epi16(u'0'));
  // A lane is a digit when, taken as unsigned, it is at most 9: then subtracting 9 with
  // saturation leaves zero.
  const __m128i beyond_nine = _mm_subs_epu16(digits, _mm_set1_epi16(9));
  const auto is_digit =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(beyond_nine, _mm_setzero_si128())));
  const unsigned count = static_cast<unsigned>(std::countr_one(is_digit)) / 2;
  if (count == 0) return 0;
  // The lanes from the first non-digit on count as zeros; the eight lanes' value is then the
  // digits' value times 10^(8 - count).
  const __m128i kept =
      _mm_and_si128(digits, _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                                            _mm_set1_epi16(static_cast<short>(count))));
  // First character first: the pairs d1 x 10 + d2 ..., then the fours, in 32-bit lanes.
  const __m128i pairs = _mm_madd_epi16(kept, _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
  const __m128i fours =
      _mm_madd_epi16(_mm_packs_epi32(pairs, pairs), _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(fours));
  const std::uint64_t eight = (both & 0xFFFFFFFF) * 10000 + (both >> 32);
  const unsigned zeros = 8 - count;
  sum = sum * kPowersOfTen[count] + (eight >> zeros) * kInverseOfFive[zeros];
  return count;
#endif
}

// Reads the run of digits at `c`, adding them to `sum` (modulo 2^64), up to eight at a time
// while eight characters are left; returns the run's end.
[[gnu::always_inline]] inline const char16_t* DigitRun(const char16_t* c, const char16_t* end,
                                                       std::uint64_t& sum) {
  // The first two digits are quicker taken one by one: a run is often that short ("1.5E3",
  // "0.25", "12").
  for (int i = 0; i < 2; ++i) {
    if (c == end || Digit(*c) > 9) return c;
    sum = sum * 10 + Digit(*c++);
  }
  while (end - c >= 8) {
    const unsigned count = UpToEightDigits(c, sum);
    c += count;
    if (count < 8) return c;
  }
  while (c != end && Digit(*c) <= 9) sum = sum * 10 + Digit(*c++);
  return c;
}

// The integer of a text's first 19 significant digits, and where the rest of its digits begins.
struct FirstDigits {
  std::uint64_t leading;
  std::size_t rest;
};

// The first 19 significant digits of a text with more than 19 characters of digits and
// separator. Leading zeros are not significant; when they leave at most 19 digits, `sum`, the
// sum of all of them, already holds them.
FirstDigits SumFirstSignificant(std::u16string_view text, const TextPieces& p, std::uint64_t sum);

// Reads the text by the grammar in one pass, summing the digits as it checks them. `pieces.stop`
// tells where reading ended.
[[gnu::always_inline]] inline Reading Scan(std::u16string_view text, char16_t separator) {
  Reading out;
  TextPieces& p = out.pieces;
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  const char16_t* c = begin;
  const auto at = [begin](const char16_t* q) { return static_cast<std::size_t>(q - begin); };
  while (c != end && *c == u' ') ++c;
  if (c != end && (*c == u'+' || *c == u'-')) {
    p.negative = *c == u'-';
    p.sign = at(c);
    ++c;
  }
  p.digits_begin = at(c);
  // Every digit is summed; while there are at most 19, the sum is exact (leading zeros keep it
  // at zero), and beyond that the first 19 significant ones are summed again, apart.
  c = DigitRun(c, end, out.leading);
  if (c != end && *c == separator) {
    p.separator = at(c);
    const char16_t* const fraction = ++c;
    c = DigitRun(c, end, out.leading);
    p.fraction_digits = c - fraction;
  }
  p.digits_end = at(c);
  p.stop = p.digits_end;
  out.valid = false;
  if (p.digits_end == p.digits_begin) return out;  // neither a digit nor the separator
  if (c != end && (*c == u'E' || *c == u'e')) {
    p.exponent_letter = at(c);
    ++c;
    bool exponent_negative = false;
    if (c != end && (*c == u'+' || *c == u'-')) {
      exponent_negative = *c == u'-';
      ++c;
    }
    int exponent = 0;
    // Reading stops right after the digit with which the exponent reaches 500.
    while (c != end && Digit(*c) <= 9 && exponent < 500)
      exponent = exponent * 10 + static_cast<int>(Digit(*c++));
    p.exponent = exponent_negative ? -exponent : exponent;
    p.exponent_end = at(c);
  }
  while (c != end && *c == u' ') ++c;
  p.stop = at(c);
  out.n = p.exponent - p.fraction_digits;
  if (c != end) [[unlikely]]
    return out;
  out.valid = true;
  out.rest = p.digits_end;
  // More than 19 characters of digits and separator may hold more than 19 digits.
  if (p.digits_end - p.digits_begin > kExactDigits) [[unlikely]] {
    const FirstDigits first = SumFirstSignificant(text, p, out.leading);
    out.leading = first.leading;
    out.rest = first.rest;
  }
  return out;
}

}  // namespace tesmira::conversion
