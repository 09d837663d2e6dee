#include "form1.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "added_words.h"
#include "application.h"
#include "carry_text.h"
#include "credit.h"
#include "form1_layout.h"
#include "last_computation.h"
#include "operations.h"
#include "repeat.h"
#include "repeat_dialog.h"
#include "repeated_run.h"
#include "utf.h"

namespace tesmira {

TForm1* Form1 = nullptr;

namespace {

using Handler = void (TForm1::*)(QObject*);
using Field = std::variant<TLabel * TForm1::*, TEdit * TForm1::*, TMemo * TForm1::*,
                           TButton * TForm1::*, TTimer * TForm1::*>;

using layout::ControlRow;
using layout::kNoTab;
using layout::Look;

// Which member of the form each control of the layout table is, and its handler: OnClick of a
// button, OnTimer of a timer.
struct Binding {
  std::string_view name;
  Field field;
  Handler handler;
};

// clang-format off
const Binding kForm1Bindings[] = {
  {"Label1",   &TForm1::Label1,   nullptr},
  {"Label2",   &TForm1::Label2,   nullptr},
  {"Label3",   &TForm1::Label3,   nullptr},
  {"Edit1",    &TForm1::Edit1,    nullptr},
  {"Edit2",    &TForm1::Edit2,    nullptr},
  {"Memo1",    &TForm1::Memo1,    nullptr},
  {"Button1",  &TForm1::Button1,  &TForm1::Button1Click},
  {"Button2",  &TForm1::Button2,  &TForm1::Button2Click},
  {"Button3",  &TForm1::Button3,  &TForm1::Button3Click},
  {"Button4",  &TForm1::Button4,  &TForm1::Button4Click},
  {"Button5",  &TForm1::Button5,  &TForm1::Button5Click},
  {"Button6",  &TForm1::Button6,  &TForm1::Button6Click},
  {"Button7",  &TForm1::Button7,  &TForm1::Button7Click},
  {"Button8",  &TForm1::Button8,  &TForm1::Button8Click},
  {"Button9",  &TForm1::Button9,  &TForm1::Button9Click},
  {"Button10", &TForm1::Button10, &TForm1::Button10Click},
  {"Button11", &TForm1::Button11, &TForm1::Button11Click},
  {"Button12", &TForm1::Button12, &TForm1::Button12Click},
  {"Button13", &TForm1::Button13, &TForm1::Button13Click},
  {"Button14", &TForm1::Button14, &TForm1::Button14Click},
  {"Button15", &TForm1::Button15, &TForm1::Button15Click},
  {"Button16", &TForm1::Button16, &TForm1::Button16Click},
  {"Button17", &TForm1::Button17, &TForm1::Button17Click},
  {"Button18", &TForm1::Button18, &TForm1::Button18Click},
  {"Button19", &TForm1::Button19, &TForm1::Button19Click},
  {"Edit3",    &TForm1::Edit3,    nullptr},
  {"Memo2",    &TForm1::Memo2,    nullptr},
  {"Timer1",   &TForm1::Timer1,   &TForm1::Timer1Timer},
};
// clang-format on

// Each row of the layout table has its binding, in the same order, checked where it is built.
static_assert(std::size(kForm1Bindings) == std::size(layout::kForm1Controls));

constexpr std::u16string_view kCaption = layout::kCaption;
constexpr QSize kDesignClientSize(layout::kClientWidth, layout::kClientHeight);

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void Place(QWidget& control, const ControlRow& row) {
  control.setObjectName(
      QString::fromLatin1(row.name.data(), static_cast<qsizetype>(row.name.size())));
  control.setGeometry(row.left, row.top, row.width, row.height);
  if (!row.accessible.empty()) control.setAccessibleName(ToQString(row.accessible));
}

void Build(TForm1& form, TLabel& label, const ControlRow& row, Handler) {
  Place(label, row);
  label.setText(ToQString(row.text));
  TFont font = form.Font();
  font.Bold = row.look == Look::Bold;
  label.setFont(font.ToQFont());
}

void Build(TForm1&, TEdit& edit, const ControlRow& row, Handler) {
  Place(edit, row);
  edit.SetText(row.text);
  if (row.look == Look::MoneyGreen) edit.SetColor(ToQColor(clMoneyGreen));
}

void Build(TForm1&, TMemo& memo, const ControlRow& row, Handler) {
  Place(memo, row);
  memo.SetText(row.text);
}

void Build(TForm1& form, TButton& button, const ControlRow& row, Handler handler) {
  Place(button, row);
  const OperationRow* operation = FindOperation(row.operation);
  const std::u16string_view caption = operation != nullptr ? operation->caption : row.text;
  button.setText(ToQString(caption));
  button.setAccessibleName(ToQString(caption));
  button.OnClick = [&form, handler](QObject* sender) { (form.*handler)(sender); };
}

void Build(TForm1& form, TTimer& timer, const ControlRow& row, Handler handler) {
  timer.setObjectName(
      QString::fromLatin1(row.name.data(), static_cast<qsizetype>(row.name.size())));
  timer.SetInterval(row.interval);
  timer.OnTimer = [&form, handler](QObject* sender) { (form.*handler)(sender); };
}

// The window's icon from the PNGs built into the program. Read as PNG and nothing else: left to
// find the format itself, Qt's reader would load and ask every image-format plugin first.
QIcon ProgramIcon() {
  QIcon icon;
  for (const char* name : {":/tesmira/icon-16.png", ":/tesmira/icon-32.png"}) {
    QImageReader reader(QString::fromLatin1(name), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

// Makes the given font the application's while it lives. A line edit lays out its empty text in
// the application's font while it is being made, before it takes its window's, and so loads a
// face that the window never shows: a few per cent of the start-up.
class ApplicationFontWhile {
 public:
  explicit ApplicationFontWhile(const QFont& font) : saved_(QApplication::font()) {
    QApplication::setFont(font);
  }
  ~ApplicationFontWhile() { QApplication::setFont(saved_); }
  ApplicationFontWhile(const ApplicationFontWhile&) = delete;
  ApplicationFontWhile& operator=(const ApplicationFontWhile&) = delete;

 private:
  const QFont saved_;
};

}  // namespace

TForm1::TForm1() = default;
TForm1::~TForm1() = default;

void TForm1::ReadFormData() {
  SetCaption(kCaption);
  resize(kDesignClientSize);
  SetColor(clBtnFace);
  SetFont(TFont{});
  setWindowIcon(ProgramIcon());

  std::vector<std::pair<int, QWidget*>> tab_order;
  const ApplicationFontWhile making_controls(font());
  for (std::size_t i = 0; i < std::size(layout::kForm1Controls); ++i) {
    const ControlRow& row = layout::kForm1Controls[i];
    const Binding& binding = kForm1Bindings[i];
    if (binding.name != row.name) qFatal("the window's bindings do not follow its layout table");
    std::visit(
        [&](auto field) {
          using Control = std::remove_pointer_t<std::remove_reference_t<decltype(this->*field)>>;
          auto* control = new Control(this);
          this->*field = control;
          Build(*this, *control, row, binding.handler);
          if constexpr (std::is_base_of_v<QWidget, Control>) {
            if (row.tab != kNoTab) tab_order.emplace_back(row.tab, control);
          }
        },
        binding.field);
  }
  std::stable_sort(tab_order.begin(), tab_order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < tab_order.size(); ++i)
    setTabOrder(tab_order[i - 1].second, tab_order[i].second);

  // Each label names the field it stands beside, for screen readers.
  for (TLabel* label : {Label1, Label2, Label3})
    for (TEdit* edit : {Edit1, Edit2, Edit3})
      if (edit->accessibleName() == label->text()) label->setBuddy(edit);

  StepsAction = new QAction(QString::fromStdString(StepsCaption()), this);
  StepsAction->setObjectName(QStringLiteral("StepsAction"));
  StepsAction->setShortcut(Qt::Key_F2);
  StepsAction->setShortcutContext(Qt::WindowShortcut);
  StepsAction->setEnabled(false);
  addAction(StepsAction);
  connect(StepsAction, &QAction::triggered, this,
          [this] { CatchPoint(this, [this] { TogglePanel(PanelShows::Steps); }); });
  AnatomyAction = new QAction(QString::fromStdString(AnatomyCaption()), this);
  AnatomyAction->setObjectName(QStringLiteral("AnatomyAction"));
  AnatomyAction->setShortcut(Qt::Key_F3);
  AnatomyAction->setShortcutContext(Qt::WindowShortcut);
  AnatomyAction->setEnabled(false);
  addAction(AnatomyAction);
  connect(AnatomyAction, &QAction::triggered, this,
          [this] { CatchPoint(this, [this] { TogglePanel(PanelShows::Anatomy); }); });
  CarryAction = new QAction(QString::fromStdString(CarryCaption()), this);
  CarryAction->setObjectName(QStringLiteral("CarryAction"));
  CarryAction->setShortcut(Qt::Key_F4);
  CarryAction->setShortcutContext(Qt::WindowShortcut);
  CarryAction->setEnabled(false);
  addAction(CarryAction);
  connect(CarryAction, &QAction::triggered, this,
          [this] { CatchPoint(this, [this] { CarryIntoX(); }); });
  RepeatAction = new QAction(QString::fromStdString(RepeatCaption()), this);
  RepeatAction->setObjectName(QStringLiteral("RepeatAction"));
  RepeatAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F4));
  RepeatAction->setShortcutContext(Qt::WindowShortcut);
  RepeatAction->setEnabled(false);
  addAction(RepeatAction);
  connect(RepeatAction, &QAction::triggered, this,
          [this] { CatchPoint(this, [this] { RepeatRow(); }); });
  // Qt's own entries stay; ours come after them: what the panel shows, then what goes into x.
  for (QWidget* control : std::initializer_list<QWidget*>{Edit3, Memo1}) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint& position) { ShowContextMenu(control, position); });
  }
  // The exact value goes with the text it stands behind.
  for (TEdit* edit : {Edit1, Edit3})
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
      if (exact_field_ == edit) SetExactValue(nullptr, {});
    });

  OnCreate = [this](QObject* sender) { FormCreate(sender); };
}

