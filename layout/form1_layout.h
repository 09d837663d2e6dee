// The main window's controls: places, sizes, initial texts, looks, tab order and accessible
// names. Free of the toolkit, so that the desktop window and the web page are laid out from
// this one table.
#pragma once

#include <string_view>

namespace tesmira::layout {

enum class Kind { Label, Edit, Memo, Button, Timer };
enum class Look { Default, Bold, MoneyGreen };
inline constexpr int kNoTab = -1;

// One control of the form data, in creation order. Places are pixels from the client area's
// top-left corner. A button's caption is the one its operation row gives.
struct ControlRow {
  std::string_view name;
  Kind kind;
  int operation;  // 1 ... 19 for a button
  int left, top, width, height;
  std::u16string_view text;
  Look look;
  int tab;
  std::u16string_view accessible;  // for screen readers; a button's is its caption
  int interval = 0;                // of a timer, in milliseconds
};

// clang-format off
inline constexpr ControlRow kForm1Controls[] = {
  // name       kind          op  left  top  width height text         look              tab     accessible
  {"Label1",   Kind::Label,   0,    8,    8,   58,  13, u"Operand x", Look::Bold,        kNoTab, u""},
  {"Label2",   Kind::Label,   0,    8,   35,   58,  13, u"Operand y", Look::Bold,        kNoTab, u""},
  {"Label3",   Kind::Label,   0,    8,   78,   51,  13, u"Výsledek",  Look::Bold,        kNoTab, u""},
  {"Edit1",    Kind::Edit,    0,   77,    8,  145,  21, u"1",         Look::Default,     0,      u"Operand x"},
  {"Edit2",    Kind::Edit,    0,   77,   35,  145,  21, u"1",         Look::Default,     1,      u"Operand y"},
  {"Memo1",    Kind::Memo,    0,  264,    8,  520, 406, u"Memo1",     Look::Default,     2,      u"Fragment programu"},
  {"Button1",  Kind::Button,  1,   40,  137,   41,  41, u"",          Look::Default,     3,      u""},
  {"Button2",  Kind::Button,  2,   87,  137,   41,  41, u"",          Look::Default,     4,      u""},
  {"Button3",  Kind::Button,  3,  134,  138,   41,  41, u"",          Look::Default,     5,      u""},
  {"Button4",  Kind::Button,  4,  181,  138,   41,  41, u"",          Look::Default,     6,      u""},
  {"Button5",  Kind::Button,  5,   40,  184,   41,  41, u"",          Look::Default,     7,      u""},
  {"Button6",  Kind::Button,  6,   87,  184,   41,  41, u"",          Look::Default,     8,      u""},
  {"Button7",  Kind::Button,  7,  134,  185,   41,  41, u"",          Look::Default,     9,      u""},
  {"Button8",  Kind::Button,  8,  181,  185,   41,  41, u"",          Look::Default,     10,     u""},
  {"Button9",  Kind::Button,  9,   40,  231,   41,  41, u"",          Look::Default,     11,     u""},
  {"Button10", Kind::Button, 10,   87,  232,   41,  41, u"",          Look::Default,     12,     u""},
  {"Button11", Kind::Button, 11,  134,  232,   41,  41, u"",          Look::Default,     13,     u""},
  {"Button12", Kind::Button, 12,  181,  232,   41,  41, u"",          Look::Default,     14,     u""},
  {"Button13", Kind::Button, 13,   40,  279,   41,  41, u"",          Look::Default,     15,     u""},
  {"Button14", Kind::Button, 14,   87,  279,   41,  41, u"",          Look::Default,     16,     u""},
  {"Button15", Kind::Button, 15,  134,  279,   41,  41, u"",          Look::Default,     17,     u""},
  {"Button16", Kind::Button, 16,  181,  279,   41,  41, u"",          Look::Default,     18,     u""},
  {"Button17", Kind::Button, 17,   40,  326,   88,  41, u"",          Look::Default,     19,     u""},
  {"Button18", Kind::Button, 18,  134,  326,   88,  41, u"",          Look::Default,     20,     u""},
  {"Button19", Kind::Button, 19,   40,  373,  182,  41, u"",          Look::Default,     21,     u""},
  {"Edit3",    Kind::Edit,    0,   77,   78,  145,  21, u"",          Look::MoneyGreen,  22,     u"Výsledek"},
  {"Memo2",    Kind::Memo,    0,    8,  432,  777, 126, u"Memo2",     Look::Default,     23,     u"Úvod"},
  {"Timer1",   Kind::Timer,   0,    0,    0,    0,   0, u"",          Look::Default,     kNoTab, u"",  100},
};
// clang-format on

// The window's own settings in the form data.
inline constexpr std::u16string_view kCaption = u"Tesmira";
inline constexpr int kClientWidth = 792, kClientHeight = 566;
// Its outer size, which the window sets when it is made and the credit line's place follows.
inline constexpr int kWidth = 800, kHeight = 600;
// The window's font: a Tahoma-like sans-serif, its character height in pixels.
inline constexpr int kFontPixels = 11;
// The face colour of the window and its buttons as the desktop's default theme paints it (the
// desktop takes it from the theme; the page has none), and the result field's pale green.
inline constexpr unsigned kFaceRgb = 0xEFEFEF;
inline constexpr unsigned kMoneyGreenRgb = 0xC0DCC0;

// The file the window loads into the introduction panel when it opens.
inline constexpr std::u16string_view kIntroductionFile = u"uvodTesmira.txt";
// What the explanation panel shows until the first operation.
inline constexpr std::u16string_view kExplanationPlaceholder =
    u"Zde se zobrazí příslušný fragment programu";

}  // namespace tesmira::layout
