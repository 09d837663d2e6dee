// The page's request function as a line protocol, for the native build: the browser tests of a
// build without the WebAssembly module send the page's requests here.
#include <clocale>
#include <iostream>
#include <string>

#include "catalog.h"
#include "web_request.h"

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  tesmira::BindCatalog(tesmira::CatalogBesideProgram());
  std::string line;
  while (std::getline(std::cin, line))
    std::cout << tesmira::web::Request(line) << '\n' << std::flush;
  return 0;
}
