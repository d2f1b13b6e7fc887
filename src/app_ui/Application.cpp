/*
 * Routes every exception thrown while Qt dispatches an event to one reporting function, so the
 * event loop keeps running, and loads Qt's German texts on request. The target is one process-wide
 * function object, set at any time through SetCriticalErrorHandler and read on each report.
 */
#include "app_ui/Application.h"

#include "support/Exceptions.h"
#include "support/LogFormat.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace {
std::function<void(const QString &)> &CriticalErrorHandler() {
  static std::function<void(const QString &)> handler;
  return handler;
}

// Without a handler installed, the message is formatted by CriticalErrorText and written to
// stderr.
void ReportCriticalError(const QString &message) {
  if (CriticalErrorHandler())
    CriticalErrorHandler()(message);
  else
    std::fprintf(stderr, "%s\n", CriticalErrorText(message).toLocal8Bit().constData());
}
} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::LoadGermanQtTranslations() {
  // Owned by the application, so that it lives exactly as long as the texts it translates.
  auto *translator = new QTranslator(instance());
  if (!translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  installTranslator(translator);
  return true;
}

void TApplication::SetCriticalErrorHandler(std::function<void(const QString &)> handler) {
  CriticalErrorHandler() = std::move(handler);
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const EKlimoZazaver &error) {
    ReportCriticalError(error.Message());
  } catch (const std::exception &error) {
    ReportCriticalError(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ReportCriticalError(QStringLiteral("Unbekannter Fehler"));
  }
  // Reached only after a caught exception: the event counts as unhandled and the loop goes on with
  // the next one.
  return false;
}
