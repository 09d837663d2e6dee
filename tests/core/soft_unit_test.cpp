#include "soft_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "extended.h"

#if defined(__x86_64__)
#include "x87.h"
#endif

namespace tesmira {
namespace {

using x87::Rounding;

constexpr Rounding kRoundings[] = {Rounding::Nearest, Rounding::Down, Rounding::Up,
                                   Rounding::TowardZero};

const char* RoundingName(Rounding r) {
  switch (r) {
    case Rounding::Nearest:
      return "nearest";
    case Rounding::Down:
      return "down";
    case Rounding::Up:
      return "up";
    case Rounding::TowardZero:
      break;
  }
  return "toward zero";
}

std::uint16_t StatusBits(const x87::Flags& f) {
  return static_cast<std::uint16_t>(f.invalid | f.denormal << 1 | f.zero_divide << 2 |
                                    f.overflow << 3 | f.underflow << 4 | f.precision << 5);
}

Extended Hex(const char* text) {
  Extended x;
  EXPECT_TRUE(ExtendedFromHex(text, x)) << text;
  return x;
}

// A result of either unit: an Extended, or a double's or an integer's 64 bits in the
// significand; and the six flags as status word bits.
struct Outcome {
  Extended value;
  std::uint16_t flags;
};

enum class Op { kAdd, kSubtract, kMultiply, kDivide, kSquareRoot, kRoundToInteger, kScale };

struct Case {
  Op op;
  Rounding rounding;
  const char* a;
  const char* b;
  const char* result;
  std::uint16_t flags;
};

// Answers the x87 itself gives (checked against it below, where there is one), which the model
// gives on any machine: the rules the unit adds to IEEE rounding, one row each.
const Case kRecorded[] = {
    // Tininess is judged after rounding to 64 bits: 2^-16382 - 2^-16508 rounds up to 2^-16382
    // and is not tiny; 2^-16382 - 2^-16446 is exact at 64 bits, so tiny, and only the denormals'
    // coarser precision rounds it up: underflow.
    {Op::kMultiply, Rounding::Nearest, "0001FFFFFFFFFFFFFFFE", "3FFE8000000000000001",
     "00018000000000000000", 0x20},
    {Op::kMultiply, Rounding::Nearest, "0001FFFFFFFFFFFFFFFF", "3FFE8000000000000000",
     "00018000000000000000", 0x30},
    // An exact denormal result raises nothing but the denormal operand.
    {Op::kSubtract, Rounding::Nearest, "00018000000000000001", "00018000000000000000",
     "00000000000000000001", 0x00},
    {Op::kAdd, Rounding::Nearest, "00000000000000000001", "00000000000000000001",
     "00000000000000000002", 0x02},
    // Exact cancellation gives +0, or -0 when rounding down.
    {Op::kSubtract, Rounding::Nearest, "3FFF8000000000000000", "3FFF8000000000000000",
     "00000000000000000000", 0x00},
    {Op::kSubtract, Rounding::Down, "3FFF8000000000000000", "3FFF8000000000000000",
     "80000000000000000000", 0x00},
    // Overflow: infinity to nearest, the largest finite value toward zero.
    {Op::kMultiply, Rounding::Nearest, "7FFE8000000000000000", "40008000000000000000",
     "7FFF8000000000000000", 0x28},
    {Op::kMultiply, Rounding::TowardZero, "7FFE8000000000000000", "40008000000000000000",
     "7FFEFFFFFFFFFFFFFFFF", 0x28},
    // Ties to even at the 64th bit.
    {Op::kAdd, Rounding::Nearest, "403E8000000000000001", "3FFE8000000000000000",
     "403E8000000000000002", 0x20},
    {Op::kAdd, Rounding::Nearest, "403E8000000000000000", "3FFE8000000000000000",
     "403E8000000000000000", 0x20},
    // Invalid operations give the indefinite; a divisor of zero gives infinity and no denormal.
    {Op::kSubtract, Rounding::Nearest, "7FFF8000000000000000", "7FFF8000000000000000",
     "FFFFC000000000000000", 0x01},
    {Op::kDivide, Rounding::Nearest, "00000000000000000001", "00000000000000000000",
     "7FFF8000000000000000", 0x04},
    {Op::kSquareRoot, Rounding::Nearest, "BFFF8000000000000000", "", "FFFFC000000000000000", 0x01},
    // Unnormals and pseudo-infinities are invalid operands; a pseudo-denormal reads as
    // exponent 1 and is a denormal operand.
    {Op::kAdd, Rounding::Nearest, "3FFF4000000000000000", "3FFF8000000000000000",
     "FFFFC000000000000000", 0x01},
    {Op::kMultiply, Rounding::Nearest, "7FFF0000000000000000", "3FFF8000000000000000",
     "FFFFC000000000000000", 0x01},
    {Op::kAdd, Rounding::Nearest, "00008000000000000000", "00000000000000000000",
     "00018000000000000000", 0x02},
    // A signalling NaN is quieted and raises invalid; a NaN operand hides a denormal.
    {Op::kAdd, Rounding::Nearest, "7FFF8000000000000001", "3FFF8000000000000000",
     "7FFFC000000000000001", 0x01},
    {Op::kAdd, Rounding::Nearest, "7FFFC000000000000000", "00000000000000000001",
     "7FFFC000000000000000", 0x00},
    // frndint and fscale.
    {Op::kRoundToInteger, Rounding::Nearest, "4000A000000000000000", "", "40008000000000000000",
     0x20},
    {Op::kRoundToInteger, Rounding::Up, "BFFD8000000000000000", "", "80000000000000000000", 0x20},
    {Op::kScale, Rounding::Nearest, "3FFF8000000000000000", "BFFFC000000000000000",
     "3FFE8000000000000000", 0x00},
};
// Runs a row on a unit: soft::Session, or the x87 itself through the same member names.
template <typename Unit>
Outcome Run(Unit& unit, const Case& c) {
  unit.SetRounding(c.rounding);
  const Extended a = Hex(c.a);
  const Extended b = *c.b != '\0' ? Hex(c.b) : Extended{};
  Extended r;
  switch (c.op) {
    case Op::kAdd:
      r = unit.Add(a, b);
      break;
    case Op::kSubtract:
      r = unit.Subtract(a, b);
      break;
    case Op::kMultiply:
      r = unit.Multiply(a, b);
      break;
    case Op::kDivide:
      r = unit.Divide(a, b);
      break;
    case Op::kSquareRoot:
      r = unit.SquareRoot(a);
      break;
    case Op::kRoundToInteger:
      r = unit.RoundToInteger(a);
      break;
    case Op::kScale:
      r = unit.Scale(a, b);
      break;
  }
  return {r, StatusBits(unit.TakeFlags())};
}

template <typename Unit>
void ExpectRecordedAnswers() {
  for (const Case& c : kRecorded) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b + " " + RoundingName(c.rounding));
    Unit unit;
    const Outcome o = Run(unit, c);
    EXPECT_EQ(ToHex(o.value), c.result);
    EXPECT_EQ(o.flags, c.flags);
  }
}

