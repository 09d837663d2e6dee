// The main window: two operand fields, the result field, nineteen operation buttons, the
// explanation and introduction panels, and the marquee timer.
#pragma once

#include <memory>
#include <optional>

#include "form.h"
#include "form1_layout.h"
#include "panel_state.h"

class QAction;
class QPoint;

namespace tesmira {

struct LastComputation;

class TForm1 : public TForm {
  Q_OBJECT

 public:
  TForm1();
  ~TForm1() override;

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TEdit* Edit1 = nullptr;  // operand x
  TEdit* Edit2 = nullptr;  // operand y
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TButton* Button5 = nullptr;
  TButton* Button6 = nullptr;
  TButton* Button7 = nullptr;
  TButton* Button8 = nullptr;
  TButton* Button9 = nullptr;
  TButton* Button10 = nullptr;
  TButton* Button11 = nullptr;
  TButton* Button12 = nullptr;
  TButton* Button13 = nullptr;
  TButton* Button14 = nullptr;
  TButton* Button15 = nullptr;
  TButton* Button16 = nullptr;
  TButton* Button17 = nullptr;
  TButton* Button18 = nullptr;
  TButton* Button19 = nullptr;
  TMemo* Memo1 = nullptr;    // the explanation of the last operation
  TEdit* Edit3 = nullptr;    // the result
  TMemo* Memo2 = nullptr;    // the introduction
  TTimer* Timer1 = nullptr;  // the marquee

  void Button1Click(QObject* sender);
  void Button2Click(QObject* sender);
  void Button3Click(QObject* sender);
  void Button4Click(QObject* sender);
  void Button5Click(QObject* sender);
  void Button6Click(QObject* sender);
  void Button7Click(QObject* sender);
  void Button8Click(QObject* sender);
  void Button9Click(QObject* sender);
  void Button10Click(QObject* sender);
  void Button11Click(QObject* sender);
  void Button12Click(QObject* sender);
  void Button13Click(QObject* sender);
  void Button14Click(QObject* sender);
  void Button15Click(QObject* sender);
  void Button16Click(QObject* sender);
  void Button17Click(QObject* sender);
  void Button18Click(QObject* sender);
  void Button19Click(QObject* sender);
  void FormCreate(QObject* sender);
  void Timer1Timer(QObject* sender);

  // One step of the credit marquee on this window's canvas.
  void DrawCreditChar();

  // F2 and the context-menu entry of Edit3 and Memo1: shows the steps of the last button's
  // computation in Memo1, or, when they are shown, its row's explanation again. Disabled until
  // a button has run.
  QAction* StepsAction = nullptr;
  // F3 and the context-menu entry after it: the anatomy of the last computation's numbers in
  // Memo1 (each operand, the 80-bit result and the stored result, with their bits and
  // neighbours), or, when it is shown, the row's explanation again.
  QAction* AnatomyAction = nullptr;
  // F4 and the context-menu entry after those: writes into Edit1 the carry text of the double
  // the last press stored (the drawn x after row 17), so that the next press goes on from
  // exactly that double. Disabled until a press has stored one, and after a failed press.
  QAction* CarryAction = nullptr;
  // Shift+F4 and the entry after "Result to x": asks how many times, then runs the current row
  // (the last press's) that many times on its own result and shows the run as a table in Memo1.
  // Disabled until a button has run; for the draw it says why that row cannot be repeated.
  QAction* RepeatAction = nullptr;

 protected:
  void ReadFormData() override;

 private:
  void RunButtonRow(int row);
  void TogglePanel(PanelShows key);
  void ShowContextMenu(QWidget* control, const QPoint& position);
  void SetExactValue(TEdit* field, const std::u16string& text);
  void CarryIntoX();
  void RepeatRow();
  void ReplaceText(TEdit* field, const std::u16string& text);

  std::unique_ptr<LastComputation> last_;  // none before the first button
  PanelState panel_;                       // what Memo1 holds of the last computation
  TEdit* exact_field_ = nullptr;           // the field whose tooltip tells its stored double
  std::optional<double> carried_;          // what the last press stored; none when it failed
  int row_ = 0;                            // the last press's row; 0 before any
  int repeat_count_ = 10;                  // the count the repeat's dialog offers next
};

// The one main window; set as soon as it is allocated, before its controls exist.
extern TForm1* Form1;

// The form's fixed texts, shared with the web page.
inline constexpr std::u16string_view kIntroductionFile = layout::kIntroductionFile;
inline constexpr std::u16string_view kExplanationPlaceholder = layout::kExplanationPlaceholder;

}  // namespace tesmira
