// The number format settings, filled from the user's locale.
#pragma once

namespace tesmira {

struct TFormatSettings {
  char16_t DecimalSeparator = u'.';   // the only separator read in operand text and written out
  char16_t ThousandSeparator = u',';  // read from the locale, never used in numbers
};

// Why a character cannot be the decimal separator. The number grammar's own characters (a
// digit of any script, a sign, "E", "e", a space of any width) would make texts ambiguous; a
// control or format character, a line or paragraph separator, a surrogate or a noncharacter
// cannot be seen or typed into a field.
enum class SeparatorFault { None, ControlCharacter, GrammarCharacter };
// SeparatorFaultOf(u',') -> None; SeparatorFaultOf(u'e') -> GrammarCharacter;
// SeparatorFaultOf(u'\u202E') -> ControlCharacter.
SeparatorFault SeparatorFaultOf(char16_t c);

// The process's record. Only start-up and the locale refresh write it.
extern TFormatSettings FormatSettings;

// Fills the record from the LC_NUMERIC locale of the environment as it is now (LC_ALL,
// LC_NUMERIC, LANG). A symbol the locale does not give, or one longer than one UTF-16 unit once
// decoded from the locale's codeset, keeps the default ("." and ",").
void GetFormatSettings(TFormatSettings& settings);

}  // namespace tesmira
