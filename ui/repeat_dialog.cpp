/*
 * Asks for a repeat count in a modal dialog that OK closes only once the typed text parses. The
 * constructor builds the widgets and routes both buttons to the dialog's slots; accept() runs the
 * field through RepeatCountOf and either stores the number or shows the message and stays open.
 * Count() therefore gives 0 until a count has been accepted.
 */
#include "repeat_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "added_words.h"
#include "repeat.h"

namespace tesmira {

// Strips only U+0020 at the ends, so a tab or an inner space is refused: " 12 " gives 12, "1 2"
// gives none. Leading zeros are harmless: "007" gives 7.
std::optional<int> RepeatCountOf(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  long long count = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    count = count * 10 + (c - u'0');
    // Checked after each digit, so `count` is within the limit before every multiplication by ten.
    if (count > kMaxRepeat)
      return std::nullopt;  // also keeps a long run of digits from overflowing
  }
  // "0" and "000" pass the digit loop and are refused here.
  if (count < kMinRepeat) return std::nullopt;
  return static_cast<int>(count);
}

// `count` only fills the field; it is not kept in count_. The widgets end up as children of the
// dialog, which deletes them.
RepeatDialog::RepeatDialog(QWidget* parent, int count) : QDialog(parent) {
  setObjectName(QStringLiteral("RepeatDialog"));
  setWindowTitle(QString::fromStdString(RepeatTitle()));
  setModal(true);

  auto* label = new QLabel(QString::fromStdString(RepeatCountLabel()), this);
  CountField = new QLineEdit(QString::number(count), this);
  CountField->setObjectName(QStringLiteral("RepeatCount"));
  CountField->setAccessibleName(QString::fromStdString(RepeatCountLabel()));
  // Leaves room for spaces around the number; the field itself cuts longer input.
  CountField->setMaxLength(16);
  label->setBuddy(CountField);

  Message = new QLabel(this);
  Message->setObjectName(QStringLiteral("RepeatMessage"));
  Message->setWordWrap(true);
  // Keeps QLabel from guessing whether the message is rich text.
  Message->setTextFormat(Qt::PlainText);
  Message->hide();

  auto* buttons = new QDialogButtonBox(this);
  OkButton = buttons->addButton(QString::fromStdString(OkCaption()), QDialogButtonBox::AcceptRole);
  CancelButton =
      buttons->addButton(QString::fromStdString(CancelCaption()), QDialogButtonBox::RejectRole);
  for (QPushButton* button : {OkButton, CancelButton}) button->setAccessibleName(button->text());
  OkButton->setObjectName(QStringLiteral("RepeatOk"));
  CancelButton->setObjectName(QStringLiteral("RepeatCancel"));
  // Enter in the field is OK; Esc is Cancel, as in every dialog.
  OkButton->setDefault(true);
  // accept() is overridden, so OK goes through the count check before the dialog can close.
  connect(buttons, &QDialogButtonBox::accepted, this, &RepeatDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RepeatDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(label, CountField);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(Message);
  layout->addWidget(buttons);
  // Ties the dialog to its size hint: it grows when the hidden message appears, and the user
  // cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  CountField->selectAll();
  CountField->setFocus(Qt::OtherFocusReason);
}

void RepeatDialog::accept() {
  const std::optional<int> count = RepeatCountOf(CountField->text().toStdU16String());
  if (!count) {
    Message->setText(QString::fromStdString(RepeatBadCount()));
    Message->setAccessibleName(Message->text());
    Message->show();
    CountField->setFocus(Qt::OtherFocusReason);
    CountField->selectAll();
    return;
  }
  // Stored before QDialog::accept(), which emits the signals whose slots may read Count().
  count_ = *count;
  QDialog::accept();
}

}  // namespace tesmira
