#include "soft_unit.h"

#include <array>
#include <bit>
#include <cstddef>
#include <optional>
#include <utility>

#include "soft_fast.h"
#include "soft_rounding.h"
#include "soft_rules.h"
#include "soft_transcendental.h"

namespace tesmira::soft {

namespace {

constexpr std::uint16_t kFaults =
    x87::kStatusInvalid | x87::kStatusZeroDivide | x87::kStatusOverflow;

constexpr Extended Zero(bool negative) {
  return Extended::FromFields(negative, 0, 0);
}

constexpr Extended Infinity(bool negative) {
  return Extended::FromFields(negative, Extended::kMaxExponent, 1ULL << 63);
}

int LeadingZeros(Wide x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(x));
}

// Whether the common case of soft_fast.h applies: positive normal operands, rounding to nearest.
bool Common(x87::Rounding rounding, const Extended& x) {
  return rounding == x87::Rounding::Nearest && !x.Negative() && x.IsNormal();
}

bool Common(x87::Rounding rounding, const Extended& a, const Extended& b) {
  return Common(rounding, a) && !b.Negative() && b.IsNormal();
}

// A step of soft_fast.h, which tells whether it rounded: its result, if it gave one, with the
// precision flag that calls for.
template <typename Step>
auto Fast(Step step, std::uint16_t& status) {
  bool inexact = false;
  const auto r = step(inexact);
  if (r && inexact) status |= x87::kStatusPrecision;
  return r;
}

// How a product and a quotient begin: the common case by `step` (a step of soft_fast.h), else
// the operands' kinds and the special operands the unit settles before it computes. The result
// when either settles it; otherwise ka and kb hold the kinds.
template <typename Step>
std::optional<Extended> Settled(const Extended& a, const Extended& b, Kind& ka, Kind& kb,
                                x87::Rounding rounding, Step step, std::uint16_t& status) {
  if (Common(rounding, a, b))
    if (const auto r = Fast(step, status)) return *r;
  ka = Classify(a);
  kb = Classify(b);
  Extended special;
  if (TakeSpecialOperands(a, ka, b, kb, status, special)) return special;
  return std::nullopt;
}

// ceil(sqrt(v)) for any 64-bit v, at compile time.
constexpr std::uint64_t CeilSquareRoot(std::uint64_t v) {
  std::uint64_t low = 0, high = 1ULL << 32;  // low^2 < v <= high^2, or v = 0
  if (v == 0) return 0;
  while (high - low > 1) {
    const std::uint64_t mid = (low + high) / 2;
    if (mid * mid >= v) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return high;
}

// For n from 2^126 up, by its top eight bits i: ceil(sqrt((i + 1) x 2^56)) x 2^32 is at least
// sqrt(n) and within 2^-7 of it.
constexpr auto kRootEstimates = [] {
  std::array<std::uint64_t, 256> t{};
  for (std::uint64_t i = 64; i < 255; ++i) t[i] = CeilSquareRoot((i + 1) << 56);
  t[255] = 1ULL << 32;  // sqrt(2^64), which (i + 1) x 2^56 would overflow
  return t;
}();

// floor(sqrt(n)) for n from 2^126 up: Newton's iteration from above, which decreases until it
// reaches the floor; from the table's estimate in a few steps.
std::uint64_t FloorSquareRoot(Wide n) {
  Wide x = Wide{kRootEstimates[static_cast<std::size_t>(n >> 120)]} << 32;
  for (;;) {
    const Wide next = (x + n / x) >> 1;
    if (next >= x) return static_cast<std::uint64_t>(x);
    x = next;
  }
}

// a + b, with b's sign taken as `b_negative` (so that fsub is fadd of -b; NaNs keep their sign).
Extended AddSigned(const Extended& a, const Extended& b, bool b_negative, x87::Rounding rounding,
                   std::uint16_t& status) {
  const Kind ka = Classify(a), kb = Classify(b);
  Extended special;
  if (TakeSpecialOperands(a, ka, b, kb, status, special)) return special;
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == kb && a.Negative() != b_negative) return Invalid(status);  // inf - inf
    NoteDenormals(ka, kb, status);
    return Infinity(ka == Kind::kInfinity ? a.Negative() : b_negative);
  }
  NoteDenormals(ka, kb, status);
  // An exact zero sum is +0, or -0 when rounding down, unless both terms are -0.
  const Extended exact_zero = Zero(rounding == x87::Rounding::Down);
  if (ka == Kind::kZero && kb == Kind::kZero)
    return a.Negative() == b_negative ? Zero(b_negative) : exact_zero;
  Unpacked y = kb == Kind::kZero ? Unpacked{} : Unpack(b);
  y.negative = b_negative;
  if (kb == Kind::kZero) return RoundToExtended(Unpack(a), rounding, status);
  if (ka == Kind::kZero) return RoundToExtended(y, rounding, status);
  Unpacked x = Unpack(a);
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand))
    std::swap(x, y);
  // The larger term at bits 126 ... 63, the smaller below it: 63 bits under the larger one's last
  // place keep the sticky bit far below any rounding position, cancellation included.
  const Wide large = Wide{x.significand} << 63;
  const Wide small = ShiftRightJam(Wide{y.significand} << 63, x.exponent - y.exponent);
  Wide sum = x.negative == y.negative ? large + small : large - small;
  if (sum == 0) return exact_zero;
  const int shift = LeadingZeros(sum);
  sum <<= shift;
  return RoundToExtended(x.negative, x.exponent + 1 - shift, sum, rounding, status);
}

}  // namespace

