#include "trace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <optional>
#include <utility>

#include "anatomy.h"
#include "catalog.h"
#include "errors.h"
#include "exact.h"
#include "utf.h"

namespace tesmira {

namespace {

// A number for a line of text: exact when it is short, else rounded to six digits. `sign` goes
// before the digits, after the word "about".
std::string Brief(const Exact& v, std::string_view sign = {}) {
  DigitForm d = DigitFormOf(v);
  // The exponent of d1.d2 d3 ...
  const auto exponent = [&d] { return d.exponent - 1; };
  if (d.digits.size() <= 12 && exponent() >= -6 && exponent() < 16)
    return std::string(sign) + DecimalText(d, 60);
  const bool about = RoundToSignificant(d, 6);
  const std::string text =
      std::string(sign) + DecimalText(d, exponent() >= -6 && exponent() < 7 ? 60 : 0);
  return about ? Fill(Tr("about %s"), {text}) : text;
}

std::string Signed(const Exact& v) {
  return Brief(v, Sign(v) > 0 ? "+" : "");
}

// The bits that decide a value's exact decimal.
std::pair<std::uint64_t, std::uint16_t> BitsOf(const Extended& x) {
  return {x.significand, x.sign_exponent};
}
std::pair<std::uint64_t, std::uint16_t> BitsOf(double d) {
  return {std::bit_cast<std::uint64_t>(d), 0};
}

// The exact decimal of a value. A step shows its value in its line and then keeps it in its
// `exact` field, and the conversion is the costliest part of a trace, so the last one is kept
// for the second asking (one entry for each type of value).
template <typename Value>
const std::string& ExactOnce(const Value& v) {
  thread_local std::optional<std::pair<std::uint64_t, std::uint16_t>> last_bits;
  thread_local std::string last_exact;
  if (last_bits != BitsOf(v)) {
    last_exact = ExactDecimal(v);
    last_bits = BitsOf(v);
  }
  return last_exact;
}

std::string Shown(const Extended& x) {
  return ExactOnce(x) + " [" + ToHex(x) + "]";
}

std::string Shown(double d) {
  return ExactOnce(d) + " [" + DoubleToHex(d) + "]";
}

void SetValue(TraceStep& s, const Extended& x) {
  s.value = ToHex(x);
  s.exact = ExactOnce(x);
}

void SetValue(TraceStep& s, double d) {
  s.value = DoubleToHex(d);
  s.exact = ExactOnce(d);
}

bool Fails(const x87::Flags& f) {
  return f.invalid || f.zero_divide || f.overflow;
}

std::vector<std::string> FlagNames(const x87::Flags& f) {
  std::vector<std::string> names;
  if (f.invalid) names.emplace_back("IE");
  if (f.denormal) names.emplace_back("DE");
  if (f.zero_divide) names.emplace_back("ZE");
  if (f.overflow) names.emplace_back("OE");
  if (f.underflow) names.emplace_back("UE");
  if (f.precision) names.emplace_back("PE");
  return names;
}

std::string FlagWords(const x87::Flags& f) {
  std::string out;
  const auto add = [&](bool on, const char* word) {
    if (!on) return;
    out += out.empty() ? "; " : ", ";
    out += word;
  };
  add(f.invalid, Tr("invalid operation"));
  add(f.denormal, Tr("denormal operand"));
  add(f.zero_divide, Tr("division by zero"));
  add(f.overflow, Tr("overflow"));
  add(f.underflow, Tr("underflow"));
  add(f.precision, Tr("inexact"));
  return out;
}

// The rounding as the fields name it.
const char* RoundingWord(int compared) {
  return compared == 0 ? "exact" : compared > 0 ? "up" : "down";
}

// A step's phase in the user's language, as a line starts with it; "x" and "y" name the
// operands and stay.
std::string PhaseWord(const std::string& phase) {
  if (phase == "compute") return TrIn("phase", "compute");
  if (phase == "draw") return TrIn("phase", "draw");
  if (phase == "format") return TrIn("phase", "format");
  return phase;
}

std::string Quoted(std::u16string_view text) {
  return Quote(ToUtf8(text));
}

// A character of an operand text as a person can see it, also a space or a control character.
std::string CharacterAt(std::u16string_view text, std::size_t i) {
  const char16_t c = text[i];
  if (c > 0x20 && c < 0x7F) return std::string("\"") + static_cast<char>(c) + "\"";
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// Each step of the unit by its mnemonic, and what it computes with {a} and {b} standing for the
// names of its operands; for a constant, the value it loads.
struct InstructionWords {
  Instruction instruction;
  std::string_view mnemonic;
  std::string_view formula;
};

constexpr std::array<InstructionWords, kInstructionCount> kInstructionWords{{
    {Instruction::fld1, "fld1", "1"},
    {Instruction::fldl2e, "fldl2e", "log2(e)"},
    {Instruction::fldln2, "fldln2", "ln(2)"},
    {Instruction::fadd, "fadd", "{a} + {b}"},
    {Instruction::fsub, "fsub", "{a} - {b}"},
    {Instruction::fmul, "fmul", "{a} * {b}"},
    {Instruction::fdiv, "fdiv", "{a} / {b}"},
    {Instruction::fsqrt, "fsqrt", "sqrt({a})"},
    {Instruction::fabs, "fabs", "|{a}|"},
    {Instruction::fsin, "fsin", "sin({a})"},
    {Instruction::fcos, "fcos", "cos({a})"},
    {Instruction::sin_exact, "sin_exact",
     TESMIRA_MESSAGE("sin({a}) with |x| >= 2^63 reduced exactly and rounded correctly")},
    {Instruction::cos_exact, "cos_exact",
     TESMIRA_MESSAGE("cos({a}) with |x| >= 2^63 reduced exactly and rounded correctly")},
    {Instruction::fpatan, "fpatan", "arctan({a} / {b})"},
    {Instruction::f2xm1, "f2xm1", "2^{a} - 1"},
    {Instruction::fscale, "fscale", "{a} * 2^trunc({b})"},
    {Instruction::fyl2x, "fyl2x", "{a} * log2({b})"},
    {Instruction::frndint, "frndint", TESMIRA_MESSAGE("{a} rounded to the nearest integer")},
}};

constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kInstructionWords.size(); ++i)
    if (static_cast<std::size_t>(kInstructionWords[i].instruction) != i) return false;
  return true;
}
static_assert(InEnumOrder(), "kInstructionWords lists the instructions in the enum's order");

const InstructionWords& WordsOf(Instruction instruction) {
  return kInstructionWords[static_cast<std::size_t>(instruction)];
}

// The pattern with {a} and {b} replaced by the operands' names.
std::string Filled(std::string_view pattern, const std::string& a, const std::string& b) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i, 3) == "{a}") {
      out += a;
      i += 2;
    } else if (pattern.substr(i, 3) == "{b}") {
      out += b;
      i += 2;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

// ---- The reports ---------------------------------------------------------------------------

std::vector<std::string> Trace::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(steps_.size());
  for (const auto& s : steps_) lines.push_back(PhaseWord(s.phase) + ": " + s.line);
  return lines;
}

