// The software transcendental instructions against correct rounding (MPFR) and, where there is
// one, against the x87 itself.
#include "soft_transcendental.h"

#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "extended.h"

#if defined(__x86_64__)
#include <cmath>

#include "x87.h"
#include "x87_library.h"

#endif

namespace tesmira {
namespace {

using x87::Flags;
using x87::Rounding;

// Checks the software sine, cosine, 2^x - 1, y log2 x and arc tangent against references, over
// seeded random arguments and fixed hard ones. Generators build the arguments,
// ExpectCorrectlyRounded runs them in both roundings, and MPFR, confined to the 80-bit format's
// exponent range by a namespace-scope object, gives the bits each result must equal. Mismatches go
// through Failures, which keeps the full count but limits the messages. On x86-64 a second part
// compares with the x87 and the C library: random arguments may differ by one ulp, while special
// operands must also agree in their flags. The path counters and the x87's flags outlive a single
// call, so tests take them before the work they measure as well as after.
bool LongSweeps() {
  const char* v = std::getenv("TESMIRA_LONG_SWEEPS");
  // Exactly "1" turns the long sweeps on; an unset variable, an empty one or a value such as "10"
  // leaves them off.
  return v != nullptr && std::string(v) == "1";
}
// With long sweeps on, Count(100000) gives 2,000,000 arguments.
int Count(int normal) {
  return LongSweeps() ? normal * 20 : normal;
}

// ---- MPFR references, in the 80-bit format's exponent range ----

class Mpfr {
 public:
  explicit Mpfr(mpfr_prec_t prec) { mpfr_init2(v_, prec); }
  ~Mpfr() { mpfr_clear(v_); }
  // mpfr_t holds a pointer to its digits, so a copied object would lead to the same memory being
  // cleared twice.
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_ptr get() { return v_; }

