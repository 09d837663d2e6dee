#include "operations.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "conversions.h"
#include "errors.h"
#include "generator.h"
#include "number_text.h"
#include "observer.h"
#include "policy.h"
#include "soft_fast.h"

namespace tesmira {

double OperandX = 0;
double OperandY = 0;
double ResultValue = 0;

namespace {

// The two kinds of run, and how each takes its steps.
//
// The plain run serves tesmira-calc, --batch, the fuzzers and the benchmarks: nobody watches,
// so the loads, the stores and the conversions take their steps in integers where they give the
// unit's bits, and a computation's flags are read once at its end (see RowRun::Compute). The
// traced run serves the window, which computes every press traced for F2, and --trace: every
// step on the unit, each reported to the observer with its flags before its error is raised.
class PlainRun {
 public:
  static constexpr FlagReading kFlagReading = FlagReading::AtEnd;

  explicit PlainRun(UnitSession& unit) : arithmetic(unit) {}

  // fld qword is exact and raises no fault for a number.
  Extended Load(double x) { return std::isfinite(x) ? Widen(x) : arithmetic.Load(x); }
  std::optional<double> StoreInIntegers(const Extended& x) {
    bool inexact;  // the flags of an untraced row are the unit's to report
    return soft::fast::Store(x, inexact);
  }
  Extended Parse(std::u16string_view text, const TFormatSettings& settings) {
    return ParseNumber(text, settings);
  }
  NumberText Format(const Extended& x, const TFormatSettings& settings) {
    return NumberText(x, settings);
  }

  UnitArithmetic arithmetic;
  Unreported report;
};

class TracedRun {
 public:
  static constexpr FlagReading kFlagReading = FlagReading::EachStep;

  TracedRun(UnitSession& unit, Observer& observer) : arithmetic(unit), report(observer) {
    arithmetic.ReportEachStep();
  }

  Extended Load(double x) { return arithmetic.Load(x); }
  std::optional<double> StoreInIntegers(const Extended&) { return std::nullopt; }
  Extended Parse(std::u16string_view text, const TFormatSettings& settings) {
    return ParseNumberOnUnit(text, settings, report);
  }
  NumberText Format(const Extended& x, const TFormatSettings& settings) {
    return NumberText(FormatNumberOnUnit(x, settings, report));
  }

  UnitArithmetic arithmetic;
  Observer& report;
};

template <typename Fpu>
struct RowComputation;

// One run's work on the unit: reading the texts, the x87 steps and writing the result. The
// three conditions the standard settings trap on become the error of the step that raised them.
template <typename Run>
class RowRun {
 public:
  template <typename... Observers>
  explicit RowRun(const TFormatSettings& settings, Observers&... observers)
      : settings_(settings), run_(fpu_, observers...) {}

  Extended Load(double x) {
    const Extended r = run_.Load(x);
    run_.report.Loaded(x, r);
    return r;
  }
  Extended One() { return Constant(Instruction::fld1, unit().One()); }
  Extended Log2e() { return Constant(Instruction::fldl2e, unit().Log2e()); }
  Extended Ln2() { return Constant(Instruction::fldln2, unit().Ln2()); }

