// The software unit's common case of fadd, fmul, fdiv, frndint and fstp qword: positive normal
// operands, rounding to nearest (ties to even, the working setting), a result in the normal range.
//
// There no flag but precision can arise, so the steps need neither the operands' classes nor a
// status word: the session's instructions (soft_unit.cpp) start here and raise precision from
// `inexact`, and the conversions, which read no flags, call these directly as their fast path, on
// either unit, as the x87's own loads and stores are slow. Outside the common case they give
// nothing, and the session's general path, or the unit, takes the step. Inline: they are the inner
// steps of the conversions.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "extended.h"
#include "soft_rounding.h"

namespace tesmira::soft::fast {

namespace detail {

inline int Exponent(const Extended& x) {
  return x.BiasedExponent() - Extended::kBias;
}

// Whether a value whose last kept bits are `kept`, with `rest` below them, rounds up to nearest,
// ties to even, where `half` is what rest would be at exactly half a unit of the last place.
template <typename Rest>
constexpr bool TiesToEven(std::uint64_t kept, Rest rest, Rest half) {
  return rest > half || (rest == half && (kept & 1) != 0);
}

// The Extended 2^e * (significand + round_up), normalised again when rounding carries out;
// nothing outside the normal range.
inline std::optional<Extended> Rounded(std::uint64_t significand, bool round_up, int e) {
  if (round_up && ++significand == 0) {
    significand = std::uint64_t{1} << 63;
    ++e;
  }
  if (e < 1 - Extended::kBias || e > Extended::kBias) return std::nullopt;
  return Extended::FromFields(false, static_cast<std::uint16_t>(Extended::kBias + e), significand);
}

}  // namespace detail

// fadd: a + b, for a positive normal a and a b that is positive normal or zero. `inexact`
// tells whether the sum was rounded, wherever a result is given.
inline std::optional<Extended> Add(const Extended& a, const Extended& b, bool& inexact) {
  inexact = false;
  if (b.IsZero()) return a;
  const bool b_larger = detail::Exponent(b) > detail::Exponent(a);
  const Extended& large = b_larger ? b : a;
  const Extended& small = b_larger ? a : b;
  const int shift = detail::Exponent(large) - detail::Exponent(small);
  // Less than half of the larger one's last place: the sum rounds to the larger.
  if (shift > 64) {
    inexact = true;
    return large;
  }
  // The larger significand at bits 63 ... 126, the smaller below it by the exponents' difference.
  // At a difference of 64 its last bit falls off: as a sticky bit at bit 0 it still tells a tie
  // from a sum above it, below any rounding position.
  Wide sum = Wide{large.significand} << 63;
  sum += shift <= 63 ? Wide{small.significand} << (63 - shift)
                     : Wide{(small.significand >> 1) | (small.significand & 1)};
  const int cut = (sum >> 127) != 0 ? 64 : 63;
  const auto kept = static_cast<std::uint64_t>(sum >> cut);
  const Wide rest = sum & ((Wide{1} << cut) - 1);
  const Wide half = Wide{1} << (cut - 1);
  inexact = rest != 0;
  return detail::Rounded(kept, detail::TiesToEven(kept, rest, half),
                         detail::Exponent(large) + cut - 63);
}

// fmul: a * b.
inline std::optional<Extended> Multiply(const Extended& a, const Extended& b, bool& inexact) {
  const Wide p = Wide{a.significand} * b.significand;  // from 2^126 to below 2^128
  const int cut = (p >> 127) != 0 ? 64 : 63;
  const auto kept = static_cast<std::uint64_t>(p >> cut);
  const Wide rest = p & ((Wide{1} << cut) - 1);
  const Wide half = Wide{1} << (cut - 1);
  inexact = rest != 0;
  return detail::Rounded(kept, detail::TiesToEven(kept, rest, half),
                         detail::Exponent(a) + detail::Exponent(b) + cut - 63);
}

// fdiv: a / b.
inline std::optional<Extended> Divide(const Extended& a, const Extended& b, bool& inexact) {
  // The quotient of the significands lies between 1/2 and 2: shifted by 64 or by 63 it has
  // exactly 64 bits.
  int shift = 64;
  Wide q = (Wide{a.significand} << shift) / b.significand;
  if ((q >> 64) != 0) q = (Wide{a.significand} << --shift) / b.significand;
  // Twice the remainder against the divisor: a half is then the divisor itself.
  const Wide twice_rest = 2 * ((Wide{a.significand} << shift) - q * b.significand);
  const auto kept = static_cast<std::uint64_t>(q);
  inexact = twice_rest != 0;
  return detail::Rounded(kept, detail::TiesToEven(kept, twice_rest, Wide{b.significand}),
                         detail::Exponent(a) - detail::Exponent(b) + 63 - shift);
}

// A divisor that is divided by again and again (a table's entry), with the reciprocal of its
// significand: v = floor((2^128 - 1) / significand) - 2^64. Dividing by it is then two
// multiplications and an exact remainder check instead of a 128-by-64-bit division, with the same
// quotient (Moller and Granlund, "Improved division by invariant integers").
struct Divisor {
  Extended value;
  std::uint64_t reciprocal;

