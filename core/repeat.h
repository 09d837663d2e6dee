// A row repeated: step 1 computes as a press does, from the two operand texts; each later step
// takes x from the stored result before it and keeps y. Every step records its stored bits, how
// far its own rounding went, and how far the stored value has drifted from the exact value of the
// whole run, which is exact arithmetic on the stored start values wherever it stays a finite
// binary fraction.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "exact.h"
#include "format_settings.h"

namespace tesmira {

// The counts a run may have.
inline constexpr int kMinRepeat = 1;
inline constexpr int kMaxRepeat = 100000;
// A product's exact value is followed while its magnitude needs at most this many bits: each
// step's work grows with it, and 2^16 keeps a run of 100000 steps interactive.
inline constexpr std::int64_t kExactBitsLimit = std::int64_t{1} << 16;

// What the run's exact value can be, by the row.
enum class RunExactness : std::uint8_t {
  kEveryStepExact,  // |x| and the integer rows: no step rounds, the exact value is the stored one
  kSum,             // + and -: followed to the end
  kProduct,         // x and x^2: followed up to kExactBitsLimit bits
  kQuotient,        // / and 1/x: a quotient of doubles is rarely a finite binary fraction
  kRoot,            // sqrt(x): nor is a square root
  kTranscendental,  // sin ... ln: irrational for almost every operand
};
// The kind of a row; row 17, the draw, is not repeatable and has none.
std::optional<RunExactness> ExactnessOf(int row);
// Whether a row can be repeated: every row but the draw.
bool Repeatable(int row);

struct RepeatStep {
  int step = 0;       // 1 ... N
  double x = 0;       // the stored x it computed on
  double result = 0;  // the stored result; undefined where the step failed
  bool failed = false;
  // This step's rounding: the stored result minus the exact result on this step's stored
  // operands, in ulp of the stored result, to about 16 digits, and its sign (-1 down, 0 exact,
  // 1 up). Where that exact result is no finite binary fraction (a quotient, a root, the
  // transcendental rows) it is measured from the unit's 80-bit result instead.
  double rounding_ulp = 0;
  int direction = 0;
  bool from_extended = false;     // measured from the 80-bit result
  bool extended_rounded = false;  // the 80-bit step rounded before the store (PE)
  bool underflow = false;         // the store underflowed (UE): tiny, and not kept exactly
  // The stored result minus the run's exact value, in ulp of the stored result, and relative to
  // the exact value; none where the exact value is not followed (or is zero, for `relative`).
  std::optional<double> distance_ulp;
  std::optional<double> relative;
  int distance_sign = 0;
};

struct RepeatRun {
  int row = 0;
  int count = 0;  // as asked
  double y = 0;   // the stored y of every step
  RunExactness exactness = RunExactness::kSum;
  std::vector<RepeatStep> steps;  // every step taken, the one that failed last
  // The last step at which the run's exact value was followed; 0 when it never was.
  int exact_until = 0;
  // The run's exact value after step `exact_until`, and the double nearest it.
  std::optional<Exact> exact;
  std::optional<double> nearest;
  // The error that ended the run at `failed_step` (1 when step 1's texts did not read); null
  // when every step succeeded.
  std::exception_ptr failure;
  int failed_step = 0;
};

// Runs `row` `count` times (kMinRepeat ... kMaxRepeat). Leaves OperandX, OperandY and
// ResultValue as the last step that succeeded left them. Throws std::invalid_argument for the
// draw, a row outside 1 ... 19 or a count outside the bounds; a failing step's error is kept in
// the run, not thrown.
RepeatRun RepeatOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                          int count, const TFormatSettings& settings);

// The steps a table shows: all of a run of at most 50; of a longer one the first 20, every step
// where the order of magnitude of its error changed (up to 100 of them) and the last 20, each
// at most once, in order, as indices into run.steps.
std::vector<std::size_t> ShownSteps(const RepeatRun& run);

// v rounded to a double for showing (to nearest, about 16 digits): a binary number (p5 = 0).
double Approximate(const Exact& v);
// The double nearest a binary number, to nearest with ties to even; none where it overflows.
std::optional<double> NearestDouble(const Exact& v);

}  // namespace tesmira
