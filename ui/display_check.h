// Whether the window system can be reached, asked before Qt is started, and what becomes of a
// failure of Qt's own to open it: Qt's is an abort with a core dump.
#pragma once

#include <optional>
#include <string>

struct xcb_connection_t;

namespace tesmira {

// Opens the display as Qt will and keeps that connection until Release() or the end of the
// object. An X server that resets when its last client leaves (xvfb-run's) then cannot reset
// between this check and Qt's own connection.
class DisplayProbe {
 public:
  DisplayProbe();
  ~DisplayProbe() { Release(); }
  DisplayProbe(const DisplayProbe&) = delete;
  DisplayProbe& operator=(const DisplayProbe&) = delete;

  // Why no display can be opened, or nothing when one can (or when QT_QPA_PLATFORM names a
  // platform that needs none, such as offscreen).
  const std::optional<std::string>& Problem() const { return problem_; }
  void Release();

 private:
  std::optional<std::string> problem_;
  xcb_connection_t* connection_ = nullptr;
};

// While it lives, a fatal message of Qt's (its platform failing to start) ends the program
// with "tesmira: cannot open a display: REASON" and status 1 instead of an abort. Qt's other
// messages meanwhile are held and passed on when it ends, unless the start failed.
class DisplayFailureGuard {
 public:
  DisplayFailureGuard();
  ~DisplayFailureGuard();
  DisplayFailureGuard(const DisplayFailureGuard&) = delete;
  DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};

// Prints the one line for a display that cannot be opened.
void ReportDisplayProblem(const std::string& problem);

}  // namespace tesmira
