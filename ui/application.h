// The application object: the title, the one place where errors are reported, the format
// settings refresh, and the forms it owns.
#pragma once

#include <QApplication>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catch_point.h"
#include "errors.h"

namespace tesmira {

class TForm;

// The title derived from the program file's path: the part after the last "/", cut before its
// first ".", every character after the first lower-cased. "/opt/DEMO.EXE" -> "Demo".
std::u16string TitleFromProgramPath(std::u16string_view path);

class TApplication : public QApplication {
  Q_OBJECT

 public:
  // Give it the program name alone: Qt then takes none of its own options from the command line.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  void Initialize();

  // Allocates a form of class T, sets the reference to it at once (the form's own code reaches
  // itself through it), builds it from its form data and runs its OnCreate. The first form
  // created becomes the main form. The application deletes its forms when it ends; a form
  // deleted before that is forgotten, and its reference reset.
  template <class T>
  void CreateForm(T*& reference) {
    auto* form = new T();
    reference = form;
    AdoptForm(form, [&reference] { reference = nullptr; });
  }

  // Shows the main form with the focus in its first control and runs the message loop until
  // the main form is closed.
  int Run();
  // The first half of Run: shows the main form and puts the focus into it.
  void ShowMainForm();

  // The reporting entry of every catch point; call it inside the catch block, with the object
  // whose dispatch failed. Returns when the error has been shown.
  void HandleException(QObject* sender) noexcept;
  // Shows the error box for the error, titled Title().
  void ShowException(const Exception& error) noexcept;

  const std::u16string& Title() const { return title_; }
  TForm* MainForm() const { return main_form_; }

  bool MainFormOnTaskBar = false;
  // On: a locale change refills the process's format settings from the environment.
  bool UpdateFormatSettings = true;
  // Replaces ShowException when set; the program leaves it unset.
  std::function<void(QObject* sender, const Exception& error)> OnException;

 protected:
  bool notify(QObject* receiver, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void AdoptForm(TForm* form, std::function<void()> forget_reference);

  std::u16string title_;
  TForm* main_form_ = nullptr;
  struct OwnedForm {
    TForm* form;
    std::function<void()> forget_reference;
  };
  std::vector<OwnedForm> forms_;
};

// The one application object; set while it exists.
extern TApplication* Application;

}  // namespace tesmira
