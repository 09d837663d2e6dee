// Exact arithmetic on binary and decimal numbers, in integers only.
//
// Every double, every Extended and every decimal text is a number m x 2^p2 x 5^p5 with an integer
// m, and so are their sums, differences and products: this unit computes them without rounding,
// to tell how far a rounded step went. It never touches the x87 unit, so it can run between the
// unit's steps without changing a flag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extended.h"
#include "number_parts.h"

namespace tesmira {

// An unsigned integer of any size in 32-bit words, least significant first, without leading
// zero words.
struct BigUnsigned {
  std::vector<std::uint32_t> words;

  static BigUnsigned Of(std::uint64_t v);
  bool IsZero() const { return words.empty(); }
  // this := this * m + a
  void MultiplyAdd(std::uint32_t m, std::uint32_t a);
  void ShiftLeft(std::int64_t bits);
  void MultiplyByPowerOfFive(std::int64_t k);
  // this := this / d; returns the remainder.
  std::uint32_t DivideBySmall(std::uint32_t d);
  // BigUnsigned::Of(1234).ToDecimal() -> "1234"; zero is "0".
  std::string ToDecimal() const;
};

// -1, 0 or 1 as a is below, equal to or above b.
int Compare(const BigUnsigned& a, const BigUnsigned& b);
BigUnsigned ExactSum(const BigUnsigned& a, const BigUnsigned& b);
// a - b for a >= b.
BigUnsigned ExactDifference(const BigUnsigned& a, const BigUnsigned& b);
BigUnsigned ExactProduct(const BigUnsigned& a, const BigUnsigned& b);

// The number (-1)^negative x magnitude x 2^p2 x 5^p5.
struct Exact {
  bool negative = false;
  BigUnsigned magnitude;
  std::int64_t p2 = 0;
  std::int64_t p5 = 0;
};

// The exact value of a finite normal or denormal Extended.
Exact ExactOf(const Extended& x);
// 10^n, also for negative n.
Exact ExactPowerOfTen(std::int64_t n);
// The value of a decimal text: its significant digits ("15", no leading zero) times 10^exponent.
// ExactFromDigits(false, "15", -1) is 1.5.
Exact ExactFromDigits(bool negative, std::string_view digits, std::int64_t exponent);

int Sign(const Exact& a);
Exact Negate(Exact a);
Exact Magnitude(Exact a);
Exact ExactSum(const Exact& a, const Exact& b);
Exact ExactDifference(const Exact& a, const Exact& b);
Exact ExactProduct(const Exact& a, const Exact& b);
// -1, 0 or 1 as a is below, equal to or above b.
int Compare(const Exact& a, const Exact& b);

// All the digits of v in digit form, |v| = 0.d1 d2 d3... x 10^exponent, without trailing zeros;
// no digits for zero.
DigitForm DigitFormOf(const Exact& v);

// Rounds d to at most `n` significant digits, half up on the first digit cut off, and drops the
// trailing zeros; true when digits were cut off: ({"1234567", 1}, 6) -> {"123457", 1}.
bool RoundToSignificant(DigitForm& d, std::size_t n);

// Positional while that takes at most `limit` digits, else the first `shown` digits and "E":
// {false, "15", 1} -> "1.5"; with limit 0, {false, "15", 21} -> "1.5E20".
std::string DecimalText(const DigitForm& d, std::int64_t limit, std::size_t shown = 40);
// All digits while the positional form needs at most 60, else the first 40 and the exponent.
std::string DecimalText(const Exact& v);

// The exact decimal value of a finite binary number, as DecimalText(Exact) writes it:
// ExactDecimal(0.5) -> "0.5", the Extended nearest 0.1 ->
// "1.000000000000000000013552527156068805425...E-1". Infinities and NaNs give "INF", "-INF" and
// "NAN".
std::string ExactDecimal(const Extended& x);
std::string ExactDecimal(double d);

}  // namespace tesmira
