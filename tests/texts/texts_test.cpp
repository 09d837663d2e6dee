// Keeps the text files loadable and true to the program: the twenty Czech files in texts/ and
// the English ones of the same names in texts/en/.
//
// How an explanation file is laid out: a few lines of prose, then one or more fragments, then
// the experiments. A fragment begins after a line that ends in the path of a core source in
// parentheses and a colon, such as
//
//   Fragment programu (core/operations.cpp):
//   Instrukce procesoru, na kterou se sčítání převede (core/x87/x87.h):
//
// and runs to the next such line, to the experiments' heading or to the end of the file; blank
// lines at either end of it do not count. Every fragment must occur in the named source as
// consecutive lines, character for character except for trailing blanks and CR, and for the
// comments: a text says them in its own language, or leaves a comment after code out. So when
// the code changes under a text, this test fails and names the first line of the text that no
// longer follows.
//
// The experiments follow a heading alone on its line, "Vyzkoušejte:" or "Try it:". Each one
// is a line of its own that a pupil can type into the window:
//
//   - x = 0,30000000000000004, y = 0,3, tlačítko „-“: 5,55111512312578E-17. Proč: ...
//   - x = 0, tlačítko „1/x“: chyba „Floating point division by zero“. Proč: ...
//   - x = 0.5, button "Random ---------> x": 0. Why: ...
//   - x = 0, button "1/x": error "Floating point division by zero". Why: ...
//
// The numbers are written with the set's decimal separator, the caption is the button's own and
// the result is the text of the result field, or the message of the error dialog. With y left
// out the statement must hold whatever y holds: it is run with y = 0 and with y = 1. Every such
// line is run through the core and must give what it states; a line under the heading that
// does not begin with "- x =" is prose.
//
// An experiment that sends the pupil to F2 states what the steps show, and the steps must show
// it: every 16- or 20-digit hexadecimal word in its line is the bits of a step's value, every
// long decimal (more than 15 digits after the separator, cut short with "…" or whole) the exact
// value of a step, and every number before "ulp" a distance in ulp that a store step records,
// to the digits the text gives.
//
// The introduction, uvodTesmira.txt, has no fragments; it may have experiments.
//
// An English file is written from the Czech one of its name: it quotes the same fragments (the
// same code, the comments in its own words) and states the same experiments, with the decimal
// point where the Czech has the comma.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "anatomy_text.h"
#include "errors.h"
#include "format_settings.h"
#include "number_text.h"
#include "operations.h"
#include "repeat.h"
#include "repeat_text.h"
#include "summary.h"
#include "trace.h"
#include "utf.h"

namespace tesmira {
namespace {

const std::string kSourceDir = TESMIRA_SOURCE_DIR;
constexpr std::string_view kIntroduction = "uvodTesmira.txt";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// One language's set of texts and the words its experiments are written in.
struct TextSet {
  const char* name;  // names the set in test names: "cs", "en"
  std::string dir;
  char16_t separator;  // the decimal separator its numbers are read with
  std::string heading;
  std::string button;  // "tlačítko „-“"
  std::string open_quote;
  std::string close_quote;
  std::string error;  // "chyba „...“"
  std::string why;    // "Proč:"
  std::string times;  // after a repeat's count: "10krát", "10 times"
};

const TextSet kCzech{.name = "cs",
                     .dir = TESMIRA_TEXTS_DIR,
                     .separator = u',',
                     .heading = "Vyzkoušejte:",
                     .button = "tlačítko",
                     .open_quote = "„",
                     .close_quote = "“",
                     .error = "chyba",
                     .why = "Proč:",
                     .times = "krát"};
const TextSet kEnglish{.name = "en",
                       .dir = TESMIRA_TEXTS_EN_DIR,
                       .separator = u'.',
                       .heading = "Try it:",
                       .button = "button",
                       .open_quote = "\"",
                       .close_quote = "\"",
                       .error = "error",
                       .why = "Why:",
                       .times = " times"};

// Names the set in a failure's report, rather than its address.
void PrintTo(const TextSet* set, std::ostream* out) {
  *out << set->name;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The text's lines with CR and trailing blanks dropped: the panel's loader treats CR LF, CR and
// LF alike, and trailing blanks cannot be seen.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

struct Fragment {
  std::string source;          // "core/operations.cpp"
  std::size_t first_line = 0;  // 1-based, in the text file
  std::vector<std::string> lines;
};

struct NumberedLine {
  std::size_t number;  // 1-based, in the text file
  std::string text;
};

struct Explanation {
  std::vector<std::string> prose;
  std::vector<Fragment> fragments;
  bool has_heading = false;
  std::vector<NumberedLine> experiments;  // the non-blank lines under the heading
};

Explanation Split(std::string_view text, std::string_view heading) {
  static const std::regex marker(R"(^.*\((core/(?:[A-Za-z0-9_]+/)*[A-Za-z0-9_]+\.(cpp|h))\):$)");
  Explanation result;
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (result.has_heading) {
      if (!lines[i].empty()) result.experiments.push_back({i + 1, lines[i]});
    } else if (lines[i] == heading) {
      result.has_heading = true;
    } else if (std::regex_match(lines[i], m, marker)) {
      result.fragments.push_back({m[1].str(), i + 2, {}});
    } else if (result.fragments.empty()) {
      result.prose.push_back(lines[i]);
    } else {
      result.fragments.back().lines.push_back(lines[i]);
    }
  }
  for (Fragment& f : result.fragments) {
    while (!f.lines.empty() && f.lines.back().empty()) f.lines.pop_back();
    const auto first = std::find_if(f.lines.begin(), f.lines.end(),
                                    [](const std::string& l) { return !l.empty(); });
    f.first_line += static_cast<std::size_t>(first - f.lines.begin());
    f.lines.erase(f.lines.begin(), first);
  }
  return result;
}

// A line of code without its comment; a comment alone on its line keeps its marker:
// "  return x;  // fld" -> "  return x;", "  // why" -> "  //". A "//" inside a string or
// character literal starts no comment.
std::string CodeOf(const std::string& line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      std::string code = line.substr(0, i);
      if (code.find_first_not_of(' ') == std::string::npos) return code + "//";
      while (!code.empty() && code.back() == ' ') code.pop_back();
      return code;
    }
  }
  return line;
}

