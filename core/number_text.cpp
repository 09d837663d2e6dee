#include "number_text.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "conversion_steps.h"
#include "errors.h"
#include "observer.h"
#include "x87.h"

namespace tesmira {

namespace {

// The powers of ten, each the exact power rounded to the nearest Extended (up to 1e27 they are
// exact). Written as bit patterns: built by repeated multiplication, some entries of the two
// larger tables come out one unit off.
constexpr std::array<Extended, 32> kPowersA{{
    {0x8000000000000000, 0x3FFF},  // 1e0
    {0xA000000000000000, 0x4002},  // 1e1
    {0xC800000000000000, 0x4005},  // 1e2
    {0xFA00000000000000, 0x4008},  // 1e3
    {0x9C40000000000000, 0x400C},  // 1e4
    {0xC350000000000000, 0x400F},  // 1e5
    {0xF424000000000000, 0x4012},  // 1e6
    {0x9896800000000000, 0x4016},  // 1e7
    {0xBEBC200000000000, 0x4019},  // 1e8
    {0xEE6B280000000000, 0x401C},  // 1e9
    {0x9502F90000000000, 0x4020},  // 1e10
    {0xBA43B74000000000, 0x4023},  // 1e11
    {0xE8D4A51000000000, 0x4026},  // 1e12
    {0x9184E72A00000000, 0x402A},  // 1e13
    {0xB5E620F480000000, 0x402D},  // 1e14
    {0xE35FA931A0000000, 0x4030},  // 1e15
    {0x8E1BC9BF04000000, 0x4034},  // 1e16
    {0xB1A2BC2EC5000000, 0x4037},  // 1e17
    {0xDE0B6B3A76400000, 0x403A},  // 1e18
    {0x8AC7230489E80000, 0x403E},  // 1e19
    {0xAD78EBC5AC620000, 0x4041},  // 1e20
    {0xD8D726B7177A8000, 0x4044},  // 1e21
    {0x878678326EAC9000, 0x4048},  // 1e22
    {0xA968163F0A57B400, 0x404B},  // 1e23
    {0xD3C21BCECCEDA100, 0x404E},  // 1e24
    {0x84595161401484A0, 0x4052},  // 1e25
    {0xA56FA5B99019A5C8, 0x4055},  // 1e26
    {0xCECB8F27F4200F3A, 0x4058},  // 1e27
    {0x813F3978F8940984, 0x405C},  // 1e28
    {0xA18F07D736B90BE5, 0x405F},  // 1e29
    {0xC9F2C9CD04674EDF, 0x4062},  // 1e30
    {0xFC6F7C4045812296, 0x4065},  // 1e31
}};

// kPowersB[j] = 10^(32 j); entry 0 is unused.
constexpr std::array<Extended, 16> kPowersB{{
    {0x8000000000000000, 0x3FFF},  // 1e0
    {0x9DC5ADA82B70B59E, 0x4069},  // 1e32
    {0xC2781F49FFCFA6D5, 0x40D3},  // 1e64
    {0xEFB3AB16C59B14A3, 0x413D},  // 1e96
    {0x93BA47C980E98CE0, 0x41A8},  // 1e128
    {0xB616A12B7FE617AA, 0x4212},  // 1e160
    {0xE070F78D3927556B, 0x427C},  // 1e192
    {0x8A5296FFE33CC930, 0x42E7},  // 1e224
    {0xAA7EEBFB9DF9DE8E, 0x4351},  // 1e256
    {0xD226FC195C6A2F8C, 0x43BB},  // 1e288
    {0x81842F29F2CCE376, 0x4426},  // 1e320
    {0x9FA42700DB900AD2, 0x4490},  // 1e352
    {0xC4C5E310AEF8AA17, 0x44FA},  // 1e384
    {0xF28A9C07E9B09C59, 0x4564},  // 1e416
    {0x957A4AE1EBF7F3D4, 0x45CF},  // 1e448
    {0xB83ED8DC0795A262, 0x4639},  // 1e480
}};

// kPowersC[k] = 10^(512 k); entry 0 is unused.
constexpr std::array<Extended, 10> kPowersC{{
    {0x8000000000000000, 0x3FFF},  // 1e0
    {0xE319A0AEA60E91C7, 0x46A3},  // 1e512
    {0xC976758681750C17, 0x4D48},  // 1e1024
    {0xB2B8353B3993A7E4, 0x53ED},  // 1e1536
    {0x9E8B3B5DC53D5DE5, 0x5A92},  // 1e2048
    {0x8CA554C020A1F0A6, 0x6137},  // 1e2560
    {0xF9895D25D88B5A8B, 0x67DB},  // 1e3072
    {0xDD5DC8A2BF27F3F8, 0x6E80},  // 1e3584
    {0xC46052028A20979B, 0x7525},  // 1e4096
    {0xAE3511626ED559F0, 0x7BCA},  // 1e4608
}};

using x87_integer::Divisor;

// The same entries with their reciprocals, for the integer division by them.
template <std::size_t N>
constexpr std::array<Divisor, N> Divisors(const std::array<Extended, N>& powers) {
  std::array<Divisor, N> divisors{};
  for (std::size_t i = 0; i < N; ++i) divisors[i] = Divisor::Of(powers[i]);
  return divisors;
}
constexpr std::array<Divisor, 32> kDivisorsA = Divisors(kPowersA);
constexpr std::array<Divisor, 16> kDivisorsB = Divisors(kPowersB);
constexpr std::array<Divisor, 10> kDivisorsC = Divisors(kPowersC);

constexpr int kScaleLimit = 5120;
constexpr Extended kTen{0xA000000000000000, 0x4002};
constexpr Divisor kTenDivisor = Divisor::Of(kTen);
constexpr std::uint64_t kTenTo17 = 100000000000000000ULL;
constexpr std::uint64_t kTenTo18 = 1000000000000000000ULL;
constexpr int kExactDigits = 19;  // any 19-digit integer fits the 64-bit significand

// ---- Scaling ------------------------------------------------------------------------------

// One step of Scale, by a table's entry: a product, or a quotient.
template <typename Steps>
[[gnu::always_inline]] inline Extended ScaleStep(Steps& steps, bool up, const Extended& a,
                                                 const Extended& power, const Divisor& divisor) {
  return up ? steps.Multiply(a, power) : steps.Divide(a, divisor);
}

// x * 10^n, one step per table used: 10^37 = A[5] x B[1].
template <typename Steps>
[[gnu::always_inline]] inline Extended Scale(const Extended& x, std::int32_t n, Steps& steps,
                                             Observer* observer) {
  if (n == 0) {
    if (observer) observer->ScaledWithoutTables(0, x);
    return x;
  }
  const bool up = n > 0;
  // Widened before negating: -INT32_MIN does not fit.
  const std::int64_t m = up ? std::int64_t{n} : -std::int64_t{n};
  if (m >= kScaleLimit) {
    const Extended r = steps.BeyondTables(up);
    if (observer) observer->ScaledWithoutTables(n, r);
    return r;
  }
  Extended r = ScaleStep(steps, up, x, kPowersA[m % 32], kDivisorsA[m % 32]);
  if (observer) observer->Scaled('A', m % 32, up, x, kPowersA[m % 32], r);
  const std::int64_t k = m / 32;
  if (k % 16 != 0) {
    const Extended before = r;
    r = ScaleStep(steps, up, r, kPowersB[k % 16], kDivisorsB[k % 16]);
    if (observer) observer->Scaled('B', k % 16, up, before, kPowersB[k % 16], r);
  }
  if (k / 16 != 0) {
    const Extended before = r;
    r = ScaleStep(steps, up, r, kPowersC[k / 16], kDivisorsC[k / 16]);
    if (observer) observer->Scaled('C', k / 16, up, before, kPowersC[k / 16], r);
  }
  return r;
}

// ---- Parsing ------------------------------------------------------------------------------

// A text that keeps to the grammar, with its first 19 significant digits summed exactly: up to
// there every rounded step of M := M x 10 + digit is exact.
struct Reading {
  TextPieces pieces;
  std::uint64_t leading = 0;  // the integer of the first 19 significant digits
  std::size_t rest = 0;       // where the digits not yet summed begin; digits_end when none
  std::int64_t n = 0;         // the decimal exponent, e - f
};

constexpr std::array<std::uint64_t, 9> kPowersOfTen{1,      10,      100,      1000,     10000,
                                                    100000, 1000000, 10000000, 100000000};

constexpr unsigned Digit(char16_t c) {
  return static_cast<unsigned>(c) - u'0';  // above 9 for every other character
}

// 5^-k modulo 2^64: a multiple of 10^k divided by it exactly is (v >> k) x kInverseOfFive[k].
constexpr std::array<std::uint64_t, 9> kInverseOfFive = [] {
  std::array<std::uint64_t, 9> inverses{};
  // 5 x 0xCCCCCCCCCCCCCCCD = 1 modulo 2^64.
  std::uint64_t inverse = 1;
  for (auto& i : inverses) {
    i = inverse;
    inverse *= 0xCCCCCCCCCCCCCCCDULL;
  }
  return inverses;
}();

// Reads the digits among the eight characters at `c`, up to the first that is not one: adds
// them to `sum` (modulo 2^64) and returns how many there were. The eight are one 16-byte load,
// checked and weighed lane by lane (SSE2, which every x86-64 processor has).
[[gnu::always_inline]] inline unsigned UpToEightDigits(const char16_t* c, std::uint64_t& sum) {
  const __m128i digits =
      _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)), _mm_set1_epi16(u'0'));
  // A lane is a digit when, taken as unsigned, it is at most 9: then subtracting 9 with
  // saturation leaves zero.
  const __m128i beyond_nine = _mm_subs_epu16(digits, _mm_set1_epi16(9));
  const auto is_digit =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(beyond_nine, _mm_setzero_si128())));
  const unsigned count = static_cast<unsigned>(std::countr_one(is_digit)) / 2;
  if (count == 0) return 0;
  // The lanes from the first non-digit on count as zeros; the eight lanes' value is then the
  // digits' value times 10^(8 - count).
  const __m128i kept =
      _mm_and_si128(digits, _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                                            _mm_set1_epi16(static_cast<short>(count))));
  // First character first: the pairs d1 x 10 + d2 ..., then the fours, in 32-bit lanes.
  const __m128i pairs = _mm_madd_epi16(kept, _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
  const __m128i fours =
      _mm_madd_epi16(_mm_packs_epi32(pairs, pairs), _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(fours));
  const std::uint64_t eight = (both & 0xFFFFFFFF) * 10000 + (both >> 32);
  const unsigned zeros = 8 - count;
  sum = sum * kPowersOfTen[count] + (eight >> zeros) * kInverseOfFive[zeros];
  return count;
}