// fstp dword and fld dword, one row each: the float's bits in hex (or the Extended's, for a
// load), and the flags. Answers the x87 gives (checked against it below).
struct SingleCase {
  bool load;
  Rounding rounding;
  const char* from;
  const char* to;
  std::uint16_t flags;
};

const SingleCase kSingles[] = {
    {false, Rounding::Nearest, "3FFBCCCCCCCCCCCCCCCD", "3DCCCCCD", 0x20},  // 0.1
    {false, Rounding::Down, "3FFBCCCCCCCCCCCCCCCD", "3DCCCCCC", 0x20},
    // 1 + 2^-24 ties to even, 1 + 3 x 2^-24 to the even above it.
    {false, Rounding::Nearest, "3FFF8000008000000000", "3F800000", 0x20},
    {false, Rounding::Up, "3FFF8000008000000000", "3F800001", 0x20},
    {false, Rounding::Nearest, "3FFF8000018000000000", "3F800002", 0x20},
    // 2^128 overflows to infinity, or to the largest float by the rounding and the sign.
    {false, Rounding::Nearest, "407F8000000000000000", "7F800000", 0x28},
    {false, Rounding::Down, "407F8000000000000000", "7F7FFFFF", 0x28},
    {false, Rounding::Up, "407F8000000000000000", "7F800000", 0x28},
    {false, Rounding::TowardZero, "407F8000000000000000", "7F7FFFFF", 0x28},
    {false, Rounding::Down, "C07F8000000000000000", "FF800000", 0x28},
    {false, Rounding::Up, "C07F8000000000000000", "FF7FFFFF", 0x28},
    // Halfway above the largest float ties away to 2^128.
    {false, Rounding::Nearest, "407EFFFFFF8000000000", "7F800000", 0x28},
    // The smallest subnormal is exact; half of it ties to zero, and underflows.
    {false, Rounding::Nearest, "3F6A8000000000000000", "00000001", 0x00},
    {false, Rounding::Nearest, "3F698000000000000000", "00000000", 0x30},
    {false, Rounding::Up, "3F698000000000000000", "00000001", 0x30},
    {false, Rounding::Down, "BF698000000000000000", "80000001", 0x30},
    {false, Rounding::Nearest, "3F69C000000000000000", "00000001", 0x30},
    // 2^-126 - 2^-151 rounds to 2^-126 at 24 bits, so is not tiny: precision alone.
    {false, Rounding::Nearest, "3F80FFFFFF8000000000", "00800000", 0x20},
    {false, Rounding::TowardZero, "3F80FFFFFF8000000000", "007FFFFF", 0x30},
    // An Extended denormal is far below every float, and no denormal operand.
    {false, Rounding::Nearest, "00000000000000000001", "00000000", 0x30},
    {false, Rounding::Up, "00000000000000000001", "00000001", 0x30},
    // Zeros, infinities and NaNs keep their sign; the payload's top bits stay.
    {false, Rounding::Nearest, "80000000000000000000", "80000000", 0x00},
    {false, Rounding::Nearest, "FFFF8000000000000000", "FF800000", 0x00},
    {false, Rounding::Nearest, "7FFFC000000000000123", "7FC00000", 0x00},
    {false, Rounding::Nearest, "FFFFC123456789ABCDEF", "FFC12345", 0x00},
    {false, Rounding::Nearest, "7FFFA000000000000000", "7FE00000", 0x01},  // signalling
    // Unnormals and pseudo-infinities give the float indefinite.
    {false, Rounding::Nearest, "3FFF4000000000000000", "FFC00000", 0x01},
    {false, Rounding::Nearest, "7FFF0000000000000000", "FFC00000", 0x01},
    // The loads: exact; a subnormal raises denormal, a signalling NaN invalid and loads quiet.
    {true, Rounding::Nearest, "3DCCCCCD", "3FFBCCCCCD0000000000", 0x00},
    {true, Rounding::TowardZero, "BF800000", "BFFF8000000000000000", 0x00},
    {true, Rounding::Nearest, "00000001", "3F6A8000000000000000", 0x02},
    {true, Rounding::Nearest, "807FFFFF", "BF80FFFFFE0000000000", 0x02},
    {true, Rounding::Nearest, "80000000", "80000000000000000000", 0x00},
    {true, Rounding::Nearest, "7F800000", "7FFF8000000000000000", 0x00},
    {true, Rounding::Nearest, "FFC00000", "FFFFC000000000000000", 0x00},
    {true, Rounding::Nearest, "7F800001", "7FFFC000010000000000", 0x01},
};

std::string FloatHex(std::uint32_t bits) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(bits));
  return hex;
}

template <typename Unit>
void ExpectSingleAnswers() {
  for (const SingleCase& c : kSingles) {
    SCOPED_TRACE(std::string(c.from) + " " + RoundingName(c.rounding));
    Unit unit;
    unit.ReportEachStep();
    unit.SetRounding(c.rounding);
    const std::string result =
        c.load ? ToHex(unit.LoadSingle(static_cast<std::uint32_t>(std::stoul(c.from, nullptr, 16))))
               : FloatHex(unit.StoreSingle(Hex(c.from)));
    EXPECT_EQ(result, c.to);
    EXPECT_EQ(StatusBits(unit.TakeFlags()), c.flags);
  }
}

TEST(SoftUnit, SingleLoadsAndStores) {
  ExpectSingleAnswers<soft::Session>();
}

TEST(SoftUnit, RecordedAnswers) {
  ExpectRecordedAnswers<soft::Session>();
}

TEST(SoftUnit, ConstantsByRounding) {
  soft::Session s;
  EXPECT_EQ(ToHex(s.One()), "3FFF8000000000000000");
  EXPECT_EQ(ToHex(s.Log2e()), "3FFFB8AA3B295C17F0BC");
  EXPECT_EQ(ToHex(s.Ln2()), "3FFEB17217F7D1CF79AC");
  s.SetRounding(Rounding::TowardZero);
  EXPECT_EQ(ToHex(s.Log2e()), "3FFFB8AA3B295C17F0BB");
  EXPECT_EQ(ToHex(s.Ln2()), "3FFEB17217F7D1CF79AB");
  EXPECT_EQ(s.TakeFlags().ToStatus(), 0);
}

