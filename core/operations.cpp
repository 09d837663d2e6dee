#include "operations.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "errors.h"
#include "generator.h"
#include "number_text.h"
#include "observer.h"
#include "x87.h"
#include "x87_integer.h"

namespace tesmira {

double OperandX = 0;
double OperandY = 0;
double ResultValue = 0;

// One run's work on the unit: reading the texts, the x87 steps and writing the result. The
// three conditions the standard settings trap on become the error of the step that raised them.
// With an observer, each step is reported to it, and its flags read, before its error is raised.
// Without one, the conversions, loads and stores take their steps in integers where they give
// the unit's bits, and a computation's flags are read once at its end (see Compute).
class Steps {
 public:
  Steps(const TFormatSettings& settings, Observer* observer)
      : settings_(settings), observer_(observer), check_each_step_(observer != nullptr) {
    if (observer_) fpu_.ReportEachStep();
  }

  Extended Load(double x) {
    // fld qword is exact and raises no fault for a number.
    if (!observer_ && std::isfinite(x)) return Widen(x);
    const Extended r = x87::Load(x);
    if (observer_) [[unlikely]]
      observer_->Loaded(x, r);
    return r;
  }
  Extended One() { return Constant(Instruction::fld1, x87::One()); }
  Extended Log2e() { return Constant(Instruction::fldl2e, x87::Log2e()); }
  Extended Ln2() { return Constant(Instruction::fldln2, x87::Ln2()); }

  Extended Add(const Extended& a, const Extended& b) {
    return Checked(Instruction::fadd, x87::Add(a, b), a, b);
  }
  Extended Subtract(const Extended& a, const Extended& b) {
    return Checked(Instruction::fsub, x87::Subtract(a, b), a, b);
  }
  Extended Multiply(const Extended& a, const Extended& b) {
    return Checked(Instruction::fmul, x87::Multiply(a, b), a, b);
  }
  Extended Divide(const Extended& a, const Extended& b) {
    return Checked(Instruction::fdiv, x87::Divide(a, b), a, b);
  }
  Extended SquareRoot(const Extended& x) {
    return Checked(Instruction::fsqrt, x87::SquareRoot(x), x);
  }
  Extended Absolute(const Extended& x) { return Checked(Instruction::fabs, x87::Absolute(x), x); }
  Extended ArcTangent(const Extended& y, const Extended& x) {
    return Checked(Instruction::fpatan, x87::ArcTangent(y, x), y, x);
  }
  Extended TwoToXMinusOne(const Extended& x) {
    return Checked(Instruction::f2xm1, x87::TwoToXMinusOne(x), x);
  }
  Extended Scale(const Extended& x, const Extended& n) {
    return Checked(Instruction::fscale, x87::Scale(x, n), x, n);
  }
  Extended YLog2X(const Extended& y, const Extended& x) {
    return Checked(Instruction::fyl2x, x87::YLog2X(y, x), y, x);
  }
  Extended RoundToInteger(const Extended& x) {
    return Checked(Instruction::frndint, x87::RoundToInteger(x), x);
  }
  Extended Sine(const Extended& x) { return Checked(Instruction::fsin, x87::Sine(x), x); }
  Extended Cosine(const Extended& x) { return Checked(Instruction::fcos, x87::Cosine(x), x); }
  Extended ReducedSine(const Extended& x) {
    return Checked(Instruction::sinl, x87::ReducedSine(x), x);
  }
  Extended ReducedCosine(const Extended& x) {
    return Checked(Instruction::cosl, x87::ReducedCosine(x), x);
  }
  // fistp: rounds by the rounding in force; invalid outside the 64-bit range.
  std::int64_t StoreInteger(const Extended& x) {
    const std::int64_t i = x87::StoreInteger(x);
    if (!check_each_step_) return i;
    const x87::Flags flags = fpu_.TakeFlags();
    if (observer_) observer_->IntegerStored(x, i, flags);
    Raise(flags);
    return i;
  }
  // fild: exact.
  Extended LoadInteger(std::int64_t i) {
    const Extended r = x87::LoadInteger(i);
    if (observer_) observer_->IntegerLoaded(i, r);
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
      Steps& fpu;
      ~Restore() { fpu.SetRounding(x87::Rounding::Nearest); }
    } restore{*this};
    SetRounding(x87::Rounding::TowardZero);
    return step();
  }

  // The store of a value into the working value `target`, which overflows above the largest
  // finite double.
  double Store(const char* target, const Extended& x) {
    if (!observer_)
      if (const std::optional<double> d = x87_integer::Store(x)) [[likely]]
        return *d;
    return StoreOnUnit(target, x);
  }

