// The transcendental instructions of soft_transcendental.h: f2xm1, fyl2x and fpatan, in
// integers alone.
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

constexpr u64 kIntegerBit = 0x8000000000000000ULL;

// ---- 2^x - 1 ----

template <int W>
Fixed<W> Entry(const constants::Table& t) {
  return Fixed<W>::FromTable(t);
}

// E(t) = (e^t - 1) / t = sum t^k / (k+1)! for |t| <= ln2/64 known within 2 ulps, to the degree
// the table gives for W words (the rest below 1 ulp), as its even and odd halves in t^2, two
// independent chains: E = sum t^2i / (2i+1)! + t sum t^2i / (2i+2)!. t^2 is within
// 2 x 0.011 x 2 + 1 < 2 ulps; a step of either chain adds 1 ulp for the coefficient, 1 for the
// product and h x 2 <= 1 for t^2's error: within 3.1 ulps each. t times the odd half adds
// 0.05 + 2 x 0.5 + 1, and the rest 1: E within 8 ulps. The odd half never exceeds the even one.
template <int W>
Fixed<W> ExpSeries(const Fixed<W>& t, bool t_negative) {
  constexpr int K = constants::kExpTerms[W];
  const Fixed<W> t2 = t * t;
  const Fixed<W> even = FactorialHorner(t2, false, K / 2, 1, 2);
  const Fixed<W> odd = t * FactorialHorner(t2, false, (K - 1) / 2, 2, 2);
  return t_negative ? even - odd : even + odd;
}

// 2^x - 1 with x = j/32 + r, |r| <= 1/64: 2^(j/32) - 1 + 2^(j/32) t E(t), t = r ln2. For j = 0
// it is x ln2 E(x ln2), kept relative to x.
struct PowerOfTwoMinusOne {
  Unpacked a;  // 0 < |x| < 1
  int j;       // the nearest multiple of 1/32 to |x|
  Rounding mode;
  template <int W>
  bool operator()(bool force, Outcome& out) const {
    const Fixed<W> ln2 = Entry<W>(constants::kLn2);
    if (j == 0) {
      // t = m 2^e ln2 within |x| + 1 <= 2 ulps.
      std::array<u64, W + 1> mt;
      MultiplyWords(&a.significand, 1, ln2.w.data(), W, mt.data());
      ShiftRightWords(mt.data(), W + 1, 63 - a.exponent);
      Fixed<W> t;
      for (int i = 0; i < W; ++i) t.w[i] = mt[i];
      // ln2 E within 0.7 x 8 + 1.01 + 1 < 8 ulps; times m 2^e exactly.
      const Fixed<W> v = ln2 * ExpSeries(t, a.negative);
      return DecideScaled(a.significand, v, 8, a.exponent - 63, a.negative, mode, force, out);
    }
    // |x| >= 1/64 is exact in the fixed point; r = |x| - j/32 too.
    const Fixed<W> x = FromScaled<W>(a.significand, a.exponent - 63);
    const Fixed<W> c = FromScaled<W>(static_cast<u64>(j), -5);
    const bool r_below = x < c;  // r < 0 for x > 0
    const Fixed<W> r = r_below ? c - x : x - c;
    const Fixed<W> t = r * ln2;  // within |r| + 1 < 2 ulps
    // For x < 0 the point is -j/32 and the offset -r.
    const bool t_negative = r_below != a.negative;
    const Fixed<W> p = Entry<W>(constants::kTwoToThirtySeconds[a.negative ? 32 - j : 32 + j]);
    // |2^(j/32) - 1| within 1 ulp; 2^(j/32) t within 2 x 2 + 1.01 < 6, times E within
    // 6 x 1.006 + 0.023 x 8 + 1 < 8: 9 in all. The first part is at least 0.0214 and the second
    // at most 0.0111, so their difference keeps the first's sign.
    const Fixed<W> one = Fixed<W>::One();
    const Fixed<W> base = a.negative ? one - p : p - one;
    const Fixed<W> rest = (p * t) * ExpSeries(t, t_negative);
    const Fixed<W> v = (t_negative == a.negative) ? base + rest : base - rest;
    return DecideFixed(v, 9, 0, a.negative, mode, force, out);
  }
};

