// The one rounding step of the software unit: every instruction computes its exact result, or
// enough of it with a sticky bit, and leaves the rest to these functions.
#pragma once

#include <cstdint>

#include "extended.h"
#include "x87_types.h"

namespace tesmira::soft {

using Wide = unsigned __int128;

// The status word's exception bits, which a session accumulates.
inline constexpr std::uint16_t kInvalid = 0x01;
inline constexpr std::uint16_t kDenormal = 0x02;
inline constexpr std::uint16_t kZeroDivide = 0x04;
inline constexpr std::uint16_t kOverflow = 0x08;
inline constexpr std::uint16_t kUnderflow = 0x10;
inline constexpr std::uint16_t kPrecision = 0x20;

// A finite non-zero value as the instructions compute with it: significand x 2^(exponent - 63),
// the significand's top bit set. The exponent has no bound here.
struct Unpacked {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

// x >> n with every bit shifted out gathered into bit 0, for any n >= 0: the bits kept and
// whether anything below them was set, which is all the rounding needs.
constexpr Wide ShiftRightJam(Wide x, int n) {
  if (n == 0) return x;
  if (n >= 128) return x != 0;
  return (x >> n) | ((x & ((Wide{1} << n) - 1)) != 0);
}

// Whether a value with the given sign, its last kept bit odd or even, and `rest` the two bits
// below it (the half bit, then the sticky bit), rounds away from zero.
constexpr bool RoundsAway(bool negative, bool odd, unsigned rest, x87::Rounding rounding) {
  switch (rounding) {
    case x87::Rounding::Nearest:
      return rest > 2 || (rest == 2 && odd);
    case x87::Rounding::Down:
      return negative && rest != 0;
    case x87::Rounding::Up:
      return !negative && rest != 0;
    case x87::Rounding::TowardZero:
      break;
  }
  return false;
}

// Rounds significand x 2^(exponent - 127), the significand's top bit set and bit 0 standing for
// any lower bits, to an Extended: to 64 bits, or at the denormals' precision below 2^-16382.
// Raises precision when inexact, underflow when the result is tiny after rounding (to 64 bits,
// with the exponent unbounded) and inexact, overflow (and precision) above the largest finite
// value, which gives infinity or the largest finite value by the rounding.
Extended RoundToExtended(bool negative, int exponent, Wide significand, x87::Rounding rounding,
                         std::uint16_t& status);

// The same to a double's 53 bits and exponent range; gives the double's bit pattern.
std::uint64_t RoundToDouble(bool negative, int exponent, Wide significand, x87::Rounding rounding,
                            std::uint16_t& status);

// |v| rounded to an integer by the rounding (as for v's sign), for v below 2^64; `inexact` tells
// whether it moved. Rounding up may give 2^64.
Wide RoundToWhole(const Unpacked& v, x87::Rounding rounding, bool& inexact);

// A value that is exact at 64 bits (no rounding in the normal range) as an Extended.
inline Extended RoundToExtended(const Unpacked& v, x87::Rounding rounding, std::uint16_t& status) {
  return RoundToExtended(v.negative, v.exponent, Wide{v.significand} << 64, rounding, status);
}

}  // namespace tesmira::soft
