# Writes the page core's catalogs as C++ arrays, since its module has no file system to read
# them from.
#   cmake -DOUT=web_catalogs.cpp -DLANGUAGES="cs;..." -DLOCALE_DIR=share/locale -P embed_catalogs.cmake
set(text "// Written by embed_catalogs.cmake from the compiled catalogs.\n#include \"web_catalogs.h\"\n\nnamespace tesmira::web {\nnamespace {\n")
set(rows "")
foreach(language ${LANGUAGES})
  file(READ ${LOCALE_DIR}/${language}/LC_MESSAGES/tesmira.mo hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND text "const unsigned char k_${language}[] = {\n${bytes}};\n")
  string(APPEND rows "    {\"${language}\", k_${language}, sizeof k_${language}},\n")
endforeach()
string(APPEND text "}  // namespace\n\nconst std::vector<EmbeddedCatalog>& EmbeddedCatalogs() {\n  static const std::vector<EmbeddedCatalog> catalogs{\n${rows}  };\n  return catalogs;\n}\n\n}  // namespace tesmira::web\n")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
