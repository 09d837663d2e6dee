// Any bytes as the standard input of tesmira-calc --batch.
//
// Every input line gets exactly one answer line, each a JSON object that parses back (so it is
// valid UTF-8 even where the input was not), with the members of one of the protocol's answers;
// nothing escapes as an exception and the x87 unit is left as it was found.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "batch.h"
#include "fuzz_support.h"

namespace {

bool KnownAnswer(const nlohmann::json& a) {
  if (!a.is_object()) return false;
  const auto has_string = [&](const char* key) { return a.contains(key) && a[key].is_string(); };
  if (a.contains("error")) return has_string("error") && has_string("message");
  if (a.contains("target"))
    return has_string("target") && has_string("text") && has_string("double") &&
           has_string("carry") && has_string("file");
  if (a.contains("extended")) return has_string("extended") && has_string("double");
  if (a.contains("text")) return has_string("text") && a.size() == 1;
  if (a.contains("ok")) return a["ok"] == true && a.size() == 1;
  if (a.contains("value"))
    return a.size() == 1 && (a["value"].is_string() || a["value"].is_number());
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  tesmira::fuzz::Context() = std::to_string(size) + " bytes";
  std::size_t lines = 0;
  for (char c : input) lines += c == '\n';
  if (!input.empty() && input.back() != '\n') ++lines;

  std::istringstream in(input);
  std::ostringstream out;
  bool written = false;
  tesmira::fuzz::UnderStandardSettings(
      [&] { written = tesmira::calc::RunBatch(in, out, tesmira::TFormatSettings{}); });
  FUZZ_CHECK(written);

  const std::string answers = out.str();
  std::size_t count = 0;
  std::string_view rest(answers);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    FUZZ_CHECK(end != rest.npos);  // every answer ends its line
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    ++count;
    // parse() rejects ill-formed UTF-8, so this also proves the writer replaced it.
    const nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
    FUZZ_CHECK(!answer.is_discarded());
    FUZZ_CHECK(KnownAnswer(answer));
  }
  FUZZ_CHECK(count == lines);
  return 0;
}
