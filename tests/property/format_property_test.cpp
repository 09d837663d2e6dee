// FormatNumber's texts read back: the parse of a text formats to the same text, both straight
// from the Extended and through the double store the calculator makes; only the largest doubles,
// whose 15-digit text lies above the store's limit, fail there, with the overflow error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "conversions.h"
#include "errors.h"
#include "extended.h"
#include "number_text.h"
#include "operations.h"
#include "oracle.h"
#include "test_support.h"
#include "utf.h"

namespace tesmira {
namespace {

using testing::Failures;
using testing::kComma;
using testing::kPoint;

double FromBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Doubles from every region that matters: any bit pattern (mostly huge and tiny magnitudes),
// subnormals, values of everyday size, integers near the 15- and 16-digit edges.
double RandomDouble(std::mt19937_64& rng) {
  switch (rng() % 5) {
    case 0:
      return FromBits(rng());
    case 1:
      return FromBits((rng() & 0x800FFFFFFFFFFFFFULL));  // subnormal or zero
    case 2:
      return std::ldexp(static_cast<double>(rng() >> 11) * 0x1p-53,
                        static_cast<int>(rng() % 200) - 100) *
             (rng() % 2 ? 1 : -1);
    case 3:
      return static_cast<double>(static_cast<std::int64_t>(rng() % 20000000000000000ULL)) *
             (rng() % 2 ? 1 : -1);
    default: {
      // Halfway cases of the 16th digit: k + 0.5 at the 15-digit edge.
      const double k = static_cast<double>(rng() % 1000000000000000ULL);
      return (k + 0.5) * std::pow(10.0, static_cast<int>(rng() % 40) - 30);
    }
  }
}

// 20,000 seeded random doubles, every third written with the comma: `check` gets each with its
// settings and its text.
template <typename Check>
void ForEachFormattedDouble(std::uint64_t seed, Check&& check) {
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 20000; ++i) {
    const double d = RandomDouble(rng);
    const TFormatSettings& settings = i % 3 == 0 ? kComma : kPoint;
    check(d, settings, FormatNumber(Widen(d), settings));
  }
}

// The digits against glibc's exact expansion and the layout rules, both in oracle.h.
TEST(FormatNumberProperty, DigitsAndLayoutMatchTheExactExpansion) {
  Failures failures;
  int undecided_count = 0;
  ForEachFormattedDouble(0xF0A0, [&](double d, const TFormatSettings& settings,
                                     const std::u16string& text) {
    bool undecided = false;
    const std::string wrong = oracle::CheckFormatted(d, text, settings.DecimalSeparator, undecided);
    if (!wrong.empty()) failures.Add(DoubleToHex(d) + " -> '" + ToUtf8(text) + "': " + wrong);
    undecided_count += undecided;
  });
  // The band the exact digits cannot decide is thin; a wide one would check little.
  EXPECT_LT(undecided_count, 400);
}

TEST(FormatNumberProperty, OwnTextReadsBackToTheSameText) {
  Failures failures;
  int checked = 0;
  ForEachFormattedDouble(
      0xF0A1, [&](double d, const TFormatSettings& settings, const std::u16string& text) {
        if (!std::isfinite(d)) return;
        const std::string shown = DoubleToHex(d) + " -> '" + ToUtf8(text) + "'";
        try {
          const std::u16string again = FormatNumber(ParseNumber(text, settings), settings);
          if (again != text) failures.Add(shown + ": its parse formats as '" + ToUtf8(again) + "'");
          // x + 0 is exact for every double, so row 1 shows the stored double's own text.
          const NumberText stored = RunOperation(1, text, u"0", settings).text;
          if (stored != text && !(text == u"0" && stored == u"0"))
            failures.Add(shown + ": through the double store it reads '" + ToUtf8(stored) + "'");
          ++checked;
        } catch (const Exception& e) {
          failures.Add(shown + ": " + e.ClassName() + " " + ToUtf8(e.Message));
        }
      });
  EXPECT_GT(checked, 15000);
}

// 1.79769313486232E308 lies above 2^1024 - 2^970, where the store into a double overflows; the
// four largest doubles of each sign are written that way. One step below, the text rounds down
// and reads back.
TEST(FormatNumberProperty, LargestDoublesOverflowThroughTheStore) {
  struct Case {
    std::uint64_t bits;
    const char16_t* text;
    bool overflows;
  };
  const Case cases[] = {
      {0x7FEFFFFFFFFFFFFFULL, u"1.79769313486232E308", true},
      {0x7FEFFFFFFFFFFFFEULL, u"1.79769313486232E308", true},
      {0x7FEFFFFFFFFFFFFDULL, u"1.79769313486232E308", true},
      {0x7FEFFFFFFFFFFFFCULL, u"1.79769313486232E308", true},
      {0x7FEFFFFFFFFFFFFBULL, u"1.79769313486231E308", false},
      {0xFFEFFFFFFFFFFFFFULL, u"-1.79769313486232E308", true},
      {0xFFEFFFFFFFFFFFFEULL, u"-1.79769313486232E308", true},
      {0xFFEFFFFFFFFFFFFDULL, u"-1.79769313486232E308", true},
      {0xFFEFFFFFFFFFFFFCULL, u"-1.79769313486232E308", true},
      {0xFFEFFFFFFFFFFFFBULL, u"-1.79769313486231E308", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DoubleToHex(FromBits(c.bits)));
    const std::u16string text = FormatNumber(Widen(FromBits(c.bits)), kPoint);
    EXPECT_EQ(text, c.text);
    // Inside the Extended range, so the parse itself succeeds; the store decides.
    const Extended parsed = ParseNumber(text, kPoint);
    EXPECT_EQ(FormatNumber(parsed, kPoint), text);
    if (c.overflows) {
      try {
        RunOperation(1, text, u"0", kPoint);
        ADD_FAILURE() << "no overflow at the store";
      } catch (const EOverflow& e) {
        EXPECT_EQ(e.Message, u"Floating point overflow");
      }
    } else {
      EXPECT_EQ(RunOperation(1, text, u"0", kPoint).text, text);
    }
  }
}

// Digits15 takes its steps in integers where it can, Digits15OnUnit always on the unit; the digit
// forms must be the same for doubles and for any Extended the display could be given, the edges
// of the normal range and the subnormals included. FormatNumber writes its text by its own code,
// not through the digit form, so its texts are compared with the unit's too.
TEST(FormatNumberProperty, IntegerStepsMatchTheUnit) {
  std::mt19937_64 rng(0xF0A7);
  Failures failures;
  const auto compare = [&](const Extended& x) {
    const DigitForm plain = Digits15(x), on_unit = Digits15OnUnit(x);
    if (plain.negative != on_unit.negative || plain.digits != on_unit.digits ||
        plain.exponent != on_unit.exponent)
      failures.Add(ToHex(x) + ": " + plain.digits + "E" + std::to_string(plain.exponent) +
                   ", on the unit " + on_unit.digits + "E" + std::to_string(on_unit.exponent));
    const std::u16string text = FormatNumber(x, kComma),
                         text_on_unit = FormatNumberOnUnit(x, kComma);
    if (text != text_on_unit)
      failures.Add(ToHex(x) + ": '" + ToUtf8(text) + "', on the unit '" + ToUtf8(text_on_unit) +
                   "'");
  };
  for (int i = 0; i < 20000; ++i) {
    const double d = RandomDouble(rng);
    if (std::isfinite(d) && d != 0) compare(Widen(d));
    // An Extended with its integer bit set, at any exponent or close to either end.
    int biased = static_cast<int>(rng() % 0x7FFF);
    if (rng() % 2)
      biased = rng() % 2 ? 0x7FFE - static_cast<int>(rng() % 40) : static_cast<int>(rng() % 40);
    const std::uint64_t significand = biased == 0 ? rng() >> (rng() % 64) : rng() | (1ULL << 63);
    const Extended x =
        Extended::FromFields(rng() % 2 != 0, static_cast<std::uint16_t>(biased), significand);
    if (!x.IsZero()) compare(x);
  }
}

}  // namespace
}  // namespace tesmira
