// The page's bit editor asks the core about one bit pattern of a format: what it is, its exact
// value and its neighbours, and the text that writes it into x, so that every build of the page
// decodes a flipped bit the same way as the anatomy and the driver.
#pragma once

#include <nlohmann/json.hpp>

namespace tesmira::web {

// {"bits": {"format": F, "hex": H}, "sep": S}, F one of "binary16", "binary32", "binary64",
// "80-bit" and H its pattern in hexadecimal (80-bit: the sign and exponent's four digits, then
// the significand's sixteen). With "into": F2, the pattern's value rounded once to nearest into
// F2 (an infinity or a NaN stays one) and that pattern answered. Answers {"format", "hex",
// "bits", "exponent_bits", "fraction_bits", "class" ("zero", "subnormal", "normal", "infinity",
// "nan"), "sign", "exponent" (the biased field), "significand" (the field in hexadecimal),
// "exact" (cut as the panels cut long values, null for an infinity or a NaN), "exact_full" (all
// digits where "exact" is cut, else null), "next_up", "next_down" (each {"hex", "exact"}),
// "carry" (the carry text of the value in x, null for an infinity, a NaN or an 80-bit value past
// the largest double), "carry_exact" (false where the double is the 80-bit value's nearest, not
// the value itself)}. Throws std::invalid_argument on a bad request.
nlohmann::ordered_json BitsAnswer(const nlohmann::json& bits, char16_t separator);

// The bits of `value` in F (binary64 as it is, another format its value rounded once to
// nearest), as BitsAnswer answers them: the start of the editor from the last stored result.
nlohmann::ordered_json BitsAnswerOf(double value, const nlohmann::json& format, char16_t separator);

}  // namespace tesmira::web
