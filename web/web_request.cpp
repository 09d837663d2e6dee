#include "web_request.h"

#include <clocale>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "added_words.h"
#include "batch.h"
#include "bits_request.h"
#include "carry_text.h"
#include "code_pages.h"
#include "errors.h"
#include "format_settings.h"
#include "last_computation.h"
#include "link.h"
#include "number_text.h"
#include "operations.h"
#include "panel_state.h"
#include "panel_text.h"
#include "repeat.h"
#include "repeated_run.h"
#include "utf.h"

namespace tesmira::web {

namespace {

using Json = nlohmann::json;
using Answer = nlohmann::ordered_json;

std::unique_ptr<LastComputation> last;
PanelState panel;    // what the page's explanation panel shows of `last`
bool czech = false;  // the page's language, {"lang"}
// The value the last press that succeeded wrote into a field, for its tooltip after the page
// changes its separator.
std::optional<double> written;

TFormatSettings Settings(const Json& request) {
  TFormatSettings settings;
  settings.DecimalSeparator = u'.';
  if (const auto it = request.find("sep"); it != request.end() && it->is_string()) {
    std::string why;
    char16_t sep;
    if (!calc::ValidSeparator(FromUtf8(it->get<std::string>()), sep, why))
      throw std::invalid_argument("\"sep\": " + why);
    settings.DecimalSeparator = sep;
  }
  return settings;
}

std::u16string Text(const Json& request, const char* name, std::u16string fallback) {
  const auto it = request.find(name);
  if (it == request.end()) return fallback;
  if (!it->is_string())
    throw std::invalid_argument(std::string("\"") + name + "\" must be a string");
  return FromUtf8(it->get<std::string>());
}

Answer Press(const Json& request) {
  const Json& row = request["press"];
  if (!row.is_number_integer() || FindOperation(row.get<int>()) == nullptr)
    throw std::invalid_argument("\"press\" must be a row number from 1 to 19");
  const TFormatSettings settings = Settings(request);
  last = std::make_unique<LastComputation>();
  panel.Pressed();
  Answer a;
  try {
    const OperationOutcome outcome = RunRecorded(row.get<int>(), Text(request, "x", u""),
                                                 Text(request, "y", u"1"), settings, *last);
    const bool draw = outcome.target == Target::OperandXField;
    a["target"] = draw ? "x" : "result";
    a["text"] = ToUtf8(outcome.text);
    a["file"] = ToUtf8(outcome.explanation_file);
    written = draw ? OperandX : ResultValue;
    a["exact"] = ToUtf8(StoredValueText(outcome.text, *written, settings.DecimalSeparator));
  } catch (const Exception& error) {
    a["error"] = error.ClassName();
    a["message"] = ToUtf8(error.Message);
    a["dialog"] = ToUtf8(ErrorDialogText(error.Message));
    a["file"] = ToUtf8(last->explanation_file);
  }
  return a;
}

// The page's repeat names its row as "row"; the batch's run request ({"run", "repeat"}) is the
// driver's.
bool PageRepeat(const Json& request) {
  return request.contains("repeat") && request.contains("row");
}

// "Repeat…", {"repeat": N, "row": R, "x", "y", "sep"}: the row run N times on its own stored
// result, {"table", "x", "result", "exact", "file"}; where a step failed, the table up to it, x
// of that step, and the error as a failed press answers it. The last step (or the failing one)
// is recorded as a press, so the steps, the anatomy and the carry afterwards are that step's.
// The draw or a count outside the bounds: {"refused": words}, and nothing changes.
Answer Repeat(const Json& request) {
  const Json& row = request["row"];
  if (!row.is_number_integer() || FindOperation(row.get<int>()) == nullptr)
    throw std::invalid_argument("\"row\" must be a row number from 1 to 19");
  if (!Repeatable(row.get<int>())) return Answer{{"refused", RepeatRefused()}};
  const Json& count = request["repeat"];
  if (!count.is_number_integer() || count.get<long long>() < kMinRepeat ||
      count.get<long long>() > kMaxRepeat)
    return Answer{{"refused", RepeatBadCount()}};
  const TFormatSettings settings = Settings(request);
  auto record = std::make_unique<LastComputation>();
  const RepeatedRun r = RunRepeated(row.get<int>(), Text(request, "x", u""),
                                    Text(request, "y", u"1"), count.get<int>(), settings, *record);
  last = std::move(record);
  panel.Pressed();
  Answer a;
  a["table"] = ToUtf8(r.table);
  a["x"] = ToUtf8(r.x_text);
  a["result"] = ToUtf8(r.result_text);
  a["file"] = ToUtf8(last->explanation_file);
  if (!r.run.failure) {
    written = ResultValue;
    a["exact"] = ToUtf8(StoredValueText(r.result_text, *written, settings.DecimalSeparator));
    return a;
  }
  try {
    std::rethrow_exception(r.run.failure);
  } catch (const Exception& error) {
    a["error"] = error.ClassName();
    a["message"] = ToUtf8(error.Message);
    a["dialog"] = ToUtf8(ErrorDialogText(error.Message));
  }
  return a;
}

// "Result to x", {"carry": true, "sep": S}: {"text"}, the carry text of what the last press
// wrote, in the page's separator; nothing before a press and after a failed one, which leaves
// nothing of its own to carry on.
Answer Carry(const Json& request) {
  const TFormatSettings settings = Settings(request);
  if (!last || !last->outcome || !written)
    throw std::invalid_argument(
        "there is no stored result to carry: no press yet, or the last one failed");
  return Answer{{"text", ToUtf8(CarryText(*written, settings))}};
}

// The bit editor: a pattern of a format decoded, {"bits": {"format", "hex"[, "into"]}}, or the
// double the last press wrote in a format, {"bits": {"format", "last": true}}, which is an
// error before a press and after a failed one.
Answer Bits(const Json& request) {
  const char16_t sep = Settings(request).DecimalSeparator;
  const Json& bits = request["bits"];
  if (bits.is_object() && bits.value("last", false)) {
    if (!last || !last->outcome || !written)
      throw std::invalid_argument(
          "there is no stored result: no press yet, or the last one failed");
    return BitsAnswerOf(*written, bits.contains("format") ? bits["format"] : Json(), sep);
  }
  return BitsAnswer(bits, sep);
}

// The steps or the anatomy of the last computation; null before the first.
Answer TextOfLast(std::u16string (*text)(const LastComputation&)) {
  Answer a;
  if (last)
    a["text"] = ToUtf8(text(*last));
  else
    a["text"] = nullptr;
  return a;
}

// F2 or F3 on the page: what the panel shows next, {"shows": "explanation", "file"} for the
// page to read, or {"shows": "steps" | "anatomy", "text"}; {"shows": null} before the first
// press. The page shows the explanation or its dialog, so the state follows at once.
Answer Panel(const Json& request) {
  const Json& key = request["panel"];
  const std::optional<PanelShows> shows =
      key.is_string() ? ViewNamed(key.get<std::string>()) : std::nullopt;
  if (!shows || *shows == PanelShows::Explanation)
    throw std::invalid_argument("\"panel\" must be \"steps\" or \"anatomy\"");
  Answer a;
  if (!last) {
    a["shows"] = nullptr;
    return a;
  }
  const PanelShows next = panel.AfterKey(*shows);
  panel.Show(next);
  a["shows"] = ViewName(next);
  if (next == PanelShows::Explanation)
    a["file"] = ToUtf8(last->explanation_file);
  else
    a["text"] = ToUtf8(next == PanelShows::Steps ? StepsText(*last) : AnatomyText(*last));
  return a;
}

Answer OpenError(const Json& request) {
  const std::u16string message =
      FormatMessage(LoadMessage(MessageId::FileOpen),
                    {Text(request, "open_error", u""), Text(request, "reason", u"")});
  Answer a;
  a["dialog"] = ToUtf8(ErrorDialogText(message));
  return a;
}

Answer Refused(const Json& request) {
  const Json& what = request["refused"];
  std::u16string message;
  if (what == "field")
    message = u"Text exceeds field capacity of " + FromUtf8(std::to_string(kFieldCapacity)) +
              u" characters; the field keeps its text";
  else if (what == "text")
    message = LoadMessage(MessageId::MemoCapacity);
  else
    throw std::invalid_argument("\"refused\" must be \"field\" or \"text\"");
  Answer a;
  a["dialog"] = ToUtf8(ErrorDialogText(message));
  return a;
}

Answer Language(const Json& request) {
  const std::string lang = request["lang"].is_string() ? request["lang"].get<std::string>() : "";
  if (lang != "cs" && lang != "en")
    throw std::invalid_argument("\"lang\" must be \"cs\" or \"en\"");
  // The catalog follows LC_MESSAGES; the English wording is the message id itself.
  // A named English locale, not "C": the C library keeps the last named one for "C".
  std::setlocale(LC_MESSAGES, lang == "cs" ? "cs_CZ.UTF-8" : "en_US.UTF-8");
  czech = lang == "cs";
  Answer a;
  a["ok"] = true;
  return a;
}

// A field's text in another separator, {"respell": text, "from": sep, "to": sep}: the same
// text with its separator swapped where it is a number in the old one and the swapped text reads
// as the same number in the new one, else the text as it is, so that nothing typed is lost.
Answer Respell(const Json& request) {
  const TFormatSettings from = Settings(Json{{"sep", request.value("from", ".")}});
  const char16_t to = Settings(Json{{"sep", request.value("to", ".")}}).DecimalSeparator;
  return Answer{{"text", ToUtf8(InSeparator(Text(request, "respell", u""), from, to))}};
}

// The link to what the page shows, {"link": {"lang", "row", "x", "y", "view", "seed", "repeat"}}
// (each but "lang" optional), as tesmira-calc --link writes it: {"query": "?lang=..."}.
Answer Link(const Json& request) {
  const Json& given = request.at("link");
  LinkState state;
  state.lang = given.at("lang").get<std::string>();
  state.row = given.value("row", 0);
  if (given.contains("x")) state.x = given["x"].get<std::string>();
  if (given.contains("y")) state.y = given["y"].get<std::string>();
  state.view = ViewNamed(given.value("view", "explanation")).value_or(PanelShows::Explanation);
  if (given.contains("seed")) state.seed = given["seed"].get<std::uint32_t>();
  if (given.contains("repeat")) state.repeat = given["repeat"].get<int>();
  return Answer{{"query", LinkQuery(state)}};
}

// The page's separator changed, {"separator": sep, "shown": text}: the last computation's steps
// and anatomy are written with it from now on, and the tooltip of the field the last press
// wrote, which now shows `shown`, is given again; {"exact": null} before any press wrote one.
Answer Separator(const Json& request) {
  const char16_t sep = Settings(Json{{"sep", request["separator"]}}).DecimalSeparator;
  if (last) last->separator = sep;
  Answer a;
  if (written)
    a["exact"] = ToUtf8(StoredValueText(Text(request, "shown", u""), *written, sep));
  else
    a["exact"] = nullptr;
  return a;
}

std::u16string DecodeUnmarked(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return FromUtf8(bytes);
  return DecodeCodePage(bytes, czech ? CodePage::Windows1250 : CodePage::Windows1252);
}

}  // namespace

std::string DecodedText(std::string_view bytes) {
  return ToUtf8(DecodePanelText(bytes, DecodeUnmarked));
}

std::string Request(std::string_view line) {
  Json request = Json::parse(line, nullptr, false);
  if (!request.is_object() ||
      !(request.contains("press") || request.contains("steps") ||
        request.contains("anatomy_of_last") || request.contains("open_error") ||
        request.contains("panel") || request.contains("lang") || request.contains("refused") ||
        request.contains("respell") || request.contains("separator") || request.contains("link") ||
        request.contains("carry") || request.contains("bits") || PageRepeat(request))) {
    TFormatSettings defaults;
    defaults.DecimalSeparator = u'.';
    return calc::AnswerLine(line, defaults);
  }
  Answer a;
  try {
    if (request.contains("press"))
      a = Press(request);
    else if (PageRepeat(request))
      a = Repeat(request);
    else if (request.contains("steps"))
      a = TextOfLast(StepsText);
    else if (request.contains("anatomy_of_last"))
      a = TextOfLast(AnatomyText);
    else if (request.contains("panel"))
      a = Panel(request);
    else if (request.contains("open_error"))
      a = OpenError(request);
    else if (request.contains("refused"))
      a = Refused(request);
    else if (request.contains("respell"))
      a = Respell(request);
    else if (request.contains("link"))
      a = Link(request);
    else if (request.contains("separator"))
      a = Separator(request);
    else if (request.contains("carry"))
      a = Carry(request);
    else if (request.contains("bits"))
      a = Bits(request);
    else
      a = Language(request);
  } catch (const std::exception& e) {
    a = Answer{{"error", "request"}, {"message", e.what()}};
  }
  return a.dump(-1, ' ', false, Answer::error_handler_t::replace);
}

}  // namespace tesmira::web
