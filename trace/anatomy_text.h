// The anatomy of the numbers of a computation in words: for each double its sign, exponent and
// significand bits, its value as 1.f x 2^e, its exact decimal, the doubles just below and above
// it, the ulp there and, for an operand, how far it lies from the typed text; for the unit's
// 80-bit result the same with its 64-bit significand and its 80-bit neighbours.
//
// The facts come from core/anatomy; which numbers a computation had, from the steps its Trace
// recorded, so nothing here computes again.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "anatomy.h"
#include "format_settings.h"
#include "trace.h"

namespace tesmira {

// The lines of one number, the first naming it as `title`, with a point for the numbers.
std::vector<std::string> DoubleAnatomyLines(std::string_view title, const DoubleAnatomy& a);
std::vector<std::string> ExtendedAnatomyLines(std::string_view title, const ExtendedAnatomy& a);

// Every number of the recorded computation, in order: each stored operand, the 80-bit result
// before the store and the stored result, or for the draw the fraction written into OperandX;
// after an error, the numbers made before it and which one is missing and why. The numbers are
// written with `separator`, as the fields write them.
std::vector<std::string> ComputationAnatomyLines(const std::vector<TraceStep>& steps,
                                                 char16_t separator);

// The anatomy of the double that `text` is stored as in OperandX, for any row; when the text is
// no number or overflows, the step that rejects it and why. Sets `ok` to whether it was stored.
std::vector<std::string> TextAnatomyLines(std::u16string_view text, const TFormatSettings& settings,
                                          bool& ok);

// The steps of storing `text` into OperandX: the operand's reading and its store, or the error.
Trace TextStoreTrace(std::u16string_view text, const TFormatSettings& settings);
// An operand in the four formats, as its anatomy shows them: binary16 and binary32 its text's
// exact value rounded once to nearest, binary64 the stored double and the 80-bit value
// ParseNumber's, each against the text's value. None when the text's value is not known.
std::optional<std::array<FormatAnatomy, 4>> OperandFormats(const std::vector<TraceStep>& steps,
                                                           Phase phase, double stored);

// The exact value of the operand text a store step of `steps` was read from, when there is one.
std::optional<Exact> OperandTextValue(const std::vector<TraceStep>& steps, Phase phase);

}  // namespace tesmira