// The shared body of Button1Click ... Button19Click: the operation of the button's row, its
// steps recorded as it computes, the outcome into its field, then the row's explanation into
// Memo1. An error ends it where it arises, so a result already shown stays when only the
// explanation file is missing.
void TForm1::RunButtonRow(int row) {
  carried_.reset();
  CarryAction->setEnabled(false);
  panel_.Pressed();
  StepsAction->setEnabled(true);
  AnatomyAction->setEnabled(true);
  row_ = row;
  RepeatAction->setEnabled(true);
  last_ = std::make_unique<LastComputation>();
  LastComputation& record = *last_;
  const TFormatSettings settings = FormatSettings;
  const OperationOutcome outcome = RunRecorded(row, Edit1->Text(), Edit2->Text(), settings, record);
  const bool draw = outcome.target == Target::OperandXField;
  TEdit* target = draw ? Edit1 : Edit3;
  target->SetText(outcome.text);
  const double stored = draw ? OperandX : ResultValue;
  SetExactValue(target, StoredValueText(outcome.text, stored, settings.DecimalSeparator));
  // A stored result is finite (overflow and invalid operations fail the press); the check keeps
  // the entry off should that ever change.
  if (std::isfinite(stored)) {
    carried_ = stored;
    CarryAction->setEnabled(true);
  }
  Memo1->Lines().LoadFromFile(outcome.explanation_file);
}