  // The operand text `name` ("x" or "y") as an Extended.
  Extended ReadNumber(const char* name, std::u16string_view text) {
    if (!observer_) return ParseNumber(text, settings_);
    observer_->BeginOperand(name, text);
    return ParseNumberOnUnit(text, settings_, observer_);
  }

  // The row's computation on the stored doubles.
  Extended Compute(const OperationRow& op, double x, double y) {
    if (observer_) [[unlikely]] {
      observer_->BeginCompute(op.row, op.caption);
      return op.compute(*this, x, y);
    }
    // Reading the status word waits for the unit to finish, so it is read once, after the last
    // step. The steps take no branch on their results, so when one of them faulted the
    // computation is taken again, step by step, to raise the error of the first that did.
    check_each_step_ = false;
    const Extended r = op.compute(*this, x, y);
    check_each_step_ = true;
    if (!fpu_.TakeFlags().Fault()) return r;
    return op.compute(*this, x, y);
  }

  // One draw of the generator.
  double RandomFraction() {
    const std::uint32_t seed = GeneratorSeed;
    const double r = tesmira::RandomFraction();
    if (observer_) [[unlikely]]
      observer_->Drawn(seed, GeneratorSeed, r);
    return r;
  }

  // The text of the working value `name`, widened exactly to Extended.
  NumberText TextOf(const char* name, double value) {
    const Extended widened = Widen(value);
    if (!observer_) return NumberText(widened, settings_);
    observer_->BeginFormat(name, value, widened);
    return NumberText(FormatNumberOnUnit(widened, settings_, observer_));
  }

 private:
  [[gnu::noinline]] double StoreOnUnit(const char* target, const Extended& x) {
    const double d = x87::Store(x);
    const x87::Flags flags = fpu_.TakeFlags();
    if (observer_) [[unlikely]]
      observer_->Stored(target, x, d, flags);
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
    if (!check_each_step_) return value;
    const x87::Flags flags = fpu_.TakeFlags();
    if (observer_) [[unlikely]]
      observer_->Computed(instruction, value, flags, {operands...});
    Raise(flags);
    return value;
  }
  Extended Constant(Instruction instruction, const Extended& value) {
    if (observer_) [[unlikely]]
      observer_->Constant(instruction, value);
    return value;
  }
  void SetRounding(x87::Rounding rounding) noexcept {
    fpu_.SetRounding(rounding);
    if (observer_) observer_->RoundingSwitched(rounding);
  }

  x87::Session fpu_;
  const TFormatSettings& settings_;
  Observer* observer_;
  bool check_each_step_;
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
using enum OperationKind;
constexpr std::array<OperationRow, kOperationCount> kOperationTable{{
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

// Each row in its place, and a computation exactly where the row computes one.
constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < kOperationTable.size(); ++i) {
    const OperationRow& op = kOperationTable[i];
    if (op.row != static_cast<int>(i) + 1) return false;
    if ((op.kind == OperationKind::Compute) != (op.compute != nullptr)) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "kOperationTable holds rows 1 ... 19 in order");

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

// Inlined into the public entry points, so that without an observer its tests of one fold away.
[[gnu::always_inline]] inline OperationOutcome Run(int row, std::u16string_view x_text,
                                                   std::u16string_view y_text,
                                                   const TFormatSettings& settings,
                                                   Observer* observer) {
  const OperationRow* op = FindOperation(row);
  if (op == nullptr) throw std::out_of_range("operation row outside 1 ... 19");
  Steps fpu(settings, observer);
  if (op->kind == OperationKind::RandomDraw) {
    // The random draw reads no operand text.
    OperandX = fpu.RandomFraction();
    return {op->target, fpu.TextOf("OperandX", OperandX), op->explanation_file};
  }
  OperandX = fpu.Store("OperandX", fpu.ReadNumber("x", x_text));
  OperandY = fpu.Store("OperandY", fpu.ReadNumber("y", y_text));
  ResultValue = fpu.Store("ResultValue", fpu.Compute(*op, OperandX, OperandY));
  return {op->target, fpu.TextOf("ResultValue", ResultValue), op->explanation_file};
}

}  // namespace

OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                              const TFormatSettings& settings) {
  return Run(row, x_text, y_text, settings, nullptr);
}

OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                              const TFormatSettings& settings, Observer* observer) {
  if (observer) return Run(row, x_text, y_text, settings, observer);
  return RunOperation(row, x_text, y_text, settings);
}

OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text) {
  return RunOperation(row, x_text, y_text, FormatSettings);
}

OperationOutcome TraceOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                                const TFormatSettings& settings, Observer& observer) {
  try {
    return RunOperation(row, x_text, y_text, settings, &observer);
  } catch (const Exception& error) {
    observer.Failed(error);
    throw;
  }
}

}  // namespace tesmira
