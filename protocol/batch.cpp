#include "batch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>

#include "carry_text.h"
#include "extended.h"
#include "generator.h"
#include "line_reader.h"
#include "number_text.h"
#include "repeat.h"
#include "repeat_text.h"
#include "trace_output.h"
#include "unit.h"
#include "utf.h"

namespace tesmira::calc {

namespace {

using Json = nlohmann::json;
// Answers keep their members in the documented order, which is easier to read in a log.
using Answer = nlohmann::ordered_json;

// A request that the protocol does not accept; becomes {"error": "request"}.
struct RequestError {
  std::string message;
};

[[noreturn]] void Reject(std::string message) {
  throw RequestError{std::move(message)};
}

Answer ErrorAnswer(const Exception& error) {
  Answer a;
  a["error"] = error.ClassName();
  a["message"] = ToUtf8(error.Message);
  return a;
}

const Json* Member(const Json& request, const char* name) {
  const auto it = request.find(name);
  return it == request.end() ? nullptr : &*it;
}

std::u16string StringMember(const Json& value, const char* name) {
  if (!value.is_string()) Reject(std::string("\"") + name + "\" must be a string");
  return FromUtf8(value.get_ref<const std::string&>());
}

// Reads a whole JSON number in [low, high]; floats such as 1.0 are refused, since a row, a seed
// or a bound is never fractional and a silent truncation would hide a mistake.
bool IntegerIn(const Json& value, std::int64_t low, std::int64_t high, std::int64_t& out) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(high)) return false;
    out = static_cast<std::int64_t>(u);
  } else if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
  } else {
    return false;
  }
  return out >= low && out <= high;
}

TFormatSettings RequestSettings(const Json& request, const TFormatSettings& defaults) {
  TFormatSettings settings = defaults;
  if (const Json* sep = Member(request, "sep")) {
    std::string why;
    if (!ValidSeparator(StringMember(*sep, "sep"), settings.DecimalSeparator, why))
      Reject("\"sep\": " + why);
  }
  return settings;
}

// Reads the operand `name` ("x" or "y") of a run request, given as its text or, as
// `name`_bits, as the 64 bits of a double; the bits become the double's carry text, which the
// run then reads back as exactly that double, as a field holding it would. False when neither
// is given.
bool OperandMember(const Json& request, const std::string& name, const TFormatSettings& settings,
                   std::u16string& out) {
  const std::string bits_name = name + "_bits";
  const Json* text = Member(request, name.c_str());
  const Json* bits = Member(request, bits_name.c_str());
  if (text != nullptr && bits != nullptr)
    Reject("\"" + name + "\" and \"" + bits_name + "\" exclude each other; give one of them");
  if (text != nullptr) {
    out = StringMember(*text, name.c_str());
    return true;
  }
  if (bits == nullptr) return false;
  double value;
  if (!bits->is_string() || !DoubleFromHex(bits->get_ref<const std::string&>(), value))
    Reject("\"" + bits_name + "\" must be a double's 64 bits as 16 hexadecimal digits");
  if (!std::isfinite(value))
    Reject("\"" + bits_name + "\" " + bits->get<std::string>() + " is " +
           (std::isnan(value) ? "a NaN" : "an infinity") +
           ", which no operand field can hold; give the bits of a finite double");
  out = CarryText(value, settings);
  return true;
}

const char* DirectionName(int direction) {
  return direction < 0 ? "down" : direction > 0 ? "up" : "exact";
}

