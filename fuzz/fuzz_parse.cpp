// Any bytes as the text of an operand field.
//
// The first byte chooses how the rest is read: bit 0 the separator ("," instead of "."), bit 1
// UTF-16LE pairs instead of one unit per byte (so every unit, lone surrogates included, can
// occur, while plain ASCII texts stay easy to mutate), bit 2 a separator of its own taken from
// the next two bytes. ParseNumber must reject exactly the texts the grammar rejects, fail on a
// valid text only when its value leaves the Extended range, give the correctly rounded value
// wherever that is exact (at most 19 significant digits, |n| <= 27), and give the bits of the
// same conversion taken step by step on the x87 unit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "conversions.h"
#include "errors.h"
#include "format_settings.h"
#include "fuzz_support.h"
#include "number_text.h"
#include "oracle.h"

using namespace tesmira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  std::size_t i = 1;
  TFormatSettings settings;
  settings.DecimalSeparator = (mode & 1) ? u',' : u'.';
  if ((mode & 4) && size >= 3) {
    const auto custom = static_cast<char16_t>(data[1] | (data[2] << 8));
    if (SeparatorFaultOf(custom) == SeparatorFault::None) settings.DecimalSeparator = custom;
    i = 3;
  }
  std::u16string text;
  if (mode & 2) {
    for (; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    for (; i < size; ++i) text += static_cast<char16_t>(data[i]);
  }
  const char16_t sep = settings.DecimalSeparator;
  fuzz::Context() = fuzz::Quote(text) + " with separator " + fuzz::Quote({&sep, 1});

  Extended value;
  bool threw = false;
  std::u16string message;
  fuzz::UnderStandardSettings([&] {
    try {
      value = ParseNumber(text, settings);
    } catch (const EConvertError& e) {
      threw = true;
      message = e.Message;
    }
  });
  const std::u16string expected_message = u"'" + text + u"' is not a valid floating point value";
  FUZZ_CHECK(!threw || message == expected_message);

  // The steps ParseNumber takes in integers give the unit's own bits.
  Extended on_unit;
  bool threw_on_unit = false;
  fuzz::UnderStandardSettings([&] {
    try {
      on_unit = ParseNumberOnUnit(text, settings);
    } catch (const EConvertError&) {
      threw_on_unit = true;
    }
  });
  FUZZ_CHECK(threw == threw_on_unit);
  FUZZ_CHECK(threw || on_unit == value);

  oracle::Reading reading;
  if (!oracle::ReadByGrammar(text, sep, reading)) {
    FUZZ_CHECK(threw);
    return 0;
  }

  const std::int64_t n = oracle::PowerOfTen(reading);
  // From n <= -5120 on, scaling gives zero whatever M is, so only M itself can overflow.
  const bool scaled_to_zero = n <= -5120;
  const oracle::Range digits_range = oracle::RangeOfDigitString(reading);
  const oracle::Range value_range =
      scaled_to_zero ? oracle::Range::Inside : oracle::RangeOfValue(reading);
  const bool must_fail =
      digits_range == oracle::Range::Outside || value_range == oracle::Range::Outside;
  const bool may_fail =
      must_fail || digits_range == oracle::Range::Edge || value_range == oracle::Range::Edge;
  if (threw) {
    FUZZ_CHECK(may_fail);
    return 0;
  }
  FUZZ_CHECK(!must_fail);

  FUZZ_CHECK(value.IsFinite());
  FUZZ_CHECK(!value.IsUnnormal());
  FUZZ_CHECK(value.Negative() == reading.negative);  // "-0" and "-." are negative zeros
  if (scaled_to_zero) {
    FUZZ_CHECK(value.IsZero());
    return 0;
  }
  bool overflowed = false;
  const long double want = oracle::CorrectlyRounded(reading, overflowed);
  if (oracle::ExactlyRounded(reading)) {
    FUZZ_CHECK(value == oracle::FromLongDouble(want));
  } else if (!overflowed) {
    FUZZ_CHECK(oracle::Close(oracle::ToLongDouble(value), want, reading.digits.size()));
  }
  return 0;
}
