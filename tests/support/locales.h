// Whether a locale that a test switches to is installed on this machine.
#pragma once

#include <locale.h>

namespace tesmira::testing {

// True when the C library has that locale (scripts/deps.sh --test generates the tests' ones).
inline bool HasLocale(const char* name) {
  locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return false;
  freelocale(loc);
  return true;
}

}  // namespace tesmira::testing
