// What other hardware gives, after a basic row's steps: one rounding into binary32 and binary64,
// why the row's double rounding differs from it, and the row under each rounding direction.
#include "other_hardware.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog.h"
#include "operations.h"
#include "summary.h"
#include "test_support.h"
#include "trace.h"

namespace tesmira {
namespace {

using testing::kComma;
using testing::kPoint;
using testing::U;

std::vector<TraceStep> Hardware(int row, const char* x, const char* y,
                                const TFormatSettings& settings = kPoint) {
  Trace trace;
  TraceOperation(row, U(x), U(y), settings, trace);
  return HardwareSteps(trace.steps());
}

// The bits of the result `about` in `format` (and `rounding`, for a direction).
std::string Bits(const std::vector<TraceStep>& steps, const std::string& about,
                 const std::string& format, x87::Rounding rounding = x87::Rounding::Nearest) {
  for (const TraceStep& s : steps)
    if (const auto* h = FactsOf<facts::Hardware>(s))
      if (h->about == about && h->format == format && h->rounding == rounding) return h->bits;
  return "none";
}

std::string Said(const std::vector<TraceStep>& steps, const std::string& about) {
  std::string lines;
  for (const TraceStep& s : steps)
    if (const auto* h = FactsOf<facts::Hardware>(s); h != nullptr && h->about == about)
      lines += s.line + "\n";
  return lines;
}

// 2^-53 + 2^-64, exactly.
constexpr char kHalfUlpAndABit[] = "1.110765125711399292640635394491255283355712890625E-16";

struct Case {
  const char* what;
  int row;
  const char* x;
  const char* y;
  const char* once32;
  const char* once64;
  const char* down;  // and toward zero, for these positive results
  const char* up;
  const char* between;          // a piece of the sentence on the exact result
  const char* double_rounding;  // a piece of the sentence comparing the row with one rounding
};

TEST(OtherHardware, OnceAndInEachDirection) {
  const Case cases[] = {
      {"0.1 + 0.2", 1, "0.1", "0.2", "3E99999A", "3FD3333333333334", "3FD3333333333333",
       "3FD3333333333334",
       "exact result 0.3000000000000000166533453693773481063544750213623046875 lies between",
       "the row's result is the same"},
      {"the 80-bit result ties at the store", 1, "1", kHalfUlpAndABit, "3F800000",
       "3FF0000000000001", "3FF0000000000000", "3FF0000000000001", "lies between",
       "a tie between two doubles"},
      {"float loses the 1", 1, "16777216", "1", "4B800000", "4170000010000000", "4170000010000000",
       "4170000010000000", "is a double: every direction gives it", "is the same"},
      {"a quotient", 4, "1", "3", "3EAAAAAB", "3FD5555555555555", "3FD5555555555555",
       "3FD5555555555556", "strictly between", "is the same"},
      {"a root", 6, "2", "0", "3FB504F3", "3FF6A09E667F3BCD", "3FF6A09E667F3BCC",
       "3FF6A09E667F3BCD", "strictly between", "is the same"},
      {"a reciprocal, exact", 8, "4", "0", "3E800000", "3FD0000000000000", "3FD0000000000000",
       "3FD0000000000000", "exact: every direction", "is the same"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TraceStep> steps = Hardware(c.row, c.x, c.y);
    EXPECT_EQ(Bits(steps, "once", "binary32"), c.once32);
    // Float variables on this unit: the 32-bit loads and store give the one rounding's bits.
    EXPECT_EQ(Bits(steps, "float", "binary32"), c.once32);
    EXPECT_NE(Said(steps, "float").find("gives the same bits as one rounding"), std::string::npos)
        << Said(steps, "float");
    EXPECT_EQ(Bits(steps, "once", "binary64"), c.once64);
    EXPECT_EQ(Bits(steps, "direction", "binary64", x87::Rounding::Down), c.down);
    EXPECT_EQ(Bits(steps, "direction", "binary64", x87::Rounding::TowardZero), c.down);
    EXPECT_EQ(Bits(steps, "direction", "binary64", x87::Rounding::Up), c.up);
    EXPECT_NE(Said(steps, "between").find(c.between), std::string::npos) << Said(steps, "between");
    EXPECT_NE(Said(steps, "double_rounding").find(c.double_rounding), std::string::npos)
        << Said(steps, "double_rounding");
  }
}

// x87 code for float shows its 80-bit result between the load and the store: 16777216 + 1 is
// exact in 80 bits, and the 32-bit store loses the 1.
TEST(OtherHardware, FloatVariablesShowTheir80BitResult) {
  const std::vector<TraceStep> steps = Hardware(1, "16777216", "1");
  for (const TraceStep& s : steps)
    if (const auto* h = FactsOf<facts::Hardware>(s);
        h != nullptr && h->about == "float" && !h->format.empty()) {
      EXPECT_EQ(h->bits, "4B800000");
      EXPECT_EQ(h->extended, "40178000008000000000");
      ASSERT_TRUE(h->flags);
      EXPECT_TRUE(h->flags->precision);
      EXPECT_EQ(s.line,
                "on float variables on this unit (32-bit loads, the operation in 80 bits: "
                "16777217 [40178000008000000000], a 32-bit store): 16777216 [4B800000]; inexact");
      return;
    }
  ADD_FAILURE() << "no float result";
}

// Where the row's double rounding differs from one rounding, the sentence names both ties: at
// 64 bits, 1 + 2^-53 + 2^-64 goes to 1 + 2^-53, and at the store that goes to 1.
TEST(OtherHardware, DoubleRoundingNamesBothTies) {
  EXPECT_EQ(Said(Hardware(1, "1", kHalfUlpAndABit), "double_rounding"),
            "the row's result differs: 1 [3FF0000000000000]. The unit rounded the exact result "
            "1.000000000000000111076512571139929264063...E0 to 64 bits, a tie "
            "between two 80-bit values that goes to the even one: "
            "1.00000000000000011102230246251565404236316680908203125 [3FFF8000000000000400]; the "
            "store rounded that again to a double, a tie between two doubles that goes to the "
            "even one: 1 [3FF0000000000000]; rounded once, the exact result goes to "
            "1.0000000000000002220446049250313080847263336181640625 [3FF0000000000001]\n");
}

// The row's own result is the one to nearest, whatever the section shows beside it.
TEST(OtherHardware, TheRowStillStoresToNearest) {
  Trace trace;
  const OperationOutcome outcome = TraceOperation(1, U("1"), U(kHalfUlpAndABit), kPoint, trace);
  EXPECT_EQ(outcome.text, u"1");
  EXPECT_EQ(Bits(HardwareSteps(trace.steps()), "direction", "binary64"), "3FF0000000000000");
}

// Rows beyond the basic ones, and a computation that failed, have no such section.
TEST(OtherHardware, OnlyForBasicRowsThatStored) {
  EXPECT_TRUE(Hardware(9, "1", "0").empty());
  Trace trace;
  EXPECT_ANY_THROW(TraceOperation(4, U("1"), U("0"), kPoint, trace));
  EXPECT_TRUE(HardwareSteps(trace.steps()).empty());
}

TEST(OtherHardware, InCzechUnderTheCzechCatalog) {
  setenv("LANGUAGE", "cs", 1);
  if (std::setlocale(LC_ALL, "cs_CZ.UTF-8") == nullptr) GTEST_SKIP() << "no Czech locale";
  BindCatalog(TESMIRA_LOCALE_DIR);
  Trace trace;
  TraceOperation(1, U("0,1"), U("0,2"), kComma, trace);
  std::string text;
  for (const std::string& line : StoryLines(trace, u',')) text += line + "\n";
  std::setlocale(LC_ALL, "C");
  unsetenv("LANGUAGE");
  EXPECT_NE(text.find("jiný hardware: Co dá jiný hardware\n"), std::string::npos) << text;
  EXPECT_NE(text.find("jiný hardware: zaokrouhlení dolů: "
                      "0,299999999999999988897769753748434595763683319091796875 "
                      "[3FD3333333333333]; nepřesný výsledek"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("jiný hardware: s proměnnými float na této jednotce (32bitová načtení, "
                      "operace v 80 bitech: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("x87 s proměnnými float dá stejné bity jako jedno zaokrouhlení"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("přesný výsledek 0,3000000000000000166533453693773481063544750213623046875 "
                      "leží mezi"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace tesmira