TraceStep& Trace::Append(std::string step, std::string line) {
  TraceStep& s = steps_.emplace_back();
  s.phase = phase_;
  s.step = std::move(step);
  s.line = std::move(line);
  return s;
}

void Trace::MarkFailure() {
  if (failed_at_ < 0) failed_at_ = static_cast<std::ptrdiff_t>(steps_.size()) - 1;
}

std::string Trace::Name(const Extended& x) const {
  // The latest value with those bits: operands are mostly the results just computed.
  for (auto it = names_.rbegin(); it != names_.rend(); ++it)
    if (it->first == x) return it->second;
  return ToHex(x);
}

void Trace::BeginOperand(std::string_view name, std::u16string_view text) {
  phase_ = name;
  TraceStep& s = Append("text", Fill(Tr("operand %1$s text %2$s"), {name, Quoted(text)}));
  s.fields.push_back({"text", ToUtf8(text)});
}

void Trace::Grammar(std::u16string_view text, char16_t separator, const TextPieces& p, bool valid) {
  text_ = text;
  separator_ = separator;
  pieces_ = p;
  significant_.clear();
  prefix_.clear();
  prefix_end_ = p.digits_begin;
  prefix_digits_ = inexact_from_ = infinite_from_ = 0;

  const auto piece = [&](std::size_t b, std::size_t e) {
    return ToUtf8(text.substr(b, e > b ? e - b : 0));
  };
  const std::size_t integer_end = p.separator != TextPieces::kNone ? p.separator : p.digits_end;
  const std::string sign = p.sign != TextPieces::kNone ? piece(p.sign, p.sign + 1) : "";
  const std::string integer = piece(p.digits_begin, integer_end);
  const std::string sep =
      p.separator != TextPieces::kNone ? piece(p.separator, p.separator + 1) : "";
  const std::string fraction =
      p.separator != TextPieces::kNone ? piece(p.separator + 1, p.digits_end) : "";
  const std::string exponent =
      p.exponent_letter != TextPieces::kNone ? piece(p.exponent_letter, p.exponent_end) : "";
  const bool nothing = p.digits_end == p.digits_begin;

  std::vector<std::string> parts;
  parts.push_back(sign.empty() ? Tr("no sign") : Fill(Tr("sign \"%s\""), {sign}));
  parts.push_back(integer.empty() ? Tr("no integer digits")
                                  : Fill(Tr("integer digits \"%s\""), {integer}));
  if (!sep.empty())
    parts.push_back(fraction.empty() ? Fill(Tr("separator \"%s\", no fraction digits"), {sep})
                                     : Fill(Tr("separator \"%1$s\", fraction digits \"%2$s\""),
                                            {sep, fraction}));
  else if (!nothing)
    parts.push_back(Tr("no separator"));
  if (!exponent.empty())
    parts.push_back(
        Fill(Tr("exponent \"%1$s\" read as %2$s"), {exponent, std::to_string(p.exponent)}));
  else if (valid)
    parts.push_back(Tr("no exponent"));
  const std::string at = p.stop < text.size() ? std::to_string(p.stop + 1) : "";
  const std::string character = p.stop < text.size() ? CharacterAt(text, p.stop) : "";
  if (nothing) {
    parts.push_back(
        p.stop < text.size()
            ? Fill(Tr("neither a digit nor the separator where character %1$s (%2$s) stands, so "
                      "there is no number"),
                   {at, character})
            : std::string(Tr("neither a digit nor the separator, so there is no number")));
  } else if (p.stop < text.size()) {
    const char16_t c = text[p.stop];
    const bool exponent_too_far = !exponent.empty() && p.stop == p.exponent_end && c >= u'0' &&
                                  c <= u'9' && (p.exponent >= 500 || p.exponent <= -500);
    parts.push_back(Fill(exponent_too_far
                             ? Tr("stopped at character %1$s (%2$s), left unread because the "
                                  "exponent reached 500 or more with the digit before it: the "
                                  "text must end here")
                             : Tr("stopped at character %1$s (%2$s): the text must end here"),
                         {at, character}));
  } else {
    parts.push_back(Tr("read to the end"));
  }
  std::string clauses;
  for (const std::string& part : parts) {
    if (!clauses.empty()) clauses += "; ";
    clauses += part;
  }
  const std::string line = Fill(Tr("grammar: %s"), {clauses});

  TraceStep& s = Append("grammar", line);
  s.fields.push_back({"sign", sign});
  s.fields.push_back({"integer", integer});
  s.fields.push_back({"separator", sep});
  s.fields.push_back({"fraction", fraction});
  s.fields.push_back({"exponent_text", exponent});
  s.fields.push_back({"exponent", std::int64_t{p.exponent}});
  s.fields.push_back({"stop", static_cast<std::int64_t>(p.stop)});
  s.fields.push_back({"valid", valid});
  if (!valid) {
    MarkFailure();
    return;
  }
  for (std::size_t i = p.digits_begin; i < p.digits_end; ++i) {
    const char16_t c = text[i];
    if (c == separator || (significant_.empty() && c == u'0')) continue;
    significant_ += static_cast<char>(c);
  }
  exponent10_ = p.exponent - p.fraction_digits;
}

