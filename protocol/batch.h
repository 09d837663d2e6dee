// The driver's line protocol: one JSON request a line in, one JSON answer a line out.
//
// Kept apart from the command line so that the fuzzers and tests can feed it lines directly.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "errors.h"
#include "format_settings.h"
#include "line_reader.h"
#include "operations.h"

namespace tesmira::calc {

// Resolves a row argument: a row number 1 ... 19 or a button caption; nullptr for neither.
const OperationRow* ResolveRow(std::u16string_view text);

// Checks a separator given by the user: one UTF-16 unit that the number grammar does not
// already use (no digit, sign, exponent letter, space or control character). On failure
// `why` says what is wrong.
bool ValidSeparator(std::u16string_view text, char16_t& out, std::string& why);

// Answers one request line (without its line break). Never throws: a line that is not a
// request gets {"error": "request", ...}. `defaults` supplies the separator when the request
// names none. The answer is valid UTF-8 JSON on one line, without a line break.
std::string AnswerLine(std::string_view line, const TFormatSettings& defaults);

// The answer to a line longer than `limit` bytes, which was skipped unread.
std::string TooLongAnswer(std::size_t limit);

enum class BatchEnd { InputEnded, OutputFailed, InputFailed };
struct BatchResult {
  BatchEnd end;
  int read_error;  // the errno of a failed read
};

// Answers every line of `reader` on `out`, flushing after each answer, a line too long for the
// reader included, until the input ends, reading it fails or the output cannot be written.
// `limit` is the reader's, for the answer to a line past it.
BatchResult RunBatch(LineReader& reader, std::ostream& out, const TFormatSettings& defaults,
                     std::size_t limit = kMaxRequestBytes);

// Answers every line of `in` on `out`, flushing after each answer. Returns false when the
// output could not be written.
bool RunBatch(std::istream& in, std::ostream& out, const TFormatSettings& defaults);

}  // namespace tesmira::calc