TEST(SoftUnit, BenignFlagsAccumulateUnlessEachStepIsReported) {
  const Extended one = Hex("3FFF8000000000000000");
  for (bool each_step : {false, true}) {
    SCOPED_TRACE(each_step);
    soft::Session s;
    if (each_step) s.ReportEachStep();
    s.Divide(one, s.Load(3.0));  // inexact
    EXPECT_TRUE(s.TakeFlags().precision);
    s.Add(one, one);  // exact
    EXPECT_EQ(s.TakeFlags().precision, !each_step);
    s.Divide(s.Load(0x1p-1074), Extended{});  // denormal, then a fault that clears everything
    const x87::Flags f = s.TakeFlags();
    EXPECT_TRUE(f.zero_divide);
    EXPECT_TRUE(f.denormal);
    EXPECT_EQ(s.TakeFlags().ToStatus(), 0);
  }
}

TEST(SoftUnit, ControlWordFollowsTheRounding) {
  soft::Session s;
  EXPECT_EQ(s.ControlWord(), x87::kWorkingControl | x87::kReservedOne);
  s.SetRounding(Rounding::TowardZero);
  EXPECT_EQ(s.ControlWord(), 0x1F7F);
  EXPECT_EQ(s.CurrentRounding(), Rounding::TowardZero);
}

// --- Operands, and the instructions of the software unit as steps of one shape -----------------

using Operands = std::pair<Extended, Extended>;
using SoftStep = Outcome (*)(soft::Session&, const Extended&, const Extended&);
using Generator = Operands (*)(std::mt19937_64&);

// --- Operands that reach the interesting places ---------------------------------------------

std::uint64_t Below(std::mt19937_64& rng, std::uint64_t n) {
  return rng() % n;
}

int Between(std::mt19937_64& rng, int low, int high) {
  return low + static_cast<int>(Below(rng, static_cast<std::uint64_t>(high - low + 1)));
}

// A significand with its integer bit: dense, sparse, all ones, a power of two, or random low
// bits only, which make ties and carries likely.
std::uint64_t Significand(std::mt19937_64& rng) {
  constexpr std::uint64_t kTop = 1ULL << 63;
  switch (Below(rng, 8)) {
    case 0:
      return kTop | (rng() & rng() & rng());
    case 1:
      return ~(rng() & rng() & rng());
    case 2:
      return kTop;
    case 3:
      return kTop | (rng() >> Between(rng, 1, 63));
    case 4:
      return ~0ULL ^ (rng() >> Between(rng, 1, 63));
    default:
      return kTop | rng();
  }
}

