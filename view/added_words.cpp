#include "added_words.h"

#include "catalog.h"

namespace tesmira {

std::string StepsCaption() {
  return Tr("Calculation steps");
}
std::string AnatomyCaption() {
  return Tr("Number anatomy");
}
std::string ExactValueCaption() {
  return Tr("Exact value");
}
std::string ChooseFolderCaption() {
  return Tr("Choose a folder of texts");
}
std::string BuiltinTextsLine() {
  return Tr("The page is opened from its folder: it shows the built-in texts.");
}
std::string ChosenTextsLine() {
  return Tr("Texts from the chosen folder: ");
}

}  // namespace tesmira