x87::Flags Session::TakeFlags() {
  const std::uint16_t status = status_;
  if ((status & kFaults) != 0 || each_step_) status_ = 0;
  return x87::Flags::FromStatus(status);
}

std::uint16_t Session::ControlWord() const {
  return static_cast<std::uint16_t>((x87::kWorkingControl & ~0x0C00) | x87::kReservedOne |
                                    static_cast<unsigned>(rounding_) << 10);
}

Extended Session::Load(double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const std::uint64_t exponent = bits >> 52 & 0x7FF;
  const std::uint64_t fraction = bits & ((1ULL << 52) - 1);
  if (exponent == 0x7FF && fraction != 0 && (fraction >> 51) == 0) status_ |= x87::kStatusInvalid;
  if (exponent == 0 && fraction != 0) status_ |= x87::kStatusDenormal;
  return Widen(d);
}

double Session::Store(const Extended& x) {
  if (Common(rounding_, x))
    if (const auto r = Fast([&](bool& i) { return fast::Store(x, i); }, status_)) return *r;
  const std::uint64_t sign = std::uint64_t{x.Negative()} << 63;
  switch (Classify(x)) {
    case Kind::kUnsupported:
      status_ |= x87::kStatusInvalid;
      return std::bit_cast<double>(kDoubleIndefinite);
    case Kind::kQuietNaN:
    case Kind::kSignalingNaN: {
      // The payload's top 51 bits stay, under the quiet bit.
      const Extended q = PropagateNaN(x, status_);
      return std::bit_cast<double>(sign | 0x7FF0000000000000ULL |
                                   ((q.significand >> 11) & ((1ULL << 52) - 1)));
    }
    case Kind::kInfinity:
      return std::bit_cast<double>(sign | 0x7FF0000000000000ULL);
    case Kind::kZero:
      return std::bit_cast<double>(sign);
    case Kind::kDenormal:  // too small for a double, and not a denormal operand to the unit here
    case Kind::kNormal:
      break;
  }
  const Unpacked v = Unpack(x);
  return std::bit_cast<double>(
      RoundToDouble(v.negative, v.exponent, Wide{v.significand} << 64, rounding_, status_));
}

