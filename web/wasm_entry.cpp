// The core's entry for the page: JavaScript asks for a buffer of the request's size, writes
// the request's JSON (UTF-8) into it and has it answered, or writes a text file's bytes into it
// and has them decoded. The request lives on the heap: a
// text copied onto the module's stack, as a string argument would be, overruns it past a
// megabyte or so and leaves the module dead.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "catalog.h"
#include "web_catalogs.h"
#include "web_request.h"

namespace {
std::string request;  // written by JavaScript between the two calls
std::string answer;   // lives until the next call, while JavaScript copies it
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* tesmira_request_buffer(std::size_t size) {
  request.assign(size, '\0');
  return request.data();
}

namespace {
// The answer to what the buffer holds; neither a long paste's buffer nor a text's is kept.
const char* Answer(std::string (*answering)(std::string_view), std::size_t size) {
  answer = answering(std::string_view(request).substr(0, size));
  request.clear();
  request.shrink_to_fit();
  return answer.c_str();
}
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* tesmira_request(std::size_t size) {
  static const bool bound = [] {
    // The catalogs are built into the module, which has no file system.
    for (const tesmira::web::EmbeddedCatalog& c : tesmira::web::EmbeddedCatalogs())
      tesmira::BindCatalogBytes(c.language,
                                std::string(reinterpret_cast<const char*>(c.bytes), c.size));
    return true;
  }();
  (void)bound;
  return Answer(tesmira::web::Request, size);
}

// The text of a file's bytes, as UTF-8 (it holds no NUL: the text ends at the first).
extern "C" EMSCRIPTEN_KEEPALIVE const char* tesmira_decode_text(std::size_t size) {
  return Answer(tesmira::web::DecodedText, size);
}
