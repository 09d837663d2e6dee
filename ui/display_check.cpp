#include "display_check.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace tesmira {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Connects to the X server once and disconnects: the only sure test (the socket, the
// authorisation, the screen number).
std::optional<std::string> XProblem() {
  const std::string display = Env("DISPLAY");
  if (display.empty()) return "DISPLAY is not set";
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
  const int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  switch (error) {
    case 0:
      return std::nullopt;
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

}  // namespace

std::optional<std::string> DisplayProblem() {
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
  auto x_problem = XProblem();
  // Without a platform named, Qt may take the Wayland session instead.
  if (x_problem && platform.empty() && WaylandSocketExists()) return std::nullopt;
  return x_problem;
}

}  // namespace tesmira
