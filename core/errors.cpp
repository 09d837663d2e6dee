/*
 * Looks up message formats by number, fills in their arguments and builds the exceptions and
 * dialog text that carry them. InvalidFloatError shows the whole path: look up, format, wrap in
 * the exception.
 */
#include "errors.h"

#include <array>
#include <utility>

#include "utf.h"

namespace tesmira {

namespace {

struct MessageRow {
  MessageId id;
  std::u16string_view text;
};

constexpr std::array<MessageRow, 8> kMessageTable{{
    {MessageId::MemoCapacity, u"Text exceeds memo capacity"},
    {MessageId::FileOpen, u"Cannot open file \"%s\". %s"},
    {MessageId::FileRead, u"Cannot read file \"%s\". %s"},
    {MessageId::InvalidFloat, u"'%s' is not a valid floating point value"},
    {MessageId::InvalidOp, u"Invalid floating point operation"},
    {MessageId::ZeroDivide, u"Floating point division by zero"},
    {MessageId::Overflow, u"Floating point overflow"},
    {MessageId::Underflow, u"Floating point underflow"},
}};

}  // namespace

std::u16string_view LoadMessage(MessageId id) {
  for (const auto& row : kMessageTable)
    if (row.id == id) return row.text;
  // A number without a row gives an empty view, not an error.
  return {};
}

std::u16string FormatMessage(std::u16string_view format,
                             std::initializer_list<std::u16string_view> args) {
  std::u16string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
      // With the arguments used up, a "%s" vanishes from the text. Inserted text is not scanned
      // again, so a "%s" inside a file name stays as it is.
      if (next != args.end()) out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// `utf8_` is made from the member because `message` has been moved from; this needs `Message`
// declared before `utf8_`.
Exception::Exception(std::u16string message)
    : Message(std::move(message)), utf8_(ToUtf8(Message)) {}

std::u16string ErrorDialogText(std::u16string_view message) {
  std::u16string text(message);
  if (!text.empty() && text.back() > u'.') text += u'.';
  return text;
}

EConvertError InvalidFloatError(std::u16string_view text) {
  return EConvertError(FormatMessage(LoadMessage(MessageId::InvalidFloat), {text}));
}

}  // namespace tesmira
