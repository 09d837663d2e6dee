// The page's one way into the core: a JSON request in, a JSON answer out, so that every
// result, step, dialog text and draw the page shows comes from the same code as the desktop.
#pragma once

#include <string>
#include <string_view>

namespace tesmira::web {

// Answers one request. Besides every request of the driver's batch protocol:
//   {"press": ROW, "x": X, "y": Y, "sep": S}  a button of the window: {"target", "text", "file",
//       "exact"} (the exact value of the field written), or {"error", "message", "dialog",
//       "file"}; the steps are kept for "steps"
//   {"steps": true}                            {"text"}: the last press's steps as the panel
//       shows them, or {"text": null} before the first press
//   {"anatomy_of_last": true}                  {"text"}: the last press's anatomy, or null
//   {"panel": "steps" | "anatomy"}             F2 or F3: what the explanation panel shows next,
//       {"shows": "explanation", "file"}, {"shows": "steps" | "anatomy", "text"}, or
//       {"shows": null} before the first press
//   {"open_error": NAME, "reason": WHY}        {"dialog"}: the dialog of a file not opened
//   {"lang": "cs" | "en"}                      {"ok"}: the language of the steps' wording and
//       of the texts' code page (the page's own words are written into the page)
//   {"refused": "field"}                       {"dialog"}: an edit that would make an operand
//       field longer than kFieldCapacity characters, refused as the desktop's field refuses it
//   {"refused": "text"}                        {"dialog"}: a text file past kTextCapacity bytes
//   {"respell": TEXT, "from": S, "to": S}      {"text"}: a field's text in the other separator
//       where it is a number in the old one that reads the same in the new, else as it is
//   {"separator": S, "shown": TEXT}            {"exact"}: the page's separator changed; the last
//       steps and anatomy are written with it, and the tooltip of the field the last press
//       wrote, now showing TEXT, is given again (null before a press wrote one)
//   {"repeat": N, "row": R, "x": X, "y": Y, "sep": S}  "Repeat…": the row N times, each step on
//       the stored result of the one before: {"table", "x", "result", "exact", "file"} (the
//       panel's table, the fields' texts afterwards), and where a step failed the table up to it
//       with {"error", "message", "dialog"} as a failed press; {"refused": WORDS} for the draw
//       or a count outside 1 ... 100000. The last step is kept for "steps", "panel", "carry"
//   {"carry": true, "sep": S}                  {"text"}: "Result to x", the carry text in S of
//       the double the last press wrote (the result, or x after a draw), which reads back as
//       exactly that double; {"error": "request", "message"} before a press or after a failed one
//   {"bits": {"format": F, "hex": H[, "into": F2]}, "sep": S}  the bit editor: the pattern
//       decoded, with its exact value, its neighbours and its carry text (see bits_request.h)
//   {"bits": {"format": F, "last": true}, "sep": S}  the same of the double the last press
//       wrote, in F; {"error": "request", "message"} before a press or after a failed one
std::string Request(std::string_view json);

// A text file's bytes as the panel shows them (UTF-8), decoded by the desktop's rules. The
// browser has no locale: bytes without a mark are UTF-8 where they are valid UTF-8, else in
// the single-byte code page of the page's language ({"lang"}: windows-1250 or windows-1252).
std::string DecodedText(std::string_view bytes);

// The desktop's bounds (its fields' kMaxFieldLength, its panels' kMaxStreamBytes), which the
// page keeps too.
inline constexpr int kFieldCapacity = 65536;
inline constexpr long kTextCapacity = 16L << 20;

}  // namespace tesmira::web
