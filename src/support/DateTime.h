#pragma once

#include <QDateTime>

// Days since 30 December 1899, the fraction being the time of day, in local time.
// Measurements and chart time axes use this form.
using TDateTime = double;

inline constexpr double MSecsPerDay = 86400000.0;
inline constexpr double SecsPerDay = 86400.0;

TDateTime DateTimeFromQDateTime(const QDateTime &value);
QDateTime QDateTimeFromDateTime(TDateTime value);
TDateTime NowDateTime();