// ---- y log2(x) ----

// x = mu 2^e with mu = M / 2^64 in [sqrt(1/2), sqrt 2] and c = j/32 the nearest 32nd to it:
// log2 mu = log2 c + (2 / ln2) atanh(s), s = (mu - c) / (mu + c) = D / Q with D = 32M - j 2^64,
// Q = 32M + j 2^64, |s| < 0.0112, s^2 < 2^-12.
struct LogProduct {
  Unpacked y;
  long long e;
  int j;
  bool d_negative;
  u64 d;   // |D| <= 2^63
  u128 q;  // Q < 2^71
  Rounding mode;
  template <int W>
  bool operator()(bool force, Outcome& out) const {
    // 1/Q x 2^64 (below 0.0223) within 1 ulp; s = |D| of that x 2^-64 within 1.5; s^2 within
    // 2 x 0.0112 x 1.5 + 1 < 2.
    const Fixed<W> inv_q = Ratio<W>(u128{1} << 64, q);
    std::array<u64, W + 1> ds;
    MultiplyWords(&d, 1, inv_q.w.data(), W, ds.data());
    Fixed<W> s;
    for (int i = 0; i < W; ++i) s.w[i] = ds[i + 1];
    const Fixed<W> s2 = s * s;
    // atanh(s) / s = sum s^2k / (2k+1) by Horner's rule: each step adds 1 ulp for 1/(2k+1),
    // 1 for the product and h x 2 < 2.01 for s^2's error: within 5 ulps, 6 with the rest.
    constexpr int K = constants::kLogTerms[W];
    Fixed<W> a = Entry<W>(constants::kInverseOdds[K]);
    for (int k = K - 1; k >= 0; --k) a = Entry<W>(constants::kInverseOdds[k]) + s2 * a;
    // z = (2/ln2) A / Q x 2^64: 2/ln2 A within 1.01 + 2.886 x 6 + 1 < 20 ulps, times 1/Q within
    // 20 x 0.0223 + 2.9 + 1 < 5. log2(mu / c) = |D| z 2^-64.
    const Fixed<W> z = (Entry<W>(constants::kTwoOverLn2) * a) * inv_q;
    if (j == 32 && e == 0) {
      // c = 1: y log2 x = (m_y |D|) z 2^(e_y - 64), relative to the exact factors.
      const u128 ydm = u128{y.significand} * d;
      return DecideScaled(ydm, z, 5, y.exponent - 127, y.negative != d_negative, mode, force, out);
    }
    // log2 mu = log2 c + |D| z 2^-64, within 5 x 2^63 / 2^64 + 1 + 1 < 5 ulps; beyond 1/64 of 1,
    // |log2 mu| > 0.022, and |log2 mu| <= 1/2.
    std::array<u64, W + 1> dz;
    MultiplyWords(&d, 1, z.w.data(), W, dz.data());
    Fixed<W> corr;
    for (int i = 0; i < W; ++i) corr.w[i] = dz[i + 1];
    Fixed<W> l = Entry<W>(constants::kLog2ThirtySeconds[j - 16]);
    bool l_negative = j < 32;
    if (l_negative == d_negative || l.IsZero()) {
      l = l + corr;
      l_negative = d_negative;
    } else if (corr < l) {
      l = l - corr;
    } else {
      l = corr - l;
      l_negative = d_negative;
    }
    if (e == 0)
      return DecideScaled(y.significand, l, 5, y.exponent - 63, y.negative != l_negative, mode,
                          force, out);
    // e + log2 mu with 16 more integer bits: |log2 mu| <= 1/2 < |e|, so the sum keeps e's sign,
    // and is within 5 / 2^16 + 1 < 2 ulps.
    const Fixed<W> lt = ShiftRight(l, 16);
    const u64 abs_e = static_cast<u64>(e < 0 ? -e : e);
    Fixed<W> v = FromScaled<W>(abs_e, -16);
    v = ((e < 0) != l_negative) ? v - lt : v + lt;
    return DecideScaled(y.significand, v, 2, y.exponent - 63 + 16, y.negative != (e < 0), mode,
                        force, out);
  }
};