// Reads the run of digits at `c`, adding them to `sum` (modulo 2^64), up to eight at a time
// while eight characters are left; returns the run's end.
[[gnu::always_inline]] inline const char16_t* DigitRun(const char16_t* c, const char16_t* end,
                                                       std::uint64_t& sum) {
  // The first two digits are quicker taken one by one: a run is often that short ("1.5E3",
  // "0.25", "12").
  for (int i = 0; i < 2; ++i) {
    if (c == end || Digit(*c) > 9) return c;
    sum = sum * 10 + Digit(*c++);
  }
  while (end - c >= 8) {
    const unsigned count = UpToEightDigits(c, sum);
    c += count;
    if (count < 8) return c;
  }
  while (c != end && Digit(*c) <= 9) sum = sum * 10 + Digit(*c++);
  return c;
}

// The first 19 significant digits of a text with more than 19 characters of digits and
// separator: their integer, and where the rest begins. Leading zeros are not significant; when
// they leave at most 19 digits, the sum already holds them.
void SumFirstSignificant(std::u16string_view text, Reading& out) {
  const TextPieces& p = out.pieces;
  const char16_t* const digits_end = text.data() + p.digits_end;
  const char16_t* const separator_at =
      p.separator != TextPieces::kNone ? text.data() + p.separator : nullptr;
  const char16_t* c = text.data() + p.digits_begin;
  while (c != digits_end && (*c == u'0' || c == separator_at)) ++c;
  const std::ptrdiff_t significant =
      (digits_end - c) - (separator_at != nullptr && c < separator_at);
  if (significant <= kExactDigits) {
    out.rest = p.digits_end;
    return;
  }
  out.leading = 0;
  for (int taken = 0; taken < kExactDigits; ++c) {
    if (c == separator_at) continue;
    out.leading = out.leading * 10 + Digit(*c);
    ++taken;
  }
  if (c == separator_at) ++c;
  out.rest = static_cast<std::size_t>(c - text.data());
}

