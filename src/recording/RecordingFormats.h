#pragma once

#include "recording/Recording.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

// The forms in which klimoctl history writes recorded measurements. Each function makes one
// line without its line end.

// CSV for spreadsheets and scripts: comma-separated, a decimal point whatever the locale, the
// time in ISO 8601 with its UTC offset, an open circuit as an empty resistance.
QString RecordingCsvHeader();
QString RecordingCsvLine(const TRecordedMeasurement &row);

// One JSON object, with the keys of klimoctl poll and the port.
QByteArray RecordingJsonLine(const TRecordedMeasurement &row);

// The window's export form, with its header and fixed column positions.
QString RecordingTextHeader(const QLocale &locale = QLocale());
QString RecordingTextLine(const TRecordedMeasurement &row, const QList<int> &positions,
                          const QLocale &locale = QLocale());

// The time with the UTC offset it was recorded with: "2026-12-13T06:00:00+01:00".
QString RecordingTimeText(const TRecordedMeasurement &row);

// A point in time in ISO 8601, as UTC milliseconds: "2026-12-13T06:00", with seconds, with "Z"
// or an offset ("+01:00"), or a date alone (its midnight). Without an offset it is local time.
// Nothing when the text is no such time.
std::optional<std::int64_t> ParseRecordingTime(const QString &text);
