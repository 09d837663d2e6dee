// The small pieces of wording that the trace's steps, the summary and the anatomy share: how a
// number is shortened for a sentence, how a value and its bits are shown, the flags in words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exact.h"
#include "extended.h"
#include "step.h"
#include "x87_types.h"

namespace tesmira {

// A number for a line of text: exact when it is short, else rounded to six digits after the word
// "about"; with `plus`, a positive number has its sign, after the word ("about +0.008").
std::string Brief(const Exact& v, bool plus = false);
// Six significant digits at most, after "about" when digits were cut: "about 0.333333".
std::string SixDigits(const Exact& v);

// The exact decimal of a value. A step shows its value in its line and then keeps it, and the
// conversion is the costliest part of a trace, so the last one is kept for the second asking.
const std::string& ExactOnce(const Extended& x);
const std::string& ExactOnce(double d);
// The exact decimal and the bits: "0.5 [3FFE8000000000000000]".
std::string Shown(const Extended& x);
std::string Shown(double d);
// The step's value and its exact decimal.
void SetValue(TraceStep& s, const Extended& x);
void SetValue(TraceStep& s, double d);

// A name and a whole number after it: ("r", 2) -> "r2", ("E", -16) -> "E-16". Appended, as
// GCC 12 warns falsely (-Wrestrict) on "r" + std::to_string(n).
std::string Numbered(std::string_view name, long long n);

// The flags that end a computation.
bool Fails(const x87::Flags& f);
// "IE", "DE", "ZE", "OE", "UE", "PE", for those raised.
std::vector<std::string> FlagNames(const x87::Flags& f);
// "; inexact", "; overflow, inexact"; empty when none is raised.
std::string FlagWords(const x87::Flags& f);

// A step's phase in the user's language, as a line starts with it; "x" and "y" name the
// operands and stay.
std::string PhaseWord(Phase phase);

std::string Quoted(std::u16string_view text);

}  // namespace tesmira
