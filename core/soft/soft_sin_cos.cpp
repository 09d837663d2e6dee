// The transcendental instructions of soft_transcendental.h: fsin and fcos, and the sine and
// cosine reduced exactly, in integers alone.
#include <array>
#include <bit>

#include "soft_constants.h"
#include "soft_fixed.h"
#include "soft_rounding.h"
#include "soft_rules.h"
#include "soft_series.h"
#include "soft_transcendental.h"
#include "soft_ziv.h"

// A finite operand is Unpacked; "m 2^e" below is its significand x 2^(exponent - 63).

namespace tesmira::soft {
namespace {

using x87::Rounding;

// The unit's 66-bit pi, 0xC90FDAA22168C234C x 2^-66; its half times 2^65 is this integer.
constexpr u128 kUnitHalfPi65 = (u128{0x3ULL} << 64) | 0x243F6A8885A308D3ULL;

// cos r for 0 < |r| < 2^-32 lies in (1 - 2^-65, 1): no rounding boundary between it and the
// value just below 1, 1 - 2^-128, which rounds for it in every mode (and is inexact).
Extended CosineOfTiny(bool negative, Rounding mode, std::uint16_t& status) {
  return RoundToExtended(negative, -1, ~Wide{0}, mode, status);
}

// sin(r) / r = sum (-1)^k r^2k / (2k+1)! for r^2 <= 0.617 known within 10 ulps, to the degree
// that leaves out less than 1 ulp. A step adds 1 ulp for the coefficient, 1 for the product
// and h x 10 < 1.7 (h <= 1/6) for r^2's error, and shrinks the error before it by r^2:
// within 3.7 / (1 - 0.617) < 10 ulps, 11 with the rest.
template <int W>
u64 SineSeries(const Fixed<W>& r2, Fixed<W>& sum) {
  sum = FactorialHorner(r2, true, constants::kSineTerms[W], 1, 2);
  return 11;
}

// cos(r) = sum (-1)^k r^2k / (2k)! likewise; h <= 1/2, so within (2 + 5) / 0.383 < 19 ulps,
// 20 with the rest.
template <int W>
u64 CosineSeries(const Fixed<W>& r2, Fixed<W>& sum) {
  sum = FactorialHorner(r2, true, constants::kCosineTerms[W], 0, 2);
  return 20;
}

// ---- sine and cosine ----

// A reduced argument r x 2^q (r exact) in the quadrant's place of a multiple of pi / 2.
struct Reduction {
  u128 r;
  long long q;
  bool negative;  // r's sign
  unsigned quadrant;
};

// By the unit's pi, exactly: k is the multiple of its pi / 2 nearest |x| < 2^63.
Reduction ReduceByUnitPi(const Unpacked& a) {
  if (a.exponent < -1)
    return {a.significand, a.exponent - 63, false, 0};       // below 1/2: nothing to take away
  const u128 x65 = u128{a.significand} << (a.exponent + 2);  // |x| x 2^65, exact as |x| >= 1/2
  u128 k = x65 / kUnitHalfPi65;
  u128 rem = x65 % kUnitHalfPi65;
  bool negative = false;
  if (2 * rem > kUnitHalfPi65) {  // never a tie: the divisor is odd
    ++k;
    rem = kUnitHalfPi65 - rem;
    negative = true;
  }
  return {rem, -65, negative, static_cast<unsigned>(k & 3)};
}

// Which of sin|r| and cos|r| gives the function in a quadrant, and its sign.
struct Choice {
  bool cosine;
  bool negative;
};
Choice Choose(bool want_cosine, unsigned quadrant, bool r_negative, bool x_negative) {
  if (!want_cosine) {
    switch (quadrant & 3) {
      case 0:
        return {false, r_negative != x_negative};
      case 1:
        return {true, x_negative};
      case 2:
        return {false, r_negative == x_negative};
      default:
        return {true, !x_negative};
    }
  }
  switch (quadrant & 3) {
    case 0:
      return {true, false};
    case 1:
      return {false, !r_negative};
    case 2:
      return {true, true};
    default:
      return {false, r_negative};
  }
}

struct ReducedSineCosine {
  Reduction red;
  Choice choice;
  Rounding mode;
  template <int W>
  bool operator()(bool force, Outcome& out) const {
    // r itself is exact; only r^2 is truncated: within 2 x 0.79 + 1 + 1 < 4 ulps.
    const Fixed<W> rf = FromScaled<W>(red.r, red.q);
    const Fixed<W> r2 = rf * rf;
    Fixed<W> sum;
    if (choice.cosine) {
      const u64 err = CosineSeries(r2, sum);
      return DecideFixed(sum, err, 0, choice.negative, mode, force, out);
    }
    const u64 err = SineSeries(r2, sum);
    return DecideScaled(red.r, sum, err, red.q, choice.negative, mode, force, out);
  }
};

// The bits of 2/pi of index pos - 63 .. pos (index i weighs 2^-i), as one word.
u64 TwoOverPiWordEndingAt(long long pos) {
  const auto& t = constants::kTwoOverPiBits;
  const long long first = pos - 63;
  if (first < 1) return pos <= 0 ? 0 : t[0] >> (64 - pos);
  const auto j = static_cast<std::size_t>((first - 1) / 64);
  const int o = static_cast<int>((first - 1) % 64);
  const u64 next = j + 1 < t.size() ? t[j + 1] : 0;
  return o == 0 ? t[j] : (t[j] << o) | (next >> (64 - o));
}

// Any x from 1/2 up, reduced exactly by pi: the fraction of x x 2/pi from a window of its bits.
struct HugeSineCosine {
  Unpacked a;
  bool want_cosine;
  Rounding mode;
  template <int W>
  bool operator()(bool force, Outcome& out) const {
    // x = m 2^s with s >= -64. The bits of 2/pi that weigh 2^-(s-1) and more give multiples of 4
    // in x 2/pi and are left out; the window ends L = fraction + 64 bits past the point, so the
    // bits after it change the fraction by less than m 2^-L < 1 ulp, and dropping the low word
    // of the product adds one more: f is within 2 ulps.
    const long long s = a.exponent - 63;
    const long long end = s + Fixed<W>::kFraction + 64;
    std::array<u64, W + 1> window;
    for (int k = 0; k <= W; ++k) window[k] = TwoOverPiWordEndingAt(end - 64LL * k);
    std::array<u64, W + 2> p;
    MultiplyWords(&a.significand, 1, window.data(), W + 1, p.data());
    Fixed<W> f;
    for (int i = 0; i < W; ++i) f.w[i] = p[i + 1];
    unsigned quadrant = static_cast<unsigned>(p[W] >> 60) & 3;
    f.w[W - 1] &= (u64{1} << 60) - 1;
    bool r_negative = false;
    if ((f.w[W - 1] >> 59) & 1) {  // f >= 1/2: take the next multiple
      f = Fixed<W>::One() - f;
      ++quadrant;
      r_negative = true;
    }
    // r = f pi/2 within 0.5 + 1.58 x 2 + 1 < 5 ulps; r^2 within 2 x 0.79 x 5 + 1 < 10.
    const Fixed<W> r = f * Fixed<W>::FromTable(constants::kHalfPi);
    const Fixed<W> r2 = r * r;
    const Choice choice = Choose(want_cosine, quadrant, r_negative, a.negative);
    Fixed<W> sum;
    if (choice.cosine) {
      const u64 err = CosineSeries(r2, sum);
      return DecideFixed(sum, err, 0, choice.negative, mode, force, out);
    }
    // r x sum: 5 ulps of r, the series' own, and the product's truncation.
    const u64 err = SineSeries(r2, sum) + 6;
    return DecideFixed(r * sum, err, 0, choice.negative, mode, force, out);
  }
};

Extended SineOrCosine(const Extended& x, bool want_cosine, bool exact_pi, std::uint16_t& status,
                      Rounding mode) {
  const Kind kx = Classify(x);
  Extended result;
  if (TakeSpecialOperand(x, kx, status, result)) return result;
  if (kx == Kind::kInfinity) return Invalid(status);
  if (kx == Kind::kZero) return want_cosine ? FromUnsigned(1) : x;
  NoteDenormal(kx, status);
  const Unpacked a = Unpack(x);
  if (a.exponent >= 63) {
    if (!exact_pi) return Invalid(status);
    return Ziv(HugeSineCosine{a, want_cosine, mode}, status);
  }
  // Exactly by pi from 1/2 up through the window of 2/pi; below 1/2 nothing is taken away.
  if (exact_pi && a.exponent >= -1) return Ziv(HugeSineCosine{a, want_cosine, mode}, status);
  const Reduction red = ReduceByUnitPi(a);
  const Choice choice = Choose(want_cosine, red.quadrant, red.negative, a.negative);
  const int r_bits =
      128 - (static_cast<u64>(red.r >> 64) != 0 ? std::countl_zero(static_cast<u64>(red.r >> 64))
                                                : 64 + std::countl_zero(static_cast<u64>(red.r)));
  if (r_bits + red.q < -32) {
    // |r| < 2^-32: cos r = 1 - d and sin r = r (1 - d) with 0 < d < 2^-65, so when r is a
    // number of the format no rounding boundary lies between the exact value and the value
    // just below 1 or r: round that.
    if (choice.cosine) return CosineOfTiny(choice.negative, mode, status);
    if ((red.r >> 64) == 0) {
      // r = m 2^e with m normal; m 2^64 - 1, below it, is inexact in every mode.
      const int shift = std::countl_zero(static_cast<u64>(red.r));
      const u64 below[2] = {~u64{0}, (static_cast<u64>(red.r) << shift) - 1};
      return RoundToExtended(choice.negative, red.q - shift - 64, below, 2, mode, status);
    }
  }
  return Ziv(ReducedSineCosine{red, choice, mode}, status);
}

}  // namespace

Extended Sine(const Extended& x, std::uint16_t& status, Rounding mode) {
  return SineOrCosine(x, false, false, status, mode);
}
Extended Cosine(const Extended& x, std::uint16_t& status, Rounding mode) {
  return SineOrCosine(x, true, false, status, mode);
}
Extended ExactSine(const Extended& x, std::uint16_t& status, Rounding mode) {
  return SineOrCosine(x, false, true, status, mode);
}
Extended ExactCosine(const Extended& x, std::uint16_t& status, Rounding mode) {
  return SineOrCosine(x, true, true, status, mode);
}

}  // namespace tesmira::soft
