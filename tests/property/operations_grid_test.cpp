// Every row of the operation table over a grid of operand texts: the zeros, subnormals, the
// largest doubles, the edges of the 64-bit integer range, texts beyond the double and the
// Extended range, invalid texts and seeded random values. Each call must end in an outcome or in
// the error that the failure table gives for its inputs, and leave the x87 unit as it found it,
// whatever control word the caller had.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "errors.h"
#include "generator.h"
#include "number_text.h"
#include "operations.h"
#include "oracle.h"
#include "utf.h"
#include "x87.h"

namespace tesmira {
namespace {

// The base texts, written with "."; the comma run swaps "." and ",".
const char* const kGrid[] = {
    "0", "-0", "1", "-1", "0.5", "-2.5", "2.5", "3", "-4", "1E-5",
    // subnormals and the normal edge
    "4.94065645841247E-324", "-4.94065645841247E-324", "2.2250738585072E-308",
    "2.2250738585072014E-308", "1E-310", "1E-300",
    // the largest doubles, and values whose squares, sums or quotients overflow
    "1.7976931348623157E308", "-1.7976931348623157E308", "1.79769313486231E308", "1E308", "1E154",
    "2E154", "1E200", "-1E300",
    // the 64-bit integer edges: 2^63 - 1024, 2^63, -2^63, -2^63 - 2048, and 2^63 - 1, which
    // stores as 2^63
    "9223372036854774784", "9223372036854775808", "-9223372036854775808", "-9223372036854777856",
    "9223372036854775807", "9.3E18", "1E19", "1E22",
    // exp near its limit, and ln and sqrt domains
    "709", "710", "-1000", "-745.2", "3.14159265358979",
    // valid texts beyond the double range (overflow at the store) and beyond Extended (rejected)
    "1E309", "-1E400", "1.7976931348623159E308", "1E4932", "1E4933", "1E4999", "1E-400",
    // invalid texts
    "", " ", "abc", "1,5", "1E5000", "--1", "\t1", "INF", "NAN", ".", "-.", "5E", " 12.5 "};

std::u16string InSeparator(const std::string& text, char16_t separator) {
  std::u16string out = FromUtf8(text);
  if (separator == u',')
    for (char16_t& c : out) c = c == u'.' ? u',' : c == u',' ? u'.' : c;
  return out;
}

std::vector<std::u16string> GridTexts(char16_t separator) {
  std::vector<std::u16string> texts;
  for (const char* t : kGrid) texts.push_back(InSeparator(t, separator));
  std::mt19937_64 rng(0x6121D);
  for (int i = 0; i < 16; ++i) {
    // Seeded values of every size, written with 17 digits so that they are not already at
    // the display's 15.
    const double mantissa = static_cast<double>(rng() >> 11) * 0x1p-53;
    const int exponent = static_cast<int>(rng() % 2100) - 1074;
    double v = std::ldexp(mantissa, exponent);
    if (i % 2) v = -v;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    texts.push_back(InSeparator(buf, separator));
  }
  return texts;
}

// What the parse and the store make of one operand text, judged by the oracle.
enum class Operand { Invalid, StoreOverflows, Stores, Unsure };

Operand Classify(const std::u16string& text, char16_t separator) {
  oracle::Reading r;
  if (!oracle::ReadByGrammar(text, separator, r)) return Operand::Invalid;
  const oracle::Range range = oracle::RangeOfValue(r);
  if (range == oracle::Range::Outside || oracle::RangeOfDigitString(r) == oracle::Range::Outside)
    return Operand::Invalid;
  if (range == oracle::Range::Edge) return Operand::Unsure;
  bool overflowed = false;
  const long double v = std::fabs(oracle::CorrectlyRounded(r, overflowed));
  // Half-way between the largest double and 2^1024: from here the store rounds up, overflowing.
  const long double limit = 0x1.fffffffffffffcp1023L;
  if (std::fabs(v - limit) < 1e-17L * limit) return Operand::Unsure;
  return v >= limit ? Operand::StoreOverflows : Operand::Stores;
}

enum class Kind { None, ConvertError, InvalidOp, ZeroDivide, Overflow, Other };

const char* Name(Kind k) {
  switch (k) {
    case Kind::None:
      return "no error";
    case Kind::ConvertError:
      return "EConvertError";
    case Kind::InvalidOp:
      return "EInvalidOp";
    case Kind::ZeroDivide:
      return "EZeroDivide";
    case Kind::Overflow:
      return "EOverflow";
    default:
      return "another error";
  }
}

// The kind the computation step must raise for the stored operands, after the failure table.
// `either` is set in the thin band where the result's rounding decides about overflow.
Kind ComputationKind(int row, double x, double y, bool& either) {
  either = false;
  const long double limit = 0x1.fffffffffffffcp1023L;  // the store overflows from here
  const auto overflow_if = [&](long double v) {
    return std::fabs(v) >= limit ? Kind::Overflow : Kind::None;
  };
  const long double lx = x;
  switch (row) {
    case 1:
      return overflow_if(lx + y);
    case 2:
      return overflow_if(lx - y);
    case 3:
      return overflow_if(lx * y);
    case 4:
      if (y == 0) return x == 0 ? Kind::InvalidOp : Kind::ZeroDivide;
      return overflow_if(lx / y);
    case 5:
      return overflow_if(lx * x);
    case 6:
      return x < 0 ? Kind::InvalidOp : Kind::None;  // -0 is no negative number
    case 8:
      if (x == 0) return Kind::ZeroDivide;
      return overflow_if(1.0L / lx);
    case 13:
      // e^x passes the store's limit at x = 709.782712893384...
      if (std::fabs(x - 709.782712893384) < 1e-9) either = true;
      return x > 709.782712893384 ? Kind::Overflow : Kind::None;
    case 14:
      if (x == 0) return Kind::ZeroDivide;
      return x < 0 ? Kind::InvalidOp : Kind::None;
    case 18:
    case 19:
      return x >= 0x1p63 || x < -0x1p63 ? Kind::InvalidOp : Kind::None;
    default:
      return Kind::None;  // 7, 9, 10, 11, 12, 15, 16 never fail here
  }
}

struct Outcome {
  Kind kind = Kind::None;
  std::u16string text;  // the outcome's text, or the error's message
  bool operands_stored = false;
};

// The x87 state as a test needs to see it: control word, exception flags, stack top.
struct Unit {
  std::uint16_t control;
  std::uint16_t flags;
  std::uint16_t top;
};

// Runs one row under the given control word and reads the unit right afterwards; the process's
// settings come back before any of the test's own code runs.
Outcome RunRow(int row, const std::u16string& x, const std::u16string& y, const TFormatSettings& s,
               std::uint16_t control, Unit& before, Unit& after) {
  constexpr double kUnwritten = std::numeric_limits<double>::quiet_NaN();
  OperandX = OperandY = kUnwritten;
  GeneratorSeed = 0x2545F491;  // row 17 draws the same fraction under every control word
  Outcome out;
  const std::uint16_t process = x87::ControlWord();
  x87::ClearFlags();
  x87::SetControlWord(control);
  before = {x87::ControlWord(), 0, static_cast<std::uint16_t>((x87::StatusWord() >> 11) & 7)};
  try {
    OperationOutcome o = RunOperation(row, x, y, s);
    out.text = std::move(o.text);
  } catch (const EConvertError& e) {
    out = {Kind::ConvertError, e.Message};
  } catch (const EInvalidOp& e) {
    out = {Kind::InvalidOp, e.Message};
  } catch (const EZeroDivide& e) {
    out = {Kind::ZeroDivide, e.Message};
  } catch (const EOverflow& e) {
    out = {Kind::Overflow, e.Message};
  } catch (...) {
    out.kind = Kind::Other;
  }
  const std::uint16_t status = x87::StatusWord();
  after = {x87::ControlWord(), static_cast<std::uint16_t>(status & 0x7F),
           static_cast<std::uint16_t>((status >> 11) & 7)};
  x87::ClearFlags();
  x87::SetControlWord(process);
  out.operands_stored = !std::isnan(OperandX) && !std::isnan(OperandY);
  return out;
}

const std::u16string& MathMessage(Kind k) {
  static const std::map<Kind, std::u16string> messages{
      {Kind::InvalidOp, u"Invalid floating point operation"},
      {Kind::ZeroDivide, u"Floating point division by zero"},
      {Kind::Overflow, u"Floating point overflow"}};
  return messages.at(k);
}

class OperationGrid : public ::testing::TestWithParam<char16_t> {};

TEST_P(OperationGrid, EveryRowFailsOnlyAsTheFailureTableSays) {
  const TFormatSettings settings{GetParam(), u' '};
  const std::vector<std::u16string> texts = GridTexts(settings.DecimalSeparator);
  std::vector<Operand> kinds;
  for (const auto& t : texts) kinds.push_back(Classify(t, settings.DecimalSeparator));

  // The default Linux word, the program's standard word with its traps unmasked (a flag left
  // set would trap at the next x87 instruction), and one with another rounding and precision,
  // which must change no result.
  const std::uint16_t controls[] = {0x037F, x87::kStandardControl, 0x0E7F};
  std::size_t failures = 0;
  std::string report;
  const auto fail = [&](const std::string& what) {
    if (++failures <= 20) report += "  " + what + "\n";
  };

  for (int row = 1; row <= kOperationCount; ++row) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      for (std::size_t j = 0; j < texts.size(); ++j) {
        const std::u16string &x = texts[i], &y = texts[j];
        const std::string where =
            "row " + std::to_string(row) + " x '" + ToUtf8(x) + "' y '" + ToUtf8(y) + "'";
        Outcome first;
        for (std::uint16_t control : controls) {
          Unit before, after;
          const Outcome got = RunRow(row, x, y, settings, control, before, after);
          char unit[96];
          std::snprintf(unit, sizeof unit,
                        " under %04X: control %04X -> %04X, flags %02X, top %u -> %u", control,
                        before.control, after.control, after.flags, before.top, after.top);
          if (after.control != before.control || after.flags != 0 || after.top != before.top)
            fail(where + unit);
          if (control == controls[0]) {
            first = got;
          } else if (got.kind != first.kind || got.text != first.text) {
            fail(where + unit + ": " + Name(got.kind) + " '" + ToUtf8(got.text) + "', under 037F " +
                 Name(first.kind) + " '" + ToUtf8(first.text) + "'");
          }
        }
        if (first.kind == Kind::Other) {
          fail(where + ": threw something outside the failure table");
          continue;
        }

        if (row == 17) {  // the random draw reads no text and never fails
          if (first.kind != Kind::None) fail(where + ": the draw failed");
          continue;
        }
        // Steps 1 and 2: x is parsed and stored first, so its error wins over y's.
        Kind expected = Kind::None;
        std::u16string quoted;
        bool unsure = false;
        for (std::size_t k : {i, j}) {
          if (kinds[k] == Operand::Unsure) unsure = true;
          if (unsure) break;
          if (kinds[k] == Operand::Invalid) {
            expected = Kind::ConvertError;
            quoted = texts[k];
            break;
          }
          if (kinds[k] == Operand::StoreOverflows) {
            expected = Kind::Overflow;
            break;
          }
        }
        if (unsure) continue;
        if (expected == Kind::ConvertError) {
          if (first.kind != Kind::ConvertError ||
              first.text != u"'" + quoted + u"' is not a valid floating point value")
            fail(where + ": " + Name(first.kind) + " '" + ToUtf8(first.text) +
                 "', expected the conversion error for '" + ToUtf8(quoted) + "'");
          continue;
        }
        if (expected == Kind::Overflow) {
          if (first.kind != Kind::Overflow)
            fail(where + ": " + Name(first.kind) + ", expected EOverflow at the store");
          continue;
        }

        // Step 3, judged on the doubles the run itself stored.
        if (!first.operands_stored) {
          fail(where + ": " + Name(first.kind) + " before both operands were stored");
          continue;
        }
        bool either = false;
        const Kind want = ComputationKind(row, OperandX, OperandY, either);
        const bool acceptable =
            first.kind == want ||
            (either && (first.kind == Kind::None || first.kind == Kind::Overflow));
        if (!acceptable) fail(where + ": " + Name(first.kind) + ", expected " + Name(want));
        if (first.kind == Kind::None) {
          if (first.text.find(u"INF") != std::u16string::npos ||
              first.text.find(u"NAN") != std::u16string::npos)
            fail(where + ": a successful row shows '" + ToUtf8(first.text) + "'");
        } else if (first.kind != Kind::ConvertError && first.text != MathMessage(first.kind)) {
          fail(where + ": message '" + ToUtf8(first.text) + "'");
        }
      }
    }
  }
  EXPECT_EQ(failures, 0u) << report;
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, OperationGrid, ::testing::Values(u'.', u','),
                         [](const auto& instance) {
                           return instance.param == u'.' ? "Point" : "Comma";
                         });

}  // namespace
}  // namespace tesmira
