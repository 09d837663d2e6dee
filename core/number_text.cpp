#include "number_text.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>

#include "errors.h"
#include "trace.h"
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

constexpr int kScaleLimit = 5120;
constexpr Extended kOne{0x8000000000000000, 0x3FFF};
constexpr Extended kTen{0xA000000000000000, 0x4002};
constexpr Extended kPositiveInfinity{0x8000000000000000, 0x7FFF};
constexpr std::uint64_t kTenTo17 = 100000000000000000ULL;
constexpr std::uint64_t kTenTo18 = 1000000000000000000ULL;
constexpr int kExactDigits = 19;  // any 19-digit integer fits the 64-bit significand

// An unsigned integer as an Extended, exactly.
Extended FromUnsigned(std::uint64_t v) {
  if (v == 0) return Extended{};
  const int shift = __builtin_clzll(v);
  return Extended::FromFields(false, static_cast<std::uint16_t>(Extended::kBias + 63 - shift),
                              v << shift);
}

using Wide = unsigned __int128;

// Reports nothing, like NoTrace, but keeps every step on the unit.
struct OnUnit : NoTrace {};

// The Extended 2^e * (significand + round_up), normalised again when rounding carries out;
// nothing when that leaves the normal range, where underflow and overflow are the unit's to
// decide.
std::optional<Extended> Rounded(std::uint64_t significand, bool round_up, int e) {
  if (round_up && ++significand == 0) {
    significand = std::uint64_t{1} << 63;
    ++e;
  }
  if (e < 1 - Extended::kBias || e > Extended::kBias) return std::nullopt;
  return Extended::FromFields(false, static_cast<std::uint16_t>(Extended::kBias + e), significand);
}

int Exponent(const Extended& x) {
  return x.BiasedExponent() - Extended::kBias;
}

// The unit's fmul and fdiv of two positive normal values under the working settings (64-bit
// significand, to nearest, ties to even), computed in integers: both are correctly rounded, so
// the bits are the same, without the unit's slow loads and stores.
std::optional<Extended> Times(const Extended& a, const Extended& b) {
  const Wide p = Wide{a.significand} * b.significand;  // from 2^126 to below 2^128
  const int cut = (p >> 127) != 0 ? 64 : 63;
  const auto kept = static_cast<std::uint64_t>(p >> cut);
  const Wide rest = p & ((Wide{1} << cut) - 1);
  const Wide half = Wide{1} << (cut - 1);
  return Rounded(kept, rest > half || (rest == half && (kept & 1) != 0),
                 Exponent(a) + Exponent(b) + cut - 63);
}

std::optional<Extended> Over(const Extended& a, const Extended& b) {
  // The quotient of the significands lies between 1/2 and 2: shifted by 64 or by 63 it has
  // exactly 64 bits.
  int shift = 64;
  Wide q = (Wide{a.significand} << shift) / b.significand;
  if ((q >> 64) != 0) q = (Wide{a.significand} << --shift) / b.significand;
  const Wide twice_rest = 2 * ((Wide{a.significand} << shift) - q * b.significand);
  const auto kept = static_cast<std::uint64_t>(q);
  return Rounded(kept,
                 twice_rest > b.significand || (twice_rest == b.significand && (kept & 1) != 0),
                 Exponent(a) - Exponent(b) + 63 - shift);
}

// The unit's frndint of a positive normal value from 1 up to 2^64, to nearest, ties to even, in
// integers; nothing for other values.
std::optional<std::uint64_t> RoundedToInteger(const Extended& v) {
  const int e = Exponent(v);
  if (e < 0 || e > 63) return std::nullopt;
  if (e == 63) return v.significand;
  const int cut = 63 - e;
  const std::uint64_t kept = v.significand >> cut;
  const std::uint64_t rest = v.significand & ((std::uint64_t{1} << cut) - 1);
  const std::uint64_t half = std::uint64_t{1} << (cut - 1);
  return kept + (rest > half || (rest == half && (kept & 1) != 0));
}

// The rounded steps of the conversions, taken on the unit: each one instruction.
struct UnitSteps {
  Extended Multiply(const Extended& a, const Extended& b) { return x87::Multiply(a, b); }
  Extended Divide(const Extended& a, const Extended& b) { return x87::Divide(a, b); }
  Extended RoundToInteger(const Extended& x) { return x87::RoundToInteger(x); }
  // Beyond the tables the result is +infinity, or zero, without a step.
  Extended BeyondTables(bool up) { return up ? kPositiveInfinity : Extended{}; }
};

// The same steps in integers, for positive normal operands. A step these cannot take with the
// unit's bits (a result outside the normal range, beyond the tables, or no integer below 2^64)
// sets `failed`; it gives 1, a harmless operand for the steps after it, and the caller takes
// the whole computation again on the unit.
struct IntegerSteps {
  bool failed = false;

