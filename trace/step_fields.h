// A recorded step in the words a program reads: its name, its value's bits and its named fields,
// as the batch JSON writes them. They are made from the step's typed facts (step.h) here only,
// when a program asks for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "step.h"

namespace tesmira {

// One named detail of a step: a text, a whole number, a yes or no, or a list of texts.
struct TraceField {
  using Value = std::variant<std::string, std::int64_t, bool, std::vector<std::string>>;
  std::string name;
  Value value;
};

// The step's fields, in the order a program has always read them:
// store -> target, rounding, error, error_ulp, text_ulp, flags.
std::vector<TraceField> FieldsOf(const TraceStep& s);

// The value as hexadecimal bits, 20 digits for an 80-bit value and 16 for a double; empty when
// the step gives no number.
std::string ValueHex(const TraceStep& s);

// The pieces of an operand text as the grammar found them, each as it stands in the text.
struct GrammarParts {
  std::string sign, integer, separator, fraction, exponent;
};
GrammarParts PartsOf(std::u16string_view text, const TextPieces& p);

// The rounding as the fields name it: "exact", "up", "down", "none", "overflow".
std::string_view RoundedName(Rounded rounding);

}  // namespace tesmira
