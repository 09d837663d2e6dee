// What node does not hand a program compiled to WebAssembly, for the node driver: its arguments
// as the bytes they were (node decodes them as UTF-8 and replaces what is not), the numeric
// symbols of the host's locale (WebAssembly's C library has the C locale alone), and standard
// descriptors that were closed (node opens /dev/null in their place before the program runs).
#pragma once

#include <string>
#include <vector>

#include "format_settings.h"

namespace tesmira::calc {

// The arguments after the program's name as the host gave them, read from /proc/self/cmdline;
// argv's own where that cannot be read or does not hold as many.
std::vector<std::string> HostArguments(int argc, char** argv);

// The decimal and thousand separators that node_env.js read from the host's C library for
// the environment's LC_NUMERIC locale, where it read them (one UTF-16 unit each, as on a native
// build); the rest of `settings` stays.
void TakeHostSeparators(TFormatSettings& settings);

// Standard input and output that node found closed fail again as closed ones do (EBADF), so
// that the driver says so and ends with status 1 as the native one does. Node puts /dev/null,
// open for reading and writing, in their place; that is what is taken for a closed one, since
// nothing else tells them apart (a /dev/null opened so by a caller is taken so too).
void CloseWhatNodeReopened();

}  // namespace tesmira::calc