  Extended Add(const Extended& a, const Extended& b) {
    return Checked(Instruction::fadd, unit().Add(a, b), a, b);
  }
  Extended Subtract(const Extended& a, const Extended& b) {
    return Checked(Instruction::fsub, unit().Subtract(a, b), a, b);
  }
  Extended Multiply(const Extended& a, const Extended& b) {
    return Checked(Instruction::fmul, unit().Multiply(a, b), a, b);
  }
  Extended Divide(const Extended& a, const Extended& b) {
    return Checked(Instruction::fdiv, unit().Divide(a, b), a, b);
  }
  Extended SquareRoot(const Extended& x) {
    return Checked(Instruction::fsqrt, unit().SquareRoot(x), x);
  }
  Extended Absolute(const Extended& x) { return Checked(Instruction::fabs, unit().Absolute(x), x); }
  Extended ArcTangent(const Extended& y, const Extended& x) {
    return Checked(Instruction::fpatan, unit().ArcTangent(y, x), y, x);
  }
  Extended TwoToXMinusOne(const Extended& x) {
    return Checked(Instruction::f2xm1, unit().TwoToXMinusOne(x), x);
  }
  Extended Scale(const Extended& x, const Extended& n) {
    return Checked(Instruction::fscale, unit().Scale(x, n), x, n);
  }
  Extended YLog2X(const Extended& y, const Extended& x) {
    return Checked(Instruction::fyl2x, unit().YLog2X(y, x), y, x);
  }
  Extended RoundToInteger(const Extended& x) {
    return Checked(Instruction::frndint, unit().RoundToInteger(x), x);
  }
  Extended Sine(const Extended& x) { return Checked(Instruction::fsin, unit().Sine(x), x); }
  Extended Cosine(const Extended& x) { return Checked(Instruction::fcos, unit().Cosine(x), x); }
  Extended ExactSine(const Extended& x) {
    return Checked(Instruction::sin_exact, unit().ExactSine(x), x);
  }
  Extended ExactCosine(const Extended& x) {
    return Checked(Instruction::cos_exact, unit().ExactCosine(x), x);
  }
  // fistp: rounds by the rounding in force; invalid outside the 64-bit range.
  std::int64_t StoreInteger(const Extended& x) {
    const std::int64_t i = unit().StoreInteger(x);
    if (FlagsWait()) return i;
    const x87::Flags flags = unit().TakeFlags();
    run_.report.IntegerStored(x, i, flags);
    Raise(flags);
    return i;
  }
  // fild: exact.
  Extended LoadInteger(std::int64_t i) {
    const Extended r = unit().LoadInteger(i);
    run_.report.IntegerLoaded(i, r);
    return r;
  }

  // The integer of x by the rounding in force, as fistp gives it, converted back exactly.
  Extended ToInt64AndBack(const Extended& x) {
    const std::int64_t i = StoreInteger(x);  // fistp
    return LoadInteger(i);                   // fild
  }

  // Runs one rounding toward zero and switches back to nearest on every path.
  template <typename Step>
  Extended TowardZero(Step step) {
    struct Restore {
      RowRun& fpu;
      ~Restore() { fpu.SetRounding(x87::Rounding::Nearest); }
    } restore{*this};
    SetRounding(x87::Rounding::TowardZero);
    return step();
  }

  // The store of a value into the working value `target`, which overflows above the largest
  // finite double.
  double Store(WorkingValue target, const Extended& x) {
    if (const std::optional<double> d = run_.StoreInIntegers(x)) [[likely]]
      return *d;
    return StoreOnUnit(target, x);
  }

  // The operand text `name` ("x" or "y") as an Extended.
  Extended ReadNumber(const char* name, std::u16string_view text) {
    run_.report.BeginOperand(name, text);
    return run_.Parse(text, settings_);
  }

  // The row's computation on the stored doubles.
  Extended Compute(const RowComputation<RowRun>& op, double x, double y) {
    run_.report.BeginCompute(op.row, op.caption);
    if constexpr (Run::kFlagReading == FlagReading::AtEnd) {
      // Reading the status word waits for the unit to finish, so it is read once, after the
      // last step. The steps take no branch on their results, so when one of them faulted the
      // computation is taken again, step by step, to raise the error of the first that did.
      reading_ = FlagReading::AtEnd;
      const Extended r = op.compute(*this, x, y);
      reading_ = FlagReading::EachStep;
      computed_flags_ = unit().TakeFlags();
      if (!computed_flags_.Fault()) return r;
    }
    return op.compute(*this, x, y);
  }
  // The flags the last Compute of a plain run raised.
  const x87::Flags& ComputedFlags() const { return computed_flags_; }

  // One draw of the generator.
  double RandomFraction() {
    const std::uint32_t seed = GeneratorSeed;
    const double r = tesmira::RandomFraction();
    run_.report.Drawn(seed, GeneratorSeed, r);
    return r;
  }

  // The text of the working value `name`, widened exactly to Extended.
  NumberText TextOf(const char* name, double value) {
    const Extended widened = Widen(value);
    run_.report.BeginFormat(name, value, widened);
    return run_.Format(widened, settings_);
  }