// A number the run may not follow: null where it is not.
Json OptionalNumber(const std::optional<double>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The steps the table shows, each with the fields of its row; the step that failed has no
// stored result, so it lists its x alone.
Answer StepsJson(const RepeatRun& run, const TFormatSettings& settings) {
  Answer steps = Answer::array();
  for (const std::size_t i : ShownSteps(run)) {
    const RepeatStep& s = run.steps[i];
    const RepeatStepWords words = WordsOf(s, settings);
    Answer o;
    o["step"] = s.step;
    o["x"] = words.x;
    if (s.failed) {
      o["failed"] = true;
    } else {
      o["double"] = DoubleToHex(s.result);
      o["rounding_ulp"] = s.rounding_ulp;
      o["direction"] = DirectionName(s.direction);
      o["extended_rounded"] = s.extended_rounded;
      o["from_extended"] = s.from_extended;
      o["underflow"] = s.underflow;
      o["distance_ulp"] = OptionalNumber(s.distance_ulp);
      o["relative"] = OptionalNumber(s.relative);
    }
    steps.push_back(std::move(o));
  }
  return steps;
}

// {"run": R, ..., "repeat": N}: the row repeated on its own stored result. The last step is
// run again as a press, from its x's carry text (which reads back as that x), for the members
// of a run answer; a failing step's error is the run's.
Answer Repeat(const OperationRow& op, const Json& count, std::u16string_view x,
              std::u16string_view y, const TFormatSettings& settings) {
  std::int64_t n = 0;
  if (!IntegerIn(count, kMinRepeat, kMaxRepeat, n))
    Reject("\"repeat\" must be a whole number from " + std::to_string(kMinRepeat) + " to " +
           std::to_string(kMaxRepeat));
  if (!Repeatable(op.row)) Reject(RepeatRefused());
  const RepeatRun run = RepeatOperation(op.row, x, y, static_cast<int>(n), settings);
  const std::size_t shown = ShownSteps(run).size();
  Answer a;
  if (run.failure) {
    try {
      std::rethrow_exception(run.failure);
    } catch (const Exception& error) {
      a = ErrorAnswer(error);
    }
  } else {
    const OperationOutcome outcome =
        RunOperation(op.row, CarryText(run.steps.back().x, settings), y, settings);
    a["target"] = "result";
    a["text"] = ToUtf8(outcome.text);
    a["double"] = DoubleToHex(ResultValue);
    a["carry"] = ToUtf8(CarryText(ResultValue, settings));
    a["file"] = ToUtf8(outcome.explanation_file);
  }
  a["steps"] = StepsJson(run, settings);
  a["steps_left_out"] = run.steps.size() - shown;
  a["exact_until"] = run.exact_until;
  if (run.failure) a["failed_step"] = run.failed_step;
  return a;
}

// Also answers {"trace": R, ...}: the same run, its answer led by every step (trace_output.h).
Answer Run(const Json& request, const TFormatSettings& defaults) {
  const std::string kind = request.contains("trace") ? "trace" : "run";
  const Json& row = request[kind];
  const OperationRow* op = nullptr;
  std::int64_t number = 0;
  if (IntegerIn(row, 1, kOperationCount, number))
    op = FindOperation(static_cast<int>(number));
  else if (row.is_string())
    op = ResolveRow(FromUtf8(row.get_ref<const std::string&>()));
  if (op == nullptr)
    Reject(std::string(1, '"').append(kind).append(
        "\" must be a row number from 1 to 19 or a button caption"));

  const TFormatSettings settings = RequestSettings(request, defaults);
  std::u16string x, y = u"1";
  if (!OperandMember(request, "x", settings, x) && op->kind == OperationKind::Compute)
    Reject("a " + kind + " request of row " + std::to_string(op->row) +
           " needs \"x\" or \"x_bits\"");
  OperandMember(request, "y", settings, y);
  if (const Json* count = Member(request, "repeat")) return Repeat(*op, *count, x, y, settings);

  Trace trace;
  Answer a;
  OperationOutcome outcome;
  try {
    if (kind == "trace") {
      outcome = TraceOperation(op->row, x, y, settings, trace);
      a["trace"] = TraceJson(trace, settings.DecimalSeparator);
    } else {
      outcome = RunOperation(op->row, x, y, settings);
    }
  } catch (const Exception& error) {
    if (kind == "trace") a["trace"] = TraceJson(trace, settings.DecimalSeparator);
    a.update(ErrorAnswer(error));
    return a;
  }
  a["target"] = outcome.target == Target::OperandXField ? "x" : "result";
  a["text"] = ToUtf8(outcome.text);
  // What the press stored, so that a script carries it on as the window's "Result to x" does:
  // row 17 draws into x, every other row stores the result.
  const double stored = outcome.target == Target::OperandXField ? OperandX : ResultValue;
  a["double"] = DoubleToHex(stored);
  // A successful press stores a finite double; the check keeps an answer from ever naming a
  // text that no field could hold.
  if (std::isfinite(stored)) a["carry"] = ToUtf8(CarryText(stored, settings));
  a["file"] = ToUtf8(outcome.explanation_file);
  return a;
}

Answer Parse(const Json& request, const TFormatSettings& defaults) {
  const std::u16string text = StringMember(request["parse"], "parse");
  const TFormatSettings settings = RequestSettings(request, defaults);
  Extended value;
  try {
    value = ParseNumber(text, settings);
  } catch (const Exception& error) {
    return ErrorAnswer(error);
  }
  Answer a;
  a["extended"] = ToHex(value);
  // The store the calculator makes into OperandX: it rounds once more and overflows above the
  // largest double, which ParseNumber itself accepts.
  double stored;
  bool overflow;
  {
    Unit session;
    stored = session.Store(value);
    overflow = session.TakeFlags().overflow;
  }
  if (overflow) {
    const EOverflow error;
    a["error"] = error.ClassName();
    a["message"] = ToUtf8(error.Message);
  } else {
    a["double"] = DoubleToHex(stored);
  }
  return a;
}

Answer Format(const Json& request, const TFormatSettings& defaults) {
  const Json& bits = request["format"];
  double value;
  if (!bits.is_string() || !DoubleFromHex(bits.get_ref<const std::string&>(), value))
    Reject("\"format\" must be a double's 64 bits as 16 hexadecimal digits");
  const TFormatSettings settings = RequestSettings(request, defaults);
  Answer a;
  a["text"] = ToUtf8(FormatNumber(Widen(value), settings));
  return a;
}

// {"anatomy": TEXT}: the double TEXT is stored as, taken apart (trace_output.h).
Answer Anatomy(const Json& request, const TFormatSettings& defaults) {
  const std::u16string text = StringMember(request["anatomy"], "anatomy");
  return AnatomyJson(text, RequestSettings(request, defaults));
}

Answer Seed(const Json& request, const TFormatSettings&) {
  std::int64_t seed;
  if (!IntegerIn(request["seed"], 0, 0xFFFFFFFF, seed))
    Reject("\"seed\" must be a whole number from 0 to 4294967295");
  GeneratorSeed = static_cast<std::uint32_t>(seed);
  Answer a;
  a["ok"] = true;
  return a;
}

Answer Draw(const Json& request, const TFormatSettings&) {
  const Json& kind = request["draw"];
  const Json* n = Member(request, "n");
  Answer a;
  if (kind == "int") {
    std::int64_t bound;
    if (n == nullptr || !IntegerIn(*n, 1, 0x7FFFFFFF, bound))
      Reject("\"n\" must be a whole number from 1 to 2147483647");
    a["value"] = RandomInt(static_cast<std::int32_t>(bound));
  } else if (kind == "fraction") {
    if (n != nullptr) Reject("a fraction draw takes no \"n\"");
    a["value"] = DoubleToHex(RandomFraction());
  } else {
    Reject("\"draw\" must be \"int\" or \"fraction\"");
  }
  return a;
}

struct RequestKind {
  const char* key;
  std::array<const char*, 7> members;  // every member it takes, the key first
  Answer (*answer)(const Json& request, const TFormatSettings& defaults);
};

constexpr std::array<RequestKind, 7> kRequestKinds{{
    {"run", {"run", "x", "y", "x_bits", "y_bits", "sep", "repeat"}, Run},
    {"trace", {"trace", "x", "y", "x_bits", "y_bits", "sep"}, Run},
    {"parse", {"parse", "sep"}, Parse},
    {"format", {"format", "sep"}, Format},
    {"anatomy", {"anatomy", "sep"}, Anatomy},
    {"seed", {"seed"}, Seed},
    {"draw", {"draw", "n"}, Draw},
}};

Answer Answer1(std::string_view line, const TFormatSettings& defaults) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos)
    Reject("empty line; expected one JSON object");
  // The parser would take a NUL for the end of its input and drop the rest of the line unread.
  if (const auto nul = line.find('\0'); nul != std::string_view::npos)
    Reject("not JSON: a NUL byte at byte " + std::to_string(nul + 1) + " of the line");
  Json request;
  try {
    // A request's members are strings and numbers: whatever lies deeper is refused unread, so
    // it is not kept either (a 16 MiB array would take 300 MB).
    request = Json::parse(line, [](int depth, Json::parse_event_t, Json&) { return depth <= 1; });
  } catch (const Json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and why,
    // also for a number beyond a double ("number overflow parsing '1e400'").
    std::string what = e.what();
    if (const auto end = what.find("] "); !what.empty() && what[0] == '[' && end != what.npos)
      what.erase(0, end + 2);
    Reject(dynamic_cast<const Json::parse_error*>(&e) != nullptr ? "not JSON: " + what : what);
  }
  if (!request.is_object()) Reject("a request must be a JSON object");

  const RequestKind* kind = nullptr;
  for (const auto& k : kRequestKinds) {
    if (!request.contains(k.key)) continue;
    if (kind != nullptr)
      Reject(std::string("a request has one of \"run\", \"trace\", \"parse\", \"format\", "
                         "\"anatomy\", \"seed\", \"draw\"; this one has \"") +
             kind->key + "\" and \"" + k.key + "\"");
    kind = &k;
  }
  if (kind == nullptr)
    Reject(
        "unknown request; expected one of \"run\", \"trace\", \"parse\", \"format\", "
        "\"anatomy\", \"seed\", \"draw\"");
  // A misspelt member would otherwise be ignored silently and its default used instead.
  for (const auto& item : request.items()) {
    const std::string& name = item.key();
    const bool taken = std::any_of(kind->members.begin(), kind->members.end(),
                                   [&](const char* m) { return m != nullptr && name == m; });
    if (!taken) Reject("a \"" + std::string(kind->key) + "\" request takes no \"" + name + "\"");
  }
  return kind->answer(request, defaults);
}

}  // namespace

