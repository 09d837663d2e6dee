// The 80-bit x87 extended format as a plain bit view.
//
// The layout of the members matches the unit's memory image of a TBYTE value (the 64-bit
// significand first, then the sign and the biased exponent), so the x87 unit can load and store
// it directly; nothing else in the program assumes anything about `long double`.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace tesmira {

struct Extended {
  std::uint64_t significand = 0;    // explicit integer bit in bit 63
  std::uint16_t sign_exponent = 0;  // sign in bit 15, exponent biased by 16383 below it

  static constexpr int kBias = 16383;
  static constexpr std::uint16_t kMaxExponent = 0x7FFF;

  static constexpr Extended FromFields(bool negative, std::uint16_t biased_exponent,
                                       std::uint64_t significand) {
    return Extended{significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) |
                                                            (biased_exponent & 0x7FFF))};
  }

  constexpr bool Negative() const { return (sign_exponent & 0x8000) != 0; }
  constexpr std::uint16_t BiasedExponent() const { return sign_exponent & 0x7FFF; }
  constexpr bool IsZero() const { return BiasedExponent() == 0 && significand == 0; }
  constexpr bool IsInfinity() const {
    return BiasedExponent() == kMaxExponent && significand == 0x8000000000000000ULL;
  }
  constexpr bool IsNaN() const { return BiasedExponent() == kMaxExponent && !IsInfinity(); }
  constexpr bool IsFinite() const { return BiasedExponent() != kMaxExponent; }
  // The exponent is set but the integer bit is not: no number to the unit, which rejects it as
  // an invalid operand. Every value the unit makes is normal, denormal, zero, infinite or NaN.
  constexpr bool IsUnnormal() const { return BiasedExponent() != 0 && (significand >> 63) == 0; }
  // A finite value with the integer bit set, as the unit keeps every value it can.
  constexpr bool IsNormal() const {
    return BiasedExponent() != 0 && IsFinite() && (significand >> 63) != 0;
  }
  // A number the exact arithmetic can take: finite and not unnormal.
  constexpr bool IsFiniteNumber() const { return IsFinite() && !IsUnnormal(); }
  constexpr Extended Abs() const { return Extended{significand, BiasedExponent()}; }
  constexpr Extended Negated() const {
    return Extended{significand, static_cast<std::uint16_t>(sign_exponent ^ 0x8000)};
  }

  // Computes e with 2^e <= |x| < 2^(e+1) for a finite non-zero value; denormals count their
  // leading zeros. Inline: the display's digit estimate starts from it.
  constexpr int BinaryExponent() const {
    const int biased = BiasedExponent();
    if (biased != 0) return biased - kBias;
    // A denormal holds significand x 2^(1 - bias - 63).
    const int top = 63 - std::countl_zero(significand);
    return top + 1 - kBias - 63;
  }

  friend constexpr bool operator==(const Extended& a, const Extended& b) {
    return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
  }
};

// The 80 bits as 20 hexadecimal digits, sign and exponent first: 1 is "3FFF8000000000000000".
std::string ToHex(const Extended& x);
// The reverse of ToHex; false when the text is not 20 hexadecimal digits.
bool ExtendedFromHex(const std::string& hex, Extended& out);

// A double's 64 bits as 16 hexadecimal digits, and back.
std::string DoubleToHex(double d);
bool DoubleFromHex(const std::string& hex, double& out);

// An unsigned integer as an Extended, exactly: FromUnsigned(10) -> 4002A000000000000000.
constexpr Extended FromUnsigned(std::uint64_t v) {
  if (v == 0) return Extended{};
  const int shift = std::countl_zero(v);
  return Extended::FromFields(false, static_cast<std::uint16_t>(Extended::kBias + 63 - shift),
                              v << shift);
}

// An integral Extended from 0 up to below 2^64 as an unsigned integer, the reverse of FromUnsigned.
constexpr std::uint64_t ToUnsigned(const Extended& x) {
  if (x.IsZero()) return 0;
  const int e = x.BiasedExponent() - Extended::kBias;
  return e >= 63 ? x.significand : x.significand >> (63 - e);
}

// Widens a double exactly (every double, subnormals included, is a normal Extended). Inline: it
// is fld qword in integers, on the way of every operand.
constexpr Extended Widen(double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const bool negative = (bits >> 63) != 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((1ULL << 52) - 1);
  if (exponent == 0x7FF) {
    // Infinity keeps its integer bit alone; a NaN keeps its payload and is made quiet as fld does.
    const std::uint64_t sig =
        fraction == 0 ? 0x8000000000000000ULL : 0xC000000000000000ULL | (fraction << 11);
    return Extended::FromFields(negative, Extended::kMaxExponent, sig);
  }
  if (exponent == 0) {
    if (fraction == 0) return Extended::FromFields(negative, 0, 0);
    // Subnormal double: value = fraction x 2^-1074; normalise it.
    const int shift = std::countl_zero(fraction);
    const int e = -1074 + (63 - shift);
    return Extended::FromFields(negative, static_cast<std::uint16_t>(e + Extended::kBias),
                                fraction << shift);
  }
  return Extended::FromFields(negative,
                              static_cast<std::uint16_t>(exponent - 1023 + Extended::kBias),
                              0x8000000000000000ULL | (fraction << 11));
}

}  // namespace tesmira
