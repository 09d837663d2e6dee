// The one rounding step of the software unit: every instruction computes its exact result, or
// enough of it with a sticky bit, and leaves the rest to these functions. Inline: it is the end
// of every instruction.
#pragma once

#include <bit>
#include <cstdint>

#include "extended.h"
#include "x87_types.h"

namespace tesmira::soft {

using Wide = unsigned __int128;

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

namespace detail {

struct Format {
  int precision;     // significand bits, the integer bit included
  int min_exponent;  // of the smallest normal value
  int max_exponent;  // of the largest finite value
};

constexpr Format kExtendedFormat{64, -16382, 16383};
constexpr Format kDoubleFormat{53, -1022, 1023};
constexpr Format kSingleFormat{24, -126, 127};
constexpr Format kHalfFormat{11, -14, 15};

// A rounded result: significand x 2^(exponent - precision + 1). A significand below
// 2^(precision - 1) is subnormal (or zero) at the smallest exponent; infinite overrides both.
struct Rounded {
  std::uint64_t significand;
  int exponent;
  bool infinite;
};

// The significand without its low `drop` bits (drop >= 2, any size above), rounded; rounding up
// may carry one bit above the kept ones.
inline Wide KeepRounded(bool negative, Wide significand, int drop, x87::Rounding rounding,
                        bool& inexact) {
  const Wide jammed = ShiftRightJam(significand, drop - 2);
  const auto rest = static_cast<unsigned>(jammed & 3);
  const Wide kept = jammed >> 2;
  inexact = rest != 0;
  return kept + RoundsAway(negative, (kept & 1) != 0, rest, rounding);
}

template <Format f>
Rounded Round(bool negative, int exponent, Wide significand, x87::Rounding rounding,
              std::uint16_t& status) {
  const std::uint64_t top = std::uint64_t{1} << (f.precision - 1);
  // First as if the exponent had no bound: that result decides overflow and tininess.
  bool inexact;
  Wide kept = KeepRounded(negative, significand, 128 - f.precision, rounding, inexact);
  int e = exponent;
  if (kept == Wide{top} << 1) {
    kept = top;
    ++e;
  }
  if (e > f.max_exponent) [[unlikely]] {
    status |= x87::kStatusOverflow | x87::kStatusPrecision;
    // Rounding toward zero, or away from the sign's infinity, stops at the largest finite value.
    const bool to_infinity = rounding == x87::Rounding::Nearest ||
                             (rounding == x87::Rounding::Up && !negative) ||
                             (rounding == x87::Rounding::Down && negative);
    if (to_infinity) return Rounded{0, 0, true};
    return Rounded{(top << 1) - 1, f.max_exponent, false};
  }
  if (exponent >= f.min_exponent) [[likely]] {
    if (inexact) status |= x87::kStatusPrecision;
    return Rounded{static_cast<std::uint64_t>(kept), e, false};
  }
  const bool tiny = e < f.min_exponent;
  // Below the normal range the last kept bit is worth 2^(min_exponent - precision + 1). The
  // shift is capped where everything is sticky already.
  const int below = f.min_exponent - exponent;
  const int drop = 128 - f.precision + (below < 200 ? below : 200);
  kept = KeepRounded(negative, significand, drop, rounding, inexact);
  if (inexact)
    status |= tiny ? x87::kStatusUnderflow | x87::kStatusPrecision : x87::kStatusPrecision;
  return Rounded{static_cast<std::uint64_t>(kept), f.min_exponent, false};
}

}  // namespace detail

// Rounds significand x 2^(exponent - 127), the significand's top bit set and bit 0 standing for
// any lower bits, to an Extended: to 64 bits, or at the denormals' precision below 2^-16382.
// Raises precision when inexact, underflow when the result is tiny after rounding (to 64 bits,
// with the exponent unbounded) and inexact, overflow (and precision) above the largest finite
// value, which gives infinity or the largest finite value by the rounding.
inline Extended RoundToExtended(bool negative, int exponent, Wide significand,
                                x87::Rounding rounding, std::uint16_t& status) {
  using namespace detail;
  const Rounded r = Round<kExtendedFormat>(negative, exponent, significand, rounding, status);
  if (r.infinite) return Extended::FromFields(negative, Extended::kMaxExponent, 1ULL << 63);
  // A denormal (or zero) keeps the exponent field 0; rounding up to 2^-16382 makes it normal.
  const bool normal = (r.significand >> 63) != 0;
  return Extended::FromFields(negative,
                              normal ? static_cast<std::uint16_t>(r.exponent + Extended::kBias) : 0,
                              r.significand);
}

// The same for a magnitude of n words (the lowest first), worth words x 2^exp2: its top 127 bits
// with every bit below them gathered into bit 0, which is all the rounding needs. Zero gives a
// zero of the sign and raises nothing.
inline Extended RoundToExtended(bool negative, long long exp2, const std::uint64_t* words, int n,
                                x87::Rounding rounding, std::uint16_t& status) {
  int i = n - 1;
  while (i >= 0 && words[i] == 0) --i;
  if (i < 0) return Extended::FromFields(negative, 0, 0);
  const int lead = std::countl_zero(words[i]);
  const std::uint64_t below = i >= 1 ? words[i - 1] : 0;
  const std::uint64_t next = i >= 2 ? words[i - 2] : 0;
  Wide significand = Wide{words[i]} << 64 | below;
  bool sticky;
  if (lead == 0) {
    sticky = next != 0;
  } else {
    significand = significand << lead | next >> (64 - lead);
    sticky = (next << lead) != 0;
  }
  for (int k = i - 3; k >= 0 && !sticky; --k) sticky = words[k] != 0;
  const long long exponent = 64LL * i + 63 - lead + exp2;
  return RoundToExtended(negative, static_cast<int>(exponent), significand | Wide{sticky}, rounding,
                         status);
}

// |v| rounded to an integer by the rounding (as for v's sign), for v below 2^64; `inexact` tells
// whether it moved. Rounding up may give 2^64.
inline Wide RoundToWhole(const Unpacked& v, x87::Rounding rounding, bool& inexact) {
  inexact = false;
  if (v.exponent >= 63) return Wide{v.significand} << (v.exponent - 63);
  // The units' bit of significand x 2^(exponent - 63) lies 63 - exponent bits up.
  return detail::KeepRounded(v.negative, Wide{v.significand} << 64, 127 - v.exponent, rounding,
                             inexact);
}

// The same to a double's 53 bits and exponent range; gives the double's bit pattern.
inline std::uint64_t RoundToDouble(bool negative, int exponent, Wide significand,
                                   x87::Rounding rounding, std::uint16_t& status) {
  using namespace detail;
  const Rounded r = Round<kDoubleFormat>(negative, exponent, significand, rounding, status);
  const std::uint64_t sign = std::uint64_t{negative} << 63;
  if (r.infinite) return sign | 0x7FF0000000000000ULL;
  constexpr std::uint64_t kHidden = 1ULL << 52;
  if ((r.significand & kHidden) == 0) return sign | r.significand;  // subnormal or zero
  return sign | static_cast<std::uint64_t>(r.exponent + 1023) << 52 | (r.significand - kHidden);
}

// The same to any binary interchange format of f's precision and range, such as binary32 or
// binary16; gives its bit pattern in the low bits.
template <detail::Format f>
std::uint64_t RoundToBinary(bool negative, int exponent, Wide significand, x87::Rounding rounding,
                            std::uint16_t& status) {
  using namespace detail;
  constexpr int kFractionBits = f.precision - 1;
  constexpr int kExponentBits = std::bit_width(static_cast<unsigned>(f.max_exponent)) + 1;
  const Rounded r = Round<f>(negative, exponent, significand, rounding, status);
  const std::uint64_t sign = std::uint64_t{negative} << (kFractionBits + kExponentBits);
  if (r.infinite) return sign | ((std::uint64_t{1} << kExponentBits) - 1) << kFractionBits;
  constexpr std::uint64_t kHidden = std::uint64_t{1} << kFractionBits;
  if ((r.significand & kHidden) == 0) return sign | r.significand;  // subnormal or zero
  return sign | static_cast<std::uint64_t>(r.exponent + f.max_exponent) << kFractionBits |
         (r.significand - kHidden);
}

// A value that is exact at 64 bits (no rounding in the normal range) as an Extended.
inline Extended RoundToExtended(const Unpacked& v, x87::Rounding rounding, std::uint16_t& status) {
  return RoundToExtended(v.negative, v.exponent, Wide{v.significand} << 64, rounding, status);
}

}  // namespace tesmira::soft