 private:
  UnitArithmetic& unit() { return run_.arithmetic; }
  // True while a computation's flags are left for its end.
  bool FlagsWait() const {
    return Run::kFlagReading == FlagReading::AtEnd && reading_ == FlagReading::AtEnd;
  }
  [[gnu::noinline]] double StoreOnUnit(WorkingValue target, const Extended& x) {
    const double d = unit().Store(x);
    const x87::Flags flags = unit().TakeFlags();
    run_.report.Stored(target, x, d, flags);
    Raise(flags);
    return d;
  }
  static void Raise(const x87::Flags& flags) {
    if (flags.invalid) throw EInvalidOp();
    if (flags.zero_divide) throw EZeroDivide();
    if (flags.overflow) throw EOverflow();
  }
  template <typename... Operands>
  Extended Checked(Instruction instruction, const Extended& value, const Operands&... operands) {
    if (FlagsWait()) return value;
    const x87::Flags flags = unit().TakeFlags();
    run_.report.Computed(instruction, value, flags, {operands...});
    Raise(flags);
    return value;
  }
  Extended Constant(Instruction instruction, const Extended& value) {
    run_.report.Constant(instruction, value);
    return value;
  }
  void SetRounding(x87::Rounding rounding) noexcept {
    unit().SetRounding(rounding);
    run_.report.RoundingSwitched(rounding);
  }

