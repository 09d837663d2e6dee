/*
 * Holds the English wording of the added captions and of the page's words, and hands it out in two
 * ways. The caption functions look their text up with Tr and return the translation; PageWords()
 * returns the table with the English text untouched, for the caller to translate. Wordings used
 * both ways are named constants, so that window and page ask the catalog for the same message.
 */
#include "added_words.h"

#include "catalog.h"

namespace tesmira {

namespace {

// The English text is also the message id, so a changed letter here needs the same change in the
// catalog, or the lookup no longer finds its translation.
constexpr char kSteps[] = TESMIRA_MESSAGE("Calculation steps");
constexpr char kAnatomy[] = TESMIRA_MESSAGE("Number anatomy");
constexpr char kCarry[] = TESMIRA_MESSAGE("Result to x");
// The ellipsis is the single character U+2026 and belongs to the id; three dots would be another
// message.
constexpr char kRepeat[] = TESMIRA_MESSAGE("Repeat…");
constexpr char kRepeatTitle[] = TESMIRA_MESSAGE("Repeat the computation");
// The range is spelled out here and in "noRepeat" below, not taken from kMinRepeat and kMaxRepeat,
// so new limits must reach both texts.
constexpr char kRepeatCount[] = TESMIRA_MESSAGE("How many times (1 to 100000):");
constexpr char kOk[] = TESMIRA_MESSAGE("OK");
constexpr char kCancel[] = TESMIRA_MESSAGE("Cancel");

// Some texts are fragments that the page joins to a value, and their outer spaces count: "chosen"
// ends in a space because the folder's name follows, and "noRow" begins with one because it comes
// after the link's row. A translation has to keep them. The keys are what the page looks words up
// by, so renaming one means changing the page as well.
constexpr PageWord kPageWords[] = {
    {"steps", kSteps},
    {"anatomy", kAnatomy},
    {"carry", kCarry},
    {"repeat", kRepeat},
    {"repeatTitle", kRepeatTitle},
    {"repeatCount", kRepeatCount},
    {"repeatRefused", kRepeatRefusedMessage},
    {"repeatBadCount", kRepeatBadCountMessage},
    {"ok", kOk},
    {"cancel", kCancel},
    {"exact", TESMIRA_MESSAGE("Exact value")},
    {"choose", TESMIRA_MESSAGE("Choose a folder of texts")},
    {"builtin",
     TESMIRA_MESSAGE("The page is opened from its folder: it shows the built-in texts.")},
    {"chosen", TESMIRA_MESSAGE("Texts from the chosen folder: ")},
    {"chooseAgain",
     TESMIRA_MESSAGE("This browser keeps no chosen folder: after a reload, choose it again.")},
    {"allowFolder",
     TESMIRA_MESSAGE("The chosen folder of texts may be read again once you allow it: ")},
    {"allow", TESMIRA_MESSAGE("Allow")},
    {"link", TESMIRA_MESSAGE("Link")},
    {"linkCopied", TESMIRA_MESSAGE("Link copied: ")},
    {"linkByHand", TESMIRA_MESSAGE("Copy this link: ")},
    {"noRow", TESMIRA_MESSAGE(" names no row (a number from 1 to 19 or a button's caption); the "
                              "page opens at its start.")},
    {"noRepeat", TESMIRA_MESSAGE(" is not a count of repeats (a whole number from 1 to 100000); "
                                 "the page shows the row pressed once.")},
    {"projector", TESMIRA_MESSAGE("Projector")},
    {"offlineMissing", TESMIRA_MESSAGE("Not kept for use offline: ")},
    {"bits", TESMIRA_MESSAGE("Bits")},
    {"bitsTitle", TESMIRA_MESSAGE("Bits of a number")},
    {"bitsFormat", TESMIRA_MESSAGE("Format")},
    {"bitsHint",
     TESMIRA_MESSAGE("Click or tap a bit, or press Space, to flip it; the arrows move between the "
                     "bits, and Page Up and Page Down step to the next value up and down.")},
    {"bitsBack",
     TESMIRA_MESSAGE(
         "The editor lies over the panels; Close, or Esc in the editor, shows them again.")},
    {"bit", TESMIRA_MESSAGE("bit")},
    {"sign", TESMIRA_MESSAGE("sign")},
    {"exponent", TESMIRA_MESSAGE("exponent")},
    {"significand", TESMIRA_MESSAGE("significand")},
    {"nextUp", TESMIRA_MESSAGE("Next up")},
    {"nextDown", TESMIRA_MESSAGE("Next down")},
    {"useAsX", TESMIRA_MESSAGE("Use as x")},
    {"close", TESMIRA_MESSAGE("Close")},
    {"value", TESMIRA_MESSAGE("Value: ")},
    {"allDigits", TESMIRA_MESSAGE("All digits")},
    {"zero", TESMIRA_MESSAGE("zero")},
    {"subnormal", TESMIRA_MESSAGE("subnormal")},
    {"normal", TESMIRA_MESSAGE("normal")},
    {"infinity", TESMIRA_MESSAGE("infinity")},
    {"nan", TESMIRA_MESSAGE("not a number (NaN)")},
    {"notUsable", TESMIRA_MESSAGE("A NaN or an infinity cannot be used as x.")},
    {"pastDouble",
     TESMIRA_MESSAGE("This value lies beyond the largest double: it cannot be used as x.")},
    {"notDouble",
     TESMIRA_MESSAGE("This value is no double: “Use as x” writes the nearest double, ")},
};

}  // namespace

// Looks the translation up at each call; nothing is cached here, and the caller gets its own
// string.
std::string StepsCaption() {
  return Tr(kSteps);
}
std::string AnatomyCaption() {
  return Tr(kAnatomy);
}
std::string CarryCaption() {
  return Tr(kCarry);
}

// Shares its message with the page word "repeat", so both show the same caption.
std::string RepeatCaption() {
  return Tr(kRepeat);
}
std::string RepeatTitle() {
  return Tr(kRepeatTitle);
}
std::string RepeatCountLabel() {
  return Tr(kRepeatCount);
}
// RepeatDialog sets this text on its button itself, so the wording comes from this catalog and not
// from Qt's translations.
std::string OkCaption() {
  return Tr(kOk);
}
std::string CancelCaption() {
  return Tr(kCancel);
}

// The span views a constant table with static storage, so it and the strings it points to stay
// valid as long as the program runs.
std::span<const PageWord> PageWords() {
  return kPageWords;
}

}  // namespace tesmira
