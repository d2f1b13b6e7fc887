/*
 * Formats a moment as a log line prefix: day.month.year/24-hour time in brackets, followed by a
 * space.
 */
#include "app/LogFormat.h"

QString LogTimeStamp(const QDateTime &moment) {
  return QLatin1Char('[') + moment.toString(QStringLiteral("dd.MM.yyyy/HH:mm:ss")) +
         QStringLiteral("] ");
}
