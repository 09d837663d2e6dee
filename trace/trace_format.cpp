// The steps of writing the result as text: the widening, the decimal exponent, the 18 digits,
// their rounding to 15 and the layout.
#include <utility>

#include "catalog.h"
#include "trace.h"
#include "utf.h"
#include "words.h"

namespace tesmira {

void Trace::BeginFormat(std::string_view name, double value, const Extended& widened) {
  // The phase changes before the Append, so the widening already counts as a formatting step.
  phase_ = Phase::kFormat;
  TraceStep& s = Append(StepKind::kWiden,
                        Fill(Tr("widen %1$s %2$s exactly to 80 bits: %3$s"),
                             {name, DoubleToHex(value), Shown(widened)}),
                        facts::Widen{std::string(name)});
  SetValue(s, widened);
}

void Trace::Estimate(int e, int d) {
  // The estimate can be one too small, because it sees e and not the digits. For x = 10, e = 3 and
  // 3 * 19728 / 65536 = 0.90, so D = 1; scaling by 10^17 then gives S = 10^18, which has 19 digits
  // and leads to TooManyDigits with D = 2.
  Append(StepKind::kEstimate,
         Fill(Tr("e = %1$s (2^e <= |x| < 2^(e+1)); D = floor(%2$s * 19728 "
                 "/ 65536) + 1 = %3$s; |x| is scaled by 10^(18 - D) = "
                 "10^%4$s"),
              {std::to_string(e), std::to_string(e), std::to_string(d), std::to_string(18 - d)}),
         facts::Estimate{e, d});
}

void Trace::EighteenDigits(const Extended& s_ext) {
  TraceStep& s =
      Append(StepKind::kRound, Fill(Tr("frndint to the nearest integer: S = %s"), {Shown(s_ext)}));
  SetValue(s, s_ext);
}

void Trace::TooManyDigits(const Extended& s_ext, int d) {
  // Both arguments are the values after the correction: S already divided and D already raised.
  TraceStep& s = Append(
      StepKind::kCorrect,
      Fill(
          Tr("S >= 10^18 has 19 digits: S = S / 10 rounded to an integer = %1$s; D = D + 1 = %2$s"),
          {Shown(s_ext), std::to_string(d)}),
      facts::Correct{d});
  SetValue(s, s_ext);
}

void Trace::TooFewDigits(int d) {
  // Unlike TooManyDigits, this step carries no value, since the S at hand is discarded and
  // computed anew.
  Append(StepKind::kCorrect,
         Fill(Tr("S < 10^17 has 17 digits: D = D - 1 = %s, and S is computed again"),
              {std::to_string(d)}),
         facts::Correct{d});
}

void Trace::FifteenDigits(const DigitRounding& rounding, const DigitForm& form) {
  const int d16 = rounding.d16;
  // The sixteenth digit alone decides. S = 299999999999999989 has d16 = 9, so 299999999999999
  // becomes 300000000000000 and, without its trailing zeros, 3; with d16 = 4 the digits would stay
  // even if 99 followed.
  const bool up = d16 >= 5;
  const bool carry = rounding.carried;
  const int d18 = rounding.d;
  const std::string digits = std::to_string(rounding.s);

  // Two steps are appended from one report, with the same facts; this one shows D before the
  // rounding, while the carry case below shows form.exponent, the D after it.
  Append(StepKind::kDigits18,
         Fill(Tr("18 digits: S = %1$s, D = %2$s"), {digits, std::to_string(d18)}),
         facts::Digits15{rounding, form});

  // The cut relies on S having exactly 18 digits, which the corrections of D must have settled
  // before this report.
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
  Append(StepKind::kDigits15, line, facts::Digits15{rounding, form});
}

void Trace::Formatted(std::u16string_view text, const DigitForm* form) {
  std::string how;
  TextForm kind = TextForm::kFixed;
  // A null form means there are no digits to lay out, and the text itself picks the words:
  // whatever is neither NAN nor 0 is described as infinity.
  if (form == nullptr) {
    kind = TextForm::kSpecial;
    how = text == u"NAN" ? Tr("not a number")
          : text == u"0" ? Tr("zero (of either sign)")
                         : Tr("infinity");
  } else if (form->exponent >= 1 && form->exponent <= 15) {
    how = Tr("fixed form (1 <= D <= 15)");
  } else if (form->exponent >= -3 && form->exponent <= 0) {
    how = Tr("fixed form (-3 <= D <= 0)");
  } else {
    // D is taken after the rounding, so a carry can change the layout: 999999999999999.5 has D =
    // 15, rounds up to 10^15 with D = 16, and is written in scientific form with exponent 15. At
    // the lower end 0.0001 has D = -3 and stays fixed, while 0.00001 has D = -4.
    kind = TextForm::kScientific;
    how = Fill(Tr("scientific form (D > 15 or D < -3), exponent D - 1 = %s"),
               {std::to_string(form->exponent - 1)});
  }
  Append(StepKind::kLayout, Fill(Tr("layout: %1$s: %2$s"), {how, Quoted(text)}),
         facts::Layout{kind, std::u16string(text)});
}

}  // namespace tesmira