void Trace::Accumulate(std::size_t index, const Extended& m) {
  BigUnsigned prefix;
  const bool checking = inexact_from_ == 0;
  if (checking) prefix.words = std::move(prefix_);
  for (; prefix_end_ <= index && prefix_end_ < text_.size(); ++prefix_end_) {
    const char16_t c = text_[prefix_end_];
    if (c == separator_) continue;
    const auto digit = static_cast<std::uint32_t>(c - u'0');
    if (prefix_digits_ == 0 && digit == 0) continue;
    ++prefix_digits_;
    if (checking) prefix.MultiplyAdd(10, digit);
  }
  if (m.IsInfinity()) {
    if (infinite_from_ == 0) infinite_from_ = prefix_digits_;
    if (inexact_from_ == 0) inexact_from_ = prefix_digits_;
    return;
  }
  if (checking) {
    Exact exact;
    exact.magnitude = std::move(prefix);
    if (Compare(ExactOf(m), exact) != 0) inexact_from_ = prefix_digits_;
    prefix_ = std::move(exact.magnitude.words);
  }
}

void Trace::Accumulated(const Extended& m) {
  const auto n = static_cast<std::int64_t>(significant_.size());
  const std::string count =
      Fill(TrCount("%s significant digit", "%s significant digits", static_cast<std::uint64_t>(n)),
           {std::to_string(n)});
  std::string line;
  if (m.IsInfinity())
    line = Fill(Tr("digits: M = M * 10 + digit left the Extended range at digit %1$s of %2$s: "
                   "%3$s"),
                {std::to_string(infinite_from_), std::to_string(n), Shown(m)});
  else if (n == 0)
    line = Fill(Tr("digits: M = %s, no significant digit"), {Shown(m)});
  else if (inexact_from_ == 0)
    line = Fill(Tr("digits: M = %1$s, exact (%2$s)"), {Shown(m), count});
  else if (inexact_from_ == 1)
    line = Fill(Tr("digits: M = %1$s, rounded from the first digit on (%2$s)"), {Shown(m), count});
  else
    line =
        Fill(Tr("digits: M = %1$s, exact through digit %2$s, rounded from digit %3$s on (%4$s)"),
             {Shown(m), std::to_string(inexact_from_ - 1), std::to_string(inexact_from_), count});
  TraceStep& s = Append("digits", line);
  SetValue(s, m);
  s.fields.push_back({"significant_digits", n});
  s.fields.push_back({"m_exact", inexact_from_ == 0});
  s.fields.push_back({"rounded_from", inexact_from_});
  if (m.IsInfinity()) MarkFailure();
}

