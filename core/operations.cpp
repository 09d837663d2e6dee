#include "operations.h"

#include <stdexcept>

#include "errors.h"
#include "generator.h"
#include "number_text.h"
#include "trace.h"
#include "x87.h"

namespace tesmira {

double OperandX = 0;
double OperandY = 0;
double ResultValue = 0;

// One run's x87 work. Every step is followed by a look at the flags it raised: the three
// conditions the standard settings trap on become the error of that step. With a trace, each
// step is reported before its error is raised. The reports of the steps that the common rows
// take sit in cold functions of their own, so that without a trace such a step costs one test.
class Steps {
 public:
  explicit Steps(Trace* trace) : trace_(trace) {
    if (trace_) fpu_.ReportEachStep();
  }

  Extended Load(double x) {
    const Extended r = x87::Load(x);
    if (trace_) [[unlikely]]
      ReportLoad(x, r);
    return r;
  }
  Extended One() { return Constant("fld1", x87::One()); }
  Extended Log2e() { return Constant("fldl2e", x87::Log2e()); }
  Extended Ln2() { return Constant("fldln2", x87::Ln2()); }

  Extended Add(const Extended& a, const Extended& b) {
    return Checked("fadd", x87::Add(a, b), a, b);
  }
  Extended Subtract(const Extended& a, const Extended& b) {
    return Checked("fsub", x87::Subtract(a, b), a, b);
  }
  Extended Multiply(const Extended& a, const Extended& b) {
    return Checked("fmul", x87::Multiply(a, b), a, b);
  }
  Extended Divide(const Extended& a, const Extended& b) {
    return Checked("fdiv", x87::Divide(a, b), a, b);
  }
  Extended SquareRoot(const Extended& x) { return Checked("fsqrt", x87::SquareRoot(x), x); }
  Extended Absolute(const Extended& x) { return Checked("fabs", x87::Absolute(x), x); }
  Extended ArcTangent(const Extended& y, const Extended& x) {
    return Checked("fpatan", x87::ArcTangent(y, x), y, x);
  }
  Extended TwoToXMinusOne(const Extended& x) { return Checked("f2xm1", x87::TwoToXMinusOne(x), x); }
  Extended Scale(const Extended& x, const Extended& n) {
    return Checked("fscale", x87::Scale(x, n), x, n);
  }
  Extended YLog2X(const Extended& y, const Extended& x) {
    return Checked("fyl2x", x87::YLog2X(y, x), y, x);
  }
  Extended RoundToInteger(const Extended& x) {
    return Checked("frndint", x87::RoundToInteger(x), x);
  }
  Extended Sine(const Extended& x) { return Checked("fsin", x87::Sine(x), x); }
  Extended Cosine(const Extended& x) { return Checked("fcos", x87::Cosine(x), x); }
  Extended ReducedSine(const Extended& x) { return Checked("sinl", x87::ReducedSine(x), x); }
  Extended ReducedCosine(const Extended& x) { return Checked("cosl", x87::ReducedCosine(x), x); }

  // The integer of x by the rounding in force, as fistp gives it, converted back exactly.
  Extended ToInt64AndBack(const Extended& x) {
    const std::int64_t i = x87::StoreInteger(x);
    const x87::Flags flags = fpu_.TakeFlags();
    if (trace_) trace_->IntegerStored(x, i, flags);
    Raise(flags);
    const Extended r = x87::LoadInteger(i);
    if (trace_) trace_->IntegerLoaded(i, r);
    return r;
  }

  // Runs one rounding toward zero and switches back to nearest on every path.
  template <typename Step>
  Extended TowardZero(Step step) {
    struct Restore {
      x87::Session& fpu;
      Trace* trace;
      ~Restore() {
        fpu.SetRounding(x87::Rounding::Nearest);
        if (trace) trace->RoundingSwitched(x87::Rounding::Nearest);
      }
    } restore{fpu_, trace_};
    fpu_.SetRounding(x87::Rounding::TowardZero);
    if (trace_) trace_->RoundingSwitched(x87::Rounding::TowardZero);
    return step();
  }