Extended Session::LoadSingle(std::uint32_t bits) {
  const std::uint32_t exponent = bits >> 23 & 0xFF;
  const std::uint32_t fraction = bits & ((1U << 23) - 1);
  if (exponent == 0xFF && fraction != 0 && (fraction >> 22) == 0) status_ |= x87::kStatusInvalid;
  if (exponent == 0 && fraction != 0) status_ |= x87::kStatusDenormal;
  // Every float is a double exactly, its subnormals normal there: widened as fld qword widens.
  const std::uint64_t sign = std::uint64_t{bits >> 31} << 63;
  std::uint64_t wide = sign;
  if (exponent == 0xFF) {
    wide |= 0x7FF0000000000000ULL | std::uint64_t{fraction} << 29;
  } else if (exponent != 0) {
    wide |= std::uint64_t{exponent - 127 + 1023} << 52 | std::uint64_t{fraction} << 29;
  } else if (fraction != 0) {
    // fraction x 2^-149, its leading bit made the hidden one.
    const int shift = std::countl_zero(fraction) - 8;  // to bring the leading bit to bit 23
    wide |= static_cast<std::uint64_t>(-149 + 23 - shift + 1023) << 52 |
            (std::uint64_t{fraction << shift} & ((1U << 23) - 1)) << 29;
  }
  return Widen(std::bit_cast<double>(wide));
}

std::uint32_t Session::StoreSingle(const Extended& x) {
  const std::uint32_t sign = std::uint32_t{x.Negative()} << 31;
  switch (Classify(x)) {
    case Kind::kUnsupported:
      status_ |= x87::kStatusInvalid;
      return kSingleIndefinite;
    case Kind::kQuietNaN:
    case Kind::kSignalingNaN: {
      // The payload's top 22 bits stay, under the quiet bit.
      const Extended q = PropagateNaN(x, status_);
      return sign | 0x7F800000U | static_cast<std::uint32_t>((q.significand >> 40) & 0x7FFFFF);
    }
    case Kind::kInfinity:
      return sign | 0x7F800000U;
    case Kind::kZero:
      return sign;
    case Kind::kDenormal:  // far below a float's range, and no denormal operand here either
    case Kind::kNormal:
      break;
  }
  const Unpacked v = Unpack(x);
  return static_cast<std::uint32_t>(RoundToBinary<detail::kSingleFormat>(
      v.negative, v.exponent, Wide{v.significand} << 64, rounding_, status_));
}

Extended Session::LoadInteger(std::int64_t i) {
  const bool negative = i < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
  const Extended x = FromUnsigned(magnitude);
  return negative ? x.Negated() : x;
}

std::int64_t Session::StoreInteger(const Extended& x) {
  const Kind k = Classify(x);
  if (k == Kind::kZero) return 0;
  // Never the denormal flag: a denormal is only a fraction to round away.
  if (k != Kind::kNormal && k != Kind::kDenormal) {
    status_ |= x87::kStatusInvalid;
    return kIntegerIndefinite;
  }
  const Unpacked v = Unpack(x);
  constexpr Wide kLimit = Wide{1} << 63;
  bool inexact = false;
  const Wide whole = v.exponent < 64 ? RoundToWhole(v, rounding_, inexact) : kLimit << 1;
  if (v.negative ? whole > kLimit : whole >= kLimit) {
    status_ |= x87::kStatusInvalid;
    return kIntegerIndefinite;
  }
  if (inexact) status_ |= x87::kStatusPrecision;
  const auto magnitude = static_cast<std::uint64_t>(whole);
  return static_cast<std::int64_t>(v.negative ? 0 - magnitude : magnitude);
}

Extended Session::One() {
  return Extended{1ULL << 63, Extended::kBias};
}

// The constants to 128 bits (the first bit of each is its integer bit), with the bit below them
// set: neither is exact, so no rounding can meet a tie.
Extended Session::Log2e() {
  constexpr Wide kLog2e = Wide{0xB8AA3B295C17F0BBULL} << 64 | 0xBE87FED0691D3E88ULL;
  std::uint16_t ignored = 0;  // fldl2e raises no flag
  return RoundToExtended(false, 0, kLog2e | 1, rounding_, ignored);
}

Extended Session::Ln2() {
  constexpr Wide kLn2 = Wide{0xB17217F7D1CF79ABULL} << 64 | 0xC9E3B39803F2F6AFULL;
  std::uint16_t ignored = 0;
  return RoundToExtended(false, -1, kLn2 | 1, rounding_, ignored);
}

Extended Session::Add(const Extended& a, const Extended& b) {
  if (Common(rounding_, a, b))
    if (const auto r = Fast([&](bool& i) { return fast::Add(a, b, i); }, status_)) return *r;
  return AddSigned(a, b, b.Negative(), rounding_, status_);
}

