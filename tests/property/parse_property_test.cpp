// ParseNumber against a recognizer and a reference written another way (tests/support/oracle.h),
// over seeded random texts: the grammar decides alike, and the value is glibc's correctly rounded
// one wherever the algorithm is exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "conversions.h"
#include "errors.h"
#include "extended.h"
#include "number_text.h"
#include "oracle.h"
#include "test_support.h"
#include "trace.h"
#include "utf.h"

namespace tesmira {
namespace {

using testing::Failures;
using testing::kComma;
using testing::kPoint;

std::string Show(const std::u16string& text, const TFormatSettings& settings) {
  return "'" + ToUtf8(text) + "' with separator '" +
         ToUtf8(std::u16string(1, settings.DecimalSeparator)) + "'";
}

std::string RandomDigits(std::mt19937_64& rng, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

// A valid text whose value the algorithm computes exactly: at most 19 significant digits and a
// power of ten within 10^-27 ... 10^27, in every shape the grammar allows.
std::u16string ExactText(std::mt19937_64& rng, char16_t separator) {
  std::string digits = std::string(rng() % 4, '0');
  const int significant = static_cast<int>(rng() % 20);
  if (significant > 0) {
    digits += static_cast<char>('1' + rng() % 9);
    std::string rest = RandomDigits(rng, significant - 1);
    // Trailing zeros count as written digits; make them common.
    if (rng() % 4 == 0)
      for (std::size_t i = rest.size() / 2; i < rest.size(); ++i) rest[i] = '0';
    digits += rest;
  }
  if (digits.empty()) digits = "0";
  // Where the separator goes: none, or before any digit (".5" and "5." included).
  const bool has_separator = rng() % 3 != 0;
  const std::size_t split = has_separator ? rng() % (digits.size() + 1) : digits.size();
  const auto fraction = static_cast<int>(digits.size() - split);
  const int n = static_cast<int>(rng() % 55) - 27;
  const int e = n + fraction;

  std::u16string t(rng() % 3, u' ');
  if (const auto s = rng() % 3; s != 0) t += s == 1 ? u'+' : u'-';
  t += FromUtf8(digits.substr(0, split));
  if (has_separator) t += separator;
  t += FromUtf8(digits.substr(split));
  if (e != 0 || rng() % 3 == 0) {
    t += rng() % 2 ? u'E' : u'e';
    if (e < 0)
      t += u'-';
    else if (rng() % 2)
      t += u'+';
    t += FromUtf8(std::string(rng() % 3, '0') + std::to_string(e < 0 ? -e : e));
  }
  t.append(rng() % 3, u' ');
  return t;
}

TEST(ParseNumberProperty, CorrectlyRoundedWhereExact) {
  std::mt19937_64 rng(0x7E5A1);
  Failures failures;
  for (int i = 0; i < 6000; ++i) {
    const TFormatSettings& settings = i % 2 ? kComma : kPoint;
    const std::u16string text = ExactText(rng, settings.DecimalSeparator);
    oracle::Reading reading;
    if (!oracle::ReadByGrammar(text, settings.DecimalSeparator, reading) ||
        !oracle::ExactlyRounded(reading)) {
      failures.Add("generator made a text outside the exact class: " + Show(text, settings));
      continue;
    }
    bool overflowed = false;
    const Extended want = oracle::FromLongDouble(oracle::CorrectlyRounded(reading, overflowed));
    try {
      const Extended got = ParseNumber(text, settings);
      if (!(got == want))
        failures.Add(Show(text, settings) + ": " + ToHex(got) + ", strtold_l " + ToHex(want));
    } catch (const Exception& e) {
      failures.Add(Show(text, settings) + ": threw " + e.ClassName());
    }
  }
}

int BitLength(unsigned __int128 v) {
  int bits = 0;
  for (; v != 0; v >>= 1) ++bits;
  return bits;
}

// Products M x 10^n that lie exactly halfway between two Extended values: M x 5^n, with its
// trailing zero bits dropped, has 65 significant bits. Random digits almost never give one, so
// they are searched for; each must round to the even neighbour, as strtold_l does.
TEST(ParseNumberProperty, HalfwayProductsRoundToEven) {
  std::mt19937_64 rng(0x7E5A2);
  Failures failures;
  int found = 0;
  for (int n = 1; n <= 27; ++n) {
    unsigned __int128 five = 1;
    for (int i = 0; i < n; ++i) five *= 5;
    const int five_bits = BitLength(five);
    const int odd_bits = 65 - five_bits;  // bits the odd factor of M needs, give or take one
    for (int tries = 0, hits = 0; tries < 4000 && hits < 8; ++tries) {
      const int bits = odd_bits + static_cast<int>(rng() % 2);
      if (bits < 1 || bits > 63) continue;
      const std::uint64_t m = ((rng() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1))) | 1;
      const int w_bits = BitLength(static_cast<unsigned __int128>(m) * five);
      if (w_bits != 65 || m >= 10000000000000000000ULL) continue;
      ++hits;
      ++found;
      const std::u16string text = FromUtf8(std::to_string(m) + "E" + std::to_string(n));
      oracle::Reading reading;
      ASSERT_TRUE(oracle::ReadByGrammar(text, u'.', reading));
      bool overflowed = false;
      const Extended want = oracle::FromLongDouble(oracle::CorrectlyRounded(reading, overflowed));
      const Extended got = ParseNumber(text, kPoint);
      if (!(got == want))
        failures.Add(Show(text, kPoint) + ": " + ToHex(got) + ", strtold_l " + ToHex(want));
      if ((want.significand & 1) != 0)
        failures.Add(Show(text, kPoint) + ": the reference is not even, so this is no tie");
    }
  }
  EXPECT_GT(found, 50);  // the search itself must keep working
}

// Random strings over the grammar's characters and its near misses; the core and the regular
// expression must agree on every one, and a rejection quotes the whole text.
TEST(ParseNumberProperty, GrammarAgreesWithRecognizer) {
  const std::u16string alphabet = u"0123456789000...,,,+-Ee    \t\u00A0x#\u0660";
  std::mt19937_64 rng(0x7E5A3);
  Failures failures;
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    const TFormatSettings& settings = i % 2 ? kComma : kPoint;
    std::u16string text;
    const std::size_t length = rng() % 10;
    for (std::size_t k = 0; k < length; ++k) text += alphabet[rng() % alphabet.size()];
    // Exponents around the stop at 500, on values that neither overflow nor vanish by accident.
    if (i % 7 == 0) {
      const char* const mantissas[] = {"1E", "0E", "1E-", "0.5e+", "-0E-"};
      text = FromUtf8(mantissas[rng() % 5] + std::string(rng() % 3, '0') +
                      std::to_string(rng() % 6000));
    }

    oracle::Reading reading;
    const bool fits = oracle::ReadByGrammar(text, settings.DecimalSeparator, reading);
    try {
      ParseNumber(text, settings);
      ++accepted;
      if (!fits) failures.Add(Show(text, settings) + ": accepted, the grammar rejects it");
    } catch (const EConvertError& e) {
      // A text that fits may still fail when its value leaves the Extended range.
      if (fits && oracle::RangeOfValue(reading) == oracle::Range::Inside &&
          oracle::RangeOfDigitString(reading) == oracle::Range::Inside)
        failures.Add(Show(text, settings) + ": rejected, the grammar accepts it");
      if (e.Message != u"'" + text + u"' is not a valid floating point value")
        failures.Add(Show(text, settings) + ": message " + ToUtf8(e.Message));
    }
  }
  // Both outcomes must be well represented, or the comparison says little.
  EXPECT_GT(accepted, 2000);
  EXPECT_LT(accepted, 18000);
}

// The texts 1E32, 1E64, ... and 1E512, 1E1024, ... are each one entry of a power table, exactly
// as stored; the table must hold the power correctly rounded (built by repeated products, some
// entries come out a unit off).
TEST(ParseNumberProperty, PowerTableEntriesAreCorrectlyRounded) {
  std::vector<int> powers;
  for (int j = 1; j <= 15; ++j) powers.push_back(32 * j);
  for (int k = 1; k <= 9; ++k) powers.push_back(512 * k);
  for (int n : powers) {
    const std::u16string text = u"1E" + FromUtf8(std::to_string(n));
    oracle::Reading reading;
    ASSERT_TRUE(oracle::ReadByGrammar(text, u'.', reading));
    bool overflowed = false;
    const Extended want = oracle::FromLongDouble(oracle::CorrectlyRounded(reading, overflowed));
    EXPECT_EQ(ToHex(ParseNumber(text, kPoint)), ToHex(want)) << "10^" << n;
  }
}

// Long digit strings and large exponents, where the core rounds at every step: still within a
// few units of 2^-64 of the correctly rounded value, and failing only beyond the Extended range.
TEST(ParseNumberProperty, CloseToCorrectlyRoundedElsewhere) {
  std::mt19937_64 rng(0x7E5A4);
  Failures failures;
  for (int i = 0; i < 3000; ++i) {
    const int count = 20 + static_cast<int>(rng() % 60);
    std::string digits = static_cast<char>('1' + rng() % 9) + RandomDigits(rng, count - 1);
    const std::size_t split = rng() % (digits.size() + 1);
    const int e = static_cast<int>(rng() % 9999) - 4999;
    const std::u16string text =
        FromUtf8(digits.substr(0, split) + "." + digits.substr(split) + "e" + std::to_string(e));
    oracle::Reading reading;
    if (!oracle::ReadByGrammar(text, u'.', reading)) {
      failures.Add(Show(text, kPoint) + ": the recognizer rejects a valid text");
      continue;
    }
    bool overflowed = false;
    const long double want = oracle::CorrectlyRounded(reading, overflowed);
    const oracle::Range range = oracle::RangeOfValue(reading);
    try {
      const Extended got = ParseNumber(text, kPoint);
      if (range == oracle::Range::Outside)
        failures.Add(Show(text, kPoint) + ": accepted beyond the Extended range");
      else if (!overflowed && !oracle::Close(oracle::ToLongDouble(got), want, digits.size()))
        failures.Add(Show(text, kPoint) + ": " + ToHex(got) + ", strtold_l " +
                     ToHex(oracle::FromLongDouble(want)));
    } catch (const EConvertError&) {
      if (range == oracle::Range::Inside)
        failures.Add(Show(text, kPoint) + ": rejected inside the Extended range");
    }
  }
}

// ParseNumber takes its scaling steps in integers where it can; ParseNumberOnUnit and a traced
// parse always on the unit. Both must give the same bits, or fail alike, over the whole exponent
// range: near the largest and smallest normal values above all, where the integer steps hand over
// to the unit.
TEST(ParseNumberProperty, IntegerStepsMatchTheUnit) {
  std::mt19937_64 rng(0x7E5A5);
  Failures failures;
  const auto compare = [&](const std::u16string& text, const TFormatSettings& settings) {
    std::string plain, traced;
    try {
      plain = ToHex(ParseNumber(text, settings));
    } catch (const EConvertError&) {
      plain = "EConvertError";
    }
    try {
      traced = ToHex(ParseNumberOnUnit(text, settings));
    } catch (const EConvertError&) {
      traced = "EConvertError";
    }
    if (plain != traced)
      failures.Add(Show(text, settings) + ": " + plain + ", on the unit " + traced);
  };
  for (int i = 0; i < 20000; ++i) {
    const int count = 1 + static_cast<int>(rng() % 21);  // 20 and 21 digits go to the unit
    const std::string digits = static_cast<char>('1' + rng() % 9) + RandomDigits(rng, count - 1);
    const std::size_t split = rng() % (digits.size() + 1);
    // Mostly anywhere in the range, else close to where it ends on either side.
    int e = static_cast<int>(rng() % 9999) - 4999;
    if (rng() % 2) e = (rng() % 2 ? 4932 : -4951) + static_cast<int>(rng() % 41) - 20;
    e += static_cast<int>(digits.size() - split);
    if (e > 4999 || e < -4999) continue;
    const TFormatSettings& settings = rng() % 2 ? kPoint : kComma;
    compare(FromUtf8(digits.substr(0, split)) + settings.DecimalSeparator +
                FromUtf8(digits.substr(split) + "E" + std::to_string(e)),
            settings);
  }
  // The edges themselves: the largest Extended, the smallest normal one and its neighbours.
  for (const char* text :
       {"1.18973149535723176502E4932", "1.18973149535723176508E4932", "1.1897314953572317650E4932",
        "1.1897314953572317651E4932", "3.3621031431120935063E-4932", "3.3621031431120935062E-4932",
        "3.362103143112093506E-4932", "1E-4951", "1E-4950", "0E-4999", "-0E4999",
        "1189731495357231765E4914", "1189731495357231766E4914"})
    compare(FromUtf8(text), kPoint);
  // A trace shows the unit's steps, so its result is the unit's as well.
  for (const char* text : {"0.1", "1.18973149535723176502E4932", "123456789012345678E-300"}) {
    Trace trace;
    EXPECT_EQ(ToHex(ParseNumberOnUnit(FromUtf8(text), kPoint, trace)),
              ToHex(ParseNumberOnUnit(FromUtf8(text), kPoint)))
        << text;
  }
}

}  // namespace
}  // namespace tesmira