  // The store of a value into the working value `target`, which overflows above the largest
  // finite double.
  double Store(const char* target, const Extended& x) {
    const double d = x87::Store(x);
    if (trace_) [[unlikely]]
      return StoredAndReported(target, x, d);
    Raise(fpu_.TakeFlags());
    return d;
  }

 private:
  static void Raise(const x87::Flags& flags) {
    if (flags.invalid) throw EInvalidOp();
    if (flags.zero_divide) throw EZeroDivide();
    if (flags.overflow) throw EOverflow();
  }
  template <typename... Operands>
  Extended Checked(const char* instruction, const Extended& value, const Operands&... operands) {
    if (trace_) [[unlikely]]
      return CheckedAndReported(instruction, value, operands...);
    Raise(fpu_.TakeFlags());
    return value;
  }
  Extended Constant(const char* instruction, const Extended& value) {
    if (trace_) [[unlikely]]
      trace_->Constant(instruction, value);
    return value;
  }

  // The same steps with their reports, kept out of the way of the normal path.
  [[gnu::cold, gnu::noinline]] void ReportLoad(double x, Extended r) { trace_->Loaded(x, r); }
  template <typename... Operands>
  [[gnu::cold, gnu::noinline]] Extended CheckedAndReported(const char* instruction, Extended value,
                                                           Operands... operands) {
    const x87::Flags flags = fpu_.TakeFlags();
    trace_->Instruction(instruction, value, flags, {operands...});
    Raise(flags);
    return value;
  }
  [[gnu::cold, gnu::noinline]] double StoredAndReported(const char* target, Extended x, double d) {
    const x87::Flags flags = fpu_.TakeFlags();
    trace_->Stored(target, x, d, flags);
    Raise(flags);
    return d;
  }