// Reads the text by the grammar in one pass, summing the digits as it checks them; false when
// the text breaks the grammar. `out.pieces.stop` tells where reading ended.
[[gnu::always_inline]] inline bool Scan(std::u16string_view text, char16_t separator,
                                        Reading& out) {
  TextPieces& p = out.pieces;
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  const char16_t* c = begin;
  const auto at = [begin](const char16_t* q) { return static_cast<std::size_t>(q - begin); };
  while (c != end && *c == u' ') ++c;
  if (c != end && (*c == u'+' || *c == u'-')) {
    p.negative = *c == u'-';
    p.sign = at(c);
    ++c;
  }
  p.digits_begin = at(c);
  // Every digit is summed; while there are at most 19, the sum is exact (leading zeros keep it
  // at zero), and beyond that the first 19 significant ones are summed again, apart.
  c = DigitRun(c, end, out.leading);
  if (c != end && *c == separator) {
    p.separator = at(c);
    const char16_t* const fraction = ++c;
    c = DigitRun(c, end, out.leading);
    p.fraction_digits = c - fraction;
  }
  p.digits_end = at(c);
  p.stop = p.digits_end;
  if (p.digits_end == p.digits_begin) return false;  // neither a digit nor the separator
  if (c != end && (*c == u'E' || *c == u'e')) {
    p.exponent_letter = at(c);
    ++c;
    bool exponent_negative = false;
    if (c != end && (*c == u'+' || *c == u'-')) {
      exponent_negative = *c == u'-';
      ++c;
    }
    int exponent = 0;
    // Reading stops right after the digit with which the exponent reaches 500.
    while (c != end && Digit(*c) <= 9 && exponent < 500)
      exponent = exponent * 10 + static_cast<int>(Digit(*c++));
    p.exponent = exponent_negative ? -exponent : exponent;
    p.exponent_end = at(c);
  }
  while (c != end && *c == u' ') ++c;
  p.stop = at(c);
  out.n = p.exponent - p.fraction_digits;
  if (c != end) [[unlikely]]
    return false;
  // More than 19 characters of digits and separator may hold more than 19 digits.
  if (p.digits_end - p.digits_begin > kExactDigits) [[unlikely]]
    SumFirstSignificant(text, out);
  else
    out.rest = p.digits_end;
  return true;
}