  Extended Multiply(const Extended& a, const Extended& b) { return Taken(Times(a, b)); }
  Extended Divide(const Extended& a, const Extended& b) { return Taken(Over(a, b)); }
  Extended RoundToInteger(const Extended& x) {
    const std::optional<std::uint64_t> i = RoundedToInteger(x);
    return i ? FromUnsigned(*i) : Taken(std::nullopt);
  }
  Extended BeyondTables(bool) { return Taken(std::nullopt); }

 private:
  Extended Taken(const std::optional<Extended>& r) {
    if (r) return *r;
    failed = true;
    return kOne;
  }
};

// An integral Extended below 2^64 as an unsigned integer.
std::uint64_t ToUnsigned(const Extended& x) {
  if (x.IsZero()) return 0;
  const int e = x.BiasedExponent() - Extended::kBias;
  return e >= 63 ? x.significand : x.significand >> (63 - e);
}

// The division of floor(a / b), also for negative a.
constexpr int FloorDiv(int a, int b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Reads the text by the grammar; false when it breaks it. `out.stop` tells where reading ended.
bool Lex(std::u16string_view text, char16_t separator, TextPieces& out) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == u' ') ++i;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    out.negative = text[i] == u'-';
    out.sign = i;
    ++i;
  }
  out.digits_begin = i;
  while (i < n && IsDigit(text[i])) ++i;
  if (i < n && text[i] == separator) {
    out.separator = i;
    ++i;
    const std::size_t fraction_begin = i;
    while (i < n && IsDigit(text[i])) ++i;
    out.fraction_digits = static_cast<std::int64_t>(i - fraction_begin);
  }
  out.digits_end = i;
  out.stop = i;
  if (i == out.digits_begin) return false;  // neither a digit nor the separator
  if (i < n && (text[i] == u'E' || text[i] == u'e')) {
    out.exponent_letter = i;
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
      exponent_negative = text[i] == u'-';
      ++i;
    }
    int exponent = 0;
    // Reading stops right after the digit with which the exponent reaches 500.
    while (i < n && IsDigit(text[i]) && exponent < 500)
      exponent = exponent * 10 + (text[i++] - u'0');
    out.exponent = exponent_negative ? -exponent : exponent;
    out.exponent_end = i;
  }
  while (i < n && text[i] == u' ') ++i;
  out.stop = i;
  return i == n;
}

template <typename Observer, typename Steps>
Extended Scale(const Extended& x, std::int32_t n, Observer& trace, Steps& steps) {
  if (n == 0) {
    trace.ScaledWithoutTables(0, x);
    return x;
  }
  const bool up = n > 0;
  // Widened before negating: -INT32_MIN does not fit.
  const std::int64_t m = up ? std::int64_t{n} : -std::int64_t{n};
  if (m >= kScaleLimit) {
    const Extended r = steps.BeyondTables(up);
    trace.ScaledWithoutTables(n, r);
    return r;
  }
  const auto apply = [&](const Extended& a, const Extended& b) {
    return up ? steps.Multiply(a, b) : steps.Divide(a, b);
  };
  Extended r = apply(x, kPowersA[m % 32]);
  trace.Scaled('A', m % 32, up, x, kPowersA[m % 32], r);
  const std::int64_t k = m / 32;
  if (k % 16 != 0) {
    const Extended before = r;
    r = apply(r, kPowersB[k % 16]);
    trace.Scaled('B', k % 16, up, before, kPowersB[k % 16], r);
  }
  if (k / 16 != 0) {
    const Extended before = r;
    r = apply(r, kPowersC[k / 16]);
    trace.Scaled('C', k / 16, up, before, kPowersC[k / 16], r);
  }
  return r;
}

