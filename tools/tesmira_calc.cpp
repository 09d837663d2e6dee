// tesmira-calc: the calculator's operations from the command line, for teachers, scripts and
// tests. It computes with the same core as the window and prints what the window would show.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "added_words.h"
#include "batch.h"
#include "catalog.h"
#include "errors.h"
#include "format_settings.h"
#include "generator.h"
#include "link.h"
#if defined(__EMSCRIPTEN__)
#include "node_host.h"
#endif
#include "operations.h"
#include "repeat.h"
#include "repeat_text.h"
#include "trace_output.h"
#include "unit.h"
#include "utf.h"

namespace {

using namespace tesmira;

// Which unit computes, as this build chose it.
#if defined(TESMIRA_SOFTWARE_UNIT)
#define TESMIRA_UNIT_WORDS                                                               \
  "computed on\nTesmira's software model of the x87 unit in 80-bit extended precision, " \
  "stored\nonce as a double, and written with at most 15 significant digits."
#else
// A macro and not a constant, because only string literals can be joined with the raw literals of
// the usage text at compile time. Each variant carries its own line breaks, placed to fit the
// lines around it.
#define TESMIRA_UNIT_WORDS                                                                \
  "computed on the\nx87 unit in 80-bit extended precision, stored once as a double, and " \
  "written\nwith at most 15 significant digits."
#endif

// The complete help text, printed unchanged by -h and --help. It also describes the batch
// protocol. The ranges it states for the seed and the repeat count are enforced by ParseSeed and
// ParseCount, so a change to a limit has to be made in both places. Inside the raw literal every
// space and line break is printed as it stands.
constexpr std::string_view kUsage =
    R"(Usage: tesmira-calc [--separator C] [--seed N] [--trace] ROW X [Y]
       tesmira-calc [--separator C] --repeat N ROW X [Y]
       tesmira-calc [--separator C] --anatomy TEXT
       tesmira-calc [--separator C] [--seed N] --batch
       tesmira-calc --help | --version

Runs one operation of the Tesmira calculator on the operand texts X and Y and
prints the result as the calculator's result field shows it: )" TESMIRA_UNIT_WORDS R"(

ROW is a row number or a button caption, spelt exactly as below (quote the
captions that the shell would change):
   1  +                     x + y
   2  -                     x - y
   3  *                     x * y
   4  /                     x / y
   5  sqr(x)                x * x
   6  sqrt(x)               square root of x
   7  abs(x)                x with its sign cleared
   8  1/x                   1 / x
   9  sin                   sine of x (radians)
  10  cos                   cosine of x (radians)
  11  arctan                arc tangent of x
  12  tg(x)                 sine of x / cosine of x
  13  exp                   e to the power x
  14  ln                    natural logarithm of x
  15  Int(x)                integer part of x, toward zero
  16  frac(x)               x minus its integer part
  17  Trunc(x)              a pseudo-random fraction, 0 <= value < 1
  18  Round(x)              x truncated toward zero to a 64-bit integer
  19  Random ---------> x   x rounded to a 64-bit integer, ties to even

X and Y are operand texts as typed into the calculator's fields: spaces, an
optional sign, digits, an optional decimal separator and digits, an optional
exponent ("E" or "e", an optional sign, digits), spaces. Any of the digits may
be missing ("5E", "5e+" and "." are numbers), but what comes before the
exponent needs a digit or the separator ("E5" is not a number). The
digits are read as one whole number in 80 bits before the exponent applies: a
text whose digits leave that range is not a number. Y defaults to 1, the initial
text of the operand y field. Every row but 17 reads both X and Y, also the rows
that compute from x alone, so an invalid Y fails them too. Row 17 reads
neither, and X may be left out.

Options:
  --separator C  use C as the decimal separator in operand texts and results
                 instead of the locale's: one character of the Basic
                 Multilingual Plane, not a digit of any script, a sign, "E",
                 "e", a space of any width, a control or format character, a
                 line or paragraph separator or a noncharacter
  --seed N       set the generator's seed to N (0 to 4294967295) before the
                 first draw, so that row 17 and batch draws repeat; without it
                 the seed comes from the monotonic clock
  --trace        print every step of the computation, one line a step (how
                 each text is read and scaled, each x87 step, the stores into
                 doubles and how the result is written), then the outcome
  --repeat N     run ROW N times (1 to 100000), each step on the stored result
                 of the step before: step 1 reads X and Y as a plain run does,
                 step k > 1 takes x from the stored result of step k - 1 and
                 keeps y (the rows that use only x repeat on x). Prints a
                 summary and a table of the steps, in the language and
                 separator of --trace: each step's x, its stored result's bits,
                 its own rounding in ulp and the distance from the exact value
                 of the whole run where that is followed (+, -, abs(x) and the
                 integer rows to the end; * and sqr(x) up to 2^16 bits). A run
                 of more than 50 steps shows the first 20, the steps where the
                 error changed its order of magnitude and the last 20. Row 17
                 cannot be repeated. When a step fails, the table ends with it
                 and standard error shows the error as a plain run does
  --anatomy      print the anatomy of the double that the operand text TEXT is
                 stored as: its sign, exponent and significand bits, its value
                 as 1.f x 2^e, its exact decimal value, the doubles just below
                 and above it, the ulp there and its distance in ulp from the
                 text's exact value, in the language and separator of --trace
  --batch        answer JSON requests from standard input (see below)
  --link         print the link that opens the web page with ROW, X and Y
                 computed, instead of computing: the query to append to the
                 site's address, such as "?lang=cs&row=1&x=0,1&y=0,2"; its
                 language is the one the steps are worded in, X and Y are
                 written in that language's separator where they are numbers,
                 and --seed and --repeat, if given, go with it ("&repeat=10")
  --base URL     with --link: the site's address to put before the query
  -h, --help     print this help and exit
  --version      print the version and exit
  --             end the options; the arguments after it are ROW, X and Y even
                 when they begin with "--"
Options may also be written --separator=C, --seed=N and --repeat=N. They come
before ROW: an argument after ROW is an operand even when it looks like an
option.

The default decimal separator is the one of the LC_NUMERIC category of the
locale, named by the first of the environment variables LC_ALL, LC_NUMERIC and
LANG that is set; "." when the locale gives none or one of several characters.

On success the result text is printed on standard output, followed by a line
break. When the operation fails, standard error shows the text that the
calculator's error dialog shows, such as "Floating point division by zero." or
"'abc' is not a valid floating point value.", and nothing is printed on
standard output. Arguments and output are UTF-8.

Batch mode reads one JSON object a line from standard input and writes one
JSON answer a line to standard output, in order, flushed after each answer.
"sep" is optional wherever it is taken; its default is the --separator option
or the locale's separator. The answers below are shown as they are printed.
  {"run": R, "x": "X", "y": "Y", "sep": "."}
      R is a row number or a caption, as ROW above; "y" defaults to "1"; "x"
      may be left out for row 17 only. "x_bits": "D" may stand for "x" and
      "y_bits": "D" for "y" (not both forms of one operand): the operand is
      then the carry text of the double D, which reads back as exactly D; the
      bits of a NaN or an infinity are refused.
      -> {"target":"result","text":"0.3","double":"3FD3333333333334",
          "carry":"0.30000000000000004","file":"soucet.txt"}  (on one line)
         "target" is "result" for the result field or "x" for the operand x
         field (row 17); "double" is the stored result (for row 17, the drawn
         x) and "carry" its carry text: the shortest text, in the request's
         separator, that reads back as exactly that double, to send as the
         next request's "x"; "file" is the row's explanation file.
      -> {"error":"EZeroDivide","message":"Floating point division by zero"}
         the error's kind (EConvertError, EOverflow, EZeroDivide or
         EInvalidOp) and its message, without the period that the error
         dialog appends.
  {"trace": R, "x": "X", "y": "Y", "sep": "."}
      a run request that also answers every step of the computation
      -> {"trace":[{"step":"text","phase":"x",...},...],"target":"result",
          "text":"0.3","double":"3FD3333333333334",
          "carry":"0.30000000000000004","file":"soucet.txt"}  (on one line)
         "trace" holds one object a step: "step", "phase" (x, y, compute,
         draw or format), "value" (the bits in hexadecimal) and "exact" (their
         exact decimal value) when the step gives a number, the step's own
         fields, and "line", the step as --trace prints it; then the members
         of the run answer, the error's included. A trace request takes no
         "repeat".
  {"run": R, "x": "X", "y": "Y", "repeat": N}
      R repeated N times (1 to 100000) as --repeat runs it; "x_bits" and
      "y_bits" may stand for "x" and "y"; row 17 is refused.
      -> {"target":"result","text":"1","double":"3FEFFFFFFFFFFFFF",
          "carry":"0.9999999999999999","file":"soucet.txt",
          "steps":[{"step":1,"x":"0","double":"3FB999999999999A",
          "rounding_ulp":0.0,"direction":"exact","extended_rounded":false,
          "from_extended":false,"underflow":false,"distance_ulp":0.0,
          "relative":0.0},...],"steps_left_out":0,"exact_until":10}
         (on one line) the run answer of the last step, then the steps the
         table shows: "x" as the operand field shows it, "double" the stored
         result, "rounding_ulp" the step's own rounding in ulp of the stored
         result and "direction" ("up", "down" or "exact"), "extended_rounded"
         when the 80-bit step rounded before the store, "from_extended" when
         the rounding is measured from the 80-bit result (no exact result
         being a finite binary fraction), "underflow" when the store
         underflowed, "distance_ulp" and "relative" the stored value's
         distance from the run's exact value (null where it is not
         followed); "steps_left_out" counts the steps the list leaves out and
         "exact_until" is the last step at which the exact value was followed
         (0 when never).
      -> {"error":"EOverflow","message":"Floating point overflow",
          "steps":[...,{"step":1024,"x":"8.98846567431158E307",
          "failed":true}],"steps_left_out":984,"exact_until":1023,
          "failed_step":1024}  (on one line)
         when step "failed_step" fails: the error as a run answers it, and
         the steps up to the failing one, which is listed with its x only.
  {"parse": "TEXT", "sep": "."}
      -> {"extended":"3FFF8000000000000000","double":"3FF0000000000000"}
         the 80-bit value of TEXT as 20 hexadecimal digits (sign and exponent,
         then the 64-bit significand) and the double stored from it as 16.
      -> {"extended":"...","error":"EOverflow",
          "message":"Floating point overflow"}  (on one line)
         when the value is too large for a double.
      -> {"error":"EConvertError",
          "message":"'TEXT' is not a valid floating point value"}  (on one line)
         when TEXT is not a number.
  {"format": "D", "sep": "."}
      D is a double's 64 bits as 16 hexadecimal digits.
      -> {"text":"0.3"}
  {"seed": N}
      N from 0 to 4294967295 becomes the generator's seed.
      -> {"ok":true}
  {"draw": "int", "n": N}
      N from 1 to 2147483647.
      -> {"value":K}, 0 <= K < N
  {"draw": "fraction"}
      -> {"value":"D"}, the fraction's 64 bits as 16 hexadecimal digits.
