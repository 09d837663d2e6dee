#include "carry_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "number_text.h"
#include "test_support.h"
#include "unit.h"

namespace tesmira {
namespace {

using testing::kComma;
using testing::kPoint;
using testing::S;

// How the calculator reads a field's text: the parse, then the store into a double.
bool ReadsBack(const std::u16string& text, const TFormatSettings& settings, double value) {
  const Extended parsed = ParseNumber(text, settings);
  Unit session;
  const double stored = session.Store(parsed);
  return std::bit_cast<std::uint64_t>(stored) == std::bit_cast<std::uint64_t>(value);
}

std::size_t SignificantDigits(const std::string& text) {
  std::string mantissa = text.substr(0, text.find('E'));
  std::string digits;
  for (const char c : mantissa)
    if (c >= '0' && c <= '9') digits += c;
  digits.erase(0, digits.find_first_not_of('0'));
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits.size();
}

// The fewest significant digits that the C library's own conversions read back.
std::size_t ShortestInC(double value) {
  char text[40];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, value);
    if (std::strtod(text, nullptr) == value) return static_cast<std::size_t>(precision);
  }
  return 17;
}

TEST(CarryText, WorkedExamples) {
  const struct {
    double value;
    const TFormatSettings* settings;
    const char* text;
  } cases[] = {
      {0.1, &kPoint, "0.1"},
      {0.1 + 0.2, &kPoint, "0.30000000000000004"},
      {0.1 + 0.2, &kComma, "0,30000000000000004"},
      {1.0 / 3, &kComma, "0,3333333333333333"},
      {0.0, &kPoint, "0"},
      {-0.0, &kPoint, "-0"},
      {-2.5, &kPoint, "-2.5"},
      {1200, &kPoint, "1200"},
      {9007199254740993.0, &kPoint, "9007199254740992"},  // 2^53 + 1 is stored as 2^53
      {1e16, &kPoint, "10000000000000000"},
      {1e17, &kPoint, "1E17"},
      {1e300, &kPoint, "1E300"},
      {0.00125, &kPoint, "0.00125"},
      {1.25e-5, &kPoint, "1.25E-5"},
      {std::numeric_limits<double>::max(), &kPoint, "1.7976931348623157E308"},
      {std::numeric_limits<double>::denorm_min(), &kPoint, "5E-324"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::u16string text = CarryText(c.value, *c.settings);
    EXPECT_EQ(S(text), c.text);
    EXPECT_TRUE(ReadsBack(text, *c.settings, c.value));
  }
}

// Every finite double, of any exponent and sign, reads back from its carry text, which is never
// longer than 17 digits and at most one digit longer than the C library's shortest.
TEST(CarryText, EveryDoubleReadsBackFromFewDigits) {
  std::mt19937_64 random(20261218);
  int longer_than_c = 0;
  for (int i = 0; i < 20000; ++i) {
    double value;
    do {
      value = std::bit_cast<double>(random());
    } while (value != value || value - value != 0);  // no NaN, no infinity
    const std::u16string text = CarryText(value, kPoint);
    SCOPED_TRACE(S(text));
    ASSERT_TRUE(ReadsBack(text, kPoint, value));
    const std::size_t digits = SignificantDigits(S(text));
    const std::size_t shortest = ShortestInC(value);
    EXPECT_LE(digits, 17u);
    EXPECT_LE(digits, shortest + 1);
    if (digits > shortest) ++longer_than_c;
  }
  // The parse scales by powers of ten in 80 bits, so a rare double needs a digit more than in C.
  EXPECT_LT(longer_than_c, 20);
}

}  // namespace
}  // namespace tesmira