[[gnu::always_inline]] inline Reading Read(std::u16string_view text, char16_t separator,
                                           Observer* observer) {
  Reading r;
  const bool valid = Scan(text, separator, r);
  if (observer) observer->Grammar(text, separator, r.pieces, valid);
  if (!valid) [[unlikely]]
    throw InvalidFloatError(text);
  return r;
}

// M of a reading: the first 19 significant digits, then M := M x 10 + digit for each digit
// after them. On the unit M stops at infinity (the overflow flag is already raised); in
// integers the steps fail before.
template <typename Steps>
[[gnu::always_inline]] inline Extended Accumulated(std::u16string_view text, char16_t separator,
                                                   const Reading& r, Steps& steps,
                                                   Observer* observer) {
  Extended m = FromUnsigned(r.leading);
  for (std::size_t i = r.rest; i < r.pieces.digits_end; ++i) {
    const char16_t c = text[i];
    if (c == separator) continue;
    if (m.IsInfinity() || steps.failed) break;
    m = steps.Add(steps.Multiply(m, kTen), FromUnsigned(Digit(c)));
    if (observer) observer->Accumulate(i, m);
  }
  if (observer) observer->Accumulated(m);
  return m;
}

// The value of a reading with every rounded step on the unit: the digits beyond the 19th, then
// the scaling. Throws when the value leaves the Extended range.
Extended ValueOnUnit(std::u16string_view text, char16_t separator, const Reading& r,
                     Observer* observer) {
  x87::Session fpu;
  UnitSteps on_unit;
  const Extended m = Accumulated(text, separator, r, on_unit, observer);
  if (observer) observer->DecimalExponent(r.pieces.exponent, r.pieces.fraction_digits, r.n);
  const std::int64_t n = r.n < -kScaleLimit ? -kScaleLimit : r.n;  // all of these give zero
  Extended v = Scale(m, static_cast<std::int32_t>(n), on_unit, observer);
  if (r.pieces.negative) {
    v = v.Negated();
    if (observer) observer->Negated(v);
  }
  if (observer) observer->Parsed(v);

  const x87::Flags flags = fpu.TakeFlags();
  if (flags.overflow || flags.invalid) throw InvalidFloatError(text);
  return v;
}