A line that is not JSON (invalid UTF-8 or a NUL byte included), holds a number
beyond a double (1e400), is not one of these requests, or holds a member that
its request does not take gets
{"error":"request","message":"..."}, and the next line is read. So does a
line longer than 16 MiB (16777216 bytes), which is skipped to its end without
being kept. Batch mode ends at the end of standard input.

Exit status:
  0  the result was printed; in batch mode, the input ended
  1  the operation failed (with --repeat: a step failed), the output could not
     be written, or in batch mode standard input could not be read
  2  the command line was wrong
)";

// Kept apart from status 1, so that a script can tell a wrong command line from an operation that
// failed.
constexpr int kUsageError = 2;

// Returns the status, so a caller can report and leave in one statement. The message goes to
// standard error, which leaves standard output to results.
int UsageError(const std::string& message) {
  std::cerr << "tesmira-calc: " << message << "\nTry 'tesmira-calc --help' for more information.\n";
  return kUsageError;
}

// Accepts plain digits only: a sign, a space or an empty text is refused, and `out` is written
// only on success.
bool ParseSeed(std::string_view text, std::uint32_t& out) {
  // The largest seed, 4294967295, has ten digits. Ten digits also fit the 64-bit sum easily, so
  // the loop cannot overflow. Leading zeros count toward the limit.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Ten digits can still exceed 32 bits: 4294967296 is refused here and not wrapped to 0.
  if (value > 0xFFFFFFFFu) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

// A run's count: a whole number from kMinRepeat to kMaxRepeat, in plain digits.
bool ParseCount(std::string_view text, int& out) {
  // Six digits stay below 1000000, so the sum cannot overflow an int. The real limits are checked
  // after the loop.
  if (text.empty() || text.size() > 6) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Like ParseSeed, this leaves `out` untouched when the text is refused, so a caller never sees a
  // count outside the range.
  if (value < kMinRepeat || value > kMaxRepeat) return false;
  out = value;
  return true;
}

// Reports a failed write (a full disk, a closed pipe) instead of exiting as if all went well.
int Finish(std::ostream& out) {
  // Output may wait in the buffer, and an error then shows only once it is written out. The flush
  // must therefore come before the stream's state is tested.
  out.flush();
  if (out) return 0;
  std::cerr << "tesmira-calc: cannot write to standard output\n";
  return 1;
}

// Prints the summary and the table of `row` repeated `count` times; a step that fails ends the
// table, and its error goes to `err` as a plain run's does.
int PrintRepeat(int row, std::u16string_view x, std::u16string_view y, int count,
                const TFormatSettings& settings) {
  // A failing step does not throw here: the run carries its exception along, so the steps before
  // it can still be printed.
  const RepeatRun run = RepeatOperation(row, x, y, count, settings);
  for (const std::string& line : RepeatLines(run, settings)) std::cout << line << '\n';
  // A failed write takes precedence: its status is returned and the error of the run itself is not
  // shown.
  int status = Finish(std::cout);
  if (status != 0 || !run.failure) return status;
  // Rethrowing is the way to reach the message inside a stored exception. Anything other than
  // Exception passes on to the handler in main.
  try {
    std::rethrow_exception(run.failure);
  } catch (const Exception& error) {
    std::cerr << ToUtf8(ErrorDialogText(error.Message)) << '\n';
  }
  return 1;
}

// Works in stages: take the locale's settings, read the options, seed the generator, refuse
// combinations that do not go together, then hand over to one mode. Batch and anatomy come first
// because they take no ROW. After them the row and its operands are resolved once for trace, link,
// repeat and the plain run. Returns the exit status: 0 for success, 1 for a failed operation, read
// or write, 2 for a wrong command line.
int Main(int argc, char** argv) {
#if !defined(TESMIRA_SOFTWARE_UNIT)
  // The settings the window runs under; the core's guards load their own, this keeps any other
  // x87 use in the process masked as well.
  x87::SetControlWord(x87::kWorkingControl);
#endif
  // Fills the global settings from the locale. This has to come before the copy below, which the
  // options then change.
  GetFormatSettings(FormatSettings);
#if defined(__EMSCRIPTEN__)
  calc::TakeHostSeparators(FormatSettings);
#endif
  // --separator changes only this copy; the global keeps the separator of the locale.
  TFormatSettings settings = FormatSettings;

  bool batch = false;
  bool trace = false;
  bool anatomy = false;
  bool link = false;
  // Optional, so that an empty address that was given differs from none at all. The view points
  // into the argument texts, which live as long as Main runs.
  std::optional<std::string_view> base;
  // A separate flag, because 0 is itself a valid seed and cannot stand for "not given".
  bool seeded = false;
  std::uint32_t seed = 0;
  std::optional<int> repeat;
  std::vector<std::string_view> operands;
  bool options_done = false;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // As POSIX utilities read them, the options end at the first operand: after ROW, "-h" or
    // "--seed" is an operand text like any other.
    options_done = options_done || !operands.empty();
    // Help is answered as soon as it is reached, so later arguments are not looked at, while a
    // wrong option before it is still reported first.
    if (!options_done && arg == "-h") {
      std::cout << kUsage;
      return Finish(std::cout);
    }
    // A single "-" or "-5" is an operand or the caption "-"; only -h is a short option.
    if (options_done || arg.size() < 2 || arg.substr(0, 2) != "--") {
      // The next turn of the loop sees a non-empty list and ends the options. In "1 -- 2" the "--"
      // is therefore the operand X and not a marker.
      operands.push_back(arg);
      continue;
    }
    // The marker itself is dropped. It is needed only for a first operand that begins with two
    // dashes, since "-5" gets through without it.
    if (arg == "--") {
      options_done = true;
      continue;
    }
    std::string_view name = arg, value;
    bool has_value = false;
    // Only the first equals sign splits the argument: "--separator==" gives the name "--separator"
    // and the value "=".
    if (const auto eq = arg.find('='); eq != arg.npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    // A new option that takes a value has to be added here as well as to the chain below;
    // otherwise its value is refused before the chain is reached.
    const bool takes_value =
        name == "--separator" || name == "--seed" || name == "--base" || name == "--repeat";
    if (!takes_value && has_value)
      return UsageError("option '" + std::string(name) + "' takes no value");
    if (takes_value && !has_value) {
      if (i + 1 >= argc) return UsageError("option '" + std::string(name) + "' needs a value");
      // Moving the index on consumes the next argument whatever it looks like. In "--seed --trace"
      // the text "--trace" becomes the value, which ParseSeed then refuses.
      value = argv[++i];
    }
    if (name == "--help") {
      std::cout << kUsage;
      return Finish(std::cout);
    } else if (name == "--version") {
      std::cout << "tesmira-calc " TESMIRA_VERSION "\n";
      return Finish(std::cout);
    } else if (name == "--trace") {
      trace = true;
    } else if (name == "--anatomy") {
      anatomy = true;
    } else if (name == "--batch") {
      batch = true;
    } else if (name == "--link") {
      link = true;
    } else if (name == "--base") {
      // The link's query is appended directly to this address, so a query or fragment already in
      // it would make the result a different link.
      if (value.find_first_of("?#") != value.npos)
        return UsageError("--base takes the site's address without a query or a fragment, not '" +
                          std::string(value) + "'");
      base = value;
    } else if (name == "--repeat") {
      // Parsed into a local first, so `repeat` has a value only when the count was valid. If the
      // option is given twice, the last one counts.
      int count = 0;
      if (!ParseCount(value, count))
        return UsageError("--repeat '" + std::string(value) + "': " + RepeatBadCount());
      repeat = count;
    } else if (name == "--seed") {
      if (!ParseSeed(value, seed))
        return UsageError("--seed needs a whole number from 0 to 4294967295, not '" +
                          std::string(value) + "'");
      seeded = true;
    } else if (name == "--separator") {
      // ValidSeparator gives its reason through this text. Bad UTF-8 is caught before that call
      // and leaves it empty, which is how the message below tells the two cases apart.
      std::string why;
      if (!IsValidUtf8(value) ||
          !calc::ValidSeparator(FromUtf8(value), settings.DecimalSeparator, why))
        return UsageError("--separator '" + std::string(value) +
                          "': " + (why.empty() ? "not valid UTF-8" : why));
    } else {
      return UsageError("unknown option '" + std::string(name) + "'");
    }
  }

  // Done once for every mode, so a seed given on the command line also governs the first draws of
  // batch mode.
  if (seeded)
    GeneratorSeed = seed;
  else
    SeedGenerator();

  // The combinations are checked after the loop, so the order in which the options were written
  // makes no difference. --seed and --separator are not restricted here.
  if (base && !link) return UsageError("--base goes with --link");
  if (link && (batch || trace || anatomy))
    return UsageError(
        "--link prints a link to ROW X [Y]; give it without --batch, --trace or --anatomy");
  // A batch request carries its own repeat count, so the option would have nothing to apply to
  // there.
  if (repeat && (batch || trace || anatomy))
    return UsageError(
        "--repeat runs ROW X [Y] again and again; give it without --batch, --trace or "
        "--anatomy (in batch mode send {\"run\": ..., \"repeat\": N} requests)");
  if (batch && anatomy)
    return UsageError("--anatomy takes TEXT; in batch mode send {\"anatomy\": ...} requests");
  if (batch && trace)
    return UsageError("--trace takes ROW X [Y]; in batch mode send {\"trace\": ...} requests");
  // By now link, repeat, anatomy and trace are ruled out together with batch; only the separator
  // and the seed still matter.
  if (batch) {
    if (!operands.empty()) return UsageError("--batch takes no ROW, X or Y");
    // Read by the descriptor, so that a failed read is told apart from the end of the input.
    calc::LineReader reader(calc::ReadFromDescriptor(STDIN_FILENO));
    // Runs until the input ends or a read or write fails, and reports which of these it was.
    const calc::BatchResult result = calc::RunBatch(reader, std::cout, settings);
    switch (result.end) {
      // Requests that failed were answered in the output, so they do not change the status:
      // reaching the end of the input is a success.
      case calc::BatchEnd::InputEnded:
        return 0;
      case calc::BatchEnd::OutputFailed:
        std::cerr << "tesmira-calc: cannot write to standard output\n";
        return 1;
      case calc::BatchEnd::InputFailed:
        // The error number travels in the result, because errno itself may have changed since the
        // read failed.
        std::cerr << "tesmira-calc: cannot read standard input: "
                  << std::strerror(result.read_error) << '\n';
        return 1;
    }
    // Reached only by a value that matches none of the cases.
    return 1;
  }

  if (anatomy) {
    if (trace) return UsageError("--anatomy and --trace are two requests; give one");
    // A negative number needs no "--" before it, because a single dash does not start a long
    // option.
    if (operands.size() != 1) return UsageError("--anatomy takes one operand text");
    return calc::PrintAnatomy(FromUtf8(operands[0]), settings, std::cout, std::cerr);
  }
  if (operands.empty()) return UsageError("missing ROW");
  if (operands.size() > 3) return UsageError("too many arguments; expected ROW X [Y]");
  // Takes a number or a caption. The result is null for an unknown one, so it must be tested
  // before any use of `op`.
  const OperationRow* op = calc::ResolveRow(FromUtf8(operands[0]));
  if (op == nullptr)
    return UsageError("unknown row '" + std::string(operands[0]) +
                      "': give a number from 1 to 19 or a button caption");
  // Only rows that compute need X. Row 17 draws its number and may stand alone.
  if (operands.size() < 2 && op->kind == OperationKind::Compute)
    return UsageError("row " + std::to_string(op->row) + " needs the operand X");
  const std::u16string x = operands.size() > 1 ? FromUtf8(operands[1]) : std::u16string();
  // The default matches the initial text of the window's second operand field, so leaving Y out
  // gives what the window gives with that field untouched.
  const std::u16string y = operands.size() > 2 ? FromUtf8(operands[2]) : std::u16string(u"1");
  if (trace) return calc::PrintTrace(*op, x, y, settings, std::cout, std::cerr);
  // Checked before the link branch, so --link refuses a repeat of row 17 as well and never prints
  // a link to one.
  if (repeat && !Repeatable(op->row)) return UsageError(RepeatRefused());
  if (link) {
    LinkState state;
    state.lang = LinkLanguage();
    state.row = op->row;
    // The page reads numbers in the separator of its language. With a Czech link, an operand typed
    // as 0.1 is written as 0,1.
    const char16_t sep = LinkSeparator(state.lang);
    // Only what was given goes into the link: the default Y is left out, and so is a seed that
    // came from the clock.
    if (operands.size() > 1) state.x = ToUtf8(InSeparator(x, settings, sep));
    if (operands.size() > 2) state.y = ToUtf8(InSeparator(y, settings, sep));
    if (seeded) state.seed = seed;
    state.repeat = repeat;
    std::cout << (base ? std::string(*base) : std::string()) << LinkQuery(state) << '\n';
    return Finish(std::cout);
  }

  if (repeat) return PrintRepeat(op->row, x, y, *repeat, settings);

  // Declared outside the try block, so that printing happens after it. A failed operation thus
  // leaves standard output empty.
  OperationOutcome outcome;
  try {
    // Only Exception, the calculator's own kind of error, is shown in the dialog's wording and
    // ends with status 1 here. Others pass on to main.
    outcome = RunOperation(op->row, x, y, settings);
  } catch (const Exception& error) {
    std::cerr << ToUtf8(ErrorDialogText(error.Message)) << '\n';
    return 1;
  }
  std::cout << ToUtf8(outcome.text) << '\n';
  return Finish(std::cout);
}

}  // namespace

