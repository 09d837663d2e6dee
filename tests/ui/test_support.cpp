#include "test_support.h"

#include <locale.h>

namespace tesmira::testing {

bool HasLocale(const char* name) {
  locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return false;
  freelocale(loc);
  return true;
}

}  // namespace tesmira::testing