void Trace::DecimalExponent(int e, std::int64_t f, std::int64_t n) {
  TraceStep& s =
      Append("exponent", Fill(Tr("exponent: n = e - f = %1$s - %2$s = %3$s"),
                              {std::to_string(e), std::to_string(f), std::to_string(n)}));
  s.fields.push_back({"e", std::int64_t{e}});
  s.fields.push_back({"f", f});
  s.fields.push_back({"n", n});
}

void Trace::PowerOfTenApplied(const PowerOfTenStep& step) {
  const auto& [table, index, power, multiply, before, entry, result] = step;
  const std::string name = std::string(1, table) + "[" + std::to_string(index) + "]";
  const std::string ten = "10^" + std::to_string(power);
  const int entry_rounding = Compare(ExactOf(entry), ExactPowerOfTen(power));
  const char* entry_words = entry_rounding == 0 ? Tr("table %1$s = %2$s: %3$s, exact")
                            : entry_rounding > 0
                                ? Tr("table %1$s = %2$s: %3$s, rounded up from %4$s")
                                : Tr("table %1$s = %2$s: %3$s, rounded down from %4$s");
  TraceStep& t = Append("table", Fill(entry_words, {name, ten, Shown(entry), ten}));
  SetValue(t, entry);
  t.fields.push_back({"table", std::string(1, table)});
  t.fields.push_back({"index", index});
  t.fields.push_back({"power", power});
  t.fields.push_back({"rounding", std::string(RoundingWord(entry_rounding))});

  std::string rounding, words;
  if (!before.IsFiniteNumber()) {
    rounding = "none";
    words = Fill(Tr("the value stays %s"), {ExactDecimal(before)});
  } else if (!result.IsFiniteNumber()) {
    rounding = "overflow";
    words = Tr("overflow: beyond the largest Extended");
  } else {
    // The quotient r of b / entry is compared through r * entry with b.
    const int c = multiply
                      ? Compare(ExactOf(result), ExactProduct(ExactOf(before), ExactOf(entry)))
                      : Compare(ExactProduct(ExactOf(result), ExactOf(entry)), ExactOf(before));
    rounding = RoundingWord(c);
    words = c == 0 ? Tr("exact") : c > 0 ? Tr("rounded up") : Tr("rounded down");
  }
  TraceStep& s =
      Append(multiply ? "multiply" : "divide",
             Fill(multiply ? Tr("multiply by %1$s: %2$s, %3$s") : Tr("divide by %1$s: %2$s, %3$s"),
                  {name, Shown(result), words}));
  SetValue(s, result);
  s.fields.push_back({"table", std::string(1, table)});
  s.fields.push_back({"index", index});
  s.fields.push_back({"rounding", rounding});
  if (rounding == "overflow") MarkFailure();
}