// An encoding that is not a normal number: one of each kind, NaN payloads included.
Extended Unusual(std::mt19937_64& rng) {
  const std::uint16_t sign = (rng() & 1) ? 0x8000 : 0;
  const std::uint64_t r = rng();
  switch (Below(rng, 10)) {
    case 0:
      return Extended{0, sign};
    case 1:  // denormal
      return Extended{r >> Between(rng, 1, 63), sign};
    case 2:  // pseudo-denormal
      return Extended{r | 1ULL << 63, sign};
    case 3:
      return Extended{1ULL << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
    case 4:  // quiet NaN
      return Extended{r | 3ULL << 62, static_cast<std::uint16_t>(sign | 0x7FFF)};
    case 5:  // signalling NaN
      return Extended{(r & ~(1ULL << 62)) | 1ULL << 63 | 1,
                      static_cast<std::uint16_t>(sign | 0x7FFF)};
    case 6:  // unnormal
      return Extended{r >> 1, static_cast<std::uint16_t>(sign | Between(rng, 1, 0x7FFE))};
    case 7:  // pseudo-infinity or pseudo-NaN
      return Extended{(r >> 1) & -(rng() & 1), static_cast<std::uint16_t>(sign | 0x7FFF)};
    default:  // any 80 bits
      return Extended{r, static_cast<std::uint16_t>(rng())};
  }
}

int ClampBiased(int e) {
  return e < 1 ? 1 : e > 0x7FFE ? 0x7FFE : e;
}

// A normal value with the given biased exponent (clamped to the normal range), or now and then
// something unusual.
Extended Operand(std::mt19937_64& rng, int biased) {
  if (Below(rng, 16) == 0) return Unusual(rng);
  // One draw after the other: the order of a call's arguments differs between compilers.
  const bool negative = (rng() & 1) != 0;
  return Extended::FromFields(negative, static_cast<std::uint16_t>(ClampBiased(biased)),
                              Significand(rng));
}

// A biased exponent anywhere, or near either end of the range.
int AnyExponent(std::mt19937_64& rng) {
  switch (Below(rng, 4)) {
    case 0:
      return Between(rng, 1, 80);
    case 1:
      return Between(rng, 0x7FFE - 80, 0x7FFE);
    default:
      return Between(rng, 1, 0x7FFE);
  }
}

Operands DrawSum(std::mt19937_64& rng) {
  const int ea = AnyExponent(rng);
  Extended a = Operand(rng, ea);
  Extended b = Operand(rng, ea + Between(rng, -70, 70));
  // Close significands make cancellation.
  if (Below(rng, 4) == 0 && a.IsNormal() && b.IsNormal()) {
    b.significand = a.significand + (rng() >> Between(rng, 40, 63));
    b.significand |= 1ULL << 63;
    b.sign_exponent = static_cast<std::uint16_t>((b.sign_exponent & 0x8000) |
                                                 ClampBiased(ea + Between(rng, -1, 1)));
  }
  return {a, b};
}

// A result exponent anywhere, near the normal range's ends, or in the denormals.
int TargetExponent(std::mt19937_64& rng) {
  switch (Below(rng, 4)) {
    case 0:
      return Between(rng, -16382 - 70, -16382 + 2);
    case 1:
      return Between(rng, 16383 - 2, 16383 + 2);
    default:
      return Between(rng, -16382 - 100, 16384);
  }
}

// A significand just below 2^64 or just above 2^63: products and quotients of two of them lie
// next to a power of two, where rounding may carry into the next binade.
std::uint64_t NearBinade(std::mt19937_64& rng, bool below) {
  const std::uint64_t small = rng() >> Between(rng, 30, 63);
  return below ? ~small : 1ULL << 63 | small;
}

// The result exponents where a carry decides between two outcomes: the smallest normal, the
// smallest denormal and the overflow threshold.
int BorderExponent(std::mt19937_64& rng) {
  switch (Below(rng, 3)) {
    case 0:
      return -16382;
    case 1:
      return -16382 - 63;
    default:
      return 16384;
  }
}

Extended Fields(std::mt19937_64& rng, int biased, std::uint64_t significand) {
  return Extended::FromFields((rng() & 1) != 0, static_cast<std::uint16_t>(ClampBiased(biased)),
                              significand);
}

Operands DrawProduct(std::mt19937_64& rng) {
  const int ea = AnyExponent(rng);
  if (Below(rng, 4) == 0) {
    // (2^64 - 1 - s) * (2^63 + (s + 1) / 2 + d) is 2^127 - (s + 1)^2 / 2 + d * 2^64 and a bit:
    // for d near 0, next to a power of two from below, within half of the last place for
    // s < 2^31. Scaled to the smallest normal, the smallest denormal or the overflow threshold.
    const int t = BorderExponent(rng);
    const int ua = Between(rng, t < 0 ? -16382 : t - 16383, t < 0 ? t + 16381 : 16383);
    const std::uint64_t small = rng() >> Between(rng, 30, 63);
    const std::uint64_t b = (1ULL << 63) + ((small + 1) >> 1) + Below(rng, 3) - 1;
    return {Fields(rng, ua + 16383, ~small), Fields(rng, t - 1 - ua + 16383, b | 1ULL << 63)};
  }
  const int t = TargetExponent(rng);
  return {Operand(rng, ea), Operand(rng, t - (ea - 16383) + 16383)};
}

Operands DrawQuotient(std::mt19937_64& rng) {
  const int ea = AnyExponent(rng);
  if (Below(rng, 4) == 0) {
    // (1 + x) / (1 + y) * 2^t or (2 - x) / (2 - y) * 2^t: just below or above 2^t.
    const int t = BorderExponent(rng);
    const int ua = Between(rng, t < 0 ? -16382 : t - 16383, t < 0 ? t + 16381 : 16383);
    const bool below = (rng() & 1) != 0;
    return {Fields(rng, ua + 16383, NearBinade(rng, below)),
            Fields(rng, ua - t + 16383, NearBinade(rng, below))};
  }
  const int t = TargetExponent(rng);
  return {Operand(rng, ea), Operand(rng, (ea - 16383) - t + 16383)};
}

Operands DrawRoot(std::mt19937_64& rng) {
  Extended x = Operand(rng, AnyExponent(rng));
  if (Below(rng, 4) == 0 && x.IsNormal()) {
    // A square, or one unit from it: exact roots and roots just off an integer.
    const std::uint64_t r = rng() >> 32 | 1ULL << 31;
    x.significand = r * r + static_cast<std::uint64_t>(Between(rng, -1, 1));
    if ((x.significand >> 63) == 0) x.significand = r * r;
  }
  if (Below(rng, 2) == 0) x = x.Abs();
  return {x, Extended{}};
}

Operands DrawAny(std::mt19937_64& rng) {
  return {Operand(rng, AnyExponent(rng)), Extended{}};
}

// Values around the integers, from fractions to beyond 2^64, with halves made likely.
Operands DrawNearInteger(std::mt19937_64& rng) {
  const int e = Between(rng, -3, 66);
  Extended x = Operand(rng, 16383 + e);
  if (Below(rng, 3) == 0 && x.IsNormal() && e >= 0 && e < 63) {
    // A half exactly, or one unit of the last place beside it.
    const std::uint64_t half = 1ULL << (62 - e);
    x.significand = (x.significand & ~((half << 1) - 1)) | half;
    x.significand += static_cast<std::uint64_t>(Between(rng, -1, 1));
    x.significand |= 1ULL << 63;
  }
  return {x, Extended{}};
}

// Values near a format's range ends and its subnormals, with its ties made likely: the format
// of `precision` bits, `min` the exponent of its smallest normal, `max` of its largest value.
template <int precision, int min, int max>
Operands DrawToBinary(std::mt19937_64& rng) {
  int e;
  switch (Below(rng, 4)) {
    case 0:
      e = Between(rng, min - 66, min + 2);
      break;
    case 1:
      e = Between(rng, max - 3, max + 2);
      break;
    case 2:
      e = AnyExponent(rng) - 16383;
      break;
    default:
      e = Between(rng, -(max + 77), max + 77);
  }
  Extended x = Operand(rng, e + 16383);
  if (Below(rng, 8) == 0) {
    // Just below the smallest normal or the overflow threshold.
    const int border = rng() & 1 ? min - 1 : max;
    return {Fields(rng, border + 16383, NearBinade(rng, true)), Extended{}};
  }
  if (Below(rng, 3) == 0 && x.IsNormal()) {
    // A half of the last place (of a subnormal's, below the normal range), or just beside it.
    const int kept = e >= min ? precision : precision - (min - e);
    if (kept >= 1 && kept <= 63) {
      const std::uint64_t half = 1ULL << (63 - kept);
      x.significand = (x.significand & ~((half << 1) - 1)) | half;
      x.significand += static_cast<std::uint64_t>(Between(rng, -1, 1));
      x.significand |= 1ULL << 63;
    }
  }
  return {x, Extended{}};
}

constexpr auto DrawToDouble = DrawToBinary<53, -1022, 1023>;
constexpr auto DrawToSingle = DrawToBinary<24, -126, 127>;

Operands DrawDouble(std::mt19937_64& rng) {
  std::uint64_t bits = rng();
  switch (Below(rng, 4)) {
    case 0:  // subnormal or zero
      bits &= 0x800FFFFFFFFFFFFFULL;
      bits >>= Below(rng, 2) == 0 ? Between(rng, 0, 52) : 0;
      break;
    case 1:  // infinity or NaN
      bits |= 0x7FF0000000000000ULL;
      if (Below(rng, 4) == 0) bits &= 0xFFF0000000000000ULL;
      break;
    default:
      break;
  }
  return {Extended{bits, 0}, Extended{}};
}

// A float's bits in the significand's low 32.
Operands DrawSingle(std::mt19937_64& rng) {
  auto bits = static_cast<std::uint32_t>(rng());
  switch (Below(rng, 4)) {
    case 0:  // subnormal or zero
      bits = (bits & 0x80000000U) | (bits & 0x007FFFFFU) >> Between(rng, 0, 23);
      break;
    case 1:  // infinity or NaN
      bits |= 0x7F800000U;
      if (Below(rng, 4) == 0) bits &= 0xFF800000U;
      break;
    default:
      break;
  }
  return {Extended{bits, 0}, Extended{}};
}

Operands DrawInteger(std::mt19937_64& rng) {
  std::uint64_t bits = rng() >> Between(rng, 0, 63);
  if (rng() & 1) bits = 0 - bits;
  return {Extended{bits, 0}, Extended{}};
}

Operands DrawScale(std::mt19937_64& rng) {
  const int ex = AnyExponent(rng);
  const Extended x = Operand(rng, ex);
  Extended n;
  switch (Below(rng, 4)) {
    case 0: {
      // A whole or fractional power that takes x to the edge of the range or into denormals.
      const int k = TargetExponent(rng) - (ex - 16383);
      n = FromUnsigned(static_cast<std::uint64_t>(k < 0 ? -k : k) << 2 | Below(rng, 4));
      n.sign_exponent = static_cast<std::uint16_t>((k < 0 ? 0x8000 : 0) | (n.sign_exponent - 2));
      break;
    }
    case 1:
      n = Operand(rng, 16383 + Between(rng, -3, 70));  // small to huge
      break;
    default:
      n = Operand(rng, 16383 + Between(rng, -2, 16));
      break;
  }
  if (n.IsZero()) n = Unusual(rng);
  return {x, n};
}

// Every result as 80 bits: a double's or an integer's 64 in the significand.
Extended Bits(const Extended& x) {
  return x;
}
Extended Bits(double d) {
  return Extended{std::bit_cast<std::uint64_t>(d), 0};
}
Extended Bits(std::int64_t i) {
  return Extended{static_cast<std::uint64_t>(i), 0};
}
Extended Bits(std::uint32_t f) {
  return Extended{f, 0};
}

Outcome Soft(soft::Session& s, const auto& result) {
  return {Bits(result), StatusBits(s.TakeFlags())};
}

template <auto soft>
Outcome SoftBinary(soft::Session& s, const Extended& a, const Extended& b) {
  return Soft(s, (s.*soft)(a, b));
}
template <auto soft>
Outcome SoftUnary(soft::Session& s, const Extended& a, const Extended&) {
  return Soft(s, (s.*soft)(a));
}
template <auto soft>
Outcome SoftConstant(soft::Session& s, const Extended&, const Extended&) {
  return Soft(s, (s.*soft)());
}

// The loads take a double's or an integer's bits from the significand.
Outcome SoftLoad(soft::Session& s, const Extended& a, const Extended&) {
  return Soft(s, s.Load(std::bit_cast<double>(a.significand)));
}
Outcome SoftLoadInteger(soft::Session& s, const Extended& a, const Extended&) {
  return Soft(s, s.LoadInteger(static_cast<std::int64_t>(a.significand)));
}
Outcome SoftLoadSingle(soft::Session& s, const Extended& a, const Extended&) {
  return Soft(s, s.LoadSingle(static_cast<std::uint32_t>(a.significand)));
}

constexpr std::uint32_t kSeed = 0x7E5A1A00;  // plus the rounding's number
constexpr int kDraws = 10'000;               // under each rounding
constexpr int kBlock = 1'000;                // draws to one fingerprint

// The software unit's answers (bits and flags) to kDraws draws under each rounding, as one
// fingerprint (FNV-1a, folded to 16 bits) of each block of kBlock draws, in hex: the first block
// that differs says under which rounding and among which draws the answers changed.
std::string Fingerprints(SoftStep step, Generator draw) {
  std::string text;
  for (Rounding rounding : kRoundings) {
    std::mt19937_64 rng(kSeed + static_cast<unsigned>(rounding));
    soft::Session s;
    s.ReportEachStep();
    s.SetRounding(rounding);
    for (int block = 0; block < kDraws / kBlock; ++block) {
      std::uint64_t h = 0xCBF29CE484222325ULL;
      const auto mix = [&h](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
          h ^= (v >> (8 * i)) & 0xFF;
          h *= 0x100000001B3ULL;
        }
      };
      for (int i = 0; i < kBlock; ++i) {
        const Operands ops = draw(rng);
        const Outcome o = step(s, ops.first, ops.second);
        mix(o.value.significand, 8);
        mix(o.value.sign_exponent, 2);
        mix(o.flags, 1);
      }
      char hex[5];
      std::snprintf(hex, sizeof hex, "%04X",
                    static_cast<unsigned>((h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48)) & 0xFFFF));
      text += hex;
    }
  }
  return text;
}