// ---- arctangent ----

// atan(z) / z = sum (-1)^k z^2k / (2k+1) for z^2 <= 1/1000 known within 2 ulps; the powers
// stay within 3 ulps, each term within 3.
template <int W>
u64 ArcTangentSeries(const Fixed<W>& z2, Fixed<W>& sum) {
  Fixed<W> p = Fixed<W>::One();
  sum = p;
  u64 k = 1;
  for (;; ++k) {
    p = p * z2;
    const Fixed<W> t = DivideSmall(p, 2 * k + 1);
    if (t.IsZero()) break;
    sum = (k % 2) ? sum - t : sum + t;
  }
  return 3 * (k + 1) + 3;
}

struct Angle {
  Unpacked num, den;  // |num| <= |den|
  bool swapped;       // |y| > |x|: the angle is pi/2 - atan(|x| / |y|)
  bool x_negative;
  bool y_negative;
  Rounding mode;
  template <int W>
  bool operator()(bool force, Outcome& out) const {
    // z = (A / B) 2^d with the significands A, B and d <= 0.
    const long long d = num.exponent - den.exponent;
    // j: the sixteenth nearest z.
    u64 j = 0;
    if (d >= -60) {
      const u128 a32 = u128{num.significand} << 5, b = u128{den.significand} << (-d);
      j = static_cast<u64>((a32 / b + 1) / 2);
    }
    Fixed<W> phi;  // atan(|num| / |den|), absolute
    u64 phi_err;
    if (j == 0) {
      // z < 1/32. zr = A / B within 1 ulp (zr < 2); z^2 = zr^2 2^2d within 5 / 2^10 + 1 < 2.
      const Fixed<W> zr = Ratio<W>(num.significand, den.significand);
      const Fixed<W> z2 = ShiftRight(zr * zr, -2 * d);
      Fixed<W> sum;
      const u64 err = ArcTangentSeries(z2, sum);
      const Fixed<W> rel = zr * sum;  // within 2 err + 2.1 ulps, x 2^d
      const u64 rel_err = 2 * err + 3;
      if (!swapped && !x_negative)
        return DecideFixed(rel, rel_err, d, y_negative, mode, force, out);
      phi = ShiftRight(rel, -d);
      phi_err = rel_err / 2 + 2;  // d <= -5
    } else {
      // w = (z - c) / (1 + z c), c = j/16: (16A - j B 2^-d) / (16 B 2^-d + j A), |w| < 0.032.
      const u128 a16 = u128{num.significand} << 4, jb = u128{j} * (u128{den.significand} << (-d));
      const u128 nw = a16 >= jb ? a16 - jb : jb - a16;
      const u128 dw = (u128{den.significand} << (4 - d)) + u128{j} * num.significand;
      const bool w_negative = a16 < jb;
      const Fixed<W> w = Ratio<W>(nw, dw);  // within 1 ulp; w^2 within 2
      Fixed<W> sum;
      const u64 err = ArcTangentSeries(w * w, sum);
      // atan(w) = w sum within 0.032 err + 1.1 + 1; atan(c) within 1.
      const Fixed<W> aw = w * sum;
      const Fixed<W> c = Fixed<W>::FromTable(constants::kArcTanSixteenths[j - 1]);
      phi = w_negative ? c - aw : c + aw;
      phi_err = err / 16 + 4;
    }
    Fixed<W> theta = phi;
    u64 err = phi_err;
    if (swapped) {
      theta = Fixed<W>::FromTable(constants::kHalfPi) - theta;
      err += 1;
    }
    if (x_negative) {
      theta = Fixed<W>::FromTable(constants::kPi) - theta;
      err += 1;
    }
    return DecideFixed(theta, err, 0, y_negative, mode, force, out);
  }
};