void Trace::PowerOfTenWithoutTables(std::int64_t n, const Extended& result) {
  const char* words = n == 0  ? Tr("scale: n = 0, the value stays as it is: %s")
                      : n > 0 ? Tr("scale: n >= 5120 lies beyond the tables: %s")
                              : Tr("scale: n <= -5120 lies beyond the tables: %s");
  TraceStep& s = Append("scale", Fill(words, {Shown(result)}));
  SetValue(s, result);
  s.fields.push_back({"n", n});
  if (result.IsInfinity()) MarkFailure();
}

void Trace::Negated(const Extended& v) {
  TraceStep& s = Append("negate", Fill(Tr("sign \"-\": the value is negated: %s"), {Shown(v)}));
  SetValue(s, v);
}

void Trace::Parsed(const Extended& v) {
  TraceStep& s =
      Append("extended",
             Fill(v.IsFiniteNumber()
                      ? Tr("80-bit value: %s")
                      : Tr("80-bit value: %s, outside the Extended range, so the text is rejected"),
                  {Shown(v)}));
  SetValue(s, v);
}

void Trace::Stored(WorkingValue target, const Extended& from, double to, const x87::Flags& flags) {
  const bool operand = target != WorkingValue::kResult;
  if (target == WorkingValue::kOperandX) {
    operand_x_ = to;
    have_x_ = true;
  } else if (target == WorkingValue::kOperandY) {
    operand_y_ = to;
    have_y_ = true;
  }
  const Extended widened = Widen(to);
  std::string line = Fill(Tr("store into %1$s: %2$s"), {NameOf(target), Shown(to)});
  std::vector<TraceField> fields{{"target", std::string(NameOf(target))}};
  if (flags.overflow) {
    line += Tr(": overflow, the value lies above the largest finite double");
    fields.push_back({"rounding", std::string("overflow")});
  } else if (!from.IsFiniteNumber() || !widened.IsFiniteNumber()) {
    line += FlagWords(flags);
  } else {
    const Exact error = ExactDifference(ExactOf(widened), ExactOf(from));
    const Exact ulps = UlpsFrom(to, ExactOf(from));
    const std::string rounding = RoundingWord(Sign(error));
    if (Sign(error) == 0)
      line += Tr(", exact");
    else
      line += Fill(Sign(error) > 0 ? Tr(", rounded up by %1$s (%2$s ulp)")
                                   : Tr(", rounded down by %1$s (%2$s ulp)"),
                   {Brief(Magnitude(error)), Brief(Magnitude(ulps))});
    if (flags.underflow) line += Tr("; underflow, which is no error");
    fields.push_back({"rounding", rounding});
    fields.push_back({"error", DecimalText(error)});
    fields.push_back({"error_ulp", DecimalText(ulps)});
    // Texts of absurd length are read, but not compared digit by digit.
    if (operand && significant_.size() <= 100000) {
      const Exact text = ExactFromDigits(pieces_.negative, significant_, exponent10_);
      const Exact distance = UlpsFrom(to, text);
      line += Fill(Tr("; distance from the text's exact value: %s ulp"),
                   {Sign(distance) == 0 ? std::string("0") : Signed(distance)});
      fields.push_back({"text_ulp", DecimalText(distance)});
    }
  }
  TraceStep& s = Append("store", line);
  SetValue(s, to);
  s.fields = std::move(fields);
  s.fields.push_back({"flags", FlagNames(flags)});
  if (Fails(flags)) MarkFailure();
}

