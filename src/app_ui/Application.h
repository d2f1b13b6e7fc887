#pragma once

#include <QApplication>

#include <functional>

// The application object. No exception ever crosses Qt's event loop: one that escapes any
// handler is passed to the critical-error handler (the main window logs it in red) and the
// program runs on.
class TApplication : public QApplication {
  Q_OBJECT
public:
  TApplication(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;

  // Receives the message of every escaped exception.
  static void SetCriticalErrorHandler(std::function<void(const QString &message)> handler);

  // Qt's own texts (the standard buttons, the file dialogs) in German, whatever the locale says:
  // the whole interface is German, and "Yes" under a German question reads as a fault. False
  // when Qt's German translations are not installed (package qt6-translations-l10n).
  static bool LoadGermanQtTranslations();
};
