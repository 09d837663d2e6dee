// The bit editor's answers: what each pattern is, what x receives of it, and the conversions
// between the formats at the edges a pupil reaches by flipping bits.
#include "bits_request.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tesmira::web {
namespace {

using Json = nlohmann::json;

nlohmann::ordered_json Ask(const char* format, const char* hex, const char* into = nullptr,
                           char16_t sep = u'.') {
  Json q{{"format", format}, {"hex", hex}};
  if (into) q["into"] = into;
  return BitsAnswer(q, sep);
}

TEST(BitsRequest, PatternsOfEachFormat) {
  struct Case {
    const char* format;
    const char* hex;
    const char* cls;
    Json exact, carry;
    bool carry_exact;
    const char* up;
    const char* down;
  };
  const Case cases[] = {
      // The float nearest 0.1, which x takes as the double it is.
      {"binary32", "3DCCCCCD", "normal", "0.100000001490116119384765625", "0.10000000149011612",
       true, "3DCCCCCE", "3DCCCCCC"},
      // The 80-bit value nearest 0.1 is no double: x takes the nearest double.
      {"80-bit", "3FFBCCCCCCCCCCCCCCCD", "normal",
       "1.000000000000000000013552527156068805425...E-1", "0.1", false, "3FFBCCCCCCCCCCCCCCCE",
       "3FFBCCCCCCCCCCCCCCCC"},
      // The largest half and the infinity past it, which goes no further up.
      {"binary16", "7BFF", "normal", "65504", "65504", true, "7C00", "7BFE"},
      {"binary16", "FC00", "infinity", nullptr, nullptr, true, "FBFF", "FC00"},
      {"binary32", "7FC00000", "nan", nullptr, nullptr, true, "7FC00000", "7FC00000"},
      // Zero steps through to the other sign's smallest subnormal.
      {"binary64", "8000000000000000", "zero", "-0", "-0", true, "0000000000000001",
       "8000000000000001"},
      // Past the largest double: no x.
      {"80-bit", "7FFEFFFFFFFFFFFFFFFF", "normal", nullptr, nullptr, false, "7FFF8000000000000000",
       "7FFEFFFFFFFFFFFFFFFE"},
      {"80-bit", "00000000000000000001", "subnormal", nullptr, "0", false, "00000000000000000002",
       "00000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.hex);
    const auto a = Ask(c.format, c.hex);
    EXPECT_EQ(a["hex"], c.hex);
    EXPECT_EQ(a["class"], c.cls);
    if (!c.exact.is_null() || a["class"] == "nan" || a["class"] == "infinity") {
      EXPECT_EQ(a["exact"], c.exact);
    }
    EXPECT_EQ(a["carry"], c.carry);
    if (!c.carry.is_null()) {
      EXPECT_EQ(a["carry_exact"], c.carry_exact);
    }
    EXPECT_EQ(a["next_up"]["hex"], c.up);
    EXPECT_EQ(a["next_down"]["hex"], c.down);
  }
}

TEST(BitsRequest, FieldsAndLongValues) {
  const auto a = Ask("binary64", "3FB999999999999A", nullptr, u',');
  EXPECT_EQ(a["sign"], 0);
  EXPECT_EQ(a["exponent"], 1019);
  EXPECT_EQ(a["significand"], "999999999999A");
  EXPECT_EQ(a["exact"], "0,1000000000000000055511151231257827021181583404541015625");
  EXPECT_TRUE(a["exact_full"].is_null());
  // The smallest subnormal is cut as the panels cut it, and its digits are all there besides.
  const auto tiny = Ask("binary64", "0000000000000001", nullptr, u',');
  const std::string cut = tiny["exact"], full = tiny["exact_full"];
  EXPECT_EQ(cut.substr(0, 6), "4,9406");
  EXPECT_NE(cut.find("...E-324"), std::string::npos);
  EXPECT_EQ(full.size(), std::string("4,E-324").size() + 750);
  EXPECT_EQ(full.substr(full.size() - 6), "5E-324");
}

TEST(BitsRequest, ConvertedIntoAnotherFormat) {
  struct Case {
    const char* format;
    const char* hex;
    const char* into;
    const char* result;
  };
  const Case cases[] = {
      {"binary64", "3FB999999999999A", "binary16", "2E66"},
      {"binary64", "3FB999999999999A", "80-bit", "3FFBCCCCCCCCCCCCD000"},
      {"binary64", "40EFFE0000000000", "binary16", "7C00"},  // 65520 overflows a half
      {"binary32", "FF800000", "80-bit", "FFFF8000000000000000"},
      {"binary16", "7E00", "binary64", "7FF8000000000000"},
      {"80-bit", "80000000000000000000", "binary32", "80000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hex) + " into " + c.into);
    EXPECT_EQ(Ask(c.format, c.hex, c.into)["hex"], c.result);
  }
}

TEST(BitsRequest, BadRequestsAreRefused) {
  EXPECT_THROW(Ask("binary128", "00"), std::invalid_argument);
  EXPECT_THROW(Ask("binary32", "3DCCCCC"), std::invalid_argument);
  EXPECT_THROW(Ask("binary32", "3DCCCCCG"), std::invalid_argument);
  EXPECT_THROW(Ask("binary32", "3DCCCCCD", "binary8"), std::invalid_argument);
  EXPECT_THROW(BitsAnswer(Json{{"format", "binary32"}}, u'.'), std::invalid_argument);
  EXPECT_THROW(BitsAnswer(Json::array(), u'.'), std::invalid_argument);
}

}  // namespace
}  // namespace tesmira::web
