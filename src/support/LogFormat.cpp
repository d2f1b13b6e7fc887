/*
 * Builds the log's locale-independent time stamp prefix and the line for an unhandled error.
 */
#include "support/LogFormat.h"

QString LogTimeStamp(const QDateTime &moment) {
  return QLatin1Char('[') + moment.toString(QStringLiteral("dd.MM.yyyy/HH:mm:ss")) +
         QStringLiteral("] ");
}

QString CriticalErrorText(const QString &message) {
  return QStringLiteral("Es ist ein kritischer Fehler aufgetreten: \"") + message +
         QLatin1Char('"');
}