void Trace::BeginCompute(int row, std::u16string_view caption) {
  phase_ = "compute";
#if defined(TESMIRA_SOFTWARE_UNIT)
  const char* heading =
      Tr("row %1$s %2$s on the stored doubles, in Tesmira's software model of the x87 unit");
#else
  const char* heading = Tr("row %1$s %2$s on the stored doubles, in the x87 unit");
#endif
  TraceStep& s = Append("operation", Fill(heading, {std::to_string(row), Quoted(caption)}));
  s.fields.push_back({"row", std::int64_t{row}});
  s.fields.push_back({"caption", ToUtf8(caption)});
}

void Trace::Loaded(double d, const Extended& r) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  std::string label;
  if (have_x_ && bits == std::bit_cast<std::uint64_t>(operand_x_))
    label = "x";
  else if (have_y_ && bits == std::bit_cast<std::uint64_t>(operand_y_))
    label = "y";
  if (!label.empty()) names_.emplace_back(r, label);
  TraceStep& s = Append(
      "fld", Fill(Tr("fld %1$s: %2$s, exact"), {label.empty() ? DoubleToHex(d) : label, Shown(r)}));
  SetValue(s, r);
  s.fields.push_back({"operand", label.empty() ? DoubleToHex(d) : label});
}

void Trace::Constant(Instruction instruction, const Extended& r) {
  const InstructionWords& words = WordsOf(instruction);
  const std::string mnemonic(words.mnemonic);
  const std::string label(words.formula);
  names_.emplace_back(r, label);
  TraceStep& s = Append(mnemonic, Fill(label == "1" ? Tr("%1$s %2$s: %3$s")
                                                    : Tr("%1$s %2$s rounded to 80 bits: %3$s"),
                                       {mnemonic, label, Shown(r)}));
  SetValue(s, r);
}

void Trace::Computed(Instruction instruction, const Extended& result, const x87::Flags& flags,
                     std::initializer_list<Extended> operands) {
  std::vector<std::string> names, bits;
  for (const Extended& op : operands) {
    names.push_back(Name(op));
    bits.push_back(ToHex(op));
  }
  const InstructionWords& words = WordsOf(instruction);
  const std::string mnemonic(words.mnemonic);
  // Formulas that hold words are in the catalog; the others are left as they are.
  const std::string_view pattern =
      instruction == Instruction::frndint && rounding_ == x87::Rounding::TowardZero
          ? Tr("{a} rounded to an integer toward zero")
          : Tr(words.formula.data());
  const std::string formula =
      Filled(pattern, names.empty() ? "" : names[0], names.size() < 2 ? "" : names[1]);
  const std::string name = "r" + std::to_string(++results_);
  TraceStep& s = Append(mnemonic, Fill(Tr("%1$s = %2$s %3$s = %4$s%5$s"),
                                       {name, mnemonic, formula, Shown(result), FlagWords(flags)}));
  names_.emplace_back(result, name);
  SetValue(s, result);
  s.fields.push_back({"name", name});
  s.fields.push_back({"operands", bits});
  s.fields.push_back({"flags", FlagNames(flags)});
  if (Fails(flags)) MarkFailure();
}

