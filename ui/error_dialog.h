// The one modal error box, behind a seam that tests can replace.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tesmira {

using ErrorBoxFunction =
    std::function<void(QWidget* owner, const QString& title, const QString& text)>;

// Shows a critical QMessageBox with a single OK button, application-modal, and returns when it
// has been closed. The text is shown as plain text: it can hold what the user typed, and rich
// text would let "<b>1" change what is shown or "<img src=...>" read local files. It is laid
// out by ErrorBoxText: left to right, the quotes isolated, shortened and their invisible
// characters shown.
void ShowErrorBox(QWidget* owner, const QString& title, const QString& text);

// What ShowException calls; ShowErrorBox unless a test put a recorder here.
extern ErrorBoxFunction ErrorBox;

}  // namespace tesmira