// Where two strings of fingerprints first differ, in words.
std::string FirstDifference(const std::string& now, const std::string& recorded) {
  std::size_t i = 0;
  while (i < now.size() && i < recorded.size() && now[i] == recorded[i]) ++i;
  if (now.size() != recorded.size() && i == std::min(now.size(), recorded.size()))
    return "a different number of fingerprints";
  const int block = static_cast<int>(i / 4);
  const int per_rounding = kDraws / kBlock;
  const int first = block % per_rounding * kBlock;
  return std::string("rounding ") + RoundingName(kRoundings[block / per_rounding]) + ", draws " +
         std::to_string(first) + " ... " + std::to_string(first + kBlock - 1);
}

// The first 10^4 draws of each random comparison with the unit below, answered by the software
// unit alone: the same fingerprints on any machine are the same bits and flags as the x87's there.
TEST(SoftUnit, SameAnswersOnEveryMachine) {
  using S = soft::Session;
  struct Row {
    const char* name;
    SoftStep step;
    Generator draw;
    const char* fingerprints;  // a line for each rounding (as kRoundings), 4 hex digits a block
  };
  const Row rows[] = {
      {"Add", SoftBinary<&S::Add>, DrawSum,
       "F34861C0215C5AC050B96E5B3F2CBBCF6B32560F"
       "AD10E82C860A664013EBF2B78E3E6ADFE41ECB41"
       "60DA2C3C29C1D46C16C32F09898DDBCE3AADFACD"
       "E5A2ACB3A83F74E778391A6D08D97A43CFF0C159"},
      {"Subtract", SoftBinary<&S::Subtract>, DrawSum,
       "F52ADD4400F60827E9FBC014B09E08D4B013B039"
       "7A86324869B843D4F73800BCF7CF398D15339C53"
       "1822D6B8A40239020C62E84CED244F3FC43BA2EA"
       "D4F360D24F3DDCE785113E56FEB4C33308E1701D"},
      {"Multiply", SoftBinary<&S::Multiply>, DrawProduct,
       "FA53328779B4D33503FCE12763C31FB38225ABB9"
       "F909F580A5825188A1058F5AFBF76D2B75456490"
       "58ECF5F6CAE32210F2032D5F167390FAAD2F8948"
       "651292AC5C70D767D0023D9F19D464D8E1032F7C"},
      {"Divide", SoftBinary<&S::Divide>, DrawQuotient,
       "00BCCB07902F43584135E086239D90F4580F319C"
       "2D1C4BE7F0B557583B9735A79D5F8FA112873702"
       "CD65AD8DCEFC5FD78F609305B0736A60258BAE7A"
       "91346ABED65646847071615ADB443519C3D9D2F2"},
      {"Scale", SoftBinary<&S::Scale>, DrawScale,
       "6498803C67E851F90B0DF641C76C504F85EADCC3"
       "53137319FE3889AB210EAA2B973556481417B326"
       "DD79AF82CB781F2CDBF314BAAA372BD32DE2D090"
       "D0163541BD916FAE2CFD4BAF5FDDF9ED21B12E4A"},
      {"SquareRoot", SoftUnary<&S::SquareRoot>, DrawRoot,
       "A0CBD4E56C477AAAC4F49D5AD12F0B60688E06DB"
       "0CBD5016634E583F5684B94DEAB01FFB0994E3B1"
       "B449E68BF906F7D79657A3CF19DFF55242433DED"
       "CA35A14E4213B9075F9F08E36B09A9CBF8DA4D55"},
      {"Absolute", SoftUnary<&S::Absolute>, DrawAny,
       "4CF8D9AEFCB0716AE546C72F4901CC23CE7DB51E"
       "94E2FE402A12ADD6D36E9ACEBBFAB37F97BAE85D"
       "6041C0815602EF8BB6E355967ED8FF3180A28326"
       "7B22E115BB3E02EC5D42E4B2884B01483E900FA0"},
      {"RoundToInteger", SoftUnary<&S::RoundToInteger>, DrawNearInteger,
       "03D4BE867135EBB30D8039096559B63231D38B0E"
       "D844CDC21BE5FCEE2245D242181344BE4EFF02DD"
       "7862E3F6349E4E92DF12123CD44268E48736E9CC"
       "91151997BA1A4F051681A55EC20861370845F2BC"},
      {"StoreInteger", SoftUnary<&S::StoreInteger>, DrawNearInteger,
       "62A753FE470F887C118E5F193CFE5E1EB8C561DE"
       "D0F7D6EE0E6FC979B23009254D8C3F522BFF02B1"
       "6421BAA089941DAB78D162B4DF3930F992B01CA2"
       "DAAF3F6BCBEB8B119EAF302DD1AEE60D99A4E9CB"},
      {"Store", SoftUnary<&S::Store>, DrawToDouble,
       "7A5CF3E1734C66533319C1D83FE507B26662392F"
       "E8C6E4F86A59E13AFEB76D6562651902CB1CB790"
       "535D66CF18DA46035FBE5E1E562D04327BDB1677"
       "D3847B18F29FCAA998D612FB79F16B20C2523374"},
      {"Load", SoftLoad, DrawDouble,
       "CA9466276B86CAF60A409B232F5FCCFB346A2995"
       "3EF04FD5E6DA56084FD55F648658CBA5A1E0D1D5"
       "23F46869D9C6D95E0D567BA579D1F0033715AF55"
       "7F46E821023CB7F564A3785FE38DDD93EC3C5B95"},
      {"StoreSingle", SoftUnary<&S::StoreSingle>, DrawToSingle,
       "1BD5B42916508FF1A2A92C7D691236A4E5CF02EB"
       "848107CD80596C6A50F2FF3EC67471AFDF9EEFEF"
       "86032E2DC10EC86CF3BDA800432284BC08629CC9"
       "31F827014CBD127FEBFF39DD85EA2024BCEED660"},
      {"LoadSingle", SoftLoadSingle, DrawSingle,
       "8B68046787F071C0091729698A316E19CEB35D7C"
       "EABDD264F17DC42DA2307769B021B4261B0276B7"
       "5435805BFC6522D09068E37452CF4A57051179D4"
       "7D772F9AFEE7058BC9C2C90921C0DFFE8BA73FC4"},
      {"LoadInteger", SoftLoadInteger, DrawInteger,
       "2F52586C9B12D1725FE60313908CE00B10D7821B"
       "6A16675EE07CDA61A85EA70B6BAE04C7F5E70AD9"
       "B7DFDFAE67A20EC5DCCD234CB6A10CB6E8C94911"
       "D1A61484B1B12C7CA7B19F97BDAEFF03BD33DF65"},
  };
  for (const Row& r : rows) {
    const std::string now = Fingerprints(r.step, r.draw);
    EXPECT_EQ(now, r.fingerprints)
        << r.name << ": the answers first differ under " << FirstDifference(now, r.fingerprints);
  }
}