 private:
  mpfr_t v_;
};

// Reads x as significand x 2^e. For 1.0 the significand is 2^63 and the biased exponent equals
// kBias, so e = -63 and the product is 1. Infinities and NaNs are not told apart here, so x must
// be finite.
void SetFrom(mpfr_ptr out, const Extended& x) {
  const int biased = x.BiasedExponent();
  // A biased exponent of 0 counts as 1, because denormals share the scale of the smallest normals:
  // e = 1 - 16383 - 63 = -16445, the weight of their last bit.
  const long e = (biased == 0 ? 1 : biased) - Extended::kBias - 63;
  mpfr_set_uj_2exp(out, x.significand, e, MPFR_RNDN);  // exact: the precision is at least 64
  // The sign goes on last, through a negation, so that a negative zero becomes MPFR's -0.
  if (x.Negative()) mpfr_neg(out, out, MPFR_RNDN);
}

// Expects a value already rounded to 64 bits and, below the normal range, already subnormalized.
// Only then are the steps below exact; otherwise they would round a second time, and to nearest
// whatever mode the caller wanted.
Extended ToExtended(mpfr_srcptr v) {
  if (mpfr_zero_p(v)) return Extended::FromFields(mpfr_signbit(v) != 0, 0, 0);
  if (mpfr_inf_p(v))
    return Extended::FromFields(mpfr_signbit(v) != 0, Extended::kMaxExponent, 1ULL << 63);
  Mpfr a(64);
  mpfr_abs(a.get(), v, MPFR_RNDN);
  const long e = mpfr_get_exp(a.get());  // |v| = 0.1... x 2^e
  // MPFR's fraction lies in [1/2, 1), so its exponent is one above the usual one. For 1.0, e = 1:
  // biased becomes kBias and shift becomes 63, which gives the significand 2^63 with its integer
  // bit set.
  long biased = e - 1 + Extended::kBias;
  long shift = 64 - e;
  if (biased < 1) {  // a denormal: the last bit weighs 2^-16445
    // A fixed scale leaves the integer bit clear. The smallest denormal, 2^-16445, has e = -16444,
    // so biased would be -62; scaled by 2^16445 its significand is 1.
    shift = 16445;
    biased = 0;
  }
  mpfr_mul_2si(a.get(), a.get(), shift, MPFR_RNDN);
  const std::uint64_t sig = mpfr_get_uj(a.get(), MPFR_RNDN);
  return Extended::FromFields(mpfr_signbit(v) != 0, static_cast<std::uint16_t>(biased), sig);
}

// Anything but Nearest becomes truncation, so the references serve only Nearest and TowardZero.
// Down or Up would be compared with the wrong rounding.
mpfr_rnd_t Mode(Rounding r) {
  return r == Rounding::Nearest ? MPFR_RNDN : MPFR_RNDZ;
}

// Rounds an exact (or far more precise) value to the 80-bit format, denormals included.
Extended Round64(mpfr_srcptr exact, Rounding r, int ternary = 0) {
  Mpfr out(64);
  // The ternary value says on which side of the exact value the 64-bit result fell.
  // mpfr_subnormalize needs it to round a denormal as if once from the exact value; without it, a
  // result that only looks like a tie could go the wrong way.
  const int t = mpfr_set(out.get(), exact, Mode(r));
  const int t2 = mpfr_subnormalize(out.get(), ternary != 0 ? ternary : t, Mode(r));
  (void)t2;
  return ToExtended(out.get());
}

struct Range {
  Range() {
    // With 64-bit numbers this minimum makes mpfr_subnormalize keep e + 16445 bits for an MPFR
    // exponent e below the normal range: one bit at e = -16444, and all 64 from e = -16381, the
    // smallest normal.
    mpfr_set_emin(-16444);  // 2^-16445, the smallest denormal, is 0.1 x 2^-16444
    // The largest finite value lies just below 2^16384 and so has MPFR exponent 16384. Anything
    // that rounds beyond it becomes infinity, as in the 80-bit format.
    mpfr_set_emax(16384);
  }
};
// Built during static initialization, before a test body runs. The range is MPFR's own setting
// rather than a property of each number, so every reference here depends on it.
const Range kRange;

// A correctly rounded MPFR function of one operand, at 64 bits.
Extended Direct(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const Extended& x, Rounding r) {
  Mpfr a(64), out(64);
  SetFrom(a.get(), x);
  // The operand is exact at 64 bits, so f rounds just once, and t carries the direction of that
  // rounding into the denormal step.
  const int t = f(out.get(), a.get(), Mode(r));
  mpfr_subnormalize(out.get(), t, Mode(r));
  return ToExtended(out.get());
}

// sin or cos of x reduced by the unit's pi 0xC90FDAA22168C234C x 2^-66, exactly.
Extended UnitPiReference(const Extended& x, bool cosine, Rounding r) {
  // k has at most 63 bits for arguments below 2^63 and the constant 66 significant bits, so 400
  // bits hold their product and the difference from x without rounding.
  Mpfr half_pi(80), xv(80), q(400), k(400), rr(400), out(64);
  mpfr_set_str(half_pi.get(), "C90FDAA22168C234C", 16, MPFR_RNDN);
  // The constant times 2^-66 is pi, so 2^-67 gives its half.
  mpfr_mul_2si(half_pi.get(), half_pi.get(), -67, MPFR_RNDN);  // exact
  SetFrom(xv.get(), x);
  mpfr_div(q.get(), xv.get(), half_pi.get(), MPFR_RNDN);
  // The nearest multiple leaves a remainder of at most about pi/4 in size. For a small x, k is 0
  // and the remainder is x itself.
  mpfr_rint(k.get(), q.get(), MPFR_RNDN);
  mpfr_mul(rr.get(), k.get(), half_pi.get(), MPFR_RNDN);  // exact at 400 bits
  mpfr_sub(rr.get(), xv.get(), rr.get(), MPFR_RNDN);      // exact: x and k pi/2 share a grid
  // Masking works for negative k too, as two's complement gives -1 & 3 = 3. The conversion to long
  // needs |k| < 2^63, which holds for the arguments drawn below 2^63.
  const long quadrant = mpfr_get_si(k.get(), MPFR_RNDN) & 3;
  const bool use_cos = cosine ? (quadrant % 2 == 0) : (quadrant % 2 == 1);
  // With r the remainder, sin(pi/2 + r) = cos r and cos(pi/2 + r) = -sin r, so quadrant 1 swaps
  // the function for both and negates only the cosine. Quadrant 2 negates both without a swap.
  const bool negate = cosine ? (quadrant == 1 || quadrant == 2) : (quadrant >= 2);
  const int t =
      use_cos ? mpfr_cos(out.get(), rr.get(), Mode(r)) : mpfr_sin(out.get(), rr.get(), Mode(r));
  mpfr_subnormalize(out.get(), t, Mode(r));
  // Negating after rounding is right only because both modes treat the two signs alike. A directed
  // mode such as Down would have to be mirrored first.
  if (negate) mpfr_neg(out.get(), out.get(), MPFR_RNDN);
  return ToExtended(out.get());
}

// y log2 x: log2 x at 128 bits and more until MPFR can tell the 64-bit rounding of the
// product (exact at twice that precision) from its error bound.
Extended YLog2XReference(const Extended& y, const Extended& x, Rounding r) {
  Mpfr xv(64), yv(64);
  SetFrom(xv.get(), x);
  SetFrom(yv.get(), y);
  for (mpfr_prec_t prec = 128;; prec *= 2) {
    // A product of a prec-bit and a 64-bit number needs at most prec + 64 bits, so the logarithm
    // is the only source of error.
    Mpfr l(prec), p(prec + 64);
    mpfr_log2(l.get(), xv.get(), MPFR_RNDN);          // within 2^-prec relative
    mpfr_mul(p.get(), l.get(), yv.get(), MPFR_RNDN);  // exact
    // Rounding to nearest has to know the 65th bit as well, hence the extra one. An exact
    // logarithm, such as log2 4 = 2, leaves zeros after the product's last bit that no precision
    // can tell from a near miss, so the cap at 2048 bits is what ends the loop.
    if (prec >= 2048 || mpfr_can_round(p.get(), prec - 2, MPFR_RNDN, MPFR_RNDZ,
                                       64 + (r == Rounding::Nearest ? 1 : 0)))
      return Round64(p.get(), r);
  }
}

Extended ArcTangentReference(const Extended& y, const Extended& x, Rounding r) {
  Mpfr xv(64), yv(64), out(64);
  SetFrom(xv.get(), x);
  SetFrom(yv.get(), y);
  // atan2 takes y first and uses both signs to pick the quadrant, and it rounds once from the
  // exact angle, without a rounded quotient in between.
  const int t = mpfr_atan2(out.get(), yv.get(), xv.get(), Mode(r));
  mpfr_subnormalize(out.get(), t, Mode(r));
  return ToExtended(out.get());
}

// ---- arguments ----

Extended Make(bool negative, int exponent, std::uint64_t significand) {
  // The exponent is unbiased and the integer bit is forced, so the value lies in [2^exponent,
  // 2^(exponent + 1)): Make(false, 0, 0) is 1. Callers may pass any 64 random bits.
  return Extended::FromFields(negative, static_cast<std::uint16_t>(exponent + Extended::kBias),
                              significand | (1ULL << 63));
}

// The Extended nearest k x (the unit's pi / 2), moved by offset ulps.
Extended NearUnitHalfPiMultiple(std::uint64_t k, int offset) {
  const unsigned __int128 c =
      (static_cast<unsigned __int128>(0x3ULL) << 64) | 0x243F6A8885A308D3ULL;
  // The constant has 66 bits, so k may have at most 62 before the product overflows 128. It must
  // not be 0 either, as the search below for the top set bit would find none.
  unsigned __int128 p = c * k;  // x 2^-65
  int top = 127;
  while (((p >> top) & 1) == 0) --top;
  // For k = 1 the top bit is 65, so drop is 2, the significand C90FDAA22168C234 and the exponent
  // 0. The constant's 66 bits keep drop at 2 or more. The shift truncates, so offset 0 gives the
  // value at or just below the multiple.
  const int drop = top - 63;
  std::uint64_t sig = static_cast<std::uint64_t>(p >> drop);
  // A negative offset becomes a large unsigned number, and the wrapping addition then subtracts
  // it.
  sig += static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
  if ((sig >> 63) == 0) sig |= 1ULL << 63;
  return Make(false, top - 65, sig);
}

struct Sample {
  // The seed is fixed and each test creates its own Sample, so a test's arguments do not depend on
  // which tests ran before it.
  std::mt19937_64 rng{20261217};
  std::uint64_t Bits() { return rng(); }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool Coin() { return (rng() & 1) != 0; }
};

std::string Hex(const Extended& x) {
  char buf[24];
  // Four digits of sign and exponent and sixteen of significand, the layout of the hard cases
  // further down, so a failing argument can be pasted into such a table. With the terminator this
  // takes 21 of the 24 bytes.
  std::snprintf(buf, sizeof buf, "%04X%016llX", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  return buf;
}

// Arguments for sine and cosine below 2^63: spread over the exponents and close to multiples of
// the unit's pi / 2 (where the result is smallest).
std::vector<Extended> SineArguments(int n) {
  Sample s;
  std::vector<Extended> v;
  for (int i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      // The order in which a call's arguments are evaluated is unspecified, so the same seed may
      // give other values under another compiler.
      v.push_back(Make(s.Coin(), s.Int(-80, 62), s.Bits()));
    } else {
      const int bits = s.Int(1, 61);
      // The shift runs from 3 to 63, never 64, which would be undefined. The forced low bit makes
      // k odd, hence never 0, and 61 bits keep k pi/2 below 2^62, inside the reduction's range.
      const std::uint64_t k = (s.Bits() >> (64 - bits)) | 1;
      Extended x = NearUnitHalfPiMultiple(k, s.Int(-4, 4));
      if (s.Coin()) x = x.Negated();
      v.push_back(x);
    }
  }
  return v;
}

struct Failures {
  int count = 0;
  void Add(const std::string& what) {
    // Every failure is counted but only the first 40 are printed, so a caller must still check
    // count.
    if (++count <= 40) ADD_FAILURE() << what;
  }
};

// The two operands of fyl2x and fpatan, y first, as a failure names them.
std::string Hex(const std::pair<Extended, Extended>& yx) {
  return Hex(yx.first) + ", " + Hex(yx.second);
}

// Each argument (an Extended, or a pair of them) in both roundings against the correctly rounded
// reference; the accurate path's count reported, and no argument left undecided.
template <typename Arg>
void ExpectCorrectlyRounded(
    const char* name, const std::vector<Arg>& args,
    const std::type_identity_t<std::function<Extended(const Arg&, std::uint16_t&, Rounding)>>& soft,
    const std::type_identity_t<std::function<Extended(const Arg&, Rounding)>>& reference) {
  Failures f;
  // Discards what earlier calls counted, so that the figures taken after the loops belong to this
  // sweep alone.
  soft::TakePathCounts();
  for (const Rounding r : {Rounding::Nearest, Rounding::TowardZero}) {
    for (const Arg& x : args) {
      // Passed because the functions require it; the flags are not compared here, only the values.
      std::uint16_t flags = 0;
      const Extended got = soft(x, flags, r);
      const Extended want = reference(x, r);
      if (!(got == want))
        f.Add(std::string(name) + "(" + Hex(x) + ") = " + Hex(got) + ", correctly rounded " +
              Hex(want) + (r == Rounding::Nearest ? " (nearest)" : " (toward zero)"));
    }
  }
  const soft::PathCounts c = soft::TakePathCounts();
  std::printf("%s: %llu calls, %llu took the accurate path, %llu undecided\n", name,
              static_cast<unsigned long long>(c.calls), static_cast<unsigned long long>(c.accurate),
              static_cast<unsigned long long>(c.undecided));
  ::testing::Test::RecordProperty(std::string(name) + "_accurate_path", std::to_string(c.accurate));
  EXPECT_EQ(f.count, 0) << name;
  EXPECT_EQ(c.undecided, 0u) << name;
}

TEST(SoftTranscendentalTest, SineAndCosineMatchCorrectRoundingOfTheUnitPiReduction) {
  const auto args = SineArguments(Count(100000));
  // The element type is deduced from args alone: type_identity_t keeps both function parameters
  // out of deduction, which lets plain lambdas convert to std::function.
  ExpectCorrectlyRounded(
      "fsin", args,
      [](const Extended& x, std::uint16_t& f, Rounding r) { return soft::Sine(x, f, r); },
      [](const Extended& x, Rounding r) { return UnitPiReference(x, false, r); });
  ExpectCorrectlyRounded(
      "fcos", args,
      [](const Extended& x, std::uint16_t& f, Rounding r) { return soft::Cosine(x, f, r); },
      [](const Extended& x, Rounding r) { return UnitPiReference(x, true, r); });
}

TEST(SoftTranscendentalTest, ExactSineAndCosineMatchCorrectRounding) {
  Sample s;
  std::vector<Extended> args;
  const int n = Count(100000);
  for (int i = 0; i < n; ++i) {
    // Most near the bottom of the range, where the program uses them most; a share up to the
    // largest finite argument.
    const int e = i % 8 == 0 ? s.Int(63, 16383) : s.Int(-2, 200);
    args.push_back(Make(s.Coin(), e, s.Bits()));
  }
  // The reference hands x straight to MPFR, with no reduction by the unit's 66-bit pi, so this
  // sweep checks a different function from the fsin and fcos one, above all for large arguments.
  ExpectCorrectlyRounded(
      "sin", args,
      [](const Extended& x, std::uint16_t& f, Rounding r) { return soft::ExactSine(x, f, r); },
      [](const Extended& x, Rounding r) { return Direct(mpfr_sin, x, r); });
  ExpectCorrectlyRounded(
      "cos", args,
      [](const Extended& x, std::uint16_t& f, Rounding r) { return soft::ExactCosine(x, f, r); },
      [](const Extended& x, Rounding r) { return Direct(mpfr_cos, x, r); });
}

// Arguments whose exact reduction leaves about 2^-64 or less: q 2^s for the best denominators
// q < 2^64 of 2^s 2/pi (its continued fraction). The 128-bit evaluation cannot tell their last
// bit, so these take the accurate path. Made by core/soft/gen/near_half_pi.py.
TEST(SoftTranscendentalTest, NearMultiplesOfHalfPiTakeTheAccuratePathAndRoundCorrectly) {
  const char* const kHard[] = {
      "4000C90FDAA22168C234", "4001FB53D14AA9C2F2C2", "4013E0834A536987EFF8",
      "4016AC3CC9666150BBF2", "4032A8747D82EDA5BBC4", "4032D11D913990386258",
      "403BAACA983569F28F50", "403C92EBC57F85963E64", "403BAACA983569F28F50",
      "403D92EBC57F85963E64", "405BA30C58BA0AB8D312", "405BE55709523CE29C42",
      "407CD703F919134C4592", "407DD040FCFCCA4BC0E6", "409FE725921B9C011628",
      "40A1C9A2E9435FBF833A", "422FB728809E34247028", "4230F8217E700316F204",
      "4424EFEC7B232E331C3C", "4425B0AC293B72884E68", "4FDC8127399AD57A1FE8",
      "4FDCA277909936145EAC", "5F77A11CE3890E468900", "5F7CB33D3275A65BD044",
      "6F17DAA6FE7A5194FD80", "6F1A814522483D692560", "7EBCE13D43FB216A39F4",
      "7EBDFE4EB7AB49B1AC24", "7FF8ABC33224686DD4E0", "7FFABDCD06A6EF434250"};
  std::vector<Extended> args;
  for (const char* h : kHard) {
    Extended x;
    unsigned se = 0;
    unsigned long long sig = 0;
    // The width splits the text: "4000C90FDAA22168C234" gives 0x4000 and 0xC90FDAA22168C234. An
    // entry that does not yield both numbers stops the test.
    ASSERT_EQ(std::sscanf(h, "%4X%16llX", &se, &sig), 2) << h;
    x.sign_exponent = static_cast<std::uint16_t>(se);
    x.significand = sig;
    args.push_back(x);
    args.push_back(x.Negated());
  }
  soft::TakePathCounts();
  Failures f;
  for (const Extended& x : args)
    for (const Rounding r : {Rounding::Nearest, Rounding::TowardZero}) {
      std::uint16_t flags = 0;
      const Extended s = soft::ExactSine(x, flags, r), c = soft::ExactCosine(x, flags, r);
      if (!(s == Direct(mpfr_sin, x, r))) f.Add("sin(" + Hex(x) + ") = " + Hex(s));
      if (!(c == Direct(mpfr_cos, x, r))) f.Add("cos(" + Hex(x) + ") = " + Hex(c));
    }
  const soft::PathCounts c = soft::TakePathCounts();
  std::printf("near multiples of pi/2: %llu calls, %llu took the accurate path\n",
              static_cast<unsigned long long>(c.calls),
              static_cast<unsigned long long>(c.accurate));
  EXPECT_EQ(f.count, 0);
  // Thirty entries, two signs, two roundings and two functions make 240 calls, so more than 60
  // must have taken the accurate path. Without this check the test could pass on the fast path
  // alone.
  EXPECT_GT(c.accurate, c.calls / 4);
  EXPECT_EQ(c.undecided, 0u);
}

TEST(SoftTranscendentalTest, TwoToXMinusOneMatchesCorrectRounding) {
  Sample s;
  std::vector<Extended> args;
  const int n = Count(100000);
  for (int i = 0; i < n; ++i) {
    // Dense near 0, where the result is x ln 2 and its relative error matters most.
    if (i % 16 == 0) {  // denormals
      // Shifting by at least one clears the integer bit, so these are true denormals and not
      // pseudo-denormals; a shift of 63 leaves 0 or 1, so zero occurs too.
      args.push_back(Extended::FromFields(s.Coin(), 0, s.Bits() >> s.Int(1, 63)));
      continue;
    }
    // The exponent stops at -1, which keeps |x| below 1, inside the instruction's domain of -1 to
    // 1.
    const int e = i % 4 == 0 ? s.Int(-16382, -64) : s.Int(-70, -1);
    args.push_back(Make(s.Coin(), e, s.Bits()));
  }
  ExpectCorrectlyRounded(
      "f2xm1", args,
      [](const Extended& x, std::uint16_t& f, Rounding r) { return soft::TwoToXMinusOne(x, f, r); },
      [](const Extended& x, Rounding r) { return Direct(mpfr_exp2m1, x, r); });
}

TEST(SoftTranscendentalTest, YLog2XMatchesCorrectRounding) {
  Sample s;
  std::vector<std::pair<Extended, Extended>> args;
  const int n = Count(100000);
  for (int i = 0; i < n; ++i) {
    Extended x;
    if (i % 2 == 0) {
      // Next to 1, from either side, where log2 x is smallest.
      const std::uint64_t d = s.Bits() >> s.Int(1, 63);
      // d is below 2^63, so the first form is 1 + d x 2^-63 and the second, its complement, 1 - (d
      // + 1) x 2^-64. With d = 0 they are 1 itself and its neighbour below.
      x = s.Coin() ? Make(false, 0, d) : Make(false, -1, ~d);
    } else {
      x = Make(false, s.Int(-16382, 16383), s.Bits());
    }
    // The logarithm is at most 2^14 in size and, unless zero, not much smaller than 2^-64, so a y
    // within 2^200 either way keeps the product far from overflow and the denormals.
    args.emplace_back(Make(s.Coin(), s.Int(-200, 200), s.Bits()), x);
  }
  ExpectCorrectlyRounded(
      "fyl2x", args,
      [](const auto& yx, std::uint16_t& f, Rounding r) {
        return soft::YLog2X(yx.first, yx.second, f, r);
      },
      [](const auto& yx, Rounding r) { return YLog2XReference(yx.first, yx.second, r); });
}

TEST(SoftTranscendentalTest, ArcTangentMatchesCorrectRounding) {
  Sample s;
  std::vector<std::pair<Extended, Extended>> args;
  const int n = Count(100000);
  for (int i = 0; i < n; ++i) {
    const int ex = s.Int(-100, 100);
    // Mostly comparable magnitudes (every sixteenth of the reduction), some far apart.
    const int ey = i % 8 == 0 ? s.Int(-16000, 16000) : ex + s.Int(-8, 8);
    // The signs are drawn separately, so all four quadrants occur.
    args.emplace_back(Make(s.Coin(), ey, s.Bits()), Make(s.Coin(), ex, s.Bits()));
  }
  ExpectCorrectlyRounded(
      "fpatan", args,
      [](const auto& yx, std::uint16_t& f, Rounding r) {
        return soft::ArcTangent(yx.first, yx.second, f, r);
      },
      [](const auto& yx, Rounding r) { return ArcTangentReference(yx.first, yx.second, r); });
}

}  // namespace
}  // namespace tesmira

