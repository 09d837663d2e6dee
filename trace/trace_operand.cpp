// The steps of reading an operand text and storing it: the grammar, the digits, the scaling by
// powers of ten, the 80-bit value and the store.
#include <cstdio>
#include <optional>
#include <utility>

#include "anatomy.h"
#include "catalog.h"
#include "exact.h"
#include "trace.h"
#include "utf.h"
#include "words.h"

namespace tesmira {

namespace {

// The rounding of a value compared with the exact one.
Rounded RoundingOf(int compared) {
  // The argument is the sign of the rounded value compared with the exact one, so callers must
  // keep that order of operands or up and down change places.
  return compared == 0 ? Rounded::kExact : compared > 0 ? Rounded::kUp : Rounded::kDown;
}

// A character of an operand text as a person can see it, also a space or a control character.
std::string CharacterAt(std::u16string_view text, std::size_t i) {
  // The index must lie inside the text; Grammar checks p.stop against the size before calling.
  const char16_t c = text[i];
  // A space is left out of the quoted range on purpose of visibility: it comes out as U+0020. A
  // character outside the basic plane is shown by one of its two UTF-16 units.
  if (c > 0x20 && c < 0x7F) return std::string("\"") + static_cast<char>(c) + "\"";
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace

void Trace::BeginOperand(std::string_view name, std::u16string_view text) {
  // Any name other than "y" is recorded under the phase of x.
  phase_ = name == "y" ? Phase::kY : Phase::kX;
  Append(StepKind::kText, Fill(Tr("operand %1$s text %2$s"), {name, Quoted(text)}),
         facts::Text{std::u16string(text)});
}

void Trace::Grammar(std::u16string_view text, char16_t separator, const TextPieces& p, bool valid) {
  // The text and its pieces are kept because later reports bring just an index or a value:
  // Accumulate looks its digits up here, and Stored rebuilds the exact decimal value. The digit
  // state is reset since one Trace can read two operands in turn.
  text_ = text;
  separator_ = separator;
  pieces_ = p;
  significant_.clear();
  prefix_.clear();
  prefix_end_ = p.digits_begin;
  // Digits are counted from 1, so 0 in inexact_from_ and infinite_from_ means that it has not
  // happened.
  prefix_digits_ = inexact_from_ = infinite_from_ = 0;

  const auto [sign, integer, sep, fraction, exponent] = PartsOf(text, p);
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
  // p.stop counts from 0 and the message from 1: a stop at index 0 is reported as character 1.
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
    // Tells a digit refused for the exponent's size from a character that does not belong. In
    // "1e5001" the exponent is 500 after the third digit, so the final 1 is left unread and
    // reported as character 6; "1e500" is read to the end.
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

  Append(StepKind::kGrammar, line, facts::Grammar{std::u16string(text), p, valid});
  // The mark follows the Append so that it falls on the grammar step. Returning here leaves
  // significant_ empty for a rejected text.
  if (!valid) {
    MarkFailure();
    return;
  }
  for (std::size_t i = p.digits_begin; i < p.digits_end; ++i) {
    const char16_t c = text[i];
    // Zeros are dropped just while no other digit has been taken; later zeros count. "0.0120"
    // gives significant_ = "120" and, with four fraction digits, exponent10_ = -4: 120 x 10^-4 =
    // 0.012.
    if (c == separator || (significant_.empty() && c == u'0')) continue;
    significant_ += static_cast<char>(c);
  }
  exponent10_ = p.exponent - p.fraction_digits;
}

// Finds the first digit at which M stopped being exact by building the same prefix as a big
// integer and comparing the two after each report. Once a rounding is found the big integer is
// dropped, which spares its growing cost on long texts, but digits are still counted so that
// infinite_from_ comes out right.
void Trace::Accumulate(std::size_t index, const Extended& m) {
  BigUnsigned prefix;
  const bool checking = inexact_from_ == 0;
  if (checking) prefix.words = std::move(prefix_);
  // The loop catches up through index, so digits passed over since the last report are taken in as
  // well.
  for (; prefix_end_ <= index && prefix_end_ < text_.size(); ++prefix_end_) {
    const char16_t c = text_[prefix_end_];
    if (c == separator_) continue;
    const auto digit = static_cast<std::uint32_t>(c - u'0');
    // Leading zeros are skipped by the same rule as in Grammar, so digit numbers here match
    // positions in significant_.
    if (prefix_digits_ == 0 && digit == 0) continue;
    ++prefix_digits_;
    if (checking) prefix.MultiplyAdd(10, digit);
  }
  // An infinite M has no exact value to compare, so this case leaves before ExactOf. It also ends
  // the checking, which is why prefix_ need not be handed back.
  if (m.IsInfinity()) {
    if (infinite_from_ == 0) infinite_from_ = prefix_digits_;
    if (inexact_from_ == 0) inexact_from_ = prefix_digits_;
    return;
  }
  if (checking) {
    Exact exact;
    exact.magnitude = std::move(prefix);
    // With a 64-bit significand, 18446744073709551617 is exact through digit 19; the twentieth
    // digit makes it 2^64 + 1, which needs 65 bits, so inexact_from_ becomes 20.
    if (Compare(ExactOf(m), exact) != 0) inexact_from_ = prefix_digits_;
    prefix_ = std::move(exact.magnitude.words);
  }
}

void Trace::Accumulated(const Extended& m) {
  // A text of zeros alone gives n = 0 and gets its own wording below.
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
  TraceStep& s = Append(StepKind::kDigits, line, facts::Digits{n, inexact_from_});
  SetValue(s, m);
  if (m.IsInfinity()) MarkFailure();
}

void Trace::DecimalExponent(int e, std::int64_t f, std::int64_t n) {
  Append(StepKind::kExponent,
         Fill(Tr("exponent: n = e - f = %1$s - %2$s = %3$s"),
              {std::to_string(e), std::to_string(f), std::to_string(n)}),
         facts::Exponent{e, f, n});
}

// Records two steps, the table entry and the operation with it, each with its own rounding,
// because an inexact entry adds an error that the operation's rounding does not show.
void Trace::PowerOfTenApplied(const PowerOfTenStep& step) {
  const auto& [table, index, power, multiply, before, entry, result] = step;
  const std::string name = std::string(1, table) + "[" + std::to_string(index) + "]";
  const std::string ten = "10^" + std::to_string(power);
  // 10^27 is exact in 80 bits since 5^27 is below 2^64; 10^28 is not, since 5^28 is above it.
  const int entry_rounding = Compare(ExactOf(entry), ExactPowerOfTen(power));
  const char* entry_words = entry_rounding == 0 ? Tr("table %1$s = %2$s: %3$s, exact")
                            : entry_rounding > 0
                                ? Tr("table %1$s = %2$s: %3$s, rounded up from %4$s")
                                : Tr("table %1$s = %2$s: %3$s, rounded down from %4$s");
  TraceStep& t = Append(StepKind::kTable, Fill(entry_words, {name, ten, Shown(entry), ten}),
                        facts::PowerOfTen{table, index, power, RoundingOf(entry_rounding)});
  // This must come before the second Append, which may move the steps and leave t dangling.
  SetValue(t, entry);

  Rounded rounding = Rounded::kNone;
  std::string words;
  // A value that was already infinite is tested first, so overflow is reported, and the failure
  // marked, at the step that caused it and not at those after it.
  if (!before.IsFiniteNumber()) {
    words = Fill(Tr("the value stays %s"), {ExactDecimal(before)});
  } else if (!result.IsFiniteNumber()) {
    rounding = Rounded::kOverflow;
    words = Tr("overflow: beyond the largest Extended");
  } else {
    // The quotient r of b / entry is compared through r * entry with b.
    const int c = multiply
                      ? Compare(ExactOf(result), ExactProduct(ExactOf(before), ExactOf(entry)))
                      : Compare(ExactProduct(ExactOf(result), ExactOf(entry)), ExactOf(before));
    // For 1 / 10 the 80-bit quotient has the significand CCCCCCCCCCCCCCCD; ten times it lies above
    // 1, so c > 0 and the quotient was rounded up.
    rounding = RoundingOf(c);
    words = c == 0 ? Tr("exact") : c > 0 ? Tr("rounded up") : Tr("rounded down");
  }
  TraceStep& s =
      Append(multiply ? StepKind::kMultiply : StepKind::kDivide,
             Fill(multiply ? Tr("multiply by %1$s: %2$s, %3$s") : Tr("divide by %1$s: %2$s, %3$s"),
                  {name, Shown(result), words}),
             facts::PowerOfTen{table, index, power, rounding});
  SetValue(s, result);
  if (rounding == Rounded::kOverflow) MarkFailure();
}

void Trace::PowerOfTenWithoutTables(std::int64_t n, const Extended& result) {
  const char* words = n == 0  ? Tr("scale: n = 0, the value stays as it is: %s")
                      : n > 0 ? Tr("scale: n >= 5120 lies beyond the tables: %s")
                              : Tr("scale: n <= -5120 lies beyond the tables: %s");
  TraceStep& s = Append(StepKind::kScale, Fill(words, {Shown(result)}), facts::Scale{n});
  SetValue(s, result);
  // If M was infinite before scaling, Accumulated has already marked its step and this call
  // changes nothing.
  if (result.IsInfinity()) MarkFailure();
}

void Trace::Negated(const Extended& v) {
  TraceStep& s =
      Append(StepKind::kNegate, Fill(Tr("sign \"-\": the value is negated: %s"), {Shown(v)}));
  SetValue(s, v);
}

void Trace::Parsed(const Extended& v) {
  // No failure is marked here: the reports above mark the step where the value became infinite,
  // and the error should name that one.
  TraceStep& s =
      Append(StepKind::kExtended,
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
  // Widening a double to 80 bits is exact, so the difference from the source value is the store's
  // rounding and nothing else.
  const Extended widened = Widen(to);
  std::string line = Fill(Tr("store into %1$s: %2$s"), {NameOf(target), Shown(to)});
  facts::Store store{target, flags, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // Overflow and non-finite values are handled first, because the exact differences below need
  // finite numbers; in those cases the error fields stay empty.
  if (flags.overflow) {
    line += Tr(": overflow, the value lies above the largest finite double");
    store.rounding = Rounded::kOverflow;
  } else if (!from.IsFiniteNumber() || !widened.IsFiniteNumber()) {
    line += FlagWords(flags);
  } else {
    // Stored minus source: a positive error means rounded up, which for a negative number is
    // toward zero.
    const Exact error = ExactDifference(ExactOf(widened), ExactOf(from));
    const Exact ulps = UlpsFrom(to, ExactOf(from));
    if (Sign(error) == 0)
      line += Tr(", exact");
    else
      line += Fill(Sign(error) > 0 ? Tr(", rounded up by %1$s (%2$s ulp)")
                                   : Tr(", rounded down by %1$s (%2$s ulp)"),
                   {Brief(Magnitude(error)), Brief(Magnitude(ulps))});
    if (flags.underflow) line += Tr("; underflow, which is no error");
    store.rounding = RoundingOf(Sign(error));
    store.error = error;
    store.error_ulp = ulps;
    // Texts of absurd length are read, but not compared digit by digit.
    if (operand && significant_.size() <= 100000) {
      // This distance covers the whole way from text to double, including the roundings in M and
      // in the scaling, while store.error covers the last step alone. For the text 0.1 the nearest
      // double lies about 5.55e-18 above it, 0.4 of the spacing 2^-56. The digits are those of the
      // latest Grammar, so an operand must be stored before the next one is read.
      const Exact text = ExactFromDigits(pieces_.negative, significant_, exponent10_);
      const Exact distance = UlpsFrom(to, text);
      line += Fill(Tr("; distance from the text's exact value: %s ulp"),
                   {Sign(distance) == 0 ? std::string("0") : Brief(distance, true)});
      store.text_ulp = distance;
    }
  }
  TraceStep& s = Append(StepKind::kStore, line, std::move(store));
  SetValue(s, to);
  // Marked after the Append, so that an exception raised for these flags is tied to this store.
  if (Fails(flags)) MarkFailure();
}

}  // namespace tesmira
