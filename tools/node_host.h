// What node does not hand a program compiled to WebAssembly, for the node driver: its arguments
// as the bytes they were (node decodes them as UTF-8 and replaces what is not), and the numeric
// symbols of the host's locale (WebAssembly's C library has the C locale alone).
#pragma once

#include <string>
#include <vector>

#include "format_settings.h"

namespace tesmira::calc {

// The arguments after the program's name as the host gave them, read from /proc/self/cmdline;
// argv's own where that cannot be read or does not hold as many.
std::vector<std::string> HostArguments(int argc, char** argv);

// The decimal and thousand separators that web/node_env.js read from the host's C library for
// the environment's LC_NUMERIC locale, where it read them (one UTF-16 unit each, as on a native
// build); the rest of `settings` stays.
void TakeHostSeparators(TFormatSettings& settings);

}  // namespace tesmira::calc
