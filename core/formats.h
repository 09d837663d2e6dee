// The binary formats a course compares: binary16, binary32, binary64 and the x87's 80 bits. A
// value is rounded into each once, from its exact value, by the software unit's one rounding step,
// so that every build gives the same bits; the patterns decode back to exact values, and step to
// their neighbours, for a pupil who flips bits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exact.h"
#include "extended.h"
#include "x87_types.h"

namespace tesmira {

enum class BinaryFormat : std::uint8_t { kHalf, kSingle, kDouble, kExtended };
inline constexpr std::array<BinaryFormat, 4> kBinaryFormats = {
    BinaryFormat::kHalf, BinaryFormat::kSingle, BinaryFormat::kDouble, BinaryFormat::kExtended};

struct FormatInfo {
  std::string_view name;  // "binary16", "binary32", "binary64", "80-bit"
  int bits;               // 16, 32, 64, 80
  int exponent_bits;      // 5, 8, 11, 15
  int fraction_bits;      // the significand's stored bits: 10, 23, 52, 64 (its integer bit too)
  int precision;          // the significand's bits, the hidden one included: 11, 24, 53, 64
  int min_exponent;       // of the smallest normal value
  int max_exponent;       // of the largest finite value
};
const FormatInfo& InfoOf(BinaryFormat format);

// A bit pattern of a format: the low `bits` bits of `low`, and for the 80-bit format its sign and
// exponent in `high` (the significand, with its integer bit, in `low`).
struct FormatBits {
  BinaryFormat format = BinaryFormat::kDouble;
  std::uint64_t low = 0;
  std::uint16_t high = 0;
  bool operator==(const FormatBits&) const = default;
};

FormatBits BitsOf(double d);
FormatBits BitsOf(const Extended& x);
Extended ExtendedOf(const FormatBits& b);  // of an 80-bit pattern
double DoubleOf(const FormatBits& b);      // of a binary64 pattern

enum class FormatClass : std::uint8_t { kZero, kSubnormal, kNormal, kInfinity, kNaN };
// The 80-bit patterns the x87 does not take (an unnormal, a pseudo-NaN) count as NaN.
FormatClass ClassOf(const FormatBits& b);
// "zero", "subnormal", "normal", "infinity", "nan": the class as programs name it.
const char* ClassName(FormatClass c);
bool Negative(const FormatBits& b);
// The biased exponent field, and the significand field as stored (for the 80-bit format, with
// its integer bit).
std::uint32_t ExponentField(const FormatBits& b);
std::uint64_t FractionField(const FormatBits& b);
// The pattern's exact value; none for an infinity or a NaN.
std::optional<Exact> ExactOf(const FormatBits& b);

// The pattern's hexadecimal digits, 4, 8, 16 or 20 of them: "2E66", "3FFBCCCCCCCCCCCCCCCD".
std::string HexOf(const FormatBits& b);

// The neighbouring pattern up (toward +infinity) or down: through zero to the other sign's
// smallest subnormal, and to the infinities past the largest finite value; an infinity going
// further, and a NaN, stay.
FormatBits Next(const FormatBits& b, bool up);

// A value rounded once into a format, and how the rounding went: the unit's flags (precision,
// underflow, overflow, as a store raises them) and its direction from the exact value.
struct FormatRounding {
  FormatBits bits;
  x87::Flags flags;
  int direction = 0;  // -1 down, 0 exact, 1 up
};
FormatRounding RoundOnce(const Exact& v, BinaryFormat format,
                         x87::Rounding rounding = x87::Rounding::Nearest);

}  // namespace tesmira