// The session's instructions take their common case (positive normal operands, to nearest)
// through the fast steps that the conversions call directly. Rounding to nearest is symmetric, so
// the same step on negated operands, which takes the general path, must give the negated bits and
// the same flags. This holds on every machine: it checks the fast path where there is no x87 to
// compare it with.
TEST(SoftUnit, FastStepsAgreeWithTheGeneralPath) {
  std::mt19937_64 rng(24);
  const auto positive = [&](int low, int high) {
    return Extended::FromFields(
        false, static_cast<std::uint16_t>(Extended::kBias + Between(rng, low, high)),
        Significand(rng) | std::uint64_t{1} << 63);
  };
  using Binary = Extended (soft::Session::*)(const Extended&, const Extended&);
  struct Step {
    const char* name;
    Binary step;
    bool negate_both;  // a sum keeps its magnitude only with both terms negated
  };
  const Step steps[] = {{"Add", &soft::Session::Add, true},
                        {"Multiply", &soft::Session::Multiply, false},
                        {"Divide", &soft::Session::Divide, false}};
  for (int i = 0; i < 100'000; ++i) {
    // Exponents reaching past the normal range on both sides, where the fast steps give way.
    const Extended a = positive(-16380, 16380);
    const Extended b = i % 2 ? positive(-70, 70) : positive(-16380, 16380);
    for (const Step& step : steps) {
      soft::Session fast, general;
      const Extended r = (fast.*step.step)(a, b);
      const Extended n = (general.*step.step)(a.Negated(), step.negate_both ? b.Negated() : b);
      ASSERT_EQ(ToHex(r.Negated()), ToHex(n)) << step.name << " " << ToHex(a) << " " << ToHex(b);
      ASSERT_EQ(fast.StatusWord(), general.StatusWord()) << step.name;
    }
    const Extended near_integer = positive(-2, 66);
    soft::Session fast, general;
    ASSERT_EQ(ToHex(fast.RoundToInteger(near_integer).Negated()),
              ToHex(general.RoundToInteger(near_integer.Negated())));
    const Extended stored = positive(-1100, 1100);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast.Store(stored)) ^ std::uint64_t{1} << 63,
              std::bit_cast<std::uint64_t>(general.Store(stored.Negated())))
        << ToHex(stored);
    ASSERT_EQ(fast.StatusWord(), general.StatusWord());
  }
}

#if defined(__x86_64__)

// --- The comparison with the unit itself: one instruction, as run by each unit ----------------

std::string Describe(const Outcome& o) {
  char flags[8];
  std::snprintf(flags, sizeof flags, "%02X", o.flags);
  return ToHex(o.value) + " flags " + flags;
}

using HardStep = Outcome (*)(const Extended&, const Extended&);

struct Instruction {
  const char* name;
  HardStep hard;
  SoftStep soft;
  Generator draw;
  bool binary;
};

x87::Session* hardware = nullptr;  // the session the hardware steps run in

Outcome Hard(const auto& result) {
  return {Bits(result), StatusBits(hardware->TakeFlags())};
}

