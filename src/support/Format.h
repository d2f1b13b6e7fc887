#pragma once

#include "support/DateTime.h"

#include <QLocale>
#include <QString>

// The one place where numbers and times become text. Numbers use the patterns "0", "0.0" and
// "0.00": that many decimals, the locale's decimal separator, no group separator, rounded half
// away from zero on the value's 17 significant digits (so 0.05 gives "0.1" and -0.04 gives "0.0").
QString FormatFloat(const QString &pattern, double value, const QLocale &locale = QLocale());
QString FormatFloat(int decimals, double value, const QLocale &locale = QLocale());

// Times of day with the patterns "h:nn:ss" and "hh:nn:ss" (24 hours, the locale's time
// separator). Milliseconds are rounded first, then cut off: 10:00:07.4 gives "10:00:07".
QString FormatTime(const QString &pattern, TDateTime value, const QLocale &locale = QLocale());

// The separator between hours and minutes in the locale's short time format (":" in most).
QString TimeSeparator(const QLocale &locale = QLocale());