Extended Session::Subtract(const Extended& a, const Extended& b) {
  return AddSigned(a, b, !b.Negative(), rounding_, status_);
}

Extended Session::Multiply(const Extended& a, const Extended& b) {
  Kind ka, kb;
  if (const auto r = Settled(
          a, b, ka, kb, rounding_, [&](bool& i) { return fast::Multiply(a, b, i); }, status_))
    return *r;
  const bool negative = a.Negative() != b.Negative();
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == Kind::kZero || kb == Kind::kZero) return Invalid(status_);  // 0 x inf
    NoteDenormals(ka, kb, status_);
    return Infinity(negative);
  }
  NoteDenormals(ka, kb, status_);
  if (ka == Kind::kZero || kb == Kind::kZero) return Zero(negative);
  const Unpacked x = Unpack(a), y = Unpack(b);
  // The product of two significands lies from 2^126 up to below 2^128.
  Wide product = Wide{x.significand} * y.significand;
  int exponent = x.exponent + y.exponent + 1;
  if ((product >> 127) == 0) {
    product <<= 1;
    --exponent;
  }
  return RoundToExtended(negative, exponent, product, rounding_, status_);
}

Extended Session::Divide(const Extended& a, const Extended& b) {
  Kind ka, kb;
  if (const auto r = Settled(
          a, b, ka, kb, rounding_, [&](bool& i) { return fast::Divide(a, b, i); }, status_))
    return *r;
  const bool negative = a.Negative() != b.Negative();
  if (ka == Kind::kInfinity) {
    if (kb == Kind::kInfinity) return Invalid(status_);  // inf / inf
    NoteDenormals(ka, kb, status_);
    return Infinity(negative);
  }
  if (kb == Kind::kInfinity) {
    NoteDenormals(ka, kb, status_);
    return Zero(negative);
  }
  if (kb == Kind::kZero) {
    if (ka == Kind::kZero) return Invalid(status_);  // 0 / 0
    status_ |= x87::kStatusZeroDivide;
    return Infinity(negative);
  }
  NoteDenormals(ka, kb, status_);
  if (ka == Kind::kZero) return Zero(negative);
  const Unpacked x = Unpack(a), y = Unpack(b);
  // 64 quotient bits and more in two long divisions: the first gives 64 or 65 bits (the ratio of
  // the significands lies between 1/2 and 2), the second the next 64; the remainder is sticky.
  const Wide first = (Wide{x.significand} << 64) / y.significand;
  const auto rest = static_cast<std::uint64_t>((Wide{x.significand} << 64) - first * y.significand);
  const Wide second = (Wide{rest} << 64) / y.significand;
  const bool sticky = (second & 1) != 0 || (Wide{rest} << 64) != second * y.significand;
  Wide quotient = first << 63 | second >> 1 | Wide{sticky};
  int exponent = x.exponent - y.exponent;
  if ((quotient >> 127) == 0) {
    quotient <<= 1;
    --exponent;
  }
  return RoundToExtended(negative, exponent, quotient, rounding_, status_);
}

Extended Session::SquareRoot(const Extended& x) {
  switch (Classify(x)) {
    case Kind::kUnsupported:
      return Invalid(status_);
    case Kind::kQuietNaN:
    case Kind::kSignalingNaN:
      return PropagateNaN(x, status_);
    case Kind::kZero:
      return x;  // sqrt(-0) is -0
    case Kind::kInfinity:
      return x.Negative() ? Invalid(status_) : x;
    case Kind::kDenormal:
      if (x.Negative()) return Invalid(status_);
      status_ |= x87::kStatusDenormal;
      break;
    case Kind::kNormal:
      if (x.Negative()) return Invalid(status_);
      break;
  }
  const Unpacked v = Unpack(x);
  // v = significand x 2^t. With an even power of two beside it, the significand shifted up to
  // 127 or 128 bits has a root of exactly 64 bits.
  const int t = v.exponent - 63;
  const bool odd = (t & 1) != 0;
  const Wide n = Wide{v.significand} << (odd ? 63 : 64);
  const int half = (t - (odd ? 63 : 64)) / 2;
  const std::uint64_t root = FloorSquareRoot(n);
  const Wide rest = n - Wide{root} * root;
  // The half bit is set when (root + 1/2)^2 <= n, that is when rest > root; a root is never
  // exactly halfway, so any rest at all is sticky.
  const Wide significand = Wide{root} << 64 | Wide{rest > root} << 63 | Wide{rest != 0};
  return RoundToExtended(false, half + 63, significand, rounding_, status_);
}

