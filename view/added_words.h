// The words the program adds to its window and page beyond the window's own captions, labels
// and messages, which stay as they are: the entries that show the steps and the anatomy, and
// the page's own controls. Each is in the user's language (LC_MESSAGES), through the catalog.
#pragma once

#include <span>
#include <string>

#include "repeat_text.h"

namespace tesmira {

// The steps' entry of the context menus (F2), "Calculation steps".
std::string StepsCaption();
// The anatomy's entry of the same menus (F3), "Number anatomy".
std::string AnatomyCaption();
// The entry that writes the stored result's carry text into the operand x field (F4),
// "Result to x".
std::string CarryCaption();
// The entry that repeats the current row on its own result (Shift+F4), "Repeat…", and its
// dialog: the title "Repeat the computation", the count's label, and the buttons.
std::string RepeatCaption();
std::string RepeatTitle();
std::string RepeatCountLabel();
std::string OkCaption();
std::string CancelCaption();
// What is said when the row is the draw and when the count is wrong: RepeatRefused() and
// RepeatBadCount() of repeat_text.h, which the batch says too.

// One of the page's own words: the name the page knows it by, and its English wording, which
// is its message id in the catalog.
struct PageWord {
  const char* key;
  const char* english;
};
// The page's own words, which its generator writes into the page in each language: the
// entries above ("steps", "anatomy", "carry", "repeat") with the repeat's dialog and messages
// ("repeatTitle", "repeatCount", "repeatRefused", "repeatBadCount", "ok", "cancel"), the button
// that shows the stored value a tooltip shows in the window ("exact"), the button that opens a
// folder of texts ("choose"), the line when the page is opened from its folder and shows its
// built-in texts ("builtin"), the line before the name of a chosen folder of texts ("chosen"), what
// is said of a chosen folder after a reload ("chooseAgain", "allowFolder", "allow"), the control
// that copies the link to what is shown and its lines ("link", "linkCopied", "linkByHand"), the
// line after a link's row that names no row ("noRow"), the line after a link's repeat that is no
// count ("noRepeat"), the button that makes the window fill the
// screen for a class watching a projector ("projector"), and the line before the texts the page's
// worker could not keep for use offline ("offlineMissing").
std::span<const PageWord> PageWords();

}  // namespace tesmira
