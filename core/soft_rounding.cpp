#include "soft_rounding.h"

namespace tesmira::soft {

namespace {

struct Format {
  int precision;     // significand bits, the integer bit included
  int min_exponent;  // of the smallest normal value
  int max_exponent;  // of the largest finite value
};

constexpr Format kExtendedFormat{64, -16382, 16383};
constexpr Format kDoubleFormat{53, -1022, 1023};

// A rounded result: significand x 2^(exponent - precision + 1). A significand below
// 2^(precision - 1) is subnormal (or zero) at the smallest exponent; infinite overrides both.
struct Rounded {
  std::uint64_t significand;
  int exponent;
  bool infinite;
};

// Keeps the top bits of significand x 2^(exponent - 127) down to the bit worth
// 2^(exponent - 127 + drop), rounded; drop >= 2, any size above.
// Rounding up may carry one bit above the kept ones.
Wide KeepRounded(bool negative, Wide significand, int drop, x87::Rounding rounding, bool& inexact) {
  const Wide jammed = ShiftRightJam(significand, drop - 2);
  const auto rest = static_cast<unsigned>(jammed & 3);
  const Wide kept = jammed >> 2;
  inexact = rest != 0;
  return kept + RoundsAway(negative, (kept & 1) != 0, rest, rounding);
}

Rounded Round(const Format& f, bool negative, int exponent, Wide significand,
              x87::Rounding rounding, std::uint16_t& status) {
  const std::uint64_t top = std::uint64_t{1} << (f.precision - 1);
  // First as if the exponent had no bound: that result decides overflow and tininess.
  bool inexact;
  Wide kept = KeepRounded(negative, significand, 128 - f.precision, rounding, inexact);
  int e = exponent;
  if (kept == Wide{top} << 1) {
    kept = top;
    ++e;
  }
  if (e > f.max_exponent) {
    status |= kOverflow | kPrecision;
    // Rounding toward zero, or away from the sign's infinity, stops at the largest finite value.
    const bool to_infinity = rounding == x87::Rounding::Nearest ||
                             (rounding == x87::Rounding::Up && !negative) ||
                             (rounding == x87::Rounding::Down && negative);
    if (to_infinity) return Rounded{0, 0, true};
    return Rounded{(top << 1) - 1, f.max_exponent, false};
  }
  if (exponent >= f.min_exponent) {
    if (inexact) status |= kPrecision;
    return Rounded{static_cast<std::uint64_t>(kept), e, false};
  }
  const bool tiny = e < f.min_exponent;
  // Below the normal range the last kept bit is worth 2^(min_exponent - precision + 1). The
  // shift is capped where everything is sticky already.
  const int below = f.min_exponent - exponent;
  const int drop = 128 - f.precision + (below < 200 ? below : 200);
  kept = KeepRounded(negative, significand, drop, rounding, inexact);
  if (inexact) status |= tiny ? kUnderflow | kPrecision : kPrecision;
  return Rounded{static_cast<std::uint64_t>(kept), f.min_exponent, false};
}

}  // namespace

Extended RoundToExtended(bool negative, int exponent, Wide significand, x87::Rounding rounding,
                         std::uint16_t& status) {
  const Rounded r = Round(kExtendedFormat, negative, exponent, significand, rounding, status);
  if (r.infinite) return Extended::FromFields(negative, Extended::kMaxExponent, 1ULL << 63);
  // A denormal (or zero) keeps the exponent field 0; rounding up to 2^-16382 makes it normal.
  const bool normal = (r.significand >> 63) != 0;
  return Extended::FromFields(negative,
                              normal ? static_cast<std::uint16_t>(r.exponent + Extended::kBias) : 0,
                              r.significand);
}

Wide RoundToWhole(const Unpacked& v, x87::Rounding rounding, bool& inexact) {
  inexact = false;
  if (v.exponent >= 63) return Wide{v.significand} << (v.exponent - 63);
  // The units' bit of significand x 2^(exponent - 63) lies 63 - exponent bits up.
  return KeepRounded(v.negative, Wide{v.significand} << 64, 127 - v.exponent, rounding, inexact);
}

std::uint64_t RoundToDouble(bool negative, int exponent, Wide significand, x87::Rounding rounding,
                            std::uint16_t& status) {
  const Rounded r = Round(kDoubleFormat, negative, exponent, significand, rounding, status);
  const std::uint64_t sign = std::uint64_t{negative} << 63;
  if (r.infinite) return sign | 0x7FF0000000000000ULL;
  constexpr std::uint64_t kHidden = 1ULL << 52;
  if ((r.significand & kHidden) == 0) return sign | r.significand;  // subnormal or zero
  return sign | static_cast<std::uint64_t>(r.exponent + 1023) << 52 | (r.significand - kHidden);
}

}  // namespace tesmira::soft