const OperationRow* ResolveRow(std::u16string_view text) {
  if (!text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    int row = 0;
    for (char16_t c : text) row = row * 10 + (c - u'0');
    return FindOperation(row);
  }
  return FindOperationByCaption(text);
}

bool ValidSeparator(std::u16string_view text, char16_t& out, std::string& why) {
  if (text.size() != 1) {
    why = "the separator must be a single character (one UTF-16 unit)";
    return false;
  }
  switch (SeparatorFaultOf(text[0])) {
    case SeparatorFault::ControlCharacter:
      why = "the separator must not be a control character";
      return false;
    case SeparatorFault::GrammarCharacter:
      why = "the separator must not be a digit, a sign, \"E\", \"e\" or a space";
      return false;
    case SeparatorFault::None:
      break;
  }
  out = text[0];
  return true;
}

std::string AnswerLine(std::string_view line, const TFormatSettings& defaults) {
  Answer a;
  try {
    a = Answer1(line, defaults);
  } catch (const RequestError& e) {
    a = Answer{{"error", "request"}, {"message", e.message}};
  } catch (const std::exception& e) {
    a = Answer{{"error", "request"}, {"message", std::string("internal error: ") + e.what()}};
  }
  // The parser's messages quote input bytes, which need not be UTF-8.
  return a.dump(-1, ' ', false, Answer::error_handler_t::replace);
}

std::string TooLongAnswer(std::size_t limit) {
  const Answer a{{"error", "request"},
                 {"message", "the line was too long: more than " + std::to_string(limit) +
                                 " bytes; it was skipped to its end"}};
  return a.dump();
}

BatchResult RunBatch(LineReader& reader, std::ostream& out, const TFormatSettings& defaults,
                     std::size_t limit) {
  std::string line;
  for (;;) {
    switch (reader.Next(line)) {
      case LineReader::Result::Line:
        out << AnswerLine(line, defaults) << '\n' << std::flush;
        break;
      case LineReader::Result::TooLong:
        out << TooLongAnswer(limit) << '\n' << std::flush;
        break;
      case LineReader::Result::End:
        return {BatchEnd::InputEnded, 0};
      case LineReader::Result::Error:
        return {BatchEnd::InputFailed, reader.ReadError()};
    }
    if (!out) return {BatchEnd::OutputFailed, 0};
  }
}

bool RunBatch(std::istream& in, std::ostream& out, const TFormatSettings& defaults) {
  LineReader reader(ReadFromStream(in));
  return RunBatch(reader, out, defaults).end != BatchEnd::OutputFailed;
}

}  // namespace tesmira::calc
