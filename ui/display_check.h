// Whether the window system can be reached, asked before Qt is started: Qt's own failure is an
// abort with a core dump.
#pragma once

#include <optional>
#include <string>

namespace tesmira {

// Returns why no display can be opened, or nothing when one can (or when QT_QPA_PLATFORM
// names a platform that needs none, such as offscreen).
std::optional<std::string> DisplayProblem();

}  // namespace tesmira