  static constexpr Divisor Of(const Extended& d) {
    // The quotient lies in [2^64, 2^65): its low 64 bits are v.
    return Divisor{d, static_cast<std::uint64_t>(~Wide{0} / d.significand)};
  }
};

// fdiv: a / b, with b's reciprocal.
inline std::optional<Extended> Divide(const Extended& a, const Divisor& b, bool& inexact) {
  const std::uint64_t d = b.value.significand;
  // The numerator a.significand * 2^shift as two words u1:u0 with u1 < d, so that the quotient
  // has 64 bits: shifted by 64 when a < b, else by 63.
  const int shift = a.significand < d ? 64 : 63;
  const std::uint64_t u1 = shift == 64 ? a.significand : a.significand >> 1;
  const std::uint64_t u0 = shift == 64 ? 0 : a.significand << 63;
  // The estimate q = v * u1 + (u1 + 1) * 2^64 + u0 is the quotient or one above or below it;
  // the remainder, computed modulo 2^64, tells which.
  const Wide estimate = Wide{b.reciprocal} * u1 + ((Wide{u1} + 1) << 64) + u0;
  auto q = static_cast<std::uint64_t>(estimate >> 64);
  std::uint64_t r = u0 - q * d;
  if (r > static_cast<std::uint64_t>(estimate)) {
    --q;
    r += d;
  }
  if (r >= d) [[unlikely]] {
    ++q;
    r -= d;
  }
  // Ties to even: 2r against d, without computing 2r, which may not fit.
  const std::uint64_t beyond = d - r;
  inexact = r != 0;
  return detail::Rounded(q, detail::TiesToEven(q, r, beyond),
                         detail::Exponent(a) - detail::Exponent(b.value) + 63 - shift);
}

// frndint of a positive value from 1 up to 2^64, as an unsigned integer; nothing for other
// values.
inline std::optional<std::uint64_t> RoundToInteger(const Extended& v, bool& inexact) {
  const int e = detail::Exponent(v);
  inexact = false;
  if (e < 0 || e > 63) return std::nullopt;
  if (e == 63) return v.significand;
  const std::uint64_t kept = v.significand >> (63 - e);
  // The fraction's bits moved to the top of a word: a half is then the top bit alone.
  const std::uint64_t fraction = v.significand << (e + 1);
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  inexact = fraction != 0;
  return kept + detail::TiesToEven(kept, fraction, kHalf);
}

// fstp qword: x rounded to a double, for zero and for values whose double is normal; nothing
// for the rest (a value below the smallest normal double is rounded at the subnormals'
// precision, and overflow is the unit's to raise).
inline std::optional<double> Store(const Extended& x, bool& inexact) {
  inexact = false;
  const std::uint64_t sign = std::uint64_t{x.Negative()} << 63;
  if (x.IsZero()) return std::bit_cast<double>(sign);
  if (!x.IsNormal()) return std::nullopt;
  int e = detail::Exponent(x);
  if (e < -1022) return std::nullopt;
  // 53 of the 64 bits are kept; the 11 below decide the rounding.
  std::uint64_t kept = x.significand >> 11;
  const std::uint64_t rest = x.significand & 0x7FF;
  inexact = rest != 0;
  if (detail::TiesToEven(kept, rest, std::uint64_t{0x400}) && ++kept == std::uint64_t{1} << 53) {
    kept >>= 1;
    ++e;
  }
  if (e > 1023) return std::nullopt;
  const std::uint64_t fraction = kept & ((std::uint64_t{1} << 52) - 1);
  return std::bit_cast<double>(sign | static_cast<std::uint64_t>(e + 1023) << 52 | fraction);
}

}  // namespace tesmira::soft::fast
