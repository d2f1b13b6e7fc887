#pragma once

#include "acquisition/MeasurementStore.h"
#include "support/SaveFile.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// The export of the measurement store: a text file with fixed-position columns, a header line,
// then one line per measurement, oldest first.

// "Zeitpunkt", "Temperatur (°C)", ... "Schalter".
QStringList MeasurementHeaderTexts();
// The 1-based start of each column, computed from the header texts and the width of a time:
// 1, 13, 31, 44, 55, 70, 89 with the usual eight-character time.
QList<int> MeasurementColumnPositions(const QLocale &locale = QLocale());
// The texts of one line: time of day, the five values with one decimal, "offen" for a negative
// resistance, and "offen" or "geschlossen" for the switch.
QStringList MeasurementTexts(const TMeasurement &measurement, const QLocale &locale = QLocale());
// Every line of the file, without line ends.
QStringList MeasurementFileLines(const TMeasurements &measurements,
                                 const QLocale &locale = QLocale());

// Writes the lines, each ended by CR LF, in the locale's encoding (UTF-8) through
// SaveFileAtomically: a failure leaves an existing file as it was and raises ECouldNotSaveFile,
// whose message the caller shows.
void WriteMeasurementFile(const QString &fileName, const TMeasurements &measurements,
                          const QLocale &locale = QLocale());