template <typename Observer>
Extended Parse(std::u16string_view text, const TFormatSettings& settings, Observer& trace) {
  TextPieces lexed;
  const bool valid = Lex(text, settings.DecimalSeparator, lexed);
  trace.Grammar(text, settings.DecimalSeparator, lexed, valid);
  if (!valid) throw InvalidFloatError(text);

  // Up to 19 digits the integer is exact, as every rounded step of M := M x 10 + digit is.
  std::uint64_t exact = 0;
  int exact_digits = 0;
  std::size_t i = lexed.digits_begin;
  for (; i < lexed.digits_end && exact_digits < kExactDigits; ++i) {
    const char16_t c = text[i];
    if (c == settings.DecimalSeparator) continue;
    exact = exact * 10 + static_cast<unsigned>(c - u'0');
    if (exact != 0) ++exact_digits;  // leading zeros keep M at zero
  }
  while (i < lexed.digits_end && text[i] == settings.DecimalSeparator) ++i;
  std::int64_t n = lexed.exponent - lexed.fraction_digits;

  if constexpr (std::is_same_v<Observer, NoTrace>) {
    // With M exact, the scaling's steps are all there is to round; they are taken in integers
    // unless one of them leaves the normal range. A trace shows the unit's own steps.
    if (i == lexed.digits_end && n > -kScaleLimit) {
      IntegerSteps in_integers;
      const Extended v =
          exact == 0 ? Extended{}
                     : Scale(FromUnsigned(exact), static_cast<std::int32_t>(n), trace, in_integers);
      if (!in_integers.failed) return lexed.negative ? v.Negated() : v;
    }
  }

  x87::Session fpu;
  UnitSteps on_unit;
  Extended m = FromUnsigned(exact);
  for (; i < lexed.digits_end; ++i) {
    const char16_t c = text[i];
    if (c == settings.DecimalSeparator) continue;
    if (m.IsInfinity()) break;  // stays infinite; the overflow flag is already raised
    m = x87::Add(x87::Multiply(m, kTen), FromUnsigned(static_cast<unsigned>(c - u'0')));
    trace.Accumulate(i, m);
  }
  trace.Accumulated(m);

  trace.DecimalExponent(lexed.exponent, lexed.fraction_digits, n);
  if (n < -kScaleLimit) n = -kScaleLimit;  // all of these give zero
  Extended v = Scale(m, static_cast<std::int32_t>(n), trace, on_unit);
  if (lexed.negative) {
    v = v.Negated();
    trace.Negated(v);
  }
  trace.Parsed(v);

  const x87::Flags flags = fpu.TakeFlags();
  if (flags.overflow || flags.invalid) throw InvalidFloatError(text);
  return v;
}

// The 18-digit integer S of |x| = 0.S x 10^(d - 18), correcting the estimate d by one where it
// was off.
template <typename Observer, typename Steps>
std::uint64_t EighteenDigits(const Extended& a, int& d, Observer& trace, Steps& steps) {
  const auto eighteen_digits = [&](int decimal_exponent) {
    const Extended s = steps.RoundToInteger(Scale(a, 18 - decimal_exponent, trace, steps));
    trace.EighteenDigits(s);
    return s;
  };
  Extended s_ext = eighteen_digits(d);
  std::uint64_t s = ToUnsigned(s_ext);
  if (s >= kTenTo18) {
    const Extended tenth = steps.RoundToInteger(steps.Divide(s_ext, kTen));
    s = ToUnsigned(tenth);
    ++d;
    trace.TooManyDigits(tenth, d);
  } else if (s < kTenTo17) {
    --d;
    trace.TooFewDigits(d);
    s = ToUnsigned(eighteen_digits(d));
  }
  return s;
}

template <typename Observer>
DigitForm Digits(const Extended& x, Observer& trace) {
  const Extended a = x.Abs();
  const int e = a.BinaryExponent();
  int d = FloorDiv(e * 19728, 65536) + 1;
  trace.Estimate(e, d);
  std::optional<std::uint64_t> eighteen;
  // As in parsing, the unit's steps are taken in integers, for a normal x, unless a trace is
  // to show them.
  if constexpr (std::is_same_v<Observer, NoTrace>) {
    if (a.BiasedExponent() != 0 && (a.significand >> 63) != 0) {
      IntegerSteps in_integers;
      int estimate = d;
      const std::uint64_t s = EighteenDigits(a, estimate, trace, in_integers);
      if (!in_integers.failed) {
        eighteen = s;
        d = estimate;
      }
    }
  }
  if (!eighteen) {
    x87::Session fpu;
    UnitSteps on_unit;
    eighteen = EighteenDigits(a, d, trace, on_unit);
  }
  const std::uint64_t s = *eighteen;

  // d1 ... d15, rounded up when d16 is 5 or more; d17 and d18 are not looked at.
  std::uint64_t fifteen = s / 1000;
  if ((s / 100) % 10 >= 5) {
    ++fifteen;
    if (fifteen == 1000000000000000ULL) {
      fifteen = 100000000000000ULL;
      ++d;
    }
  }
  DigitForm form;
  form.negative = x.Negative();
  form.exponent = d;
  // Written backwards, then read from d1 on, without the trailing zeros.
  char backwards[20];
  std::size_t count = 0;
  for (std::uint64_t v = fifteen; count == 0 || v != 0; v /= 10)
    backwards[count++] = static_cast<char>('0' + v % 10);
  std::size_t last = 0;
  while (last + 1 < count && backwards[last] == '0') ++last;
  form.digits.assign(std::make_reverse_iterator(backwards + count),
                     std::make_reverse_iterator(backwards + last));
  trace.FifteenDigits(s, form);
  return form;
}

