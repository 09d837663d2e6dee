#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "errors.h"
#include "format_settings.h"
#include "utf.h"

namespace tesmira {
namespace {

TEST(Utf, RoundTripsAndReplacesInvalidBytes) {
  EXPECT_EQ(FromUtf8("V\xC3\xBDsledek"), u"V\u00FDsledek");
  EXPECT_EQ(ToUtf8(u"p\u0159\u00EDslu\u0161n\u00FD"), "p\xC5\x99\xC3\xADslu\xC5\xA1n\xC3\xBD");
  EXPECT_EQ(FromUtf8("a\xFF"
                     "b"),
            u"a\uFFFDb");
  EXPECT_EQ(FromUtf8("\xE2\x82"), u"\uFFFD");                  // truncated sequence, one U+FFFD
  EXPECT_EQ(FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(FromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
  EXPECT_TRUE(IsValidUtf8("ok \xC3\xBD"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));
}

TEST(Messages, TableAndPlaceholders) {
  EXPECT_EQ(LoadMessage(MessageId::InvalidFloat), u"'%s' is not a valid floating point value");
  EXPECT_EQ(LoadMessage(MessageId::FileOpen), u"Cannot open file \"%s\". %s");
  EXPECT_EQ(LoadMessage(MessageId::MemoCapacity), u"Text exceeds memo capacity");
  EXPECT_EQ(LoadMessage(MessageId::Underflow), u"Floating point underflow");
  EXPECT_EQ(FormatMessage(LoadMessage(MessageId::FileOpen), {u"/tmp/a.txt", u"No such file"}),
            u"Cannot open file \"/tmp/a.txt\". No such file");
  // A placeholder in an argument stays as it is.
  EXPECT_EQ(FormatMessage(u"'%s'", {u"%s"}), u"'%s'");
}

TEST(Messages, DialogTextEndsInAFullStop) {
  // "." is the boundary: what ends at or below it keeps its end, the rest gets the stop.
  EXPECT_EQ(ErrorDialogText(u"Floating point overflow"), u"Floating point overflow.");
  EXPECT_EQ(ErrorDialogText(u"'x' is not a valid floating point value"),
            u"'x' is not a valid floating point value.");
  EXPECT_EQ(ErrorDialogText(u"Done."), u"Done.");
  EXPECT_EQ(ErrorDialogText(u"a-"), u"a-");
  EXPECT_EQ(ErrorDialogText(u"1/"), u"1/.");
  EXPECT_EQ(ErrorDialogText(u""), u"");
}

TEST(Errors, KindsFormATree) {
  const EZeroDivide zero;
  EXPECT_EQ(zero.Message, u"Floating point division by zero");
  EXPECT_NE(dynamic_cast<const EMathError*>(&zero), nullptr);
  EXPECT_NE(dynamic_cast<const EExternal*>(&zero), nullptr);
  const EFOpenError open(u"x");
  EXPECT_NE(dynamic_cast<const EFileStreamError*>(&open), nullptr);
  EXPECT_NE(dynamic_cast<const EStreamError*>(&open), nullptr);
  EXPECT_STREQ(open.ClassName(), "EFOpenError");
  EXPECT_STREQ(InvalidFloatError(u"\u00FD").what(),
               "'\xC3\xBD' is not a valid floating point value");
}

// Runs GetFormatSettings with LC_ALL set to the locale, or skips when it is not installed.
bool SettingsFor(const char* locale, TFormatSettings& out) {
  if (std::setlocale(LC_NUMERIC, locale) == nullptr) return false;
  std::setlocale(LC_NUMERIC, "C");
  setenv("LC_ALL", locale, 1);
  GetFormatSettings(out);
  unsetenv("LC_ALL");
  return true;
}

TEST(FormatSettings, FollowTheLocale) {
  TFormatSettings s;
  ASSERT_TRUE(SettingsFor("C", s));
  EXPECT_EQ(s.DecimalSeparator, u'.');
  EXPECT_EQ(s.ThousandSeparator, u',');  // C gives none
  if (!SettingsFor("cs_CZ.UTF-8", s)) GTEST_SKIP() << "cs_CZ.UTF-8 is not installed";
  EXPECT_EQ(s.DecimalSeparator, u',');
  // A no-break space is several bytes but one UTF-16 unit.
  EXPECT_TRUE(s.ThousandSeparator == u'\u00A0' || s.ThousandSeparator == u'\u202F');
}

TEST(FormatSettings, SeparatorMustStayOutOfTheGrammar) {
  for (const char16_t c : {u'.', u',', u';', u'_', u'\u00B7', u'\u066B', u'\u066C', u'\u2396',
                           u'\uFFFD', u'\uFDF0', u'\uE000'})
    EXPECT_EQ(SeparatorFaultOf(c), SeparatorFault::None) << int{c};
  // Digits of every script and spaces of every width, beside the ASCII grammar.
  for (const char16_t c : {u'0', u'9', u'+', u'-', u'E', u'e', u' ', u'\u0660', u'\u06F9',
                           u'\u0966', u'\uFF10', u'\u00A0', u'\u2007', u'\u202F', u'\u3000'})
    EXPECT_EQ(SeparatorFaultOf(c), SeparatorFault::GrammarCharacter) << int{c};
  // C0, DEL and C1 controls; bidi, zero-width and other format characters; line and paragraph
  // separators; surrogates; noncharacters.
  for (const char16_t c :
       {u'\0',     u'\t',     u'\x1F',   u'\x7F',   u'\x80',          u'\x85',          u'\x9F',
        u'\u00AD', u'\u061C', u'\u200B', u'\u200E', u'\u2028',        u'\u2029',        u'\u202E',
        u'\u2066', u'\u2069', u'\uFEFF', u'\uFFF9', char16_t{0xD800}, char16_t{0xDFFF}, u'\uFDD0',
        u'\uFDEF', u'\uFFFE', u'\uFFFF'})
    EXPECT_EQ(SeparatorFaultOf(c), SeparatorFault::ControlCharacter) << int{c};
}

TEST(FormatSettings, UnknownLocaleKeepsTheDefaults) {
  TFormatSettings s{u';', u';'};
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  GetFormatSettings(s);
  unsetenv("LC_ALL");
  EXPECT_EQ(s.DecimalSeparator, u'.');
  EXPECT_EQ(s.ThousandSeparator, u',');
}

}  // namespace
}  // namespace tesmira
