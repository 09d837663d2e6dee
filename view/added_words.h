// The words the program adds to its window and page beyond the window's own captions, labels
// and messages, which stay as they are: the entries that show the steps and the anatomy, and
// the page's own controls. Each is in the user's language (LC_MESSAGES), through the catalog.
#pragma once

#include <string>

namespace tesmira {

// The steps' entry of the context menus (F2), "Calculation steps".
std::string StepsCaption();
// The anatomy's entry of the same menus (F3), "Number anatomy".
std::string AnatomyCaption();
// The page's button that shows the stored value a tooltip shows in the window, "Exact value".
std::string ExactValueCaption();
// The page's button that opens a folder of texts.
std::string ChooseFolderCaption();
// The page's line when it is opened from its folder and shows its built-in texts.
std::string BuiltinTextsLine();
// The page's line before the name of a chosen folder of texts.
std::string ChosenTextsLine();

}  // namespace tesmira