// atan(z) for z = (A / B) 2^d < 2^-63: z (1 - d') with 0 < d' < 2^-128. A boundary of the
// rounding (65 bits) other than z itself lies more than 1 / (B 2^64) > 2^-129 z from z, so the
// exact value rounds as z does when z is inexact, and as the value just below z when it is.
Extended TinyArcTangent(const Unpacked& num, const Unpacked& den, bool negative, Rounding mode,
                        std::uint16_t& status) {
  const Fixed<4> q = Ratio<4>(num.significand, den.significand);  // floor(A / B 2^252)
  std::array<u64, 5> back;
  MultiplyWords(q.w.data(), 4, &den.significand, 1, back.data());
  // q B = A 2^252 exactly when z is a binary number of at most 252 bits past A's point.
  std::array<u64, 5> target{0, 0, 0, 0, 0};
  target[3] = num.significand << 60;
  target[4] = num.significand >> 4;
  const bool is_exact = CompareWords(back.data(), target.data(), 5) == 0;
  // 2 q - 1 (just below z) when exact, 2 q + 1 (between q and q + 1, where z is) when not.
  std::array<u64, 5> mag{};
  for (int i = 0; i < 4; ++i) mag[i] = q.w[i];
  const u64 one[5] = {1, 0, 0, 0, 0};
  AddWords(mag.data(), mag.data(), 5);
  if (is_exact)
    SubtractWords(mag.data(), one, 5);
  else
    AddWords(mag.data(), one, 5);
  // Odd, and of more than 64 bits: inexact.
  return RoundToExtended(negative, num.exponent - den.exponent - 253, mag.data(), 5, mode, status);
}

// A multiple of pi/4 (1, 2, 3 or 4 quarters), rounded.
struct QuarterPi {
  unsigned quarters;
  bool negative;
  Rounding mode;
  template <int W>
  bool operator()(bool force, Outcome& out) const {
    const Fixed<W> quarter = Fixed<W>::FromTable(constants::kArcTanSixteenths[15]);
    Fixed<W> v;
    for (unsigned i = 0; i < quarters; ++i) v = v + quarter;
    return DecideFixed(v, quarters, 0, negative, mode, force, out);
  }
};

}  // namespace

Extended TwoToXMinusOne(const Extended& x, std::uint16_t& status, Rounding mode) {
  const Kind kx = Classify(x);
  Extended result;
  if (TakeSpecialOperand(x, kx, status, result)) return result;
  if (kx == Kind::kZero) return x;
  if (kx == Kind::kInfinity) {
    // +inf stays; 2^-inf - 1 = -1 exactly.
    return x.Negative() ? FromUnsigned(1).Negated() : x;
  }
  NoteDenormal(kx, status);
  const Unpacked a = Unpack(x);
  if (a.exponent > 0 || (a.exponent == 0 && a.significand != kIntegerBit)) return Invalid(status);
  if (a.exponent == 0) {
    // 2^1 - 1 = 1 and 2^-1 - 1 = -1/2, exact, though the unit calls them inexact.
    status |= x87::kStatusPrecision;
    return a.negative ? Extended::FromFields(true, Extended::kBias - 1, kIntegerBit)
                      : FromUnsigned(1);
  }
  // j = round(32 |x|), 32 |x| = m 2^(e+5) with e + 5 <= -59.
  const long long shift = 58 - a.exponent;
  const int j = shift > 64 ? 0 : static_cast<int>(((a.significand >> (shift - 1)) + 1) >> 1);
  return Ziv(PowerOfTwoMinusOne{a, j, mode}, status);
}

