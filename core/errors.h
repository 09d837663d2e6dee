// The error kinds and the program's message table.
//
// A failure is reported only by throwing one of these; the user-interface thread catches it
// where it dispatched the handler and shows `Message` in the error dialog.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tesmira {

// Numbers under which the message table holds the program's texts.
enum class MessageId : int {
  MemoCapacity = 65302,  // "Text exceeds memo capacity"
  FileOpen = 65413,      // "Cannot open file "%s". %s"
  FileRead = 65414,      // "Cannot read file "%s". %s"
  InvalidFloat = 65520,  // "'%s' is not a valid floating point value"
  InvalidOp = 65532,     // "Invalid floating point operation"
  ZeroDivide = 65533,    // "Floating point division by zero"
  Overflow = 65534,      // "Floating point overflow"
  Underflow = 65535,     // "Floating point underflow"
};

// Returns the message format held under the number.
std::u16string_view LoadMessage(MessageId id);
// Replaces each "%s" of the format, in order, with the next argument.
std::u16string FormatMessage(std::u16string_view format,
                             std::initializer_list<std::u16string_view> args);

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message);
  // The kind's name, as a person reads it in a report: "EConvertError".
  virtual const char* ClassName() const { return "Exception"; }
  const char* what() const noexcept override { return utf8_.c_str(); }

  std::u16string Message;

 private:
  std::string utf8_;
};

#define TESMIRA_ERROR_KIND(Kind, Parent)                     \
  class Kind : public Parent {                               \
   public:                                                   \
    using Parent::Parent;                                    \
    const char* ClassName() const override { return #Kind; } \
  };

TESMIRA_ERROR_KIND(EExternal, Exception)
TESMIRA_ERROR_KIND(EMathError, EExternal)
TESMIRA_ERROR_KIND(EConvertError, Exception)
TESMIRA_ERROR_KIND(EInvalidOperation, Exception)
TESMIRA_ERROR_KIND(EStreamError, Exception)
TESMIRA_ERROR_KIND(EFileStreamError, EStreamError)
TESMIRA_ERROR_KIND(EFOpenError, EFileStreamError)
TESMIRA_ERROR_KIND(EReadError, EFileStreamError)

// The floating-point kinds carry their fixed message from the table.
#define TESMIRA_MATH_ERROR_KIND(Kind, Id)                              \
  class Kind : public EMathError {                                     \
   public:                                                             \
    Kind() : EMathError(std::u16string(LoadMessage(MessageId::Id))) {} \
    const char* ClassName() const override { return #Kind; }           \
  };

TESMIRA_MATH_ERROR_KIND(EInvalidOp, InvalidOp)
TESMIRA_MATH_ERROR_KIND(EZeroDivide, ZeroDivide)
TESMIRA_MATH_ERROR_KIND(EOverflow, Overflow)
TESMIRA_MATH_ERROR_KIND(EUnderflow, Underflow)

#undef TESMIRA_ERROR_KIND
#undef TESMIRA_MATH_ERROR_KIND

// The text the error dialog shows for a message: a full stop is added unless the message is empty
// or its last UTF-16 unit is "." or one below it (such as "!" or ")"):
//   ErrorDialogText(u"Floating point overflow") -> "Floating point overflow."
//   ErrorDialogText(u"Out of memory.") -> "Out of memory."
std::u16string ErrorDialogText(std::u16string_view message);

// The conversion error for an operand text, quoted whole and unchanged.
EConvertError InvalidFloatError(std::u16string_view text);

}  // namespace tesmira
