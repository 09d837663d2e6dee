// Second opinions on the number texts, for the fuzzers and the property tests.
//
// Deliberately built another way than the core: the grammar is a POSIX regular expression (glibc's
// matcher, which does not recurse per character, so long texts are safe), the exponent's stop at
// 500 is checked on the captured digits afterwards, and values come from glibc's strtold_l under
// the C locale, which rounds correctly for any number of digits.
#pragma once

#include <locale.h>
#include <regex.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "extended.h"

namespace tesmira::oracle {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the reference values need the x87 extended format as long double");

// The 80 bits of an Extended as the compiler's long double, and back.
inline long double ToLongDouble(const Extended& x) {
  long double r = 0;
  std::memcpy(&r, &x, 10);
  return r;
}
inline Extended FromLongDouble(long double v) {
  Extended x;
  std::memcpy(static_cast<void*>(&x), &v, 10);  // the TBYTE image, see extended.h
  return x;
}

// What the grammar makes of an operand text.
struct Reading {
  bool negative = false;
  std::string digits;  // integer then fraction digits, separator left out
  std::int64_t fraction_digits = 0;
  int exponent = 0;  // signed, as written
};

namespace detail {

// The text in an alphabet the expression can read: the grammar's own characters stay, the
// separator becomes 'S' (whatever it is), and anything else becomes '#', which nothing matches.
inline std::string Transliterate(std::u16string_view text, char16_t separator) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == separator)
      out += 'S';
    else if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'E' || c == u'e' ||
             c == u' ')
      out += static_cast<char>(c);
    else
      out += '#';
  }
  return out;
}

inline const regex_t& Grammar() {
  static regex_t re = [] {
    regex_t r;
    // Without sub-matches glibc matches in linear time; with them, long texts take milliseconds.
    const int rc = regcomp(&r, "^ *[+-]?([0-9]+(S[0-9]*)?|S[0-9]*)([Ee][+-]?[0-9]*)? *$",
                           REG_EXTENDED | REG_NOSUB);
    if (rc != 0) std::abort();
    return r;
  }();
  return re;
}

inline locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace detail

// Reads a text by the operand grammar; false when the text breaks it.
inline bool ReadByGrammar(std::u16string_view text, char16_t separator, Reading& out) {
  const std::string t = detail::Transliterate(text, separator);
  if (regexec(&detail::Grammar(), t.c_str(), 0, nullptr, 0) != 0) return false;

  // The expression accepted the text, so its parts can be cut out by their characters alone.
  const std::size_t first = t.find_first_not_of(' ');
  const std::string body = t.substr(first, t.find_last_not_of(' ') + 1 - first);
  const std::size_t letter = body.find_first_of("Ee");
  std::string mantissa = body.substr(0, letter);
  std::string exponent = letter == std::string::npos ? "" : body.substr(letter + 1);
  out.negative = mantissa[0] == '-';
  if (mantissa[0] == '+' || mantissa[0] == '-') mantissa.erase(0, 1);
  const bool exponent_negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
  const std::size_t sep = mantissa.find('S');
  const std::string fraction = sep == std::string::npos ? "" : mantissa.substr(sep + 1);

  // All exponent digits must be read: reading stops right after the digit with which the
  // exponent reaches 500, so every digit before the last one must leave it below 500.
  int value = 0;
  for (char c : exponent) {
    if (value >= 500) return false;
    value = value * 10 + (c - '0');
  }

  out.digits = mantissa.substr(0, sep) + fraction;
  out.fraction_digits = static_cast<std::int64_t>(fraction.size());
  out.exponent = exponent_negative ? -value : value;
  return true;
}

// The digits without their leading zeros: what M is made of.
inline std::string_view Significant(const Reading& r) {
  const std::size_t first = r.digits.find_first_not_of('0');
  return first == std::string::npos ? std::string_view{} : std::string_view(r.digits).substr(first);
}

