/*
 * Converts between QDateTime and TDateTime day counts from 30 December 1899, always through local
 * time.
 */
#include "support/DateTime.h"

#include <cmath>

namespace {
const QDate &Epoch() {
  static const QDate epoch(1899, 12, 30);
  return epoch;
}
} // namespace

TDateTime DateTimeFromQDateTime(const QDateTime &value) {
  const QDateTime local = value.toLocalTime();
  return static_cast<double>(Epoch().daysTo(local.date())) +
         local.time().msecsSinceStartOfDay() / MSecsPerDay;
}

QDateTime QDateTimeFromDateTime(TDateTime value) {
  double days = std::floor(value);
  // Rounding to whole milliseconds can give a full day, which is carried into the date so that the
  // QTime stays valid.
  auto msecs = static_cast<qint64>(std::llround((value - days) * MSecsPerDay));
  if (msecs >= static_cast<qint64>(MSecsPerDay)) {
    days += 1;
    msecs -= static_cast<qint64>(MSecsPerDay);
  }
  const QDate date = Epoch().addDays(static_cast<qint64>(days));
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

TDateTime NowDateTime() { return DateTimeFromQDateTime(QDateTime::currentDateTime()); }
