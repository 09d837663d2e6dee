// The words of a repeated row: a summary in plain words, then the table of its steps, each with
// its x, its stored bits, its own rounding and its distance from the run's exact value, and the
// notes on what the table leaves out and why; in the user's language, through the catalog.
#pragma once

#include <string>
#include <vector>

#include "catalog.h"
#include "format_settings.h"
#include "repeat.h"

namespace tesmira {

// What is said when the row is the draw, which cannot be repeated, and when the count is no
// whole number from 1 to 100000; the English wording, the message ids of Tr.
inline constexpr char kRepeatRefusedMessage[] = TESMIRA_MESSAGE(
    "Trunc(x) cannot be repeated: it draws a random number into x, and a run of draws is no "
    "chain of computations.");
inline constexpr char kRepeatBadCountMessage[] =
    TESMIRA_MESSAGE("The count must be a whole number from 1 to 100000.");
// The same in the user's language.
std::string RepeatRefused();
std::string RepeatBadCount();

// The summary's sentences, then the table's heading and its lines, then its notes, each a line
// in UTF-8 with its numbers in the settings' number format.
std::vector<std::string> RepeatLines(const RepeatRun& run, const TFormatSettings& settings);

// A step's fields as the table words them, for a program that lists the steps: its x as the
// field would show it, the stored result's 16 hexadecimal digits, the step's rounding
// ("+0.5 ulp", "exact") and its direction ("up", "down", "exact"), and its distance from the
// run's exact value in ulp and as a relative error (empty where that is not followed).
struct RepeatStepWords {
  std::string x;
  std::string bits;
  std::string rounding;
  std::string direction;
  std::string distance;
  std::string relative;
};
RepeatStepWords WordsOf(const RepeatStep& step, const TFormatSettings& settings);

}  // namespace tesmira