// n = e - f, the power of ten that scales M.
inline std::int64_t PowerOfTen(const Reading& r) {
  return r.exponent - r.fraction_digits;
}

// True where the core's value must be the correctly rounded one: M holds at most 19 digits and
// the power of ten is exact, so one rounded product or quotient makes the value.
inline bool ExactlyRounded(const Reading& r) {
  const std::int64_t n = PowerOfTen(r);
  return Significant(r).size() <= 19 && n >= -27 && n <= 27;
}

// The correctly rounded 80-bit value of the reading, from strtold_l; `overflowed` when it lies
// beyond the largest finite Extended.
inline long double CorrectlyRounded(const Reading& r, bool& overflowed) {
  std::string s = r.negative ? "-" : "";
  const std::string_view sig = Significant(r);
  s += sig.empty() ? std::string_view("0") : sig;
  // M x 10^n, appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "e" + std::string
  // at -O3.
  s += 'e';
  s += std::to_string(PowerOfTen(r));
  errno = 0;
  const long double v = strtold_l(s.c_str(), nullptr, detail::CLocale());
  overflowed = std::isinf(v);
  return v;
}

// Where the reading lies against the Extended range, judged from its decimal exponent and
// leading digits. The core rounds on the way (each digit of M, each scaling step), so a thin band
// around the largest finite Extended may go either way.
enum class Range { Inside, Edge, Outside };

inline Range RangeOfDigits(std::string_view significant, std::int64_t decimal_exponent) {
  // The largest finite Extended is 0.118973149535723176502... x 10^4933.
  if (significant.empty() || decimal_exponent < 4933) return Range::Inside;
  if (decimal_exponent > 4933) return Range::Outside;
  const std::string lead(significant.substr(0, 8));
  std::string padded = lead + std::string(8 - lead.size(), '0');
  if (padded < "11897314") return Range::Inside;
  if (padded > "11897315") return Range::Outside;
  return Range::Edge;
}

// Range of the final value, and of the accumulated digit string M (which overflows on its own
// when there are too many digits, however small the scaled value would be).
inline Range RangeOfValue(const Reading& r) {
  const std::string_view sig = Significant(r);
  return RangeOfDigits(sig, static_cast<std::int64_t>(sig.size()) + PowerOfTen(r));
}
inline Range RangeOfDigitString(const Reading& r) {
  const std::string_view sig = Significant(r);
  return RangeOfDigits(sig, static_cast<std::int64_t>(sig.size()));
}

// How far the core may be from the correctly rounded value where it is not exact: each of up to
// several thousand digit steps and three scaling steps rounds by half a unit of 2^-64.
inline bool Close(long double got, long double want, std::size_t digit_count) {
  if (got == want) return true;
  const long double relative = (digit_count + 8) * 0x1p-63L;
  // Below the normal range units are absolute: 2^-16445 is the smallest subnormal.
  const long double absolute = 0x1p-16440L;
  return std::fabs(got - want) <= relative * std::fabs(want) + absolute;
}

// The 15 digits and the decimal exponent D (|d| = 0.d1 d2 ... x 10^D) that FormatNumber must
// give a finite non-zero double, from glibc's exactly rounded expansion to 21 digits. The display
// rounds its 18-digit S up when d16 >= 5, and S comes from rounded Extended products that may be
// a unit or two off; so where digits 16 to 21 lie within a hair of 500000 the exact digits
// cannot decide, and the function returns false.
inline bool ExpectedDigits(double d, std::string& digits, int& exponent) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.20Le", static_cast<long double>(std::fabs(d)));
  unsigned __int128 t = 0;
  int count = 0;
  const char* p = buf;
  for (; *p != '\0' && *p != 'e'; ++p) {
    if (*p < '0' || *p > '9') continue;  // the radix character, whatever the locale's
    t = t * 10 + static_cast<unsigned>(*p - '0');
    ++count;
  }
  if (count != 21 || *p != 'e') std::abort();
  exponent = std::atoi(p + 1) + 1;
  constexpr std::uint64_t kMillion = 1000000;
  const auto low = static_cast<std::int64_t>(t % kMillion);
  // S is exact, though, where |d| x 10^(18 - D) is an integer reached by one product with an
  // exact power (10^0 ... 10^27): then digits 19 on are zero and only d16 decides.
  int binary_exponent;
  const double fraction = std::frexp(std::fabs(d), &binary_exponent);
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int k = 18 - exponent;
  const bool exact_s = k >= 0 && k <= 27 && __builtin_ctzll(m) + binary_exponent - 53 + k >= 0;
  if (!exact_s && low > 497000 && low < 503000) return false;
  std::uint64_t fifteen = static_cast<std::uint64_t>(t / kMillion) + (low >= 500000 ? 1 : 0);
  if (fifteen == 1000000000000000ULL) {
    fifteen = 100000000000000ULL;
    ++exponent;
  }
  digits = std::to_string(fifteen);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return true;
}