  x87::Session fpu_;
  Trace* trace_;
};

namespace {

// 2^63: from here on the unit's sine and cosine leave their argument unreduced.
constexpr double kUnreducedLimit = 9223372036854775808.0;

bool Unreduced(double x) {
  return x >= kUnreducedLimit || x <= -kUnreducedLimit;
}

// The computations of the rows, each on the stored doubles x = OperandX and y = OperandY.

Extended Sum(Steps& fpu, double x, double y) {
  return fpu.Add(fpu.Load(x), fpu.Load(y));
}

Extended Difference(Steps& fpu, double x, double y) {
  return fpu.Subtract(fpu.Load(x), fpu.Load(y));
}

Extended Product(Steps& fpu, double x, double y) {
  return fpu.Multiply(fpu.Load(x), fpu.Load(y));
}

Extended Quotient(Steps& fpu, double x, double y) {
  return fpu.Divide(fpu.Load(x), fpu.Load(y));
}

Extended Square(Steps& fpu, double x, double) {
  return fpu.Multiply(fpu.Load(x), fpu.Load(x));
}

Extended SquareRoot(Steps& fpu, double x, double) {
  return fpu.SquareRoot(fpu.Load(x));
}

Extended AbsoluteValue(Steps& fpu, double x, double) {
  return fpu.Absolute(fpu.Load(x));
}

Extended Reciprocal(Steps& fpu, double x, double) {
  return fpu.Divide(fpu.One(), fpu.Load(x));
}

// From 2^63 on, the library's sine reduces the argument exactly; below, the unit's own fsin.
Extended Sine(Steps& fpu, double x, double) {
  if (Unreduced(x)) return fpu.ReducedSine(fpu.Load(x));
  return fpu.Sine(fpu.Load(x));
}

Extended Cosine(Steps& fpu, double x, double) {
  if (Unreduced(x)) return fpu.ReducedCosine(fpu.Load(x));
  return fpu.Cosine(fpu.Load(x));
}

Extended ArcTangent(Steps& fpu, double x, double) {
  return fpu.ArcTangent(fpu.Load(x), fpu.One());
}

Extended Tangent(Steps& fpu, double x, double) {
  const bool unreduced = Unreduced(x);
  const Extended s = unreduced ? fpu.ReducedSine(fpu.Load(x)) : fpu.Sine(fpu.Load(x));
  const Extended c = unreduced ? fpu.ReducedCosine(fpu.Load(x)) : fpu.Cosine(fpu.Load(x));
  return fpu.Divide(s, c);
}

// e^x = 2^(x log2 e), split into an integer n and a fraction f with |f| <= 0.5.
Extended Exponential(Steps& fpu, double x, double) {
  const Extended t = fpu.Multiply(fpu.Load(x), fpu.Log2e());
  const Extended n = fpu.RoundToInteger(t);
  const Extended f = fpu.Subtract(t, n);
  const Extended p = fpu.Add(fpu.TwoToXMinusOne(f), fpu.One());
  return fpu.Scale(p, n);
}

Extended NaturalLogarithm(Steps& fpu, double x, double) {
  return fpu.YLog2X(fpu.Ln2(), fpu.Load(x));
}

Extended IntegerPart(Steps& fpu, double x, double) {
  return fpu.TowardZero([&] { return fpu.RoundToInteger(fpu.Load(x)); });
}

Extended FractionalPart(Steps& fpu, double x, double) {
  const Extended whole = fpu.TowardZero([&] { return fpu.RoundToInteger(fpu.Load(x)); });
  return fpu.Subtract(fpu.Load(x), whole);
}

Extended TruncateToInt64(Steps& fpu, double x, double) {
  return fpu.TowardZero([&] { return fpu.ToInt64AndBack(fpu.Load(x)); });
}

Extended RoundToInt64(Steps& fpu, double x, double) {
  return fpu.ToInt64AndBack(fpu.Load(x));
}

}  // namespace

// The captions of rows 17, 18 and 19 do not name what they compute, and are kept as they are:
// "Trunc(x)" draws a random fraction, "Round(x)" truncates, "Random ---------> x" rounds.
const std::array<OperationRow, kOperationCount> kOperationTable{{
    {1, u"+", Sum, Target::ResultField, u"soucet.txt"},
    {2, u"-", Difference, Target::ResultField, u"rozdil.txt"},
    {3, u"*", Product, Target::ResultField, u"soucin.txt"},
    {4, u"/", Quotient, Target::ResultField, u"podil.txt"},
    {5, u"sqr(x)", Square, Target::ResultField, u"mocnina.txt"},
    {6, u"sqrt(x)", SquareRoot, Target::ResultField, u"odmocnina.txt"},
    {7, u"abs(x)", AbsoluteValue, Target::ResultField, u"absolut.txt"},
    {8, u"1/x", Reciprocal, Target::ResultField, u"prevracena.txt"},
    {9, u"sin", Sine, Target::ResultField, u"sinus.txt"},
    {10, u"cos", Cosine, Target::ResultField, u"kosinus.txt"},
    {11, u"arctan", ArcTangent, Target::ResultField, u"atan.txt"},
    {12, u"tg(x)", Tangent, Target::ResultField, u"tangens.txt"},
    {13, u"exp", Exponential, Target::ResultField, u"exponent.txt"},
    {14, u"ln", NaturalLogarithm, Target::ResultField, u"p_log.txt"},
    {15, u"Int(x)", IntegerPart, Target::ResultField, u"f_int.txt"},
    {16, u"frac(x)", FractionalPart, Target::ResultField, u"f_frac.txt"},
    {17, u"Trunc(x)", nullptr, Target::OperandXField, u"f_trunc.txt"},
    {18, u"Round(x)", TruncateToInt64, Target::ResultField, u"f_round.txt"},
    {19, u"Random ---------> x", RoundToInt64, Target::ResultField, u"f_random.txt"},
}};

const OperationRow* FindOperation(int row) {
  if (row < 1 || row > kOperationCount) return nullptr;
  return &kOperationTable[static_cast<std::size_t>(row - 1)];
}

const OperationRow* FindOperationByCaption(std::u16string_view caption) {
  for (const auto& op : kOperationTable)
    if (op.caption == caption) return &op;
  return nullptr;
}

namespace {

// The normal path and the traced one run the same template, the normal one with a null
// NoTrace*: inlined, its tests of the trace fold away. These pick the conversions of each, so
// that the normal path calls exactly what it would call without any trace.
Trace* Pointer(NoTrace*) {
  return nullptr;
}
Trace* Pointer(Trace* trace) {
  return trace;
}
Extended Parse(std::u16string_view text, const TFormatSettings& settings, NoTrace*) {
  return ParseNumber(text, settings);
}
Extended Parse(std::u16string_view text, const TFormatSettings& settings, Trace* trace) {
  return ParseNumber(text, settings, trace);
}
std::u16string Format(const Extended& value, const TFormatSettings& settings, NoTrace*) {
  return FormatNumber(value, settings);
}
std::u16string Format(const Extended& value, const TFormatSettings& settings, Trace* trace) {
  return FormatNumber(value, settings, trace);
}

// Parses an operand text and stores it as a double; the store overflows above the largest
// finite double.
template <typename Observer>
[[gnu::always_inline]] inline double ParseOperand(Steps& fpu, const char* name, const char* target,
                                                  std::u16string_view text,
                                                  const TFormatSettings& settings,
                                                  Observer* trace) {
  if (trace) trace->BeginOperand(name, text);
  return fpu.Store(target, Parse(text, settings, trace));
}

// The text of a working value, widened exactly to Extended.
template <typename Observer>
[[gnu::always_inline]] inline std::u16string TextOf(double value, const char* name,
                                                    const TFormatSettings& settings,
                                                    Observer* trace) {
  const Extended widened = Widen(value);
  if (trace) trace->BeginFormat(name, value, widened);
  return Format(widened, settings, trace);
}

// Inlined into the public entry points, which are thin wrappers around it.
template <typename Observer>
[[gnu::always_inline]] inline OperationOutcome Run(int row, std::u16string_view x_text,
                                                   std::u16string_view y_text,
                                                   const TFormatSettings& settings,
                                                   Observer* trace) {
  const OperationRow* op = FindOperation(row);
  if (op == nullptr) throw std::out_of_range("operation row outside 1 ... 19");
  Steps fpu(Pointer(trace));
  if (op->compute == nullptr) {
    // The random draw reads no operand text.
    const std::uint32_t seed = GeneratorSeed;
    OperandX = RandomFraction();
    if (trace) trace->Drawn(seed, GeneratorSeed, OperandX);
    return {op->target, TextOf(OperandX, "OperandX", settings, trace),
            std::u16string(op->explanation_file)};
  }
  OperandX = ParseOperand(fpu, "x", "OperandX", x_text, settings, trace);
  OperandY = ParseOperand(fpu, "y", "OperandY", y_text, settings, trace);
  if (trace) trace->BeginCompute(op->row, op->caption);
  ResultValue = fpu.Store("ResultValue", op->compute(fpu, OperandX, OperandY));
  return {op->target, TextOf(ResultValue, "ResultValue", settings, trace),
          std::u16string(op->explanation_file)};
}

}  // namespace

OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                              const TFormatSettings& settings) {
  return Run(row, x_text, y_text, settings, static_cast<NoTrace*>(nullptr));
}

OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                              const TFormatSettings& settings, Trace* trace) {
  if (trace) return Run(row, x_text, y_text, settings, trace);
  return RunOperation(row, x_text, y_text, settings);
}

OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text) {
  return RunOperation(row, x_text, y_text, FormatSettings);
}

}  // namespace tesmira