void Trace::IntegerStored(const Extended& from, std::int64_t i, const x87::Flags& flags) {
  const std::string value =
      flags.invalid ? Tr("invalid operation: outside -2^63 ... 2^63 - 1 (the integer indefinite)")
                    : std::to_string(i) + FlagWords(flags);
  TraceStep& s = Append("fistp", Fill(rounding_ == x87::Rounding::TowardZero
                                          ? Tr("fistp %1$s to a 64-bit integer toward zero: %2$s")
                                          : Tr("fistp %1$s to a 64-bit integer to nearest: %2$s"),
                                      {Name(from), value}));
  s.fields.push_back({"integer", i});
  s.fields.push_back({"flags", FlagNames(flags)});
  if (Fails(flags)) MarkFailure();
}

void Trace::IntegerLoaded(std::int64_t i, const Extended& r) {
  const std::string name = "r" + std::to_string(++results_);
  TraceStep& s = Append("fild", Fill(Tr("%1$s = fild %2$s back to 80 bits: %3$s, exact"),
                                     {name, std::to_string(i), Shown(r)}));
  names_.emplace_back(r, name);
  SetValue(s, r);
  s.fields.push_back({"name", name});
}

void Trace::RoundingSwitched(x87::Rounding rounding) noexcept {
  rounding_ = rounding;
  try {
    const bool toward_zero = rounding == x87::Rounding::TowardZero;
    TraceStep& s =
        Append("rounding", toward_zero ? Tr("rounding switched to toward zero for the next step")
                                       : Tr("rounding switched back to nearest, ties to even"));
    s.fields.push_back({"rounding", std::string(toward_zero ? "toward zero" : "nearest")});
  } catch (...) {
    // Out of memory while an error unwinds: the step is lost, the computation is not.
  }
}

void Trace::Drawn(std::uint32_t seed_before, std::uint32_t seed_after, double fraction) {
  phase_ = "draw";
  TraceStep& s =
      Append("draw", Fill(Tr("GeneratorSeed %1$s -> %2$s (seed * 134775813 + 1, modulo "
                             "2^32); fraction = %3$s * 2^-32 = %4$s, stored in OperandX"),
                          {std::to_string(seed_before), std::to_string(seed_after),
                           std::to_string(seed_after), Shown(fraction)}));
  SetValue(s, fraction);
  s.fields.push_back({"seed_before", std::int64_t{seed_before}});
  s.fields.push_back({"seed_after", std::int64_t{seed_after}});
}

void Trace::BeginFormat(std::string_view name, double value, const Extended& widened) {
  phase_ = "format";
  TraceStep& s = Append("widen", Fill(Tr("widen %1$s %2$s exactly to 80 bits: %3$s"),
                                      {name, DoubleToHex(value), Shown(widened)}));
  SetValue(s, widened);
  s.fields.push_back({"name", std::string(name)});
}

void Trace::Estimate(int e, int d) {
  TraceStep& s = Append(
      "estimate",
      Fill(Tr("e = %1$s (2^e <= |x| < 2^(e+1)); D = floor(%2$s * 19728 "
              "/ 65536) + 1 = %3$s; |x| is scaled by 10^(18 - D) = "
              "10^%4$s"),
           {std::to_string(e), std::to_string(e), std::to_string(d), std::to_string(18 - d)}));
  s.fields.push_back({"e", std::int64_t{e}});
  s.fields.push_back({"D", std::int64_t{d}});
}

void Trace::EighteenDigits(const Extended& s_ext) {
  TraceStep& s =
      Append("round", Fill(Tr("frndint to the nearest integer: S = %s"), {Shown(s_ext)}));
  SetValue(s, s_ext);
}

void Trace::TooManyDigits(const Extended& s_ext, int d) {
  TraceStep& s = Append(
      "correct",
      Fill(
          Tr("S >= 10^18 has 19 digits: S = S / 10 rounded to an integer = %1$s; D = D + 1 = %2$s"),
          {Shown(s_ext), std::to_string(d)}));
  SetValue(s, s_ext);
  s.fields.push_back({"D", std::int64_t{d}});
}

void Trace::TooFewDigits(int d) {
  TraceStep& s = Append("correct", Fill(Tr("S < 10^17 has 17 digits: D = D - 1 = %s, and S is "
                                           "computed again"),
                                        {std::to_string(d)}));
  s.fields.push_back({"D", std::int64_t{d}});
}