template <auto hard>
Outcome HardBinary(const Extended& a, const Extended& b) {
  return Hard(hard(a, b));
}
template <auto hard>
Outcome HardUnary(const Extended& a, const Extended&) {
  return Hard(hard(a));
}
template <auto hard>
Outcome HardConstant(const Extended&, const Extended&) {
  return Hard(hard());
}

Outcome HardLoad(const Extended& a, const Extended&) {
  return Hard(x87::Load(std::bit_cast<double>(a.significand)));
}
Outcome HardLoadInteger(const Extended& a, const Extended&) {
  return Hard(x87::LoadInteger(static_cast<std::int64_t>(a.significand)));
}
Outcome HardLoadSingle(const Extended& a, const Extended&) {
  return Hard(x87::LoadSingle(static_cast<std::uint32_t>(a.significand)));
}

using S = soft::Session;
const Instruction kInstructions[] = {
    {"Add", HardBinary<x87::Add>, SoftBinary<&S::Add>, DrawSum, true},
    {"Subtract", HardBinary<x87::Subtract>, SoftBinary<&S::Subtract>, DrawSum, true},
    {"Multiply", HardBinary<x87::Multiply>, SoftBinary<&S::Multiply>, DrawProduct, true},
    {"Divide", HardBinary<x87::Divide>, SoftBinary<&S::Divide>, DrawQuotient, true},
    {"Scale", HardBinary<x87::Scale>, SoftBinary<&S::Scale>, DrawScale, true},
    {"SquareRoot", HardUnary<x87::SquareRoot>, SoftUnary<&S::SquareRoot>, DrawRoot, false},
    {"Absolute", HardUnary<x87::Absolute>, SoftUnary<&S::Absolute>, DrawAny, false},
    {"RoundToInteger", HardUnary<x87::RoundToInteger>, SoftUnary<&S::RoundToInteger>,
     DrawNearInteger, false},
    {"StoreInteger", HardUnary<x87::StoreInteger>, SoftUnary<&S::StoreInteger>, DrawNearInteger,
     false},
    {"Store", HardUnary<x87::Store>, SoftUnary<&S::Store>, DrawToDouble, false},
    {"Load", HardLoad, SoftLoad, DrawDouble, false},
    {"LoadInteger", HardLoadInteger, SoftLoadInteger, DrawInteger, false},
    {"StoreSingle", HardUnary<x87::StoreSingle>, SoftUnary<&S::StoreSingle>, DrawToSingle, false},
    {"LoadSingle", HardLoadSingle, SoftLoadSingle, DrawSingle, false},
    {"One", HardConstant<x87::One>, SoftConstant<&S::One>, nullptr, false},
    {"Log2e", HardConstant<x87::Log2e>, SoftConstant<&S::Log2e>, nullptr, false},
    {"Ln2", HardConstant<x87::Ln2>, SoftConstant<&S::Ln2>, nullptr, false},
};

// Runs both units on the same operands under each rounding and reports every disagreement in
// bits or flags (the first few in full).
class AgainstTheUnit : public testing::TestWithParam<Instruction> {
 protected:
  struct Tally {
    long long cases = 0;
    long long differing = 0;
  };

  void Compare(const Operands& ops, Rounding rounding, soft::Session& s, Tally& tally) {
    const Instruction& ins = GetParam();
    const Outcome hard = ins.hard(ops.first, ops.second);
    const Outcome soft = ins.soft(s, ops.first, ops.second);
    ++tally.cases;
    if (hard.value == soft.value && hard.flags == soft.flags) return;
    if (++tally.differing <= 8)
      ADD_FAILURE() << ins.name << " " << RoundingName(rounding) << " of " << ToHex(ops.first)
                    << (ins.binary ? " and " + ToHex(ops.second) : "") << ": unit "
                    << Describe(hard) << ", software " << Describe(soft);
  }

  template <typename Each>
  void UnderEachRounding(Each&& each) {
    for (Rounding rounding : kRoundings) {
      x87::Session unit;
      unit.ReportEachStep();
      unit.SetRounding(rounding);
      hardware = &unit;
      soft::Session s;
      s.ReportEachStep();
      s.SetRounding(rounding);
      Tally tally;
      each(rounding, s, tally);
      hardware = nullptr;
      EXPECT_EQ(tally.differing, 0) << GetParam().name << " " << RoundingName(rounding) << ": "
                                    << tally.differing << " of " << tally.cases << " differ";
    }
  }
};

// Every pair from a table of edge values, each with both signs.
TEST_P(AgainstTheUnit, EdgeValues) {
  std::vector<Extended> values;
  for (const char* hex : {
           "00000000000000000000",  // zero
           "00000000000000000001",  // the smallest denormal
           "00007FFFFFFFFFFFFFFF",  // the largest denormal
           "00004000000000000000",  //
           "00008000000000000000",  // pseudo-denormals
           "0000C000000000000001",  //
           "00018000000000000000",  // the smallest normal
           "00018000000000000001",  //
           "0001FFFFFFFFFFFFFFFF",  //
           "3FBE8000000000000000",  // 2^-65
           "3FFE8000000000000000",  // 0.5
           "3FFEC000000000000000",  // 0.75
           "3FFF8000000000000000",  // 1
           "3FFF8000000000000001",  //
           "3FFFC000000000000000",  // 1.5
           "3FFFFFFFFFFFFFFFFFFF",  //
           "4000A000000000000000",  // 2.5
           "4000E000000000000000",  // 3.5
           "403DFFFFFFFFFFFFFFFF",  // just below 2^63
           "403E8000000000000000",  // 2^63
           "403EFFFFFFFFFFFFFFFF",  // 2^64 - 1
           "403F8000000000000000",  // 2^64
           "3C018000000000000000",  // the smallest normal double
           "3C00FFFFFFFFFFFFFC00",  // halfway below it
           "3BCD8000000000000000",  // the smallest subnormal double
           "3BCC8000000000000000",  // half of it
           "3BCCC000000000000000",  //
           "43FEFFFFFFFFFFFFF800",  // the largest double
           "43FEFFFFFFFFFFFFFC00",  // halfway above it
           "43FF8000000000000000",  // 2^1024
           "3F818000000000000000",  // the smallest normal float
           "3F80FFFFFF8000000000",  // halfway below it
           "3F6A8000000000000000",  // the smallest subnormal float
           "3F698000000000000000",  // half of it
           "3F69C000000000000000",  //
           "407EFFFFFF0000000000",  // the largest float
           "407EFFFFFF8000000000",  // halfway above it
           "407F8000000000000000",  // 2^128
           "400C8000000000000000",  // 8192
           "400DFFFC000000000000",  // 32767
           "7FFE8000000000000000",  //
           "7FFEFFFFFFFFFFFFFFFF",  // the largest finite
           "7FFF8000000000000000",  // infinity
           "7FFFC000000000000000",  // quiet NaN
           "7FFFC000000000000123",  //
           "7FFFFFFFFFFFFFFFFFFF",  //
           "7FFF8000000000000001",  // signalling NaN
           "7FFFA000000000000000",  //
           "7FFF0000000000000000",  // pseudo-infinity
           "7FFF4000000000000000",  // pseudo-NaN
           "7FFF0000000000000001",  //
           "3FFF4000000000000000",  // unnormals
           "00010000000000000001",  //
           "7FFE7FFFFFFFFFFFFFFF",  //
           "3FFF0000000000000000",  // an unnormal zero
       }) {
    const Extended x = Hex(hex);
    values.push_back(x);
    values.push_back(x.Negated());
  }
  const bool binary = GetParam().binary;
  UnderEachRounding([&](Rounding rounding, soft::Session& s, Tally& tally) {
    for (const Extended& a : values) {
      if (!binary) {
        Compare({a, Extended{}}, rounding, s, tally);
        // Also read as a double's or an integer's bits.
        Compare({Extended{a.significand ^ std::uint64_t{a.sign_exponent} << 48, 0}, Extended{}},
                rounding, s, tally);
        continue;
      }
      for (const Extended& b : values) Compare({a, b}, rounding, s, tally);
    }
  });
}