// F2 and F3: the key's text in Memo1, or the explanation again; the state follows only once
// the text is there, so a file that could not be read leaves the panel as it was.
void TForm1::TogglePanel(PanelShows key) {
  if (!last_) return;
  const PanelShows next = panel_.AfterKey(key);
  switch (next) {
    case PanelShows::Explanation:
      Memo1->Lines().LoadFromFile(last_->explanation_file);
      break;
    case PanelShows::Steps:
      Memo1->SetText(StepsText(*last_));
      break;
    case PanelShows::Anatomy:
      Memo1->SetText(AnatomyText(*last_));
      break;
  }
  panel_.Show(next);
}

void TForm1::ShowContextMenu(QWidget* control, const QPoint& position) {
  std::unique_ptr<QMenu> menu;
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    menu.reset(edit->createStandardContextMenu());
  else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
    menu.reset(memo->createStandardContextMenu(position));
  if (!menu) return;
  menu->addSeparator();
  menu->addAction(StepsAction);
  menu->addAction(AnatomyAction);
  menu->addSeparator();
  menu->addAction(CarryAction);
  menu->addAction(RepeatAction);
  menu->exec(control->mapToGlobal(position));
}

// Written as an edit of the field, so that Ctrl+Z brings back the x it replaces; the field then
// holds plain text, which the next press reads as any typed text.
void TForm1::CarryIntoX() {
  if (!carried_) return;
  const std::u16string text = CarryText(*carried_, FormatSettings);
  ReplaceText(Edit1, text);
}