// The texts that need no digits.
template <typename Observer>
std::u16string Special(std::u16string_view text, Observer& trace) {
  trace.Formatted(text, nullptr);
  return std::u16string(text);
}

// A finite non-zero value in digits. Its own function, so that the text is built in the
// caller's result without a move.
template <typename Observer>
std::u16string Written(const Extended& value, char16_t separator, Observer& trace) {
  const DigitForm form = Digits(value, trace);
  std::u16string text = LayoutNumber(form, separator);
  trace.Formatted(text, &form);
  return text;
}

// Inlined into the public entry points, which are thin wrappers around it.
template <typename Observer>
[[gnu::always_inline]] inline std::u16string Format(const Extended& value,
                                                    const TFormatSettings& settings,
                                                    Observer& trace) {
  // An unnormal (exponent set, integer bit clear) is no number to the unit either.
  const bool unnormal = value.BiasedExponent() != 0 && (value.significand >> 63) == 0;
  if (value.IsNaN() || unnormal) return Special(u"NAN", trace);
  if (value.IsInfinity()) return Special(value.Negative() ? u"-INF" : u"INF", trace);
  if (value.IsZero()) return Special(u"0", trace);
  return Written(value, settings.DecimalSeparator, trace);
}

}  // namespace

Extended ScaleByPowerOfTen(const Extended& x, std::int32_t n) {
  NoTrace none;
  UnitSteps on_unit;
  return Scale(x, n, none, on_unit);
}

Extended ScaleByPowerOfTen(const Extended& x, std::int32_t n, Trace* trace) {
  UnitSteps on_unit;
  if (trace) return Scale(x, n, *trace, on_unit);
  return ScaleByPowerOfTen(x, n);
}

Extended ParseNumber(std::u16string_view text, const TFormatSettings& settings) {
  NoTrace none;
  return Parse(text, settings, none);
}

Extended ParseNumber(std::u16string_view text, const TFormatSettings& settings, Trace* trace) {
  if (trace) return Parse(text, settings, *trace);
  return ParseNumber(text, settings);
}

Extended ParseNumberOnUnit(std::u16string_view text, const TFormatSettings& settings) {
  OnUnit none;
  return Parse(text, settings, none);
}

DigitForm Digits15OnUnit(const Extended& x) {
  OnUnit none;
  return Digits(x, none);
}

DigitForm Digits15(const Extended& x) {
  NoTrace none;
  return Digits(x, none);
}

DigitForm Digits15(const Extended& x, Trace* trace) {
  if (trace) return Digits(x, *trace);
  return Digits15(x);
}

std::u16string FormatNumber(const Extended& value, const TFormatSettings& settings) {
  NoTrace none;
  return Format(value, settings, none);
}

std::u16string FormatNumber(const Extended& value, const TFormatSettings& settings, Trace* trace) {
  if (trace) return Format(value, settings, *trace);
  return FormatNumber(value, settings);
}

std::u16string LayoutNumber(const DigitForm& form, char16_t separator) {
  const std::string& digits = form.digits;
  std::u16string out;
  out.reserve(digits.size() + 24);  // sign, separator, zeros or exponent: one allocation
  const auto put_digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < digits.size(); ++i) out += char16_t(digits[i]);
  };
  if (form.negative) out += u'-';
  const int d = form.exponent;
  if (d >= 1 && d <= 15) {
    const auto whole = static_cast<std::size_t>(d);
    put_digits(0, whole);
    if (digits.size() <= whole) {
      out.append(whole - digits.size(), u'0');
    } else {
      out += separator;
      put_digits(whole, digits.size());
    }
  } else if (d >= -3 && d <= 0) {
    out += u'0';
    out += separator;
    out.append(static_cast<std::size_t>(-d), u'0');
    put_digits(0, digits.size());
  } else {
    put_digits(0, 1);
    if (digits.size() > 1) {
      out += separator;
      put_digits(1, digits.size());
    }
    out += u'E';
    const int exponent = d - 1;
    if (exponent < 0) out += u'-';
    // Its digits backwards, then in order; an int has at most ten.
    char16_t magnitude[10];
    int count = 0;
    for (unsigned m = exponent < 0 ? 0u - static_cast<unsigned>(exponent)
                                   : static_cast<unsigned>(exponent);
         count == 0 || m != 0; m /= 10)
      magnitude[count++] = static_cast<char16_t>(u'0' + m % 10);
    while (count > 0) out += magnitude[--count];
  }
  return out;
}

}  // namespace tesmira