std::vector<std::string> CodeOf(const std::vector<std::string>& lines) {
  std::vector<std::string> code;
  for (const std::string& line : lines) code.push_back(CodeOf(line));
  return code;
}

// How many leading lines of the fragment follow one another somewhere in the source, comments
// aside: the whole fragment when it occurs there.
std::size_t LongestMatch(const std::vector<std::string>& fragment,
                         const std::vector<std::string>& source) {
  std::size_t best = 0;
  for (std::size_t start = 0; start < source.size(); ++start) {
    std::size_t n = 0;
    while (n < fragment.size() && start + n < source.size() &&
           CodeOf(source[start + n]) == CodeOf(fragment[n]))
      ++n;
    best = std::max(best, n);
  }
  return best;
}

bool Occurs(const std::vector<std::string>& fragment, const std::vector<std::string>& source) {
  return !fragment.empty() && LongestMatch(fragment, source) == fragment.size();
}

// One experiment as a text states it.
struct Experiment {
  std::string x;
  std::optional<std::string> y;  // left out: the statement holds for any y
  std::string caption;
  std::string outcome;        // the result field's text, or "error " and the dialog's message
  std::optional<int> repeat;  // the row repeated this many times (Shift+F4)
};

std::string RegexEscape(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (std::string_view(R"(\^$.|?*+()[]{}/)").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The experiment a line states; nullopt for a line that begins like one but does not follow
// the form, so that a slip of the pen is reported instead of passed over.
std::optional<Experiment> ParseExperiment(const std::string& line, const TextSet& set) {
  const std::string open = RegexEscape(set.open_quote);
  const std::string close = RegexEscape(set.close_quote);
  const std::regex form("^- x = (\\S+), (?:y = (\\S+), )?" + RegexEscape(set.button) + " " + open +
                        "(.+?)" + close + "(?: (\\d+)" + RegexEscape(set.times) +
                        " \\(Shift\\+F4\\))?: (?:" + RegexEscape(set.error) + " " + open + "(.+?)" +
                        close + "|(\\S+?))\\. " + RegexEscape(set.why) + " \\S.*$");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return std::nullopt;
  Experiment e{m[1].str(), std::nullopt, m[3].str(), {}, std::nullopt};
  if (m[2].matched) e.y = m[2].str();
  if (m[4].matched) e.repeat = std::stoi(m[4].str());
  e.outcome = m[5].matched ? "error " + m[5].str() : m[6].str();
  return e;
}

bool LooksLikeExperiment(std::string_view line) {
  return line.starts_with("- x =");
}

std::string RunAsTheWindowDoes(int row, const std::string& x, const std::string& y,
                               const TextSet& set) {
  TFormatSettings settings;
  settings.DecimalSeparator = set.separator;
  try {
    return ToUtf8(RunOperation(row, FromUtf8(x), FromUtf8(y), settings).text);
  } catch (const Exception& e) {
    return "error " + ToUtf8(e.Message);
  }
}

// What the result field shows after the row is repeated, or the error the run ends with.
std::string RepeatAsTheWindowDoes(int row, const std::string& x, const std::string& y, int count,
                                  const TextSet& set) {
  TFormatSettings settings;
  settings.DecimalSeparator = set.separator;
  const RepeatRun run = RepeatOperation(row, FromUtf8(x), FromUtf8(y), count, settings);
  try {
    if (run.failure) std::rethrow_exception(run.failure);
  } catch (const Exception& e) {
    return "error " + ToUtf8(e.Message);
  }
  return ToUtf8(NumberText(Widen(run.steps.back().result), settings).view());
}

// Empty when the program gives what the experiment states, else what it gives instead.
std::string Check(const Experiment& e, const TextSet& set) {
  const OperationRow* op = FindOperationByCaption(FromUtf8(e.caption));
  if (op == nullptr) return "there is no button captioned " + e.caption;
  if (e.repeat) {
    if (!Repeatable(op->row)) return e.caption + " cannot be repeated";
    if (!e.y) return "a repeated experiment must give y: the table shows it";
    const std::string got = RepeatAsTheWindowDoes(op->row, e.x, *e.y, *e.repeat, set);
    if (got != e.outcome) return "the program gives \"" + got + "\", not \"" + e.outcome + "\"";
    return {};
  }
  if (op->kind == OperationKind::RandomDraw)
    return e.caption + " puts a random number into Operand x: what it shows cannot be stated";
  const std::vector<std::string> ys = e.y ? std::vector{*e.y} : std::vector<std::string>{"0", "1"};
  for (const std::string& y : ys) {
    const std::string got = RunAsTheWindowDoes(op->row, e.x, y, set);
    if (got != e.outcome)
      return "with y = " + y + " the program gives \"" + got + "\", not \"" + e.outcome + "\"";
  }
  return {};
}

// The experiment's reason, from its "Proč:" or "Why:" on: what it claims, without the operands
// the pupil types, whose digits are no claim.
std::string Reason(const std::string& line, const TextSet& set) {
  const std::size_t at = line.find(set.why);
  return at == std::string::npos ? line : line.substr(at);
}

bool MentionsTheSteps(std::string_view line) {
  return line.find("F2") != std::string_view::npos;
}

bool MentionsTheAnatomy(std::string_view line) {
  return line.find("F3") != std::string_view::npos;
}

std::string WithPoint(std::string number) {
  std::replace(number.begin(), number.end(), ',', '.');
  return number;
}

// Whether the exact value `field` ("0.39990234375", "-0.5") reads as `stated` ("0.4") to the
// digits that `stated` gives.
bool ReadsAs(const std::string& field, const std::string& stated) {
  const std::size_t point = stated.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(stated.size() - point - 1);
  const double difference = std::fabs(std::fabs(std::stod(field)) - std::fabs(std::stod(stated)));
  return difference <= 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9);
}

// Empty when the steps of the experiment's computation show every value the line states, else
// the first one they do not.
std::string CheckSteps(const std::string& whole, const Experiment& e, const TextSet& set) {
  const std::string line = Reason(whole, set);
  const OperationRow* op = FindOperationByCaption(FromUtf8(e.caption));
  if (op == nullptr || op->kind != OperationKind::Compute)
    return "no computation to take the steps of";
  if (!e.y) return "an experiment with F2 must give y: the steps show it";
  TFormatSettings settings;
  settings.DecimalSeparator = set.separator;
  Trace trace;
  try {
    TraceOperation(op->row, FromUtf8(e.x), FromUtf8(*e.y), settings, trace);
  } catch (const Exception&) {
    // The steps up to the error are recorded.
  }
  const std::vector<TraceStep>& steps = trace.steps();
  const auto any_step = [&](auto&& shows) {
    return std::any_of(steps.begin(), steps.end(), shows);
  };

  // What other hardware gives is told in lines, its values and bits within them ("[3FF0...]").
  std::string hardware;
  for (const TraceStep& s : StorySteps(trace, u'.'))
    if (s.phase == Phase::kHardware) hardware += s.line + "\n";

  static const std::regex bits(R"(\b(?=[0-9A-F]*[A-F])([0-9A-F]{20}|[0-9A-F]{16})\b)");
  for (std::sregex_iterator m(line.begin(), line.end(), bits), end; m != end; ++m) {
    const std::string hex = (*m)[1].str();
    if (!any_step([&](const TraceStep& s) { return ValueHex(s) == hex; }) &&
        hardware.find("[" + hex + "]") == std::string::npos)
      return "no step has the bits " + hex;
  }
  // The panel writes its numbers as the fields do: a long decimal stands in the lines of the
  // steps as the text writes it, with the set's separator, also when cut short with "…".
  std::string panel;
  for (const std::string& l : StoryLines(trace, set.separator)) panel += l + "\n";
  static const std::regex decimal(R"((\d+[.,]\d{16,})(…)?)");
  for (std::sregex_iterator m(line.begin(), line.end(), decimal), end; m != end; ++m) {
    if (panel.find((*m)[1].str()) == std::string::npos)
      return "the steps do not write " + (*m)[1].str() + " as the text does";
    const std::string value = WithPoint((*m)[1].str());
    const bool cut = (*m)[2].matched;
    if (!any_step([&](const TraceStep& s) {
          const std::string exact = s.exact.starts_with('-') ? s.exact.substr(1) : s.exact;
          return cut ? exact.starts_with(value) : exact == value;
        }) &&
        hardware.find(cut ? value : value + " [") == std::string::npos)
      return "no step has the exact value " + (*m)[0].str();
  }
  static const std::regex ulp(R"(([+-]?\d+(?:[.,]\d+)?) ulp)");
  for (std::sregex_iterator m(line.begin(), line.end(), ulp), end; m != end; ++m) {
    const std::string stated = WithPoint((*m)[1].str());
    if (!any_step([&](const TraceStep& s) {
          const std::vector<TraceField> fields = FieldsOf(s);
          return std::any_of(fields.begin(), fields.end(), [&](const TraceField& f) {
            const auto* text = std::get_if<std::string>(&f.value);
            return (f.name == "error_ulp" || f.name == "text_ulp") && text &&
                   ReadsAs(*text, stated);
          });
        }))
      return "no store lies " + (*m)[0].str() + " from its value";
  }
  return {};
}

// Empty when the table of a repeated experiment writes every value the line states as the line
// writes it, else the first one it does not: each 16-digit hexadecimal word, each long decimal
// (whole or cut short with "…"), each "step N" or "krok N" and each distance in ulp.
std::string CheckTable(const std::string& whole, const Experiment& e, const TextSet& set) {
  const std::string line = Reason(whole, set);
  const OperationRow* op = FindOperationByCaption(FromUtf8(e.caption));
  TFormatSettings settings;
  settings.DecimalSeparator = set.separator;
  const RepeatRun run =
      RepeatOperation(op->row, FromUtf8(e.x), FromUtf8(*e.y), *e.repeat, settings);
  std::string table;
  for (const std::string& l : RepeatLines(run, settings)) table += l + "\n";
  static const std::regex bits(R"(\b(?=[0-9A-F]*[A-F])([0-9A-F]{16})\b)");
  for (std::sregex_iterator m(line.begin(), line.end(), bits), end; m != end; ++m) {
    // Digits after a decimal separator ("2,220446049250313E-16") are a number, not bits.
    const std::size_t at = static_cast<std::size_t>(m->position(1));
    if (at > 0 && (line[at - 1] == ',' || line[at - 1] == '.')) continue;
    if (table.find((*m)[1].str()) == std::string::npos)
      return "the table has no bits " + (*m)[1].str();
  }
  static const std::regex decimal(R"((\d+[.,]\d{16,})(…)?)");
  for (std::sregex_iterator m(line.begin(), line.end(), decimal), end; m != end; ++m)
    if (table.find((*m)[1].str()) == std::string::npos)
      return "the table does not write " + (*m)[1].str() + " as the text does";
  static const std::regex ulp(R"(([+-]?\d+(?:[.,]\d+)?) ulp)");
  for (std::sregex_iterator m(line.begin(), line.end(), ulp), end; m != end; ++m)
    if (table.find((*m)[0].str()) == std::string::npos)
      return "the table gives no " + (*m)[0].str();
  static const std::regex step(R"(\b(?:step|krok|kroku) (\d+)\b)");
  for (std::sregex_iterator m(line.begin(), line.end(), step), end; m != end; ++m) {
    const int k = std::stoi((*m)[1].str());
    const std::vector<std::size_t> shown = ShownSteps(run);
    // A step the table leaves out may still be named by its summary.
    const bool told = std::regex_search(table, std::regex("\\b" + (*m)[1].str() + "\\b"));
    if (!told && !std::any_of(shown.begin(), shown.end(),
                              [&](std::size_t i) { return run.steps[i].step == k; }))
      return "the table does not show step " + (*m)[1].str();
  }
  return {};
}

// Empty when the anatomy that F3 shows for the experiment's computation states every value the
// line states as the line writes it, else the first one it does not: each 16- or 20-digit
// hexadecimal word, each long decimal, each power of two "2^n" and each "N ulp".
std::string CheckAnatomy(const std::string& whole, const Experiment& e, const TextSet& set) {
  const std::string line = Reason(whole, set);
  const OperationRow* op = FindOperationByCaption(FromUtf8(e.caption));
  if (op == nullptr || op->kind != OperationKind::Compute) return "no computation to take apart";
  if (!e.y) return "an experiment with F3 must give y: the anatomy shows it";
  TFormatSettings settings;
  settings.DecimalSeparator = set.separator;
  Trace trace;
  try {
    TraceOperation(op->row, FromUtf8(e.x), FromUtf8(*e.y), settings, trace);
  } catch (const Exception&) {
    // The numbers made before the error are shown.
  }
  std::string panel;
  for (const std::string& l : ComputationAnatomyLines(trace.steps(), set.separator))
    panel += l + "\n";
  static const std::regex stated(
      R"(\b((?=[0-9A-F]*[A-F])(?:[0-9A-F]{20}|[0-9A-F]{16})|\d+[.,]\d{16,}|2\^-?\d+|[+-]?\d+(?:[.,]\d+)? ulp)\b)");
  for (std::sregex_iterator m(line.begin(), line.end(), stated), end; m != end; ++m)
    if (panel.find((*m)[1].str()) == std::string::npos)
      return "the anatomy does not show " + (*m)[1].str();
  return {};
}

std::vector<std::string> ExplanationFiles() {
  std::vector<std::string> names;
  for (const OperationRow& op : kOperationTable) names.push_back(ToUtf8(op.explanation_file));
  return names;
}

std::vector<std::string> AllTextFiles() {
  std::vector<std::string> names = ExplanationFiles();
  names.insert(names.begin(), std::string(kIntroduction));
  return names;
}

// The text after its mark, or a failure when the file is missing or unmarked.
std::optional<std::string> ReadText(const TextSet& set, std::string_view name) {
  const std::string path = set.dir + "/" + std::string(name);
  const std::optional<std::string> bytes = ReadFile(path);
  if (!bytes) {
    ADD_FAILURE() << path << " cannot be read";
    return std::nullopt;
  }
  if (!bytes->starts_with(kUtf8Mark)) {
    ADD_FAILURE() << path << " does not begin with the UTF-8 mark EF BB BF";
    return std::nullopt;
  }
  return bytes->substr(kUtf8Mark.size());
}

TEST(FragmentMatching, FindsOnlyConsecutiveUnchangedLines) {
  const std::vector<std::string> source = Lines(
      "int F(int x) {  // adds one\r\n  return x + 1;   \n}\n\nint G(int x) {\n  // the same\n"
      "  return x;\n}\nauto s = \"a//b\";");
  struct Case {
    const char* fragment;
    bool occurs;
  };
  const Case cases[] = {
      {"int F(int x) {\n  return x + 1;\n}", true},
      {"int F(int x) {  \r\n  return x + 1;\r\n}\r\n", true},  // trailing blanks and CR
      {"}\n\nint G(int x) {", true},                           // across a blank line
      {"  return x;\n}", true},                                // after a comment line
      {"auto s = \"a//b\";", true},                            // at the very end
      {"int F(int x) {  // přičte 1\n  return x + 1;", true},  // a comment in the text's words
      {"int G(int x) {\n  // totéž\n  return x;", true},       // a comment line in them too
      {"int G(int x) {\n  return x;", false},                  // a comment line left out
      {"auto s = \"a\";", false},                              // a string is no comment
      {"int F(int x) {\n  return x+1;\n}", false},             // one character changed
      {"int F(int x) {\nreturn x + 1;\n}", false},             // indentation lost
      {"int F(int x) {\n}", false},                            // a line left out
      {"  return x;\n  return x + 1;", false},                 // out of order
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    std::vector<std::string> fragment = Lines(c.fragment);
    while (!fragment.empty() && fragment.back().empty()) fragment.pop_back();
    EXPECT_EQ(Occurs(fragment, source), c.occurs);
  }
}

TEST(FragmentMatching, SplitsProseFragmentsAndExperimentsAtEachMarker) {
  const Explanation e = Split(
      "Sčítání.\n\nFragment programu (core/operations.cpp):\nA\n\nB\n\n"
      "Instrukce (core/x87/x87.h):\n\nC\n\nVyzkoušejte:\n- x = 1\n\nNěco.\n",
      "Vyzkoušejte:");
  EXPECT_EQ(e.prose, (std::vector<std::string>{"Sčítání.", ""}));
  ASSERT_EQ(e.fragments.size(), 2u);
  EXPECT_EQ(e.fragments[0].source, "core/operations.cpp");
  EXPECT_EQ(e.fragments[0].lines, (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(e.fragments[1].source, "core/x87/x87.h");
  // The heading ends the last fragment.
  EXPECT_EQ(e.fragments[1].lines, (std::vector<std::string>{"C"}));
  EXPECT_EQ(e.fragments[0].first_line, 4u);
  EXPECT_EQ(e.fragments[1].first_line, 10u);  // past the blank line after the marker
  EXPECT_TRUE(e.has_heading);
  ASSERT_EQ(e.experiments.size(), 2u);
  EXPECT_EQ(e.experiments[0].number, 13u);
  EXPECT_EQ(e.experiments[1].text, "Něco.");
  // A path outside core/ or without the colon is prose, not a marker; so is the other set's
  // heading, or the heading with more on its line.
  const Explanation prose = Split(
      "Viz (ui/main.cpp):\nX\nSoubor (core/x87/x87.h)\nTry it:\nVyzkoušejte: x\n", "Vyzkoušejte:");
  EXPECT_TRUE(prose.fragments.empty());
  EXPECT_FALSE(prose.has_heading);
}

TEST(Experiments, AreReadInEachSetsWords) {
  struct Case {
    const TextSet* set;
    const char* line;
    std::optional<Experiment> expected;
  };
  const Case cases[] = {
      {&kCzech, "- x = 0,30000000000000004, y = 0,3, tlačítko „-“: 5,55111512312578E-17. Proč: a.",
       Experiment{"0,30000000000000004", "0,3", "-", "5,55111512312578E-17", std::nullopt}},
      {&kCzech, "- x = 0, tlačítko „1/x“: chyba „Floating point division by zero“. Proč: „x“ je 0.",
       Experiment{"0", std::nullopt, "1/x", "error Floating point division by zero", std::nullopt}},
      {&kCzech, "- x = 2,5, tlačítko „Random ---------> x“: 2. Proč: k sudému.",
       Experiment{"2,5", std::nullopt, "Random ---------> x", "2", std::nullopt}},
      {&kEnglish,
       "- x = 4, y = abc, button \"sqrt(x)\": error \"'abc' is not a valid floating "
       "point value\". Why: y is read too.",
       Experiment{"4", "abc", "sqrt(x)", "error 'abc' is not a valid floating point value",
                  std::nullopt}},
      {&kEnglish,
       "- x = -1E308, y = 1E308, button \"-\": error \"Floating point overflow\". Why: b.",
       Experiment{"-1E308", "1E308", "-", "error Floating point overflow", std::nullopt}},
      {&kCzech, "- x = 0, y = 0,1, tlačítko „+“ 10krát (Shift+F4): 1. Proč: a.",
       Experiment{"0", "0,1", "+", "1", 10}},
      {&kEnglish,
       "- x = 1, y = 2, button \"*\" 2000 times (Shift+F4): error \"Floating point "
       "overflow\". Why: b.",
       Experiment{"1", "2", "*", "error Floating point overflow", 2000}},
      // Slips that must be reported, not skipped: no reason, the other set's words, no result.
      {&kCzech, "- x = 1, tlačítko „abs(x)“: 1.", std::nullopt},
      {&kCzech, "- x = 1, button \"abs(x)\": 1. Why: a.", std::nullopt},
      {&kEnglish, "- x = 1, button \"abs(x)\": . Why: a.", std::nullopt},
      {&kEnglish, "- x = 1 y = 2, button \"+\": 3. Why: a.", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(LooksLikeExperiment(c.line));
    const std::optional<Experiment> e = ParseExperiment(c.line, *c.set);
    ASSERT_EQ(e.has_value(), c.expected.has_value());
    if (!e) continue;
    EXPECT_EQ(e->x, c.expected->x);
    EXPECT_EQ(e->y, c.expected->y);
    EXPECT_EQ(e->caption, c.expected->caption);
    EXPECT_EQ(e->outcome, c.expected->outcome);
    EXPECT_EQ(e->repeat, c.expected->repeat);
  }
}

TEST(Experiments, AreRunWithTheSetsSeparatorAndFailWhenWrong) {
  struct Case {
    const TextSet* set;
    Experiment experiment;
    bool holds;
  };
  const Case cases[] = {
      {&kCzech, {"2", "3", "/", "0,666666666666667", std::nullopt}, true},
      {&kEnglish, {"2", "3", "/", "0.666666666666667", std::nullopt}, true},
      {&kCzech, {"2", "3", "/", "0,666666666666666", std::nullopt}, false},  // a last digit wrong
      {&kCzech,
       {"2", "3", "/", "0.666666666666667", std::nullopt},
       false},  // the other set's separator
      {&kCzech, {"0,5", "0", "/", "error Floating point division by zero", std::nullopt}, true},
      {&kCzech, {"0", "0", "/", "error Floating point division by zero", std::nullopt}, false},
      {&kCzech, {"1", "0", "/", "0", std::nullopt}, false},  // an error where a number is stated
      // y left out: true only when every y gives it.
      {&kCzech, {"-2,5", std::nullopt, "abs(x)", "2,5", std::nullopt}, true},
      {&kCzech, {"2", std::nullopt, "+", "3", std::nullopt}, false},
      {&kCzech, {"1", std::nullopt, "nothing", "1", std::nullopt}, false},
      {&kCzech, {"1", std::nullopt, "Trunc(x)", "0,5", std::nullopt}, false},
      // Repeated: the result field after the last step, or the error of the step that failed.
      {&kCzech, {"0", "0,1", "+", "1", 10}, true},
      {&kCzech, {"0", "0,1", "+", "0,9999999999999999", 10}, false},  // the carry, not the field
      {&kEnglish, {"1", "2", "*", "error Floating point overflow", 2000}, true},
      {&kEnglish, {"1", "2", "*", "8.98846567431158E307", 1023}, true},
      {&kCzech, {"1", "1", "Trunc(x)", "0,5", 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.experiment.caption + " " + c.experiment.x + " -> " + c.experiment.outcome);
    EXPECT_EQ(Check(c.experiment, *c.set).empty(), c.holds) << Check(c.experiment, *c.set);
  }
}

TEST(Experiments, WithF2StateWhatTheStepsShow) {
  struct Case {
    const TextSet* set;
    const char* line;
    bool holds;
  };
  const Case cases[] = {
      {&kCzech,
       "- x = 0,1, y = 0,2, tlačítko „+“: 0,3. Proč: F2 ukáže 0,1 jako 3FB999999999999A, o "
       "0,4 ulp výš, a součet 0,3000000000000000444… (3FD3333333333334, 0,5 ulp).",
       true},
      {&kEnglish,
       "- x = 0.1, y = 0.2, button \"+\": 0.3. Why: F2 shows "
       "0.3000000000000000444089209850062616169452667236328125 and +0.4 ulp.",
       true},
      // An 80-bit value of a step counts as well as a double.
      {&kCzech, "- x = 0,1, y = 0,2, tlačítko „+“: 0,3. Proč: F2: r1 je 3FFD9999999999999C00.",
       true},
      {&kCzech, "- x = 0,1, y = 0,2, tlačítko „+“: 0,3. Proč: F2 ukáže 3FD3333333333335.", false},
      {&kCzech, "- x = 0,1, y = 0,2, tlačítko „+“: 0,3. Proč: F2 ukáže 0,3000000000000000443….",
       false},
      {&kCzech, "- x = 0,1, y = 0,2, tlačítko „+“: 0,3. Proč: F2 ukáže 0,3 ulp.", false},
      // Too many digits for what the step records.
      {&kCzech, "- x = 0,1, y = 0,2, tlačítko „+“: 0,3. Proč: F2 ukáže 0,40 ulp.", true},
      {&kCzech, "- x = 0,1, y = 0,2, tlačítko „+“: 0,3. Proč: F2 ukáže 0,4000001 ulp.", false},
      // An error leaves the steps before it to be read.
      {&kCzech,
       "- x = 0,1, y = 0, tlačítko „/“: chyba „Floating point division by zero“. Proč: F2 "
       "ukáže 3FB999999999999A.",
       true},
      {&kCzech, "- x = 0,1, tlačítko „abs(x)“: 0,1. Proč: F2 ukáže 3FB999999999999A.", false},
      // The Czech panel writes its numbers with a comma: the same value with a point is not
      // what a pupil reads there.
      {&kCzech,
       "- x = 0,1, y = 0,2, tlačítko „+“: 0,3. Proč: F2 ukáže "
       "0.3000000000000000444089209850062616169452667236328125.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(MentionsTheSteps(c.line));
    const std::optional<Experiment> e = ParseExperiment(c.line, *c.set);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(Check(*e, *c.set).empty() && CheckSteps(c.line, *e, *c.set).empty(), c.holds)
        << CheckSteps(c.line, *e, *c.set);
  }
}

TEST(Experiments, WithF3StateWhatTheAnatomyShows) {
  struct Case {
    const TextSet* set;
    const char* line;
    bool holds;
  };
  const Case cases[] = {
      {&kCzech,
       "- x = 0,1, y = 1, tlačítko „*“: 0,1. Proč: F3 ukáže bity 3FB999999999999A, sousední číslo "
       "0,10000000000000001942890293094023945741355419158935546875 o 2^-56 výš a vzdálenost +0,4 "
       "ulp od textu.",
       true},
      {&kEnglish,
       "- x = 0.1, y = 1, button \"*\": 0.1. Why: F3 shows the 80-bit result "
       "3FFBCCCCCCCCCCCCD000.",
       true},
      // A neighbour one ulp off, a gap of the wrong binade, a point in the Czech panel.
      {&kCzech,
       "- x = 0,1, y = 1, tlačítko „*“: 0,1. Proč: F3 ukáže sousední číslo "
       "0,10000000000000001942890293094023945741355419158935546876.",
       false},
      {&kCzech, "- x = 0,1, y = 1, tlačítko „*“: 0,1. Proč: F3 ukáže mezeru 2^-55.", false},
      {&kCzech,
       "- x = 0,1, y = 1, tlačítko „*“: 0,1. Proč: F3 ukáže "
       "0.1000000000000000055511151231257827021181583404541015625.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(MentionsTheAnatomy(c.line));
    const std::optional<Experiment> e = ParseExperiment(c.line, *c.set);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(Check(*e, *c.set).empty() && CheckAnatomy(c.line, *e, *c.set).empty(), c.holds)
        << CheckAnatomy(c.line, *e, *c.set);
  }
}

class TextFiles : public testing::TestWithParam<const TextSet*> {
 protected:
  const TextSet& set() const { return *GetParam(); }
};

TEST_P(TextFiles, AreMarkedValidUtf8WithoutTabsOrNul) {
  for (const std::string& name : AllTextFiles()) {
    SCOPED_TRACE(name);
    const std::optional<std::string> text = ReadText(set(), name);
    if (!text) continue;
    // The loader shows an invalid UTF-8 file as an empty panel, and a NUL ends what it shows.
    EXPECT_TRUE(IsValidUtf8(*text));
    EXPECT_EQ(text->find('\0'), std::string::npos);
    // The panel shows a tab as a wide gap.
    EXPECT_EQ(text->find('\t'), std::string::npos);
    EXPECT_FALSE(Split(*text, set().heading).prose.empty());
  }
}

TEST_P(TextFiles, FragmentsOccurVerbatimInTheCoreSources) {
  std::map<std::string, std::vector<std::string>> sources;
  for (const std::string& name : ExplanationFiles()) {
    SCOPED_TRACE(name);
    const std::optional<std::string> text = ReadText(set(), name);
    if (!text) continue;
    const Explanation e = Split(*text, set().heading);
    EXPECT_FALSE(e.fragments.empty()) << "no line such as \"Fragment programu (core/...):\"";
    for (const Fragment& f : e.fragments) {
      if (!sources.contains(f.source)) {
        const std::optional<std::string> code = ReadFile(kSourceDir + "/" + f.source);
        if (!code) {
          ADD_FAILURE() << name << ":" << f.first_line << " quotes " << f.source
                        << ", which does not exist";
          continue;
        }
        sources[f.source] = Lines(*code);
      }
      if (f.lines.empty()) {
        ADD_FAILURE() << name << ":" << f.first_line << " has an empty fragment";
        continue;
      }
      const std::size_t matched = LongestMatch(f.lines, sources[f.source]);
      if (matched < f.lines.size()) {
        ADD_FAILURE() << name << ":" << f.first_line + matched << " is no longer in " << f.source
                      << " after the lines above it:\n"
                      << f.lines[matched];
      }
    }
  }
}

// The computation of each row as the table in operations.cpp names it, by explanation file:
// "Sum" for soucet.txt, "nullptr" for the random draw.
std::map<std::string, std::string> ComputationsByFile() {
  static const std::regex row(
      R"re(\{\s*\d+,\s*u"(?:[^"\\]|\\.)*",\s*\w+,\s*(\w+),\s*Target::\w+,\s*u"([^"]+)"\s*\})re");
  std::map<std::string, std::string> names;
  const std::optional<std::string> code = ReadFile(kSourceDir + "/core/operations.cpp");
  if (!code) return names;
  for (const std::string& line : Lines(*code)) {
    std::smatch m;
    if (std::regex_search(line, m, row)) names[m[2].str()] = m[1].str();
  }
  return names;
}

TEST_P(TextFiles, EachExplanationQuotesItsRowsWholeComputation) {
  const std::map<std::string, std::string> computations = ComputationsByFile();
  for (const std::string& name : ExplanationFiles()) {
    SCOPED_TRACE(name);
    const auto found = computations.find(name);
    if (found == computations.end()) {
      ADD_FAILURE() << "the table row of " << name << " is not found in core/operations.cpp";
      continue;
    }
    // The random draw has no computation function; its text quotes the generator's draw.
    const std::string definition =
        found->second == "nullptr" ? "double RandomFraction(" : "Extended " + found->second + "(";
    const std::optional<std::string> text = ReadText(set(), name);
    if (!text) continue;
    // From its first line to the closing brace, so that no line added to the function's body
    // can go unnoticed.
    bool whole = false;
    for (const Fragment& f : Split(*text, set().heading).fragments) {
      const auto start = std::find_if(f.lines.begin(), f.lines.end(), [&](const std::string& l) {
        return l.starts_with(definition);
      });
      if (start != f.lines.end() && std::find(start, f.lines.end(), "}") != f.lines.end())
        whole = true;
    }
    EXPECT_TRUE(whole) << "no fragment holds the whole function " << definition << "...) {...}";
  }
}

// Each lesson ends in something to try. The random draw's outcome cannot be stated, so its file
// may describe its experiment in words; every other file states at least one.
TEST_P(TextFiles, EveryExplanationEndsInExperiments) {
  for (const OperationRow& op : kOperationTable) {
    const std::string name = ToUtf8(op.explanation_file);
    SCOPED_TRACE(name);
    const std::optional<std::string> text = ReadText(set(), name);
    if (!text) continue;
    const Explanation e = Split(*text, set().heading);
    EXPECT_TRUE(e.has_heading) << "no line \"" << set().heading << "\" after the fragments";
    EXPECT_FALSE(e.experiments.empty()) << "nothing under \"" << set().heading << "\"";
    if (op.kind == OperationKind::RandomDraw) continue;
    EXPECT_TRUE(std::any_of(e.experiments.begin(), e.experiments.end(), [](const NumberedLine& l) {
      return LooksLikeExperiment(l.text);
    })) << "no experiment \"- x = ...\"";
  }
}

TEST_P(TextFiles, ExperimentsGiveWhatTheyState) {
  for (const std::string& name : AllTextFiles()) {
    SCOPED_TRACE(name);
    const std::optional<std::string> text = ReadText(set(), name);
    if (!text) continue;
    for (const NumberedLine& line : Split(*text, set().heading).experiments) {
      if (!LooksLikeExperiment(line.text)) continue;
      const std::optional<Experiment> e = ParseExperiment(line.text, set());
      if (!e) {
        ADD_FAILURE() << name << ":" << line.number << " does not follow the form \"- x = ..., "
                      << set().button << " " << set().open_quote << "..." << set().close_quote
                      << ": .... " << set().why << " ...\":\n"
                      << line.text;
        continue;
      }
      std::string wrong = Check(*e, set());
      if (wrong.empty() && e->repeat) wrong = CheckTable(line.text, *e, set());
      if (wrong.empty() && !e->repeat && MentionsTheSteps(line.text))
        wrong = CheckSteps(line.text, *e, set());
      if (wrong.empty() && !e->repeat && MentionsTheAnatomy(line.text))
        wrong = CheckAnatomy(line.text, *e, set());
      EXPECT_TRUE(wrong.empty()) << name << ":" << line.number << ": " << wrong << "\n"
                                 << line.text;
    }
  }
}

// The experiments of a file, each as the Czech set would write it.
std::vector<Experiment> ExperimentsOf(const std::string& text, const TextSet& set) {
  std::vector<Experiment> experiments;
  for (const NumberedLine& line : Split(text, set.heading).experiments) {
    if (!LooksLikeExperiment(line.text)) continue;
    std::optional<Experiment> e = ParseExperiment(line.text, set);
    if (e) experiments.push_back(std::move(*e));
  }
  return experiments;
}

std::string SwapSeparators(std::string text) {
  for (char& c : text) c = c == ',' ? '.' : c == '.' ? ',' : c;
  return text;
}

// The English text is written from the Czech one: the same code and the same experiments, with
// the decimal point where the Czech has its comma.
TEST(EnglishTexts, QuoteTheSameFragmentsAndStateTheSameExperimentsAsTheCzech) {
  for (const std::string& name : AllTextFiles()) {
    SCOPED_TRACE(name);
    const std::optional<std::string> english = ReadText(kEnglish, name);
    const std::optional<std::string> czech = ReadText(kCzech, name);
    if (!english || !czech) continue;
    const std::vector<Fragment> cs = Split(*czech, kCzech.heading).fragments;
    const std::vector<Fragment> en = Split(*english, kEnglish.heading).fragments;
    ASSERT_EQ(en.size(), cs.size()) << "a different number of fragments";
    for (std::size_t i = 0; i < cs.size(); ++i) {
      EXPECT_EQ(en[i].source, cs[i].source) << "fragment " << i + 1;
      // The same code; each set says the comments in its own words.
      EXPECT_EQ(CodeOf(en[i].lines), CodeOf(cs[i].lines))
          << "fragment " << i + 1 << " at line " << en[i].first_line;
    }
    const std::vector<Experiment> cs_tries = ExperimentsOf(*czech, kCzech);
    const std::vector<Experiment> en_tries = ExperimentsOf(*english, kEnglish);
    ASSERT_EQ(en_tries.size(), cs_tries.size()) << "a different number of experiments";
    for (std::size_t i = 0; i < cs_tries.size(); ++i) {
      SCOPED_TRACE("experiment " + std::to_string(i + 1));
      EXPECT_EQ(en_tries[i].x, SwapSeparators(cs_tries[i].x));
      EXPECT_EQ(en_tries[i].y,
                cs_tries[i].y ? std::optional(SwapSeparators(*cs_tries[i].y)) : std::nullopt);
      EXPECT_EQ(en_tries[i].caption, cs_tries[i].caption);
      EXPECT_EQ(en_tries[i].outcome, SwapSeparators(cs_tries[i].outcome));
      EXPECT_EQ(en_tries[i].repeat, cs_tries[i].repeat);
    }
  }
}

TEST_P(TextFiles, IntroductionNamesEveryButton) {
  const std::optional<std::string> text = ReadText(set(), kIntroduction);
  if (!text) return;
  for (const OperationRow& op : kOperationTable)
    EXPECT_NE(text->find(ToUtf8(op.caption)), std::string::npos)
        << "the introduction does not mention the button " << ToUtf8(op.caption);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, TextFiles, testing::Values(&kCzech, &kEnglish),
                         [](const testing::TestParamInfo<const TextSet*>& instance) {
                           return std::string(instance.param->name);
                         });

}  // namespace
}  // namespace tesmira
