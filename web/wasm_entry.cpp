// The core's entry for the page: one function that JavaScript calls with a request's JSON.
#include <emscripten/emscripten.h>

#include <string>

#include "catalog.h"
#include "web_catalogs.h"
#include "web_request.h"

namespace {
std::string answer;  // lives until the next call, while JavaScript copies it
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* tesmira_request(const char* json) {
  static const bool bound = [] {
    // The catalogs are built into the module, which has no file system.
    for (const tesmira::web::EmbeddedCatalog& c : tesmira::web::EmbeddedCatalogs())
      tesmira::BindCatalogBytes(c.language,
                                std::string(reinterpret_cast<const char*>(c.bytes), c.size));
    return true;
  }();
  (void)bound;
  answer = tesmira::web::Request(json);
  return answer.c_str();
}