Extended Session::Absolute(const Extended& x) {
  // fabs only clears the sign bit, whatever the encoding, and raises nothing.
  return x.Abs();
}

Extended Session::Scale(const Extended& x, const Extended& n) {
  const Kind kx = Classify(x), kn = Classify(n);
  Extended special;
  if (TakeSpecialOperands(x, kx, n, kn, status_, special)) return special;
  if (kn == Kind::kInfinity) {
    // x * 2^inf and x * 2^-inf: invalid for 0 and for inf respectively.
    if (kx == (n.Negative() ? Kind::kInfinity : Kind::kZero)) return Invalid(status_);
    NoteDenormals(kx, kn, status_);
    return n.Negative() ? Zero(x.Negative()) : Infinity(x.Negative());
  }
  NoteDenormals(kx, kn, status_);
  if (kx == Kind::kZero || kx == Kind::kInfinity) return x;
  // trunc(n), held within a range beyond which the result is infinite or zero all the same.
  constexpr int kBeyond = 1 << 20;
  int k = 0;
  if (kn == Kind::kNormal) {
    const Unpacked m = Unpack(n);
    if (m.exponent >= 0) {
      const int magnitude =
          m.exponent >= 20 ? kBeyond : static_cast<int>(m.significand >> (63 - m.exponent));
      k = m.negative ? -magnitude : magnitude;
    }
  }
  Unpacked v = Unpack(x);
  v.exponent += k;
  return RoundToExtended(v, rounding_, status_);
}

Extended Session::RoundToInteger(const Extended& x) {
  if (Common(rounding_, x))
    if (const auto r = Fast([&](bool& i) { return fast::RoundToInteger(x, i); }, status_))
      return FromUnsigned(*r);
  switch (Classify(x)) {
    case Kind::kUnsupported:
      return Invalid(status_);
    case Kind::kQuietNaN:
    case Kind::kSignalingNaN:
      return PropagateNaN(x, status_);
    case Kind::kZero:
    case Kind::kInfinity:
      return x;
    case Kind::kDenormal:
      status_ |= x87::kStatusDenormal;
      break;
    case Kind::kNormal:
      break;
  }
  const Unpacked v = Unpack(x);
  if (v.exponent >= 63) return RoundToExtended(v, rounding_, status_);  // integral already
  bool inexact;
  const Wide whole = RoundToWhole(v, rounding_, inexact);
  if (inexact) status_ |= x87::kStatusPrecision;
  if (whole == 0) return Zero(v.negative);
  // At most 2^63, so it fits an Extended's significand.
  const Extended r = FromUnsigned(static_cast<std::uint64_t>(whole));
  return v.negative ? r.Negated() : r;
}

Extended Session::Sine(const Extended& x) {
  return soft::Sine(x, status_, rounding_);
}

Extended Session::Cosine(const Extended& x) {
  return soft::Cosine(x, status_, rounding_);
}

Extended Session::ArcTangent(const Extended& y, const Extended& x) {
  return soft::ArcTangent(y, x, status_, rounding_);
}

Extended Session::TwoToXMinusOne(const Extended& x) {
  return soft::TwoToXMinusOne(x, status_, rounding_);
}

Extended Session::YLog2X(const Extended& y, const Extended& x) {
  return soft::YLog2X(y, x, status_, rounding_);
}

Extended Session::ExactSine(const Extended& x) {
  return soft::ExactSine(x, status_, rounding_);
}

Extended Session::ExactCosine(const Extended& x) {
  return soft::ExactCosine(x, status_, rounding_);
}

}  // namespace tesmira::soft
