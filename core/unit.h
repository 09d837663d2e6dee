// The unit the program computes on, chosen when it is built: the x87 itself, or, on a machine
// without one, the software model of it with the same member functions and the same flags.
#pragma once

#if defined(TESMIRA_SOFTWARE_UNIT)
#include "soft_unit.h"
#else
#include "x87.h"
#endif

namespace tesmira {

#if defined(TESMIRA_SOFTWARE_UNIT)
using Unit = soft::Session;
#else
using Unit = x87::Session;
#endif

}  // namespace tesmira