// Prepares the language and the catalog, then runs Main inside a handler for whatever it did not
// catch itself, such as memory running out.
int main(int argc, char** argv) {
  // The steps are worded in the language of LC_MESSAGES; numbers keep the C library's defaults.
  std::setlocale(LC_MESSAGES, "");
  // Comes after the locale is set and before Main, which may need translated wording as early as
  // the option errors.
  tesmira::BindCatalog(tesmira::CatalogBesideProgram());
  try {
#if defined(__EMSCRIPTEN__)
    // Comes before Main, so that no input or output has passed through the two descriptors yet.
    tesmira::calc::CloseWhatNodeReopened();
    // Under node, the arguments' own bytes in place of node's decoding of them.
    std::vector<std::string> host = tesmira::calc::HostArguments(argc, argv);
    // These pointers refer to the strings in `host`, which must therefore stay alive and unchanged
    // until Main returns. The program's name is kept from argv, because `host` holds only the
    // arguments after it.
    std::vector<char*> args{argv[0]};
    for (std::string& a : host) args.push_back(a.data());
    args.push_back(nullptr);
    // The count adds the program's name and leaves out the closing null pointer, as argc does.
    return Main(static_cast<int>(host.size()) + 1, args.data());
#else
    return Main(argc, argv);
#endif
  } catch (const std::exception& e) {
    std::cerr << "tesmira-calc: " << e.what() << '\n';
    return 1;
  }
}