  UnitSession fpu_;
  const TFormatSettings& settings_;
  Run run_;
  FlagReading reading_ = FlagReading::EachStep;
  x87::Flags computed_flags_;
};

// A row of the operation table with its computation, for one kind of run.
template <typename Fpu>
struct RowComputation {
  int row;
  std::u16string_view caption;
  OperationKind kind;
  Extended (*compute)(Fpu& fpu, double x, double y);  // nullptr for the draw
  Target target;
  std::u16string_view explanation_file;
};

// 2^63: from here on the unit's sine and cosine leave their argument unreduced.
constexpr double kUnreducedLimit = 9223372036854775808.0;

bool Unreduced(double x) {
  return x >= kUnreducedLimit || x <= -kUnreducedLimit;
}

// The computations of the rows, each on the stored doubles x = OperandX and y = OperandY, and
// each written once for both kinds of run: Fpu stands for RowRun<PlainRun> or RowRun<TracedRun>.

template <typename Fpu>
Extended Sum(Fpu& fpu, double x, double y) {
  const Extended a = fpu.Load(x);
  const Extended b = fpu.Load(y);
  return fpu.Add(a, b);
}

template <typename Fpu>
Extended Difference(Fpu& fpu, double x, double y) {
  const Extended a = fpu.Load(x);
  const Extended b = fpu.Load(y);
  return fpu.Subtract(a, b);
}

template <typename Fpu>
Extended Product(Fpu& fpu, double x, double y) {
  const Extended a = fpu.Load(x);
  const Extended b = fpu.Load(y);
  return fpu.Multiply(a, b);
}

template <typename Fpu>
Extended Quotient(Fpu& fpu, double x, double y) {
  const Extended a = fpu.Load(x);
  const Extended b = fpu.Load(y);
  return fpu.Divide(a, b);
}

template <typename Fpu>
Extended Square(Fpu& fpu, double x, double) {
  return fpu.Multiply(fpu.Load(x), fpu.Load(x));
}

template <typename Fpu>
Extended SquareRoot(Fpu& fpu, double x, double) {
  return fpu.SquareRoot(fpu.Load(x));
}

template <typename Fpu>
Extended AbsoluteValue(Fpu& fpu, double x, double) {
  return fpu.Absolute(fpu.Load(x));
}

template <typename Fpu>
Extended Reciprocal(Fpu& fpu, double x, double) {
  const Extended a = fpu.Load(x);
  const Extended one = fpu.One();
  return fpu.Divide(one, a);
}

template <typename Fpu>
// From 2^63 on, where fsin leaves the argument alone, the sine reduced exactly; below, fsin.
Extended Sine(Fpu& fpu, double x, double) {
  if (Unreduced(x)) return fpu.ExactSine(fpu.Load(x));
  return fpu.Sine(fpu.Load(x));
}

template <typename Fpu>
Extended Cosine(Fpu& fpu, double x, double) {
  if (Unreduced(x)) return fpu.ExactCosine(fpu.Load(x));
  return fpu.Cosine(fpu.Load(x));
}

template <typename Fpu>
Extended ArcTangent(Fpu& fpu, double x, double) {
  const Extended a = fpu.Load(x);
  const Extended one = fpu.One();
  return fpu.ArcTangent(a, one);
}

template <typename Fpu>
Extended Tangent(Fpu& fpu, double x, double) {
  const bool unreduced = Unreduced(x);
  const Extended s = unreduced ? fpu.ExactSine(fpu.Load(x)) : fpu.Sine(fpu.Load(x));
  const Extended c = unreduced ? fpu.ExactCosine(fpu.Load(x)) : fpu.Cosine(fpu.Load(x));
  return fpu.Divide(s, c);
}

template <typename Fpu>
// e^x = 2^(x log2 e), split into an integer n and a fraction f with |f| <= 0.5.
Extended Exponential(Fpu& fpu, double x, double) {
  const Extended a = fpu.Load(x);
  const Extended l2e = fpu.Log2e();
  const Extended t = fpu.Multiply(a, l2e);
  const Extended n = fpu.RoundToInteger(t);
  const Extended f = fpu.Subtract(t, n);
  const Extended one = fpu.One();
  const Extended p = fpu.Add(fpu.TwoToXMinusOne(f), one);
  return fpu.Scale(p, n);
}

template <typename Fpu>
Extended NaturalLogarithm(Fpu& fpu, double x, double) {
  const Extended a = fpu.Load(x);
  const Extended ln2 = fpu.Ln2();
  return fpu.YLog2X(ln2, a);
}

template <typename Fpu>
Extended IntegerPart(Fpu& fpu, double x, double) {
  return fpu.TowardZero([&] { return fpu.RoundToInteger(fpu.Load(x)); });
}

template <typename Fpu>
Extended FractionalPart(Fpu& fpu, double x, double) {
  const Extended whole = fpu.TowardZero([&] { return fpu.RoundToInteger(fpu.Load(x)); });
  return fpu.Subtract(fpu.Load(x), whole);
}

template <typename Fpu>
Extended TruncateToInt64(Fpu& fpu, double x, double) {
  return fpu.TowardZero([&] { return fpu.ToInt64AndBack(fpu.Load(x)); });
}

template <typename Fpu>
Extended RoundToInt64(Fpu& fpu, double x, double) {
  return fpu.ToInt64AndBack(fpu.Load(x));
}

// The captions of rows 17, 18 and 19 do not name what they compute, and are kept as they are:
// "Trunc(x)" draws a random fraction, "Round(x)" truncates, "Random ---------> x" rounds.
using enum OperationKind;
template <typename Fpu>
constexpr std::array<RowComputation<Fpu>, kOperationCount> kRows{{
    {1, u"+", Compute, Sum, Target::ResultField, u"soucet.txt"},
    {2, u"-", Compute, Difference, Target::ResultField, u"rozdil.txt"},
    {3, u"*", Compute, Product, Target::ResultField, u"soucin.txt"},
    {4, u"/", Compute, Quotient, Target::ResultField, u"podil.txt"},
    {5, u"sqr(x)", Compute, Square, Target::ResultField, u"mocnina.txt"},
    {6, u"sqrt(x)", Compute, SquareRoot, Target::ResultField, u"odmocnina.txt"},
    {7, u"abs(x)", Compute, AbsoluteValue, Target::ResultField, u"absolut.txt"},
    {8, u"1/x", Compute, Reciprocal, Target::ResultField, u"prevracena.txt"},
    {9, u"sin", Compute, Sine, Target::ResultField, u"sinus.txt"},
    {10, u"cos", Compute, Cosine, Target::ResultField, u"kosinus.txt"},
    {11, u"arctan", Compute, ArcTangent, Target::ResultField, u"atan.txt"},
    {12, u"tg(x)", Compute, Tangent, Target::ResultField, u"tangens.txt"},
    {13, u"exp", Compute, Exponential, Target::ResultField, u"exponent.txt"},
    {14, u"ln", Compute, NaturalLogarithm, Target::ResultField, u"p_log.txt"},
    {15, u"Int(x)", Compute, IntegerPart, Target::ResultField, u"f_int.txt"},
    {16, u"frac(x)", Compute, FractionalPart, Target::ResultField, u"f_frac.txt"},
    {17, u"Trunc(x)", RandomDraw, nullptr, Target::OperandXField, u"f_trunc.txt"},
    {18, u"Round(x)", Compute, TruncateToInt64, Target::ResultField, u"f_round.txt"},
    {19, u"Random ---------> x", Compute, RoundToInt64, Target::ResultField, u"f_random.txt"},
}};

// Each row in its place. (Whether a row has a computation cannot be asked here: a sanitizer
// build does not take the address of a function template's instance as a constant.)
template <typename Fpu>
constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < kRows<Fpu>.size(); ++i)
    if (kRows<Fpu>[i].row != static_cast<int>(i) + 1) return false;
  return true;
}
static_assert(RowsInOrder<RowRun<PlainRun>>() && RowsInOrder<RowRun<TracedRun>>(),
              "kRows holds rows 1 ... 19 in order");

