// The decimal digits of the conversions: the value M of a text's digits, the scaling by a power
// of ten, and the 18 and then 15 digits of a value.
//
// Each stage is written once over a policy (policy.h): its arithmetic takes the rounded steps on
// the unit or in integers, its report tells them to an observer or to nobody.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "extended.h"
#include "number_parts.h"
#include "powers_of_ten.h"
#include "scan.h"

namespace tesmira::conversion {

// ---- The value of the digits --------------------------------------------------------------

// M of a reading: the first 19 significant digits, then M := M x 10 + digit for each digit
// after them. On the unit M stops at infinity (the overflow flag is already raised); in
// integers the steps fail before.
template <typename Policy>
[[gnu::always_inline]] inline Extended DigitsValue(std::u16string_view text, char16_t separator,
                                                   const Reading& r, Policy& p) {
  Extended m = FromUnsigned(r.leading);
  for (std::size_t i = r.rest; i < r.pieces.digits_end; ++i) {
    const char16_t c = text[i];
    if (c == separator) continue;
    if (m.IsInfinity() || p.arithmetic.failed) break;
    m = p.arithmetic.Add(p.arithmetic.Multiply(m, kTen), FromUnsigned(Digit(c)));
    p.report.Accumulate(i, m);
  }
  p.report.Accumulated(m);
  return m;
}

// ---- Scaling by a power of ten ------------------------------------------------------------

// One step of the scaling, by a table's entry: a product, or a quotient.
template <typename Policy>
[[gnu::always_inline]] inline Extended TableStep(Policy& p, char table, std::int64_t index,
                                                 std::int64_t power, bool up, const Extended& a,
                                                 const Extended& entry, const Divisor& divisor) {
  const Extended r = up ? p.arithmetic.Multiply(a, entry) : p.arithmetic.Divide(a, divisor);
  p.report.PowerOfTenApplied(PowerOfTenStep{table, index, power, up, a, entry, r});
  return r;
}

// x * 10^n, one step per table used: 10^37 = A[5] x B[1].
template <typename Policy>
[[gnu::always_inline]] inline Extended TimesPowerOfTen(const Extended& x, std::int32_t n,
                                                       Policy& p) {
  if (n == 0) {
    p.report.PowerOfTenWithoutTables(0, x);
    return x;
  }
  const bool up = n > 0;
  // Widened before negating: -INT32_MIN does not fit.
  const std::int64_t m = up ? std::int64_t{n} : -std::int64_t{n};
  if (m >= kTableLimit) {
    const Extended r = p.arithmetic.BeyondTables(up);
    p.report.PowerOfTenWithoutTables(n, r);
    return r;
  }
  const std::int64_t i = m % 32, j = (m / 32) % 16, k = m / 512;
  Extended r = TableStep(p, 'A', i, i, up, x, kPowersA[i], kDivisorsA[i]);
  if (j != 0) r = TableStep(p, 'B', j, 32 * j, up, r, kPowersB[j], kDivisorsB[j]);
  if (k != 0) r = TableStep(p, 'C', k, 512 * k, up, r, kPowersC[k], kDivisorsC[k]);
  return r;
}

// ---- The 18 digits ------------------------------------------------------------------------

inline constexpr std::uint64_t kTenTo17 = 100000000000000000ULL;
inline constexpr std::uint64_t kTenTo18 = 1000000000000000000ULL;

// The estimate D of the decimal exponent from the binary one: D = floor(e log10 2) + 1, maybe one
// too small, as EighteenDigits corrects.
constexpr int DecimalExponentEstimate(const Extended& a) {
  // 19728 / 65536 is log10 2 a little low; the arithmetic shift is the floor of the division.
  return ((a.BinaryExponent() * 19728) >> 16) + 1;
}

// |x| x 10^(18 - d) rounded to an integer, which lies below 2^64.
template <typename Policy>
[[gnu::always_inline]] inline std::uint64_t RoundedTimesPowerOfTen(const Extended& a, int d,
                                                                   Policy& p) {
  const std::uint64_t s = p.arithmetic.RoundToUnsigned(TimesPowerOfTen(a, 18 - d, p));
  p.report.EighteenDigits(FromUnsigned(s));
  return s;
}

// The 18-digit integer S of |x| = 0.S x 10^(d - 18), and d.
struct EighteenDigitsOf {
  std::uint64_t s;
  int d;
};

// S and d from the estimate d, corrected by one where it was off.
template <typename Policy>
[[gnu::always_inline]] inline EighteenDigitsOf EighteenDigits(const Extended& a, int d, Policy& p) {
  std::uint64_t s = RoundedTimesPowerOfTen(a, d, p);
  if (s >= kTenTo18) {
    const Extended tenth =
        p.arithmetic.RoundToInteger(p.arithmetic.Divide(FromUnsigned(s), kTenDivisor));
    s = ToUnsigned(tenth);
    ++d;
    p.report.TooManyDigits(tenth, d);
  } else if (s < kTenTo17) {
    --d;
    p.report.TooFewDigits(d);
    s = RoundedTimesPowerOfTen(a, d, p);
  }
  return {s, d};
}

// ---- The 15 digits ------------------------------------------------------------------------

// The pairs "00" to "99", for writing digits two at a time.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the digits of v ending at `end`, two at a time from the last.
template <typename Char>
[[gnu::always_inline]] inline void PutDigits(Char* end, std::uint64_t v) {
  while (v >= 100) {
    const char* pair = &kDigitPairs[2 * (v % 100)];
    v /= 100;
    *--end = static_cast<Char>(pair[1]);
    *--end = static_cast<Char>(pair[0]);
  }
  if (v >= 10) {
    *--end = static_cast<Char>(kDigitPairs[2 * v + 1]);
    *--end = static_cast<Char>(kDigitPairs[2 * v]);
  } else {
    *--end = static_cast<Char>('0' + v);
  }
}

// A value's digit form, and how its 18 digits were rounded to it.
struct FifteenDigitsOf {
  DigitForm form;
  DigitRounding rounding;
};

// d1 ... d15 of the 18 digits S, rounded up when d16 is 5 or more (d17 and d18 are not looked
// at), without the trailing zeros; a carry out of d1 leaves the one digit 1 and raises d.
// 333333333333333333 -> "333333333333333"; 999999999999999500 -> "1" with d + 1.
inline FifteenDigitsOf FifteenDigits(bool negative, std::uint64_t s, int d) {
  DigitRounding rounding{s, d, static_cast<int>((s / 100) % 10), s / 1000, false};
  if (rounding.d16 >= 5 && ++rounding.fifteen == 1000000000000000ULL) {
    rounding.fifteen = 100000000000000ULL;
    rounding.carried = true;
  }
  std::uint64_t v = rounding.fifteen;
  std::size_t count = 15;
  while (v % 100 == 0) {
    v /= 100;
    count -= 2;
  }
  if (v % 10 == 0) {
    v /= 10;
    --count;
  }
  std::string digits(count, '0');
  PutDigits(digits.data() + count, v);
  return {DigitForm{negative, std::move(digits), d + rounding.carried}, rounding};
}

}  // namespace tesmira::conversion