Extended YLog2X(const Extended& y, const Extended& x, std::uint16_t& status, Rounding mode) {
  const Kind kx = Classify(x), ky = Classify(y);
  Extended result;
  if (TakeSpecialOperands(x, kx, y, ky, status, result)) return result;
  // Every case below without an exception of its own reports a denormal operand.
  const Extended infinity = Extended::FromFields(false, Extended::kMaxExponent, kIntegerBit);
  if (x.Negative() && kx != Kind::kZero) return Invalid(status);
  if (kx == Kind::kZero) {
    if (ky == Kind::kZero) return Invalid(status);
    if (ky != Kind::kInfinity) status |= x87::kStatusZeroDivide;
    return y.Negative() ? infinity : infinity.Negated();  // log2 0 = -inf
  }
  if (kx == Kind::kInfinity) {
    if (ky == Kind::kZero) return Invalid(status);
    NoteDenormals(kx, ky, status);
    return y.Negative() ? infinity.Negated() : infinity;
  }
  const Unpacked fx = Unpack(x);
  // x = 2^k exactly: log2 x = k, and the product is exact before its rounding.
  const bool power_of_two = fx.significand == kIntegerBit;
  const long long k = fx.exponent;
  if (ky == Kind::kInfinity) {
    if (power_of_two && k == 0) return Invalid(status);  // inf x log2 1
    NoteDenormals(kx, ky, status);
    return (y.Negative() != (k < 0)) ? infinity.Negated() : infinity;
  }
  NoteDenormals(kx, ky, status);
  if (ky == Kind::kZero) {  // 0 x log2 x: the sign of the product, exact
    const bool below_one = k < 0;
    return Extended::FromFields(y.Negative() != below_one, 0, 0);
  }
  const Unpacked fy = Unpack(y);
  if (power_of_two) {
    if (k == 0) return Extended::FromFields(y.Negative(), 0, 0);
    const u64 abs_k = static_cast<u64>(k < 0 ? -k : k);
    const u128 p = u128{fy.significand} * abs_k;
    const u64 words[2] = {static_cast<u64>(p), static_cast<u64>(p >> 64)};
    const Extended r =
        RoundToExtended(fy.negative != (k < 0), fy.exponent - 63, words, 2, mode, status);
    // The unit reports these as inexact too, and tiny ones as underflow, exact or not.
    status |= x87::kStatusPrecision;
    if (r.BiasedExponent() == 0) status |= x87::kStatusUnderflow;
    return r;
  }
  // mu in [sqrt(1/2), sqrt 2]: m 2^-63 while m^2 <= 2^127, else m 2^-64 with e one more.
  const bool halve = u128{fx.significand} * fx.significand > (u128{1} << 127);
  const u128 big_m = halve ? u128{fx.significand} : u128{fx.significand} << 1;  // mu x 2^64
  const long long e = halve ? k + 1 : k;
  const int j = static_cast<int>(((big_m >> 58) + 1) >> 1);  // round(32 mu)
  const u128 m32 = big_m << 5, c = u128{static_cast<u64>(j)} << 64;
  const bool d_negative = m32 < c;
  const u64 d = static_cast<u64>(d_negative ? c - m32 : m32 - c);
  return Ziv(LogProduct{fy, e, j, d_negative, d, m32 + c, mode}, status);
}

Extended ArcTangent(const Extended& y, const Extended& x, std::uint16_t& status, Rounding mode) {
  const Kind kx = Classify(x), ky = Classify(y);
  Extended result;
  if (TakeSpecialOperands(x, kx, y, ky, status, result)) return result;
  NoteDenormals(kx, ky, status);
  const bool yn = y.Negative(), xn = x.Negative();
  auto quarters = [&](unsigned q) { return Ziv(QuarterPi{q, yn, mode}, status); };
  if (ky == Kind::kZero) return xn ? quarters(4) : y;
  if (ky == Kind::kInfinity) return kx == Kind::kInfinity ? quarters(xn ? 3 : 1) : quarters(2);
  if (kx == Kind::kInfinity) return xn ? quarters(4) : Extended::FromFields(yn, 0, 0);
  if (kx == Kind::kZero) return quarters(2);
  const Unpacked fy = Unpack(y), fx = Unpack(x);
  const bool swapped =
      fy.exponent > fx.exponent || (fy.exponent == fx.exponent && fy.significand > fx.significand);
  const Unpacked num = swapped ? fx : fy, den = swapped ? fy : fx;
  if (!swapped && !xn && num.exponent - den.exponent < -64)
    return TinyArcTangent(num, den, yn, mode, status);
  return Ziv(Angle{num, den, swapped, xn, yn, mode}, status);
}

}  // namespace tesmira::soft
