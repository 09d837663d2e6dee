// Starts Tesmira: the run-time settings, the application object, the main window, the loop.
#include <optional>

#include "application.h"
#include "catalog.h"
#include "display_check.h"
#include "form1.h"
#include "format_settings.h"
#include "generator.h"
#include "unit.h"

int main(int argc, char** argv) {
  // Held open until Qt has made its own connection.
  tesmira::DisplayProbe display;
  if (const auto& problem = display.Problem()) {
    tesmira::ReportDisplayProblem(*problem);
    return 1;
  }
  // The run-time start: the standard floating-point settings (every exception masked, as the
  // core tests the flags), the number format of the user's locale, the generator's seed.
#if !defined(TESMIRA_SOFTWARE_UNIT)
  tesmira::x87::SetControlWord(tesmira::x87::kWorkingControl);
#endif
  tesmira::GetFormatSettings(tesmira::FormatSettings);
  tesmira::SeedGenerator();
  // The steps of a computation in the language of LC_MESSAGES (the application object sets the
  // locale from the environment).
  tesmira::BindCatalog(tesmira::CatalogBesideProgram());

  // The program takes no arguments, so Qt gets the program name alone and reads none either.
  int app_argc = argc > 0 ? 1 : 0;
  char* app_argv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  int status = 0;
  {
    std::optional<tesmira::DisplayFailureGuard> starting(std::in_place);
    tesmira::TApplication application(app_argc, app_argv);
    starting.reset();
    display.Release();
    application.Initialize();
    application.MainFormOnTaskBar = true;
    application.CreateForm(tesmira::Form1);
    status = application.Run();
  }
  return status;
}