long long SweepCount() {
  const char* longer = std::getenv("TESMIRA_LONG_SWEEPS");
  return longer != nullptr && *longer != '\0' && *longer != '0' ? 10'000'000 : 100'000;
}

// Random operands drawn towards each instruction's hard places, with a fixed seed.
class RandomAgainstTheUnit : public AgainstTheUnit {};

TEST_P(RandomAgainstTheUnit, RandomOperands) {
  const long long count = SweepCount();
  UnderEachRounding([&](Rounding rounding, soft::Session& s, Tally& tally) {
    std::mt19937_64 rng(kSeed + static_cast<unsigned>(rounding));
    for (long long i = 0; i < count; ++i) Compare(GetParam().draw(rng), rounding, s, tally);
  });
}

// The x87 itself under the member names of soft::Session.
struct HardwareUnit {
  x87::Session session;
  HardwareUnit() { session.ReportEachStep(); }
  void SetRounding(Rounding r) { session.SetRounding(r); }
  x87::Flags TakeFlags() { return session.TakeFlags(); }
  Extended Add(const Extended& a, const Extended& b) { return x87::Add(a, b); }
  Extended Subtract(const Extended& a, const Extended& b) { return x87::Subtract(a, b); }
  Extended Multiply(const Extended& a, const Extended& b) { return x87::Multiply(a, b); }
  Extended Divide(const Extended& a, const Extended& b) { return x87::Divide(a, b); }
  Extended SquareRoot(const Extended& x) { return x87::SquareRoot(x); }
  Extended RoundToInteger(const Extended& x) { return x87::RoundToInteger(x); }
  Extended Scale(const Extended& x, const Extended& n) { return x87::Scale(x, n); }
};

// The recorded answers are the unit's own, here.
TEST(SoftUnit, RecordedAnswersAreTheUnits) {
  ExpectRecordedAnswers<HardwareUnit>();
  ExpectSingleAnswers<x87::Session>();
}

// Every float pattern at the edges, with both signs, loaded by each unit under each rounding.
TEST(SoftUnit, SingleLoadsOfEdgePatternsAreTheUnits) {
  for (const Rounding rounding : kRoundings) {
    for (const std::uint32_t magnitude :
         {0x00000000U, 0x00000001U, 0x00000002U, 0x00400000U, 0x007FFFFFU, 0x00800000U, 0x00800001U,
          0x3F800000U, 0x7F7FFFFFU, 0x7F800000U, 0x7F800001U, 0x7FBFFFFFU, 0x7FC00000U, 0x7FC00001U,
          0x7FFFFFFFU}) {
      for (const std::uint32_t bits : {magnitude, magnitude | 0x80000000U}) {
        SCOPED_TRACE(FloatHex(bits) + " " + RoundingName(rounding));
        x87::Session hard;
        soft::Session model;
        hard.ReportEachStep();
        hard.SetRounding(rounding);
        model.SetRounding(rounding);
        EXPECT_EQ(ToHex(hard.LoadSingle(bits)), ToHex(model.LoadSingle(bits)));
        EXPECT_EQ(StatusBits(hard.TakeFlags()), StatusBits(model.TakeFlags()));
      }
    }
  }
}

std::string InstructionName(const testing::TestParamInfo<Instruction>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Instructions, AgainstTheUnit, testing::ValuesIn(kInstructions),
                         InstructionName);
// All but the constants, which take no operands.
INSTANTIATE_TEST_SUITE_P(Instructions, RandomAgainstTheUnit,
                         testing::ValuesIn(std::begin(kInstructions), std::end(kInstructions) - 3),
                         InstructionName);

// From 2^63 up both units take the same exactly reduced sine and cosine, in both roundings; the
// x87's session must report their flags with its own, as the software session does.
TEST(SoftUnit, ExactSineAndCosineAreTheSameOnBothUnits) {
  const char* const arguments[] = {
      "403E8000000000000000",  // 2^63
      "C03E8000000000000000",  // -2^63
      "403F8AC7230489E80000",  // 1e19
      "4048878678326EAC9000",  // 1e22
      "43FEFFFFFFFFFFFFF800",  // the largest double
      "7FFE8000000000000000",  // 2^16383
      "7FFF8000000000000000",  // infinity: invalid
      "FFFFC000000000000000",  // a quiet NaN
  };
  for (const Rounding rounding : {Rounding::Nearest, Rounding::TowardZero}) {
    for (const char* text : arguments) {
      const Extended x = Hex(text);
      x87::Session hard;
      soft::Session model;
      hard.SetRounding(rounding);
      model.SetRounding(rounding);
      const Extended hard_sine = hard.ExactSine(x);
      const std::uint16_t hard_sine_flags = StatusBits(hard.TakeFlags());
      const Extended model_sine = model.ExactSine(x);
      EXPECT_EQ(ToHex(hard_sine), ToHex(model_sine)) << text;
      EXPECT_EQ(hard_sine_flags, StatusBits(model.TakeFlags())) << text;
      hard.ReportEachStep();
      model.ReportEachStep();
      EXPECT_EQ(ToHex(hard.ExactCosine(x)), ToHex(model.ExactCosine(x))) << text;
      EXPECT_EQ(StatusBits(hard.TakeFlags()), StatusBits(model.TakeFlags())) << text;
    }
  }
}

#endif  // defined(__x86_64__)

}  // namespace
}  // namespace tesmira