// The value of a reading with its steps in integers; false where a step leaves the normal
// range.
[[gnu::always_inline]] inline bool ValueInIntegers(std::u16string_view text, char16_t separator,
                                                   const Reading& r, Extended& value) {
  if (r.n <= -kScaleLimit) return false;
  // No significant digit: zero. Otherwise M is at least 1, a normal value.
  if (r.leading == 0) {
    value = Extended::FromFields(r.pieces.negative, 0, 0);
    return true;
  }
  IntegerSteps in_integers;
  const Extended m = Accumulated(text, separator, r, in_integers, nullptr);
  const Extended v = Scale(m, static_cast<std::int32_t>(r.n), in_integers, nullptr);
  value = r.pieces.negative ? v.Negated() : v;
  return !in_integers.failed;
}

// ---- Digits -------------------------------------------------------------------------------

// |x| x 10^(18 - d) rounded to an integer, which lies below 2^64.
template <typename Steps>
[[gnu::always_inline]] inline std::uint64_t ScaledToInteger(const Extended& a, int d, Steps& steps,
                                                            Observer* observer) {
  const std::uint64_t s = steps.RoundToUnsigned(Scale(a, 18 - d, steps, observer));
  if (observer) observer->EighteenDigits(FromUnsigned(s));
  return s;
}

// The 18-digit integer S of |x| = 0.S x 10^(d - 18), correcting the estimate d by one where it
// was off.
template <typename Steps>
[[gnu::always_inline]] inline std::uint64_t EighteenDigits(const Extended& a, int& d, Steps& steps,
                                                           Observer* observer) {
  std::uint64_t s = ScaledToInteger(a, d, steps, observer);
  if (s >= kTenTo18) {
    const Extended tenth = steps.RoundToInteger(steps.Divide(FromUnsigned(s), kTenDivisor));
    s = ToUnsigned(tenth);
    ++d;
    if (observer) observer->TooManyDigits(tenth, d);
  } else if (s < kTenTo17) {
    --d;
    if (observer) observer->TooFewDigits(d);
    s = ScaledToInteger(a, d, steps, observer);
  }
  return s;
}

// The estimate D of the decimal exponent from the binary one: D = floor(e log10 2) + 1, maybe one
// too small, as EighteenDigits corrects.
int DecimalExponentEstimate(const Extended& a) {
  // 19728 / 65536 is log10 2 a little low; the arithmetic shift is the floor of the division.
  return ((a.BinaryExponent() * 19728) >> 16) + 1;
}

// The pairs "00" to "99", for writing digits two at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the `count` digits of v (v < 10^count) ending at `end`, two at a time from the last.
template <typename Char>
[[gnu::always_inline]] inline void PutDigits(Char* end, std::uint64_t v) {
  while (v >= 100) {
    const char* pair = &kDigitPairs[2 * (v % 100)];
    v /= 100;
    *--end = static_cast<Char>(pair[1]);
    *--end = static_cast<Char>(pair[0]);
  }
  if (v >= 10) {
    *--end = static_cast<Char>(kDigitPairs[2 * v + 1]);
    *--end = static_cast<Char>(kDigitPairs[2 * v]);
  } else {
    *--end = static_cast<Char>('0' + v);
  }
}

// The digits d1 ... dn of a digit form as characters, n from 1 to 15.
struct DigitChars {
  char chars[15];
  std::size_t count = 0;
};

// d1 ... d15 of the 18 digits S, rounded up when d16 is 5 or more (d17 and d18 are not looked
// at), without the trailing zeros; a carry out of d1 leaves the one digit 1 and raises d.
// 333333333333333333 -> "333333333333333"; 999999999999999500 -> "1" with d + 1.
DigitChars FifteenDigits(std::uint64_t s, int& d) {
  std::uint64_t v = s / 1000;
  if ((s / 100) % 10 >= 5 && ++v == 1000000000000000ULL) {
    v = 100000000000000ULL;
    ++d;
  }
  DigitChars out;
  out.count = 15;
  while (v % 100 == 0) {
    v /= 100;
    out.count -= 2;
  }
  if (v % 10 == 0) {
    v /= 10;
    --out.count;
  }
  PutDigits(out.chars + out.count, v);
  return out;
}

DigitForm ToDigitForm(bool negative, const DigitChars& c, int d) {
  return DigitForm{negative, std::string(c.chars, c.count), d};
}

// ---- Formatting ---------------------------------------------------------------------------

