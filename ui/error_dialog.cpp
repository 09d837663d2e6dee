#include "error_dialog.h"

#include <QMessageBox>

namespace tesmira {

ErrorBoxFunction ErrorBox = ShowErrorBox;

void ShowErrorBox(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace tesmira
