// The single-byte code pages of the page's two languages, as a browser decodes them: a text
// without a byte-order mark that is not UTF-8 is read in the code page of the page's language,
// as the desktop reads it in its locale's.
#pragma once

#include <string>
#include <string_view>

namespace tesmira::web {

enum class CodePage { Windows1250, Windows1252 };

// Each byte as its character in `page`; the few bytes the code page leaves undefined as the
// control characters of the same number, as browsers read them.
std::u16string DecodeCodePage(std::string_view bytes, CodePage page);

}  // namespace tesmira::web