// Checks a text FormatNumber wrote for the double: the exact texts of the special values; else
// at most 22 units, no "+", space or grouping, a separator only with digits behind it, fixed form
// exactly for -3 <= D <= 15 and scientific form with one leading digit otherwise, and the digits
// and exponent of ExpectedDigits wherever it can decide. Returns what is wrong, or nothing.
// `undecided` is set where the digits went unchecked.
inline std::string CheckFormatted(double d, std::u16string_view text, char16_t separator,
                                  bool& undecided) {
  undecided = false;
  if (std::isnan(d)) return text == u"NAN" ? "" : "a NaN must give NAN";
  if (std::isinf(d)) return text == (d > 0 ? u"INF" : u"-INF") ? "" : "an infinity must give INF";
  if (text.empty() || text.size() > 22) return "not 1 to 22 units long";
  if (d == 0) return text == u"0" ? "" : "a zero must give 0";
  static regex_t re = [] {
    regex_t r;
    // 1 sign, 2 integer digits, 3 separator part, 4 exponent part, 5 exponent
    const int rc =
        regcomp(&r, "^(-?)(0|[1-9][0-9]*)(S[0-9]*[1-9])?(E(-?[1-9][0-9]*))?$", REG_EXTENDED);
    if (rc != 0) std::abort();
    return r;
  }();
  const std::string t = detail::Transliterate(text, separator);
  regmatch_t m[6];
  if (regexec(&re, t.c_str(), 6, m, 0) != 0) return "not a well-formed number";
  const auto group = [&](int i) -> std::string {
    return m[i].rm_so < 0 ? std::string() : t.substr(m[i].rm_so, m[i].rm_eo - m[i].rm_so);
  };
  if ((group(1) == "-") != (d < 0)) return "wrong sign";
  const std::string integer = group(2), fraction = m[3].rm_so < 0 ? "" : group(3).substr(1);
  const bool scientific = m[4].rm_so >= 0;

  // Back to 0.digits x 10^D.
  std::string all = integer + fraction;
  int shown_exponent = static_cast<int>(integer.size()) + (scientific ? std::stoi(group(5)) : 0);
  while (!all.empty() && all.front() == '0') {
    all.erase(0, 1);
    --shown_exponent;
  }
  while (!all.empty() && all.back() == '0') all.pop_back();
  if (all.size() > 15) return "more than 15 significant digits";
  if (scientific != (shown_exponent > 15 || shown_exponent < -3))
    return scientific ? "scientific form inside the fixed range" : "fixed form outside its range";
  if (scientific && integer.size() != 1) return "scientific form without one leading digit";

  std::string digits;
  int exponent = 0;
  if (!ExpectedDigits(d, digits, exponent)) {
    undecided = true;
    return "";
  }
  if (all != digits || shown_exponent != exponent)
    return "digits " + all + " x 10^" + std::to_string(shown_exponent) + ", expected " + digits +
           " x 10^" + std::to_string(exponent);
  return "";
}

}  // namespace tesmira::oracle
