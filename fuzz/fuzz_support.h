// What the fuzz targets share: a check that stops the run with a readable reason, and a guard
// that runs core calls under the program's standard x87 settings and checks that the unit is
// left exactly as it was found.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "utf.h"
#include "x87.h"

namespace tesmira::fuzz {

// The input being checked, shown when a check fails (set by each target per input).
inline std::string& Context() {
  static std::string context;
  return context;
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "\n%s:%d: check failed: %s\n  input: %s\n", file, line, what,
               Context().c_str());
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::tesmira::fuzz::Fail(#condition, __FILE__, __LINE__))

// Quotes a UTF-16 text for a failure report, non-ASCII units as \uXXXX.
inline std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

// Runs `call` with the standard settings loaded, as the program runs every handler; `call` must
// catch what it expects to be thrown. Afterwards the control word must be unchanged, no exception
// flag set and the register stack as deep as before. The process's own settings come back
// before anything else runs, so the checks themselves never trap.
template <typename Call>
void UnderStandardSettings(Call&& call) {
  const std::uint16_t process = x87::ControlWord();
  x87::ClearFlags();
  x87::SetControlWord(x87::kStandardControl);
  const std::uint16_t control_before = x87::ControlWord();
  const std::uint16_t top_before = (x87::StatusWord() >> 11) & 7;
  call();
  const std::uint16_t control_after = x87::ControlWord();
  const std::uint16_t status_after = x87::StatusWord();
  x87::ClearFlags();
  x87::SetControlWord(process);
  FUZZ_CHECK(control_after == control_before);
  FUZZ_CHECK((status_after & 0x7F) == 0);  // the six flags and the stack fault
  FUZZ_CHECK(((status_after >> 11) & 7) == top_before);
}

}  // namespace tesmira::fuzz
