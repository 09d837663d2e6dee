#include "display_check.h"

#include <sys/stat.h>
#include <time.h>
#include <xcb/xcb.h>

#include <QMessageLogContext>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tesmira {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void Sleep(long milliseconds) {
  const timespec pause{0, milliseconds * 1000000};
  nanosleep(&pause, nullptr);
}

// Connects to the X server: the only sure test (the socket, the authorisation, the screen
// number). On success the connection is handed to `kept`.
std::optional<std::string> XProblem(xcb_connection_t*& kept) {
  const std::string display = Env("DISPLAY");
  if (display.empty()) return "DISPLAY is not set";
  int error = 0;
  // A server that is resetting drops the connections it takes meanwhile; it answers again a
  // moment later.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) Sleep(50);
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    error = xcb_connection_has_error(connection);
    if (error == 0) {
      kept = connection;
      return std::nullopt;
    }
    xcb_disconnect(connection);
    if (error != XCB_CONN_ERROR) break;
  }
  switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "DISPLAY=" + display + " is not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "DISPLAY=" + display + " names a screen the X server does not have";
    default:
      return "no X server answers at DISPLAY=" + display;
  }
}

bool WaylandSocketExists() {
  const std::string name = Env("WAYLAND_DISPLAY");
  if (name.empty()) return false;
  const std::string path = name.front() == '/' ? name : Env("XDG_RUNTIME_DIR") + "/" + name;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::optional<std::string> DisplayProblem(xcb_connection_t*& kept) {
  std::string platform = Env("QT_QPA_PLATFORM");
  platform = platform.substr(0, platform.find_first_of(";:"));
  const bool wayland = platform.rfind("wayland", 0) == 0;
  if (!platform.empty() && platform != "xcb" && !wayland) return std::nullopt;
  if (wayland) {
    if (WaylandSocketExists()) return std::nullopt;
    if (Env("WAYLAND_DISPLAY").empty()) return std::string("WAYLAND_DISPLAY is not set");
    return "no Wayland compositor at WAYLAND_DISPLAY=" + Env("WAYLAND_DISPLAY");
  }
  if (Env("DISPLAY").empty() && Env("WAYLAND_DISPLAY").empty())
    return std::string("neither DISPLAY nor WAYLAND_DISPLAY is set");
  auto x_problem = XProblem(kept);
  // Without a platform named, Qt may take the Wayland session instead.
  if (x_problem && platform.empty() && WaylandSocketExists()) return std::nullopt;
  return x_problem;
}

// Qt's messages while the guard lives.
struct HeldMessage {
  QtMsgType type;
  const char* file;
  int line;
  const char* function;
  const char* category;  // the categories' names are static, as are the rest
  QString text;
};
QtMessageHandler passed_on = nullptr;
std::vector<HeldMessage>* held = nullptr;

void HoldOrFail(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    held->push_back({type, context.file, context.line, context.function, context.category, text});
    return;
  }
  // Qt says why in a warning of its platform layer before the fatal message, which only says
  // that no platform could be started: "could not connect to display :1".
  QString reason;
  for (const HeldMessage& message : *held)
    if (message.category != nullptr && QString::fromLatin1(message.category).startsWith("qt.qpa"))
      if (reason.isEmpty()) reason = message.text;
  if (reason.isEmpty()) reason = text.section(QLatin1Char('\n'), 0, 0);
  ReportDisplayProblem(reason.toStdString());
  std::_Exit(1);
}

}  // namespace

DisplayProbe::DisplayProbe() : problem_(DisplayProblem(connection_)) {}

void DisplayProbe::Release() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
  connection_ = nullptr;
}

DisplayFailureGuard::DisplayFailureGuard() {
  held = new std::vector<HeldMessage>;
  passed_on = qInstallMessageHandler(HoldOrFail);
}

DisplayFailureGuard::~DisplayFailureGuard() {
  qInstallMessageHandler(passed_on);
  for (const HeldMessage& message : *held) {
    const QMessageLogContext context(message.file, message.line, message.function,
                                     message.category);
    passed_on(message.type, context, message.text);
  }
  delete held;
  held = nullptr;
}

void ReportDisplayProblem(const std::string& problem) {
  std::fprintf(stderr, "tesmira: cannot open a display: %s\n", problem.c_str());
  std::fflush(stderr);
}

}  // namespace tesmira
