#include "app/CommandLine.h"
#include "app/HTMLHelp.h"
#include "app/StartOptions.h"
#include "app_ui/AppIcons.h"
#include "app_ui/Application.h"
#include "app_ui/HelpViewer.h"
#include "app_ui/MainForm.h"
#include "app_ui/ModalDialogCloser.h"
#include "platform/QuitSignals.h"

#include <cstdio>
#include <memory>

namespace {

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char **argv) {
  if (!HasDisplay()) {
    std::fputs("Klimo Zazaver braucht eine grafische Oberfläche (DISPLAY ist nicht gesetzt); "
               "ohne Bildschirm: xvfb-run -a klimo-zazaver [Optionen]\n",
               stderr);
    return 1;
  }
  TApplication app(argc, argv);
  // The name alone: a display name set as well would be appended to every window title by the
  // window system integration ("Klimo Zazaver - Unbekannt.kme — Klimo Zazaver"). Without one,
  // the display name is this name, and the titles stay as the window sets them.
  TApplication::setApplicationName(QStringLiteral("Klimo Zazaver"));
  TApplication::setWindowIcon(AppIcon(QStringLiteral("MAINICON")));
  // The window decides when it is shown; hiding it must not end the program, closing it does.
  TApplication::setQuitOnLastWindowClosed(false);

  // Standard buttons and file dialogs speak German, whatever LANG says.
  TApplication::LoadGermanQtTranslations();

  // Help opens in the program's own help window.
  HTMLHelp().SetViewer(std::make_unique<THelpWindowViewer>());

  int exitCode = 0;
  {
    // SIGINT and SIGTERM end the program as "Beenden" does. They are watched from before the
    // window exists: its start may show dialogs (the question about a file's program starts, a
    // failed connect), each with an event loop of its own, and a signal then must not kill the
    // program but close those dialogs and end it once the start is through.
    TMainForm *window = nullptr;
    TModalDialogCloser startDialogCloser;
    std::unique_ptr<TQuitSignals> quitSignals;
    QString quitSignalsFailure;
    try {
      quitSignals = std::make_unique<TQuitSignals>([&window, &startDialogCloser] {
        if (window)
          window->close();
        else
          startDialogCloser.Start();
      });
    } catch (const ECouldNotWatchQuitSignals &error) {
      quitSignalsFailure = error.Message();
    }

    TMainForm form(ParseStartOptions(CommandLine()));
    window = &form;
    const bool quitDuringStart = startDialogCloser.Active();
    startDialogCloser.Stop();
    // Without the signals the program still works through its menu: it says so and runs on.
    if (!quitSignalsFailure.isEmpty())
      form.Log(LogColorError, quitSignalsFailure);
    bool closed = false;
    QObject::connect(&form, &TMainForm::Closed, &app, [&closed] {
      closed = true;
      QCoreApplication::quit();
    });
    if (quitDuringStart)
      form.close();
    if (!closed)
      exitCode = TApplication::exec();
  }
  // The help windows close with the program.
  FreeHTMLHelp();
  return exitCode;
}
