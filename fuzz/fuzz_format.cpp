// Any 64-bit pattern as a double, widened and written by FormatNumber.
//
// Bytes 0-7 are the double (little-endian); bit 0 of byte 8, when there is one, chooses ","
// as the separator. The text must be exactly "INF", "-INF" or "NAN" for the special values and
// never for a finite one, short and well formed, hold the 15 digits that glibc's exact expansion
// gives (oracle.h), and be stable: its own parse (to Extended, without the double store) formats
// to the same text and lies within half a unit of the 15th digit of the value. The digits and
// the text match those of the same steps taken on the x87 unit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "conversions.h"
#include "errors.h"
#include "fuzz_support.h"
#include "number_text.h"
#include "oracle.h"

using namespace tesmira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | data[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  TFormatSettings settings;
  settings.DecimalSeparator = (size > 8 && (data[8] & 1)) ? u',' : u'.';
  fuzz::Context() = DoubleToHex(d) + (settings.DecimalSeparator == u',' ? " with \",\"" : "");

  // The digits taken in integers are those of the same steps on the unit, for the double and,
  // from ten bytes on, for the Extended they make (sign and exponent in bytes 8 and 9).
  const auto same_digits = [](const Extended& x) {
    if (!x.IsFinite() || x.IsZero() || x.IsUnnormal()) return;
    DigitForm plain, on_unit;
    std::u16string text, text_on_unit;
    fuzz::UnderStandardSettings([&] {
      plain = Digits15(x);
      on_unit = Digits15OnUnit(x);
      // The text is written by its own code, not through the digit form.
      text = FormatNumber(x, TFormatSettings{});
      text_on_unit = FormatNumberOnUnit(x, TFormatSettings{});
    });
    FUZZ_CHECK(plain.negative == on_unit.negative && plain.digits == on_unit.digits &&
               plain.exponent == on_unit.exponent);
    FUZZ_CHECK(text == text_on_unit);
  };
  same_digits(Widen(d));
  if (size >= 10)
    same_digits(Extended::FromFields(
        (data[9] & 0x80) != 0, static_cast<std::uint16_t>((data[9] & 0x7F) << 8 | data[8]), bits));

  std::u16string text;
  fuzz::UnderStandardSettings([&] { text = FormatNumber(Widen(d), settings); });
  fuzz::Context() += " -> " + fuzz::Quote(text);

  bool undecided = false;
  const std::string wrong = oracle::CheckFormatted(d, text, settings.DecimalSeparator, undecided);
  if (!wrong.empty()) fuzz::Context() += ": " + wrong;
  FUZZ_CHECK(wrong.empty());
  if (!std::isfinite(d)) return 0;
  FUZZ_CHECK(text.find(u"INF") == text.npos && text.find(u"NAN") == text.npos);

  Extended back;
  bool threw = false;
  std::u16string again;
  fuzz::UnderStandardSettings([&] {
    try {
      back = ParseNumber(text, settings);
      again = FormatNumber(back, settings);
    } catch (const EConvertError&) {
      threw = true;
    }
  });
  FUZZ_CHECK(!threw);
  FUZZ_CHECK(again == text);

  // Half a unit of the 15th digit is at most five parts in 10^15 of the value; the 18-digit
  // step adds a little.
  const long double got = oracle::ToLongDouble(back);
  const long double want = d;
  FUZZ_CHECK(std::fabs(got - want) <= 5.01e-15L * std::fabs(want));
  return 0;
}
