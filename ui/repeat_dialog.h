// The small dialog of "Repeat…": how many times the current row runs on its own result.
#pragma once

#include <QDialog>
#include <optional>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tesmira {

// The count as the dialog takes it: a whole number from kMinRepeat to kMaxRepeat, in ASCII
// digits with spaces around allowed; none for anything else ("", "0", "1.5", "100001", "1e3").
std::optional<int> RepeatCountOf(std::u16string_view text);

class RepeatDialog : public QDialog {
  Q_OBJECT

 public:
  // Opens with `count` in its field, selected, so that typing replaces it.
  RepeatDialog(QWidget* parent, int count);

  // The count accepted; meaningful once the dialog was accepted.
  int Count() const { return count_; }

  QLineEdit* CountField = nullptr;
  QLabel* Message = nullptr;  // says what is wrong with a count refused; empty and hidden before
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 public slots:
  // OK and Enter: closes only on a count it takes; otherwise says why and keeps what was typed.
  void accept() override;

 private:
  int count_ = 0;
};

}  // namespace tesmira
