// The nineteen operations of the calculator, one per button.
//
// A row runs on one of two paths, both the same code over a different policy (policy.h):
// - RunOperation, the plain path, takes the conversions' steps, the loads and the stores in
//   integers wherever they give the unit's bits, and reads the unit's flags once at the end. It
//   serves tesmira-calc, its --batch requests, the fuzzers and the benchmarks.
// - TraceOperation, the traced path, takes every step on the build's unit (the x87, or the
//   software model of it) and reports each to an observer. The window always computes this way, as
//   it records every press for F2; so does tesmira-calc --trace and a batch "trace" request.
// The tests check that the two give the same bits: the trace tests for whole rows, the property
// tests and the fuzzers for the conversions.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "extended.h"
#include "format_settings.h"
#include "number_text.h"

namespace tesmira {

// The working values of the operation that runs; zero at start-up.
extern double OperandX;
extern double OperandY;
extern double ResultValue;

enum class Target { ResultField, OperandXField };

struct OperationOutcome {
  Target target = Target::ResultField;
  NumberText text;  // made by FormatNumber
  std::u16string_view
      explanation_file;  // of the row's table entry: a bare relative name, such as "soucet.txt"
};

// What a row does: compute from the two operands, or draw a random fraction (row 17).
enum class OperationKind { Compute, RandomDraw };

struct OperationRow {
  int row;                      // 1 ... 19, the number of its button
  std::u16string_view caption;  // the button's caption
  OperationKind kind;
  Target target;
  std::u16string_view explanation_file;
};

inline constexpr int kOperationCount = 19;
// Defined constexpr, with its numbering checked at compile time (operations.cpp).
extern const std::array<OperationRow, kOperationCount> kOperationTable;

// Returns the row with that number, or nullptr outside 1 ... 19.
const OperationRow* FindOperation(int row);
// Returns the row whose button has that caption, or nullptr.
const OperationRow* FindOperationByCaption(std::u16string_view caption);

// Runs row `row` on the two operand texts: parses x, then y, each stored as a double, computes
// in extended precision and stores the result once as a double; row 17 reads no text and draws
// a fraction instead. Throws the error of the step that failed (EConvertError, EInvalidOp,
// EZeroDivide, EOverflow) and std::out_of_range for a row outside 1 ... 19.
OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                              const TFormatSettings& settings);
// The same, with the process's format settings.
OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text);

// Reads the two operand texts into OperandX and OperandY as a press does, with its errors.
void ReadOperands(std::u16string_view x_text, std::u16string_view y_text,
                  const TFormatSettings& settings);

// A row's computation on stored operands and its store, as a press takes them once its texts
// are read: the unit's 80-bit result, the stored double, and whether the 80-bit steps rounded
// (the precision flag), and whether the store underflowed: a result below the smallest normal
// double that did not store exactly, as the unit reports it (UE). Sets OperandX, OperandY and
// ResultValue; throws as RunOperation does, and std::invalid_argument for the draw, which has no
// operands.
struct StoredComputation {
  Extended extended;
  double stored = 0;
  bool extended_rounded = false;
  bool underflow = false;
};
StoredComputation ComputeOnStored(int row, double x, double y);

class Observer;  // observer.h
// Runs a row as RunOperation does, on the same code, with every step on the unit and reported to
// `observer` (a Trace, trace.h); on failure it also reports the error, which is then thrown on
// unchanged.
OperationOutcome TraceOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                                const TFormatSettings& settings, Observer& observer);

}  // namespace tesmira