void TForm1::ReplaceText(TEdit* field, const std::u16string& text) {
  if (field->Text() == text) return;
  field->selectAll();
  field->insert(ToQString(text));
}

// The run's table goes into Memo1 and its last x and result into the fields, before a step's
// error is raised as a press raises it: the steps up to the failure stay to be read.
void TForm1::RepeatRow() {
  if (row_ == 0) return;
  if (!Repeatable(row_)) throw Exception(FromUtf8(RepeatRefused()));
  RepeatDialog dialog(this, repeat_count_);
  if (dialog.exec() != QDialog::Accepted) return;
  repeat_count_ = dialog.Count();

  const TFormatSettings settings = FormatSettings;
  auto record = std::make_unique<LastComputation>();
  RepeatedRun repeated =
      RunRepeated(row_, Edit1->Text(), Edit2->Text(), repeat_count_, settings, *record);
  last_ = std::move(record);
  // The table is no view of the last step: F2 and F3 go from it as from the explanation.
  panel_.Pressed();
  carried_.reset();
  CarryAction->setEnabled(false);
  Memo1->SetText(repeated.table);
  ReplaceText(Edit1, repeated.x_text);
  if (repeated.run.failure) std::rethrow_exception(repeated.run.failure);

  const double stored = repeated.run.steps.back().result;
  ReplaceText(Edit3, repeated.result_text);
  SetExactValue(Edit3, StoredValueText(repeated.result_text, stored, settings.DecimalSeparator));
  if (std::isfinite(stored)) {
    carried_ = stored;
    CarryAction->setEnabled(true);
  }
}

void TForm1::SetExactValue(TEdit* field, const std::u16string& text) {
  if (exact_field_ != nullptr && exact_field_ != field) {
    exact_field_->setToolTip(QString());
    exact_field_->setAccessibleDescription(QString());
  }
  exact_field_ = field;
  if (field == nullptr) return;
  // A tooltip of plain text is one line per line break: hundreds of digits would run off the
  // screen, so they are broken to most of its width. A screen reader reads the one line.
  const QFontMetrics metrics(QToolTip::font());
  const QScreen* screen = field->screen();
  const int width = screen != nullptr ? screen->availableGeometry().width() * 4 / 5 : 640;
  const auto columns =
      static_cast<std::size_t>(std::max(20, width / std::max(1, metrics.horizontalAdvance(u'0'))));
  field->setToolTip(ToQString(WrappedToColumns(text, columns)));
  field->setAccessibleDescription(ToQString(text));
}

void TForm1::FormCreate(QObject*) {
  Form1->SetWidth(layout::kWidth);
  Form1->SetHeight(layout::kHeight);
  Form1->Memo2->Lines().LoadFromFile(kIntroductionFile);
  Form1->Memo1->SetText(kExplanationPlaceholder);
  Form1->SetCaption(kCaption);
}

void TForm1::Timer1Timer(QObject*) {
  Form1->DrawCreditChar();
}

void TForm1::DrawCreditChar() {
  DrawCreditStep(Form1->Canvas(), Form1->Width(), Form1->Height());
}

#define TESMIRA_BUTTON_CLICK(N)             \
  void TForm1::Button##N##Click(QObject*) { \
    RunButtonRow(N);                        \
  }
TESMIRA_BUTTON_CLICK(1)
TESMIRA_BUTTON_CLICK(2)
TESMIRA_BUTTON_CLICK(3)
TESMIRA_BUTTON_CLICK(4)
TESMIRA_BUTTON_CLICK(5)
TESMIRA_BUTTON_CLICK(6)
TESMIRA_BUTTON_CLICK(7)
TESMIRA_BUTTON_CLICK(8)
TESMIRA_BUTTON_CLICK(9)
TESMIRA_BUTTON_CLICK(10)
TESMIRA_BUTTON_CLICK(11)
TESMIRA_BUTTON_CLICK(12)
TESMIRA_BUTTON_CLICK(13)
TESMIRA_BUTTON_CLICK(14)
TESMIRA_BUTTON_CLICK(15)
TESMIRA_BUTTON_CLICK(16)
TESMIRA_BUTTON_CLICK(17)
TESMIRA_BUTTON_CLICK(18)
TESMIRA_BUTTON_CLICK(19)
#undef TESMIRA_BUTTON_CLICK

}  // namespace tesmira
