// Keeps the twenty text files in texts/ loadable and true to the code they quote.
//
// How an explanation file is laid out: a few lines of Czech prose, then one or more fragments.
// A fragment begins after a line that ends in the path of a core source in parentheses and a
// colon, such as
//
//   Fragment programu (core/operations.cpp):
//   Instrukce procesoru, na kterou se sčítání převede (core/x87.h):
//
// and runs to the next such line or to the end of the file; blank lines at either end of it do
// not count. Every fragment must occur in the named source as consecutive lines, character for
// character except for trailing blanks and CR. So when the code changes under a text, this test
// fails and names the first line of the text that no longer follows.
//
// The introduction, uvodTesmira.txt, is prose only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "operations.h"
#include "utf.h"

namespace tesmira {
namespace {

const std::string kSourceDir = TESMIRA_SOURCE_DIR;
const std::string kTextsDir = TESMIRA_TEXTS_DIR;
constexpr std::string_view kIntroduction = "uvodTesmira.txt";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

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

struct Explanation {
  std::vector<std::string> prose;
  std::vector<Fragment> fragments;
};

Explanation Split(std::string_view text) {
  static const std::regex marker(R"(^.*\((core/[A-Za-z0-9_]+\.(cpp|h))\):$)");
  Explanation result;
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, marker)) {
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

// How many leading lines of the fragment follow one another somewhere in the source: the whole
// fragment when it occurs there.
std::size_t LongestMatch(const std::vector<std::string>& fragment,
                         const std::vector<std::string>& source) {
  std::size_t best = 0;
  for (std::size_t start = 0; start < source.size(); ++start) {
    std::size_t n = 0;
    while (n < fragment.size() && start + n < source.size() && source[start + n] == fragment[n])
      ++n;
    best = std::max(best, n);
  }
  return best;
}

bool Occurs(const std::vector<std::string>& fragment, const std::vector<std::string>& source) {
  return !fragment.empty() && LongestMatch(fragment, source) == fragment.size();
}

std::string TextPath(std::string_view name) {
  return kTextsDir + "/" + std::string(name);
}

std::vector<std::string> AllTextFiles() {
  std::vector<std::string> names{std::string(kIntroduction)};
  for (const OperationRow& op : kOperationTable) names.push_back(ToUtf8(op.explanation_file));
  return names;
}

// The text after its mark, or a failure when the file is missing or unmarked.
std::optional<std::string> ReadText(std::string_view name) {
  const std::optional<std::string> bytes = ReadFile(TextPath(name));
  if (!bytes) {
    ADD_FAILURE() << TextPath(name) << " cannot be read";
    return std::nullopt;
  }
  if (!bytes->starts_with(kUtf8Mark)) {
    ADD_FAILURE() << name << " does not begin with the UTF-8 mark EF BB BF";
    return std::nullopt;
  }
  return bytes->substr(kUtf8Mark.size());
}

TEST(FragmentMatching, FindsOnlyConsecutiveUnchangedLines) {
  const std::vector<std::string> source =
      Lines("int F(int x) {\r\n  return x + 1;   \n}\n\nint G(int x) {\n  return x;\n}");
  struct Case {
    const char* fragment;
    bool occurs;
  };
  const Case cases[] = {
      {"int F(int x) {\n  return x + 1;\n}", true},
      {"int F(int x) {  \r\n  return x + 1;\r\n}\r\n", true},  // trailing blanks and CR
      {"}\n\nint G(int x) {", true},                           // across a blank line
      {"  return x;\n}", true},                                // at the very end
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

TEST(FragmentMatching, SplitsProseFromFragmentsAtEachMarker) {
  const Explanation e = Split(
      "Sčítání.\n\nFragment programu (core/operations.cpp):\nA\n\nB\n\n"
      "Instrukce (core/x87.h):\n\nC\n");
  EXPECT_EQ(e.prose, (std::vector<std::string>{"Sčítání.", ""}));
  ASSERT_EQ(e.fragments.size(), 2u);
  EXPECT_EQ(e.fragments[0].source, "core/operations.cpp");
  EXPECT_EQ(e.fragments[0].lines, (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(e.fragments[1].source, "core/x87.h");
  EXPECT_EQ(e.fragments[1].lines, (std::vector<std::string>{"C"}));
  EXPECT_EQ(e.fragments[0].first_line, 4u);
  EXPECT_EQ(e.fragments[1].first_line, 10u);  // past the blank line after the marker
  // A path outside core/ or without the colon is prose, not a marker.
  EXPECT_TRUE(Split("Viz (ui/main.cpp):\nX\nSoubor (core/x87.h)\nY").fragments.empty());
}

TEST(TextFiles, AreMarkedValidUtf8WithoutTabsOrNul) {
  for (const std::string& name : AllTextFiles()) {
    SCOPED_TRACE(name);
    const std::optional<std::string> text = ReadText(name);
    if (!text) continue;
    // The loader shows an invalid UTF-8 file as an empty panel, and a NUL ends what it shows.
    EXPECT_TRUE(IsValidUtf8(*text));
    EXPECT_EQ(text->find('\0'), std::string::npos);
    // The panel shows a tab as a wide gap.
    EXPECT_EQ(text->find('\t'), std::string::npos);
    EXPECT_FALSE(Split(*text).prose.empty());
  }
}

TEST(TextFiles, FragmentsOccurVerbatimInTheCoreSources) {
  std::map<std::string, std::vector<std::string>> sources;
  for (const OperationRow& op : kOperationTable) {
    const std::string name = ToUtf8(op.explanation_file);
    SCOPED_TRACE(name);
    const std::optional<std::string> text = ReadText(name);
    if (!text) continue;
    const Explanation e = Split(*text);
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

TEST(TextFiles, EachExplanationQuotesItsRowsWholeComputation) {
  const std::map<std::string, std::string> computations = ComputationsByFile();
  for (const OperationRow& op : kOperationTable) {
    const std::string name = ToUtf8(op.explanation_file);
    SCOPED_TRACE(name);
    const auto found = computations.find(name);
    if (found == computations.end()) {
      ADD_FAILURE() << "the table row of " << name << " is not found in core/operations.cpp";
      continue;
    }
    // The random draw has no computation function; its text quotes the generator's draw.
    const std::string definition =
        found->second == "nullptr" ? "double RandomFraction(" : "Extended " + found->second + "(";
    const std::optional<std::string> text = ReadText(name);
    if (!text) continue;
    // From its first line to the closing brace, so that no line added to the function's body
    // can go unnoticed.
    bool whole = false;
    for (const Fragment& f : Split(*text).fragments) {
      const auto start = std::find_if(f.lines.begin(), f.lines.end(), [&](const std::string& l) {
        return l.starts_with(definition);
      });
      if (start != f.lines.end() && std::find(start, f.lines.end(), "}") != f.lines.end())
        whole = true;
    }
    EXPECT_TRUE(whole) << "no fragment holds the whole function " << definition << "...) {...}";
  }
}

TEST(TextFiles, IntroductionNamesEveryButton) {
  const std::optional<std::string> text = ReadText(kIntroduction);
  if (!text) return;
  for (const OperationRow& op : kOperationTable)
    EXPECT_NE(text->find(ToUtf8(op.caption)), std::string::npos)
        << "the introduction does not mention the button " << ToUtf8(op.caption);
}

}  // namespace
}  // namespace tesmira