// Lays out the digits d1 ... dn of |x| = 0.d1 d2 ... x 10^d at `out` and returns the end; at most
// 23 characters.
char16_t* Layout(char16_t* out, bool negative, const char* digits, std::size_t count, int d,
                 char16_t separator) {
  const auto put = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) *out++ = static_cast<char16_t>(digits[i]);
  };
  if (negative) *out++ = u'-';
  if (d >= 1 && d <= 15) {
    const auto whole = static_cast<std::size_t>(d);
    if (count <= whole) {
      // "12", 4 -> "1200"
      put(0, count);
      for (std::size_t i = count; i < whole; ++i) *out++ = u'0';
    } else {
      // "125", 1 -> "1.25"
      put(0, whole);
      *out++ = separator;
      put(whole, count);
    }
  } else if (d >= -3 && d <= 0) {
    // "25", -2 -> "0.0025"
    *out++ = u'0';
    *out++ = separator;
    for (int i = d; i < 0; ++i) *out++ = u'0';
    put(0, count);
  } else {
    // "15", 301 -> "1.5E300", "1", -4 -> "1E-5"
    *out++ = static_cast<char16_t>(digits[0]);
    if (count > 1) {
      *out++ = separator;
      put(1, count);
    }
    *out++ = u'E';
    const int exponent = d - 1;
    if (exponent < 0) *out++ = u'-';
    const unsigned magnitude =
        exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
    // At most 4951, the exponent of the smallest Extended.
    out += magnitude >= 1000 ? 4 : magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1;
    PutDigits(out, magnitude);
  }
  return out;
}

// The text of the fast path. Layout above is the reference it must match, one character at a
// time; this writes the digits sixteen at a time, without a loop, and what changes with the value
// is only where the separator and the exponent go.

// Sixteen decimal digits, one byte each, the first in the lowest byte.
using DigitBytes = unsigned __int128;

// The eight decimal digits of n < 10^8, one byte each, the first in the lowest byte. Each
// level splits every lane of the word in two at once: q = L / 10^k by a multiplication that is
// exact in its range (L * 10486 >> 20 is L / 100 for L < 43690, L * 103 >> 10 is L / 10 for
// L < 170), and then (L << w) - q * ((10^k << w) - 1) is the remainder in the upper half of the
// lane and q in the lower, with one multiplication; no lane reaches into the next.
constexpr std::uint64_t EightDigitBytes(std::uint32_t n) {
  const std::uint64_t q = n / 10000;
  std::uint64_t x = (std::uint64_t{n} << 32) - q * ((10000ULL << 32) - 1);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
  x = (x << 16) - hundreds * ((100ULL << 16) - 1);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
  return (x << 8) - tens * ((10ULL << 8) - 1);
}

// The four decimal digits of n < 10^4 as characters in the four 16-bit lanes, the first lowest.
constexpr std::uint64_t FourDigitChars(std::uint32_t n) {
  const std::uint64_t q = n / 100;
  std::uint64_t x = (std::uint64_t{n} << 32) - q * ((100ULL << 32) - 1);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x0000000F0000000FULL;
  return (x << 16) - tens * ((10ULL << 16) - 1) + 0x0030003000300030ULL;
}

// d1 ... d15 of the 18 digits S rounded as FifteenDigits rounds them, and a zero byte as the 16th;
// `count` gets the number of digits without the trailing zeros, which are the highest zero bytes.
[[gnu::always_inline]] inline DigitBytes FifteenDigitBytes(std::uint64_t s, int& d, int& count) {
  // d1 ... d8, and d9 ... d15 rounded up when d16 >= 5, that is when the three digits cut off are
  // 500 or more: each from S itself rather than one after the other, as the digits wait on them.
  auto high = static_cast<std::uint32_t>(s / 10000000000ULL);
  const std::uint64_t low_and_cut = s % 10000000000ULL;
  // Adding 500 before dividing adds the one exactly when the three cut off are 500 or more.
  auto low = static_cast<std::uint32_t>((low_and_cut + 500) / 1000);
  if (low == 10000000) [[unlikely]] {
    // The rounding carries into d8, and out of d1 when all fifteen were nines: 1 and d + 1.
    low = 0;
    if (++high == 100000000) {
      high = 10000000;
      ++d;
    }
  }
  const std::uint64_t first = EightDigitBytes(high);
  const std::uint64_t last = EightDigitBytes(low * 10);
  // d1 is not zero, so `first` never is, and the word the last digit is in never is.
  const bool in_last = last != 0;
  const std::uint64_t top = in_last ? last : first;
  // Unsigned, so that the division by 8 is a shift.
  const unsigned zero_bytes = static_cast<unsigned>(std::countl_zero(top | 1)) / 8;
  count = (in_last ? 16 : 8) - static_cast<int>(zero_bytes);
  return first | (DigitBytes{last} << 64);
}

