// The compiled message catalogs built into the page's core (written at build time).
#pragma once

#include <cstddef>
#include <vector>

namespace tesmira::web {

struct EmbeddedCatalog {
  const char* language;  // "cs"
  const unsigned char* bytes;
  std::size_t size;
};

const std::vector<EmbeddedCatalog>& EmbeddedCatalogs();

}  // namespace tesmira::web
