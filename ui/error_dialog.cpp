#include "error_dialog.h"

#include <QMessageBox>

#include "dialog_text.h"

namespace tesmira {

ErrorBoxFunction ErrorBox = ShowErrorBox;

void ShowErrorBox(QWidget* owner, const QString& title, const QString& text) {
  // Laid out for reading here, in the box alone: recorders and the message keep the text.
  const QString shown = QString::fromStdU16String(ErrorBoxText(text.toStdU16String()));
  QMessageBox box(QMessageBox::Critical, title, shown, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace tesmira