// kHeadBytes[k] has the lowest k bytes set: a table rather than a shift by 8k, which on 128 bits
// is several instructions and, by a variable count, several micro-operations each.
constexpr std::array<DigitBytes, 16> kHeadBytes = [] {
  std::array<DigitBytes, 16> masks{};
  for (int k = 0; k < 16; ++k) masks[k] = (DigitBytes{1} << (8 * k)) - 1;
  return masks;
}();

// The digit bytes with a zero byte let in after the first k (1 <= k <= 15), the rest moved up by
// one; the 16th, always zero, falls out.
constexpr DigitBytes WithGap(DigitBytes digits, int k) {
  const DigitBytes head = digits & kHeadBytes[k];
  return head | ((digits ^ head) << 8);
}

// Writes sixteen digit bytes as sixteen characters at `out`.
[[gnu::always_inline]] inline void PutDigitBytes(char16_t* out, DigitBytes digits) {
  // A digit's byte or'ed with 0x30 is its ASCII character, widened by interleaving zero bytes.
  constexpr std::uint64_t kAsciiZeros = 0x3030303030303030ULL;
  const __m128i bytes = _mm_set_epi64x(static_cast<long long>((digits >> 64) | kAsciiZeros),
                                       static_cast<long long>(digits | kAsciiZeros));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}

// Layout's text for d1 ... d15 of S at `out`, at most 23 characters (every store stays within
// 24); returns the end.
[[gnu::always_inline]] inline char16_t* LayoutDigits(char16_t* out, bool negative, std::uint64_t s,
                                                     int d, char16_t separator) {
  int count;
  const DigitBytes digits = FifteenDigitBytes(s, d, count);
  // The sign is written always and passed over when there is none.
  out[0] = u'-';
  char16_t* const p = out + negative;
  if (d >= -3 && d <= 0) {
    // "25", -2 -> "0.0025": eight zeros, the separator, and the digits after 2 - d of them.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_set1_epi16(u'0'));
    p[1] = separator;
    PutDigitBytes(p + 2 - d, digits);
    return p + 2 - d + count;
  }
  // The fixed form has the separator after d digits, the scientific after d1: "1.25", "1.5E300".
  // Where no digit follows it, what comes after is not part of the text, or is the "E".
  const bool fixed = d >= 1 && d <= 15;
  const int whole = fixed ? d : 1;
  PutDigitBytes(p, WithGap(digits, whole));
  p[whole] = separator;
  // "12", 4 -> "1200": the digits beyond `count` are zeros.
  if (fixed) return p + (count > whole ? count + 1 : whole);
  // "1", -4 -> "1E-5": the minus is written always and passed over for a positive exponent,
  // and the exponent's four digits moved down past its leading zeros.
  char16_t* e = p + (count > 1 ? count + 1 : 1);
  const int exponent = d - 1;
  e[0] = u'E';
  e[1] = u'-';
  e += 1 + (exponent < 0);
  // At most 4951, the exponent of the smallest Extended.
  const unsigned magnitude =
      exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
  const int width = 1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000);
  const std::uint64_t chars = FourDigitChars(magnitude) >> (16 * (4 - width));
  std::memcpy(e, &chars, sizeof chars);
  return e + width;
}

char16_t* LayoutForm(char16_t* out, const DigitForm& form, char16_t separator) {
  return Layout(out, form.negative, form.digits.data(), form.digits.size(), form.exponent,
                separator);
}

// The text of NaN, the infinities and zero, which need no digits; null for any other value.
const char16_t* SpecialText(const Extended& value) {
  if (value.IsNaN() || value.IsUnnormal()) return u"NAN";
  if (value.IsInfinity()) return value.Negative() ? u"-INF" : u"INF";
  if (value.IsZero()) return u"0";
  return nullptr;
}

std::u16string_view Written(std::span<char16_t, kNumberTextCapacity> out, const char16_t* end) {
  return std::u16string_view(out.data(), static_cast<std::size_t>(end - out.data()));
}

}  // namespace

Extended ScaleByPowerOfTen(const Extended& x, std::int32_t n) {
  UnitSteps on_unit;
  return Scale(x, n, on_unit, nullptr);
}

