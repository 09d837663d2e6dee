// Loading a text panel from a plain text file.
#pragma once

#include <string>
#include <string_view>

#include "panel_text.h"

namespace tesmira {

class TMemo;

// Replaces the panel's text with the text of the file, the name resolved against the current
// working directory. The encoding comes from a byte-order mark (UTF-8, UTF-16 LE, UTF-16 BE)
// or else the user's locale; every line break becomes CR LF and the text ends at its first NUL.
// A text equal to the panel's leaves the panel untouched (caret, selection and scroll stay).
// Throws EFOpenError when the file cannot be opened (missing, a directory, write-locked by
// another program ...), EReadError when reading it fails, and EInvalidOperation when the panel
// could not hold the text; the panel then keeps what it showed.
void LoadPanelFromFile(TMemo& panel, std::u16string_view file_name);

// The name joined to the current working directory, with "." and ".." folded away, whether
// or not the file exists. FullPathName(u"a.txt") in /home/u -> "/home/u/a.txt". When the
// working directory has no path (it has been removed), the name is returned as given.
std::u16string FullPathName(std::u16string_view name);

// The C library's text for an error number in the user's language (LC_MESSAGES), without the
// blanks, control characters and full stops at its end.
std::u16string SystemErrorText(int error_number);

}  // namespace tesmira
