// The built tesmira-calc as a child process, the way scripts and teachers run it: arguments,
// standard input, output and error, exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tesmira::testing {

struct CalcResult {
  int exit_code = -1;  // -1 when it did not start or did not exit normally
  std::string out;
  std::string err;
};

struct CalcOptions {
  // LC_ALL for the child, so that the machine's own locale never changes the separator the
  // expectations assume.
  std::string lc_all = "C";
  // Where its standard output goes instead of a pipe (such as /dev/full).
  const char* stdout_path = nullptr;
  bool stdout_closed = false;
  // Where its standard input comes from instead of a pipe (such as a directory), or none at all.
  const char* stdin_path = nullptr;
  bool stdin_closed = false;
};

// One running tesmira-calc. Any wait gives up after 30 s and fails the test, so a hung driver
// fails instead of blocking; a child still running at the end is killed.
class CalcProcess {
 public:
  explicit CalcProcess(std::vector<std::string> args, const CalcOptions& options = {});
  ~CalcProcess();
  CalcProcess(const CalcProcess&) = delete;
  CalcProcess& operator=(const CalcProcess&) = delete;

  bool Started() const { return pid_ >= 0; }

  // Writes to its standard input; false (and a test failure) when it cannot.
  bool Write(std::string_view bytes);

  // The next line of its standard output, without the line break; empty, with a test failure,
  // when none comes (an answer that was not flushed, or the end of its output).
  std::string ReadLine();

  // Writes `input`, closes the standard input, reads both outputs to their ends and waits for
  // the exit. Input and output are interleaved, so neither pipe can fill up and block.
  CalcResult Finish(std::string_view input = {});

 private:
  void Kill();
  int Reap();
  void CloseInput();

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string buffered_;  // standard output read past the last line ReadLine returned
};

// Runs tesmira-calc to its end with `input` on its standard input.
CalcResult RunCalc(std::vector<std::string> args, std::string_view input = {},
                   const CalcOptions& options = {});

}  // namespace tesmira::testing