Extended ParseNumber(std::u16string_view text, const TFormatSettings& settings) {
  const Reading r = Read(text, settings.DecimalSeparator, nullptr);
  if (Extended v; ValueInIntegers(text, settings.DecimalSeparator, r, v)) return v;
  return ValueOnUnit(text, settings.DecimalSeparator, r, nullptr);
}

Extended ParseNumberOnUnit(std::u16string_view text, const TFormatSettings& settings,
                           Observer* observer) {
  const Reading r = Read(text, settings.DecimalSeparator, observer);
  return ValueOnUnit(text, settings.DecimalSeparator, r, observer);
}

// The fast path to S and d of |x| = 0.S x 10^(d - 18): the 18-digit steps in integers. False
// when |x| is not normal or a step cannot give the unit's bits; the caller then takes the unit's
// path whole.
[[gnu::always_inline]] inline bool EighteenDigitsInIntegers(const Extended& a, int& d,
                                                            std::uint64_t& s) {
  if (!a.IsNormal()) return false;
  IntegerSteps in_integers;
  d = DecimalExponentEstimate(a);
  s = EighteenDigits(a, d, in_integers, nullptr);
  return !in_integers.failed;
}

DigitForm Digits15(const Extended& x) {
  int d;
  std::uint64_t s;
  if (EighteenDigitsInIntegers(x.Abs(), d, s)) {
    // A statement of its own: the carry out of d1 raises d, which the digit form then takes.
    const DigitChars c = FifteenDigits(s, d);
    return ToDigitForm(x.Negative(), c, d);
  }
  return Digits15OnUnit(x);
}

DigitForm Digits15OnUnit(const Extended& x, Observer* observer) {
  const Extended a = x.Abs();
  int d = DecimalExponentEstimate(a);
  if (observer) observer->Estimate(a.BinaryExponent(), d);
  std::uint64_t s;
  {
    x87::Session fpu;
    UnitSteps on_unit;
    s = EighteenDigits(a, d, on_unit, observer);
  }
  const DigitChars c = FifteenDigits(s, d);
  const DigitForm form = ToDigitForm(x.Negative(), c, d);
  if (observer) observer->FifteenDigits(s, form);
  return form;
}

namespace {

// FormatNumberTo for the values the fast path does not take: the special values, the subnormals,
// and any value whose steps the integers cannot take. Out of line, so that its string and frame
// cost the fast path nothing.
[[gnu::noinline]] std::u16string_view FormatNumberToOffThePath(
    const Extended& value, const TFormatSettings& settings,
    std::span<char16_t, kNumberTextCapacity> out) {
  if (const char16_t* special = SpecialText(value)) {
    char16_t* end = out.data();
    while (*special != u'\0') *end++ = *special++;
    return Written(out, end);
  }
  return Written(out, LayoutForm(out.data(), Digits15OnUnit(value), settings.DecimalSeparator));
}

}  // namespace

NumberText::NumberText(std::u16string_view text)
    : size_(static_cast<std::uint8_t>(std::min(text.size(), kNumberTextCapacity))) {
  std::copy_n(text.begin(), size_, chars_);
}

std::u16string_view FormatNumberTo(const Extended& value, const TFormatSettings& settings,
                                   std::span<char16_t, kNumberTextCapacity> out) {
  int d;
  std::uint64_t s;
  // Not normal covers the special values too.
  if (EighteenDigitsInIntegers(value.Abs(), d, s)) [[likely]]
    return Written(out,
                   LayoutDigits(out.data(), value.Negative(), s, d, settings.DecimalSeparator));
  return FormatNumberToOffThePath(value, settings, out);
}

std::u16string FormatNumber(const Extended& value, const TFormatSettings& settings) {
  char16_t buffer[kNumberTextCapacity];
  return std::u16string(FormatNumberTo(value, settings, buffer));
}

std::u16string FormatNumberOnUnit(const Extended& value, const TFormatSettings& settings,
                                  Observer* observer) {
  if (const char16_t* special = SpecialText(value)) {
    if (observer) observer->Formatted(special, nullptr);
    return special;
  }
  const DigitForm form = Digits15OnUnit(value, observer);
  std::u16string text = LayoutNumber(form, settings.DecimalSeparator);
  if (observer) observer->Formatted(text, &form);
  return text;
}

std::u16string LayoutNumber(const DigitForm& form, char16_t separator) {
  char16_t buffer[kNumberTextCapacity];
  return std::u16string(buffer, LayoutForm(buffer, form, separator));
}

}  // namespace tesmira
