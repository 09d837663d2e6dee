// The program's message catalog: the trace's wording in the language of LC_MESSAGES, through
// GNU gettext. The English wording is the message id, so without a catalog, or under the C
// locale, every text is exactly the English one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tesmira {

// The gettext domain of the catalogs, installed as share/locale/LANG/LC_MESSAGES/tesmira.mo.
inline constexpr char kTextDomain[] = "tesmira";

// Marks a message that is stored now and translated where it is used (with Tr).
#define TESMIRA_MESSAGE(message) message

// The message in the user's language.
const char* Tr(const char* message);
// The singular or plural form for `count`, in the user's language.
const char* TrCount(const char* singular, const char* plural, std::uint64_t count);
// The message as its `context` (such as "phase") uses it, where the same English word could
// be translated differently elsewhere.
const char* TrIn(const char* context, const char* message);

// The pattern with "%s" replaced by the arguments in order and "%N$s" by the Nth argument, as
// printf would, but byte for byte (an argument may hold NUL); "%%" is one "%".
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// The text in the quotation marks of the user's language: "x" in English, „x“ in Czech.
std::string Quote(std::string_view text);

// Reads the catalogs from `directory` (holding cs/LC_MESSAGES/tesmira.mo, ...), as UTF-8.
void BindCatalog(const std::string& directory);
#ifdef __EMSCRIPTEN__
// Takes the catalog of `language` ("cs") from the bytes of its .mo file, for the web page's
// core, which carries its catalogs inside and no file system; preferred to the folder's.
void BindCatalogBytes(const std::string& language, std::string bytes);
#endif
// The catalogs' folder of an installed program and of the build tree alike: share/locale
// beside the folder that holds the running program ("/usr/bin/x" -> "/usr/share/locale").
// Empty when the program's path is unknown.
std::string CatalogBesideProgram();

}  // namespace tesmira
