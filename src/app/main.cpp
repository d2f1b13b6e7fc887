#include "app/CommandLine.h"
#include "app/HTMLHelp.h"
#include "app/StartOptions.h"
#include "app_ui/AppIcons.h"
#include "app_ui/Application.h"
#include "app_ui/HelpViewer.h"
#include "app_ui/MainForm.h"
#include "platform/QuitSignals.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

  // Standard buttons and file dialogs speak German.
  QTranslator qtTranslator;
  if (qtTranslator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    TApplication::installTranslator(&qtTranslator);

  // Help opens in the program's own help window.
  HTMLHelp().SetViewer(std::make_unique<THelpWindowViewer>());

  int exitCode = 0;
  {
    TMainForm form(ParseStartOptions(CommandLine()));
    QObject::connect(&form, &TMainForm::Closed, &app, &QCoreApplication::quit);
    // Without the signals the program still works through its menu: it says so and runs on.
    std::unique_ptr<TQuitSignals> quitSignals;
    try {
      quitSignals = std::make_unique<TQuitSignals>([&form] { form.close(); });
    } catch (const ECouldNotWatchQuitSignals &error) {
      form.Log(LogColorError, error.Message());
    }
    exitCode = TApplication::exec();
  }
  // The help windows close with the program.
  FreeHTMLHelp();
  return exitCode;
}
