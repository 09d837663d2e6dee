#include "operations.h"

#include <stdexcept>

#include "errors.h"
#include "generator.h"
#include "number_text.h"
#include "x87.h"

namespace tesmira {

double OperandX = 0;
double OperandY = 0;
double ResultValue = 0;

// One run's x87 work. Every step is followed by a look at the flags it raised: the three
// conditions the standard settings trap on become the error of that step.
class Steps {
 public:
  Extended Load(double x) { return x87::Load(x); }
  Extended One() { return x87::One(); }
  Extended Log2e() { return x87::Log2e(); }
  Extended Ln2() { return x87::Ln2(); }

  Extended Add(const Extended& a, const Extended& b) { return Checked(x87::Add(a, b)); }
  Extended Subtract(const Extended& a, const Extended& b) { return Checked(x87::Subtract(a, b)); }
  Extended Multiply(const Extended& a, const Extended& b) { return Checked(x87::Multiply(a, b)); }
  Extended Divide(const Extended& a, const Extended& b) { return Checked(x87::Divide(a, b)); }
  Extended SquareRoot(const Extended& x) { return Checked(x87::SquareRoot(x)); }
  Extended Absolute(const Extended& x) { return Checked(x87::Absolute(x)); }
  Extended ArcTangent(const Extended& y, const Extended& x) {
    return Checked(x87::ArcTangent(y, x));
  }
  Extended TwoToXMinusOne(const Extended& x) { return Checked(x87::TwoToXMinusOne(x)); }
  Extended Scale(const Extended& x, const Extended& n) { return Checked(x87::Scale(x, n)); }
  Extended YLog2X(const Extended& y, const Extended& x) { return Checked(x87::YLog2X(y, x)); }
  Extended RoundToInteger(const Extended& x) { return Checked(x87::RoundToInteger(x)); }
  Extended Sine(const Extended& x) { return Checked(x87::Sine(x)); }
  Extended Cosine(const Extended& x) { return Checked(x87::Cosine(x)); }
  Extended ReducedSine(const Extended& x) { return Checked(x87::ReducedSine(x)); }
  Extended ReducedCosine(const Extended& x) { return Checked(x87::ReducedCosine(x)); }

  // The integer of x by the rounding in force, as fistp gives it, converted back exactly.
  Extended ToInt64AndBack(const Extended& x) {
    const std::int64_t i = x87::StoreInteger(x);
    Raise(fpu_.TakeFlags());
    return x87::LoadInteger(i);
  }

  // Runs one rounding toward zero and switches back to nearest on every path.
  template <typename Step>
  Extended TowardZero(Step step) {
    struct Restore {
      x87::Session& fpu;
      ~Restore() { fpu.SetRounding(x87::Rounding::Nearest); }
    } restore{fpu_};
    fpu_.SetRounding(x87::Rounding::TowardZero);
    return step();
  }

  // The store of a value into a double, which overflows above the largest finite double.
  double Store(const Extended& x) {
    const double d = x87::Store(x);
    Raise(fpu_.TakeFlags());
    return d;
  }

 private:
  static void Raise(const x87::Flags& flags) {
    if (flags.invalid) throw EInvalidOp();
    if (flags.zero_divide) throw EZeroDivide();
    if (flags.overflow) throw EOverflow();
  }
  Extended Checked(const Extended& value) {
    Raise(fpu_.TakeFlags());
    return value;
  }

  x87::Session fpu_;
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
  if (Unreduced(x)) return fpu.Divide(fpu.ReducedSine(fpu.Load(x)), fpu.ReducedCosine(fpu.Load(x)));
  const Extended s = fpu.Sine(fpu.Load(x));
  const Extended c = fpu.Cosine(fpu.Load(x));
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

// Parses an operand text and stores it as a double; the store overflows above the largest
// finite double.
double ParseOperand(Steps& fpu, std::u16string_view text, const TFormatSettings& settings) {
  return fpu.Store(ParseNumber(text, settings));
}

}  // namespace

OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                              const TFormatSettings& settings) {
  const OperationRow* op = FindOperation(row);
  if (op == nullptr) throw std::out_of_range("operation row outside 1 ... 19");
  Steps fpu;
  if (op->compute == nullptr) {
    // The random draw reads no operand text.
    OperandX = RandomFraction();
    return {op->target, FormatNumber(Widen(OperandX), settings),
            std::u16string(op->explanation_file)};
  }
  OperandX = ParseOperand(fpu, x_text, settings);
  OperandY = ParseOperand(fpu, y_text, settings);
  ResultValue = fpu.Store(op->compute(fpu, OperandX, OperandY));
  return {op->target, FormatNumber(Widen(ResultValue), settings),
          std::u16string(op->explanation_file)};
}

OperationOutcome RunOperation(int row, std::u16string_view x_text, std::u16string_view y_text) {
  return RunOperation(row, x_text, y_text, FormatSettings);
}

}  // namespace tesmira