void Trace::FifteenDigits(const DigitRounding& rounding, const DigitForm& form) {
  const int d16 = rounding.d16;
  const bool up = d16 >= 5;
  const bool carry = rounding.carried;
  const int d18 = rounding.d;
  const std::string digits = std::to_string(rounding.s);

  TraceStep& a =
      Append("digits18", Fill(Tr("18 digits: S = %1$s, D = %2$s"), {digits, std::to_string(d18)}));
  a.fields.push_back({"S", digits});
  a.fields.push_back({"D", std::int64_t{d18}});

  const std::string first15 = digits.substr(0, 15);
  std::string line;
  if (!up)
    line = Fill(Tr("15 digits: d1 ... d15 = %1$s, d16 = %2$s < 5: d1 ... d15 stay (d17 and d18 "
                   "are not looked at); without trailing zeros: %3$s"),
                {first15, std::to_string(d16), form.digits});
  else if (!carry)
    line = Fill(Tr("15 digits: d1 ... d15 = %1$s, d16 = %2$s >= 5: d1 ... d15 go up by one to "
                   "%3$s (d17 and d18 are not looked at); without trailing zeros: %4$s"),
                {first15, std::to_string(d16), std::to_string(rounding.fifteen), form.digits});
  else
    line = Fill(Tr("15 digits: d1 ... d15 = %1$s, d16 = %2$s >= 5: d1 ... d15 go up by one and "
                   "carry out of d1: the digit 1, D = D + 1 = %3$s (d17 and d18 are not looked "
                   "at); without trailing zeros: %4$s"),
                {first15, std::to_string(d16), std::to_string(form.exponent), form.digits});
  TraceStep& b = Append("digits15", line);
  b.fields.push_back({"d16", std::int64_t{d16}});
  b.fields.push_back({"rounded_up", up});
  b.fields.push_back({"digits", form.digits});
  b.fields.push_back({"D", std::int64_t{form.exponent}});
}

void Trace::Formatted(std::u16string_view text, const DigitForm* form) {
  std::string how;
  std::string kind = "fixed";
  if (form == nullptr) {
    kind = "special";
    how = text == u"NAN" ? Tr("not a number")
          : text == u"0" ? Tr("zero (of either sign)")
                         : Tr("infinity");
  } else if (form->exponent >= 1 && form->exponent <= 15) {
    how = Tr("fixed form (1 <= D <= 15)");
  } else if (form->exponent >= -3 && form->exponent <= 0) {
    how = Tr("fixed form (-3 <= D <= 0)");
  } else {
    kind = "scientific";
    how = Fill(Tr("scientific form (D > 15 or D < -3), exponent D - 1 = %s"),
               {std::to_string(form->exponent - 1)});
  }
  TraceStep& s = Append("layout", Fill(Tr("layout: %1$s: %2$s"), {how, Quoted(text)}));
  s.fields.push_back({"form", kind});
  s.fields.push_back({"text", ToUtf8(text)});
}

void Trace::Failed(const Exception& error) {
  std::string at = "?", at_phase = phase_;
  if (failed_at_ >= 0) {
    at = steps_[static_cast<std::size_t>(failed_at_)].step;
    at_phase = steps_[static_cast<std::size_t>(failed_at_)].phase;
  } else if (!steps_.empty()) {
    at = steps_.back().step;
    at_phase = steps_.back().phase;
  }
  TraceStep& s =
      Append("error", Fill(Tr("error at the step %1$s (%2$s): %3$s: %4$s"),
                           {at, PhaseWord(at_phase), error.ClassName(), ToUtf8(error.Message)}));
  s.fields.push_back({"at", at});
  s.fields.push_back({"at_phase", at_phase});
  s.fields.push_back({"kind", std::string(error.ClassName())});
  s.fields.push_back({"message", ToUtf8(error.Message)});
}

std::string OutcomeLine(const OperationOutcome& outcome) {
  return Fill(outcome.target == Target::OperandXField
                  ? Tr("outcome: operand x field %1$s, explanation file %2$s")
                  : Tr("outcome: result field %1$s, explanation file %2$s"),
              {Quoted(outcome.text), ToUtf8(outcome.explanation_file)});
}

}  // namespace tesmira