#if defined(__x86_64__)
namespace tesmira {
namespace {

using x87::Flags;

// The position of a finite value on the line of all values: neighbours differ by one.
__int128 Ordinal(const Extended& x) {
  // Dropping the integer bit makes binades join without a gap: the largest denormal maps to 2^63 -
  // 1 and the smallest normal to 2^63. A pseudo-denormal keeps the bit and lands on the normal of
  // equal value. Both zeros map to 0.
  const std::uint64_t frac = x.significand & ~(1ULL << 63);
  const __int128 mag = x.BiasedExponent() == 0
                           ? static_cast<__int128>(x.significand)
                           : (static_cast<__int128>(x.BiasedExponent()) << 63) + frac;
  return x.Negative() ? -mag : mag;
}
bool WithinOneUlp(const Extended& a, const Extended& b) {
  if (a == b) return true;
  // Without this test an infinity would pass as the neighbour of the largest finite value, since
  // their ordinals differ by one. Equal infinities have already been accepted above.
  if (!a.IsFinite() || !b.IsFinite()) return false;
  const __int128 d = Ordinal(a) - Ordinal(b);
  return d >= -1 && d <= 1;
}

std::string FlagText(const Flags& f) {
  std::string s;
  if (f.invalid) s += "I";
  if (f.denormal) s += "D";
  if (f.zero_divide) s += "Z";
  if (f.overflow) s += "O";
  if (f.underflow) s += "U";
  if (f.precision) s += "P";
  return s.empty() ? "-" : s;
}

// Tallies one function's results and delivers the verdict from its destructor, so the scope of the
// object decides when the report and the check happen. The test below gives each comparison its
// own block for this reason.
struct Agreement {
  explicit Agreement(const char* n, const char* r = "the x87") : name(n), reference(r) {}
  const char* name;
  const char* reference;
  long total = 0, exact = 0;
  Failures failures;
  void Add(const std::string& operands, const Extended& soft, const Extended& hard) {
    ++total;
    if (soft == hard)
      ++exact;
    else if (!WithinOneUlp(soft, hard))
      failures.Add(std::string(name) + "(" + operands + "): software " + Hex(soft) + ", " +
                   reference + " " + Hex(hard));
  }
  ~Agreement() {
    const double share =
        total == 0 ? 0 : 100.0 * static_cast<double>(exact) / static_cast<double>(total);
    std::printf("%s: %s gives the correctly rounded bits in %.2f %% of %ld arguments\n", name,
                reference, share, total);
    ::testing::Test::RecordProperty(std::string(name) + "_exact_agreement_percent",
                                    std::to_string(share));
    // The share of identical bits is only reported; what fails the test is a result more than one
    // ulp away.
    EXPECT_EQ(failures.count, 0) << name << ": results more than one ulp from " << reference;
  }
};

TEST(SoftTranscendentalHardwareTest, AgreesWithTheX87WithinOneUlp) {
  x87::Session session;
  Sample s;
  const int n = Count(100000);
  {
    Agreement sin("fsin"), cos("fcos");
    for (const Extended& x : SineArguments(n)) {
      std::uint16_t f = 0;
      sin.Add(Hex(x), soft::Sine(x, f), x87::Sine(x));
      cos.Add(Hex(x), soft::Cosine(x, f), x87::Cosine(x));
    }
  }
  {
    Agreement sin("sinl", "the C library"), cos("cosl", "the C library");
    for (int i = 0; i < n / 10; ++i) {
      // These start at 2^63, where fsin and fcos no longer accept the operand, so the C library
      // stands in as the reference.
      const Extended x = Make(s.Coin(), s.Int(63, 16383), s.Bits());
      std::uint16_t f = 0;
      sin.Add(Hex(x), soft::ExactSine(x, f), x87::LibraryOf(sinl, x));
      cos.Add(Hex(x), soft::ExactCosine(x, f), x87::LibraryOf(cosl, x));
    }
  }
  {
    Agreement a("f2xm1");
    for (int i = 0; i < n; ++i) {
      const Extended x = Make(s.Coin(), i % 4 == 0 ? s.Int(-16382, -64) : s.Int(-70, -1), s.Bits());
      std::uint16_t f = 0;
      a.Add(Hex(x), soft::TwoToXMinusOne(x, f), x87::TwoToXMinusOne(x));
    }
  }
  {
    Agreement a("fyl2x");
    for (int i = 0; i < n; ++i) {
      const std::uint64_t d = s.Bits() >> s.Int(1, 63);
      const Extended x = i % 2 == 0 ? (s.Coin() ? Make(false, 0, d) : Make(false, -1, ~d))
                                    : Make(false, s.Int(-16382, 16383), s.Bits());
      const Extended y = Make(s.Coin(), s.Int(-200, 200), s.Bits());
      std::uint16_t f = 0;
      a.Add(Hex(y) + ", " + Hex(x), soft::YLog2X(y, x, f), x87::YLog2X(y, x));
    }
  }
  {
    Agreement a("fpatan");
    for (int i = 0; i < n; ++i) {
      const int ex = s.Int(-100, 100);
      const Extended x = Make(s.Coin(), ex, s.Bits());
      const Extended y =
          Make(s.Coin(), i % 8 == 0 ? s.Int(-16000, 16000) : ex + s.Int(-8, 8), s.Bits());
      std::uint16_t f = 0;
      a.Add(Hex(y) + ", " + Hex(x), soft::ArcTangent(y, x, f), x87::ArcTangent(y, x));
    }
  }
}

// Operands where the rules rather than the series decide: the result and every flag must be
// the unit's (a rounded result may differ by its last bit, as the unit is only faithful).
std::vector<Extended> SpecialOperands() {
  const std::uint16_t top = Extended::kMaxExponent;
  std::vector<Extended> v = {
      Extended::FromFields(false, 0, 0),
      Extended::FromFields(false, 0, 1),                      // the smallest denormal
      Extended::FromFields(false, 0, 0x4000000000000000ULL),  // a denormal
      Extended::FromFields(false, 0, 0x8000000000000001ULL),  // a pseudo-denormal
      Extended::FromFields(false, 1, 0x8000000000000000ULL),  // the smallest normal
      Make(false, -40, 0x8000000000000000ULL),                // sin x = x
      Make(false, -1, 0x8000000000000000ULL),
      Make(false, 0, 0x8000000000000000ULL),  // 1
      Make(false, 0, 0xC000000000000000ULL),
      Make(false, 1, 0x8000000000000000ULL),
      Make(false, 62, 0xFFFFFFFFFFFFFFFFULL),  // below 2^63
      Make(false, 100, 0x8000000000000000ULL),
      Extended::FromFields(false, top - 1, ~0ULL),              // the largest finite value
      Extended::FromFields(false, top, 0x8000000000000000ULL),  // infinity
      Extended::FromFields(false, top, 0xC000000000000000ULL),  // the indefinite's payload
      Extended::FromFields(false, top, 0xC000000000001234ULL),  // a quiet NaN
      Extended::FromFields(false, top, 0x8000000000005678ULL),  // a signalling NaN
      Extended::FromFields(false, 5, 0x4000000000000000ULL),    // an unnormal
      Extended::FromFields(false, top, 0),                      // a pseudo-infinity
  };
  // The count is fixed before the loop because the vector grows inside it. The 19 entries become
  // 38, and negating the indefinite's payload gives the indefinite itself.
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) v.push_back(v[i].Negated());
  return v;
}

// Says where one ulp of tolerance is allowed. Zeros, infinities and NaNs follow from rules, not
// rounding, so they must match exactly; a zero against the smallest denormal is a failure.
bool Rounded(const Extended& x) {
  return x.IsFinite() && !x.IsZero();
}

struct Checks {
  Failures failures;
  void Compare(const std::string& what, const Extended& soft, std::uint16_t soft_status,
               const Extended& hard, const Flags& hf) {
    const Flags sf = Flags::FromStatus(soft_status);
    const bool value_ok =
        soft == hard || (Rounded(soft) && Rounded(hard) && WithinOneUlp(soft, hard));
    // A rounded result the unit gets one ulp away may differ in its underflow flag too.
    const bool flags_ok = FlagText(sf) == FlagText(hf) || (!(soft == hard) && value_ok);
    // When the values are one ulp apart the flags are not compared at all; when they are equal,
    // all six must agree.
    if (!value_ok || !flags_ok)
      failures.Add(what + ": software " + Hex(soft) + " " + FlagText(sf) + ", x87 " + Hex(hard) +
                   " " + FlagText(hf));
  }
};

TEST(SoftTranscendentalHardwareTest, SpecialOperandsGiveTheX87sResultsAndFlags) {
  x87::Session session;
  // Flags are compared after each operation. Otherwise a benign flag such as precision could carry
  // over into the next one, as BenignFlagsAccumulateUnlessEachStepIsReported shows for
  // soft::Session.
  session.ReportEachStep();
  const auto ops = SpecialOperands();
  Checks c;
  // From 2^63 up fsin and fcos leave a finite operand unreduced, so there is no result to compare.
  // Infinities and NaNs are not big in this sense and are still tested.
  auto big = [](const Extended& x) {
    return x.IsFinite() && x.BiasedExponent() >= Extended::kBias + 63;
  };
  for (const Extended& x : ops) {
    session.TakeFlags();
    if (!big(x)) {
      std::uint16_t sf = 0;
      const Extended soft_sin = soft::Sine(x, sf);
      // Each hardware result is computed in its own statement. As an argument beside TakeFlags it
      // might be evaluated after the flags were read.
      const Extended hard_sin = x87::Sine(x);
      c.Compare("fsin(" + Hex(x) + ")", soft_sin, sf, hard_sin, session.TakeFlags());
      std::uint16_t cf = 0;
      const Extended soft_cos = soft::Cosine(x, cf);
      const Extended hard_cos = x87::Cosine(x);
      c.Compare("fcos(" + Hex(x) + ")", soft_cos, cf, hard_cos, session.TakeFlags());
    }
    // f2xm1 is defined only from -1 to 1, so finite operands must be below 1 in size or exactly 1
    // or -1. Non-finite operands and unnormals are let through, because fixed rules decide their
    // results.
    const bool in_range = !x.IsFinite() || x.IsUnnormal() || x.BiasedExponent() < Extended::kBias ||
                          (x.BiasedExponent() == Extended::kBias && x.significand == 1ULL << 63);
    if (in_range) {
      std::uint16_t ef = 0;
      const Extended soft_e = soft::TwoToXMinusOne(x, ef);
      const Extended hard_e = x87::TwoToXMinusOne(x);
      c.Compare("f2xm1(" + Hex(x) + ")", soft_e, ef, hard_e, session.TakeFlags());
    }
    // Pairs every operand with every other and itself: 38 x 38 = 1444 pairs for each of the two
    // instructions, zero against infinity and NaN against NaN among them.
    for (const Extended& y : ops) {
      std::uint16_t af = 0;
      const Extended soft_a = soft::ArcTangent(y, x, af);
      const Extended hard_a = x87::ArcTangent(y, x);
      c.Compare("fpatan(" + Hex(y) + ", " + Hex(x) + ")", soft_a, af, hard_a, session.TakeFlags());
      std::uint16_t lf = 0;
      const Extended soft_l = soft::YLog2X(y, x, lf);
      const Extended hard_l = x87::YLog2X(y, x);
      c.Compare("fyl2x(" + Hex(y) + ", " + Hex(x) + ")", soft_l, lf, hard_l, session.TakeFlags());
    }
  }
  EXPECT_EQ(c.failures.count, 0);
}

}  // namespace
}  // namespace tesmira
#endif