// The rows without their computations, which the program outside the core reads.
constexpr std::array<OperationRow, kOperationCount> PublicRows() {
  std::array<OperationRow, kOperationCount> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RowComputation<RowRun<PlainRun>>& op = kRows<RowRun<PlainRun>>[i];
    rows[i] = {op.row, op.caption, op.kind, op.target, op.explanation_file};
  }
  return rows;
}

}  // namespace

constexpr std::array<OperationRow, kOperationCount> kOperationTable = PublicRows();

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

// One run of row `row`, of the kind `Run`.
template <typename Run, typename... Observers>
[[gnu::always_inline]] inline OperationOutcome RunRow(int row, std::u16string_view x_text,
                                                      std::u16string_view y_text,
                                                      const TFormatSettings& settings,
                                                      Observers&... observers) {
  if (row < 1 || row > kOperationCount) throw std::out_of_range("operation row outside 1 ... 19");
  const RowComputation<RowRun<Run>>* op = &kRows<RowRun<Run>>[row - 1];
  RowRun<Run> fpu(settings, observers...);
  if (op->kind == OperationKind::RandomDraw) {
    // The random draw reads no operand text.
    OperandX = fpu.RandomFraction();
    return {op->target, fpu.TextOf("OperandX", OperandX), op->explanation_file};
  }
  OperandX = fpu.Store(WorkingValue::kOperandX, fpu.ReadNumber("x", x_text));
  OperandY = fpu.Store(WorkingValue::kOperandY, fpu.ReadNumber("y", y_text));
  ResultValue = fpu.Store(WorkingValue::kResult, fpu.Compute(*op, OperandX, OperandY));
  return {op->target, fpu.TextOf("ResultValue", ResultValue), op->explanation_file};
}

}  // namespace

void ReadOperands(std::u16string_view x_text, std::u16string_view y_text,
                  const TFormatSettings& settings) {
  RowRun<PlainRun> fpu(settings);
  OperandX = fpu.Store(WorkingValue::kOperandX, fpu.ReadNumber("x", x_text));
  OperandY = fpu.Store(WorkingValue::kOperandY, fpu.ReadNumber("y", y_text));
}

StoredComputation ComputeOnStored(int row, double x, double y) {
  if (row < 1 || row > kOperationCount) throw std::out_of_range("operation row outside 1 ... 19");
  const RowComputation<RowRun<PlainRun>>& op = kRows<RowRun<PlainRun>>[row - 1];
  if (op.kind == OperationKind::RandomDraw) throw std::invalid_argument("the draw has no operands");
  RowRun<PlainRun> fpu(FormatSettings);
  OperandX = x;
  OperandY = y;
  const Extended r = fpu.Compute(op, x, y);
  ResultValue = fpu.Store(WorkingValue::kResult, r);
  // Tiny before the store and not kept exactly: the unit's underflow with the fault masked.
  const bool tiny = r.IsFinite() && r.BiasedExponent() < Extended::kBias - 1022;
  const bool underflow = tiny && !r.IsZero() && !(Widen(ResultValue) == r);
  return {r, ResultValue, fpu.ComputedFlags().precision, underflow};
}

OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                              const TFormatSettings& settings) {
  return RunRow<PlainRun>(row, x_text, y_text, settings);
}

OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text) {
  return RunOperation(row, x_text, y_text, FormatSettings);
}

OperationOutcome TraceOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                                const TFormatSettings& settings, Observer& observer) {
  try {
    return RunRow<TracedRun>(row, x_text, y_text, settings, observer);
  } catch (const Exception& error) {
    observer.Failed(error);
    throw;
  }
}

}  // namespace tesmira
