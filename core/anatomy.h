// The anatomy of a stored number: its fields, the value they stand for, its exact decimal and the
// numbers of its format just below and just above it.
//
// Everything is read from the bits in integers, as the exact arithmetic does, so taking a number
// apart never touches the x87 unit or its flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exact.h"
#include "extended.h"
#include "formats.h"

namespace tesmira {

// What an encoding is. The last four are 80-bit encodings that no double widens to and that the
// unit never makes.
enum class NumberClass {
  kZero,
  kNegativeZero,
  kSubnormal,  // exponent field 0, integer bit 0: 0.f x 2^(smallest exponent)
  kNormal,
  kInfinity,
  kNaN,
  kPseudoDenormal,  // exponent field 0 with the integer bit set: read as the smallest exponent
  kUnnormal,        // exponent field set, integer bit 0: the unit rejects it as an operand
  kPseudoInfinity,  // exponent field all ones, integer bit 0: no number either
  kPseudoNaN,
};

// A neighbour of a number, with what a reader needs of it.
struct DoubleNeighbour {
  double value = 0;
  std::uint64_t bits = 0;
  std::string exact;  // ExactDecimal of it; "INF" or "-INF" beyond the largest double
};

struct ExtendedNeighbour {
  Extended value;
  std::string exact;
};

struct DoubleAnatomy {
  std::uint64_t bits = 0;
  bool negative = false;
  std::uint32_t exponent_field = 0;  // the 11 bits
  // The exponent e that the field stands for in lead.fraction x 2^e: field - 1023, or -1022 for
  // a zero and the subnormals; none for an infinity or a NaN.
  std::optional<int> exponent;
  int lead = 0;                // the hidden bit: 1 for a normal number, else 0
  std::uint64_t fraction = 0;  // the 52 bits after the binary point
  NumberClass kind = NumberClass::kZero;
  std::string exact;  // ExactDecimal: "INF", "-INF", "NAN" when there is no number
  // The doubles just below and just above, as nextafter gives them: the largest double has
  // infinity above it, ±0 the smallest subnormals on either side, an infinity or a NaN none.
  std::optional<DoubleNeighbour> below, above;
  // Each gap as a power of two, 2^gap: to the neighbour below and to the one above, while both
  // are finite. They differ only at a power of two, where the gap away from zero is twice the
  // other.
  std::optional<int> gap_below, gap_above;
  // The ulp at this value: the spacing of the doubles of its binade, 2^ulp (2^-1074 for zero and
  // the subnormals); none for an infinity or a NaN.
  std::optional<int> ulp;
  // For an operand: how many ulps the stored double lies above the text's exact value (below when
  // negative), exactly.
  std::optional<Exact> text_ulp;
};

struct ExtendedAnatomy {
  Extended value;
  bool negative = false;
  std::uint32_t exponent_field = 0;  // the 15 bits
  // The exponent e in i.f x 2^e: field - 16383, or -16382 for a zero and the (pseudo-)denormals;
  // none for the encodings that hold no finite number.
  std::optional<int> exponent;
  int integer_bit = 0;         // the explicit bit 63
  std::uint64_t fraction = 0;  // the 63 bits after the binary point
  NumberClass kind = NumberClass::kZero;
  std::string exact;
  // The canonical Extended values just below and above; a pseudo-denormal has those of the
  // number it stands for. None where there is no number.
  std::optional<ExtendedNeighbour> below, above;
  std::optional<int> gap_below, gap_above, ulp;
};

// Takes a double apart: AnatomyOf(1.0) has exponent 0, fraction 0, the gap 2^-53 below and
// 2^-52 above.
DoubleAnatomy AnatomyOf(double d);
// The same for a stored operand, with its distance from the exact value of the text it was
// read from.
DoubleAnatomy AnatomyOf(double stored, const Exact& text);
ExtendedAnatomy AnatomyOf(const Extended& x);

// The exponent of the ulp of a double's binade: UlpExponent(1.0) = -52, and -1074 for zero and
// the subnormals.
std::int64_t UlpExponent(double d);
// (stored - target) in ulps of `stored`, exactly: how far a stored double lies from the number
// it stands for. Only for a finite `stored`.
Exact UlpsFrom(double stored, const Exact& target);

// A number in one of the binary formats a course compares, against the value it stands for.
enum class FormatRange {
  kExact,      // the format holds the value exactly (a subnormal too)
  kRounded,    // rounded to a normal number
  kSubnormal,  // underflows to a subnormal, rounded
  kZero,       // underflows to zero
  kOverflow,   // overflows to an infinity
};

struct FormatAnatomy {
  FormatBits bits;
  FormatClass kind = FormatClass::kZero;
  FormatRange range = FormatRange::kExact;
  std::optional<int> exponent;  // e in 1.f x 2^e (i.f for the 80 bits); none for an infinity
  std::optional<Exact> value;   // none for an infinity
  // (value - target) in the format's ulp at the value, exactly; none for an infinity.
  std::optional<Exact> error_ulp;
};

// `bits` of a format taken apart against the finite `target` it stands for.
FormatAnatomy FormatAnatomyOf(const FormatBits& bits, const Exact& target);
// The finite `target` rounded once to nearest into `format`, taken apart.
FormatAnatomy RoundedAnatomy(const Exact& target, BinaryFormat format);

}  // namespace tesmira
