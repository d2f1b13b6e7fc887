/*
 * Builds the export of the measurement store as text with fixed-position columns. Header and value
 * texts are made per column. Column starts come from the header widths and the width of a
 * formatted time, and PadColumns lines up each line at those starts. The lines are joined with CR
 * LF and saved in one atomic write.
 */
#include "acquisition/MeasurementExport.h"

#include "support/Format.h"
#include "support/MeasuredQuantity.h"
#include "support/SaveFile.h"
#include "support/StringUtils.h"

#include <algorithm>

namespace {

// Both the time values and the width of the first column use this pattern, so they match.
const QString TimePattern = QStringLiteral("hh:nn:ss");

QString HeaderWithUnit(TMeasuredQuantity quantity) {
  return QuantityName(quantity) + QStringLiteral(" (") + QuantityUnit(quantity) +
         QStringLiteral(")");
}

QString ValueText(double value, const QLocale &locale) {
  return FormatFloat(QStringLiteral("0.0"), value, locale);
}

} // namespace

QStringList MeasurementHeaderTexts() {
  return {QStringLiteral("Zeitpunkt"),     HeaderWithUnit(mqTemperature),
          HeaderWithUnit(mqLightExposure), HeaderWithUnit(mqNoiseExposure),
          HeaderWithUnit(mqVoltage),       HeaderWithUnit(mqResistance),
          QuantityName(mqSwitch)};
}

QList<int> MeasurementColumnPositions(const QLocale &locale) {
  const QStringList headers = MeasurementHeaderTexts();
  const auto timeWidth = FormatTime(TimePattern, 0, locale).size();
  // The time column's width is the wider of its header and a formatted time, plus 4. "Zeitpunkt"
  // has 9 characters against a time's 8, so the second column starts at 9 + 4 = 13.
  QList<int> positions{1, static_cast<int>(std::max(headers[0].size(), timeWidth)) + 4};
  // Each later column starts 3 past the end of the previous header: 13 + 15 + 3 = 31 after the
  // temperature header. The loop stops one header early because the last column's start is already
  // pushed and its width is not needed.
  for (qsizetype i = 1; i + 1 < headers.size(); ++i)
    positions << positions[i] + static_cast<int>(headers[i].size()) + 3;
  return positions;
}

QStringList MeasurementTexts(const TMeasurement &measurement, const QLocale &locale) {
  return {FormatTime(TimePattern, measurement.Time, locale),
          ValueText(measurement.Temperature, locale),
          ValueText(measurement.LightExposure, locale),
          ValueText(measurement.NoiseExposure, locale),
          ValueText(measurement.Voltage, locale),
          measurement.Resistance < 0 ? OpenText() : ValueText(measurement.Resistance, locale),
          SwitchText(measurement.SwitchOpen)};
}

QStringList MeasurementFileLines(const TMeasurements &measurements, const QLocale &locale) {
  const QList<int> positions = MeasurementColumnPositions(locale);
  // The header line is padded at the same positions as the values, so every column lines up under
  // its title.
  QStringList lines{PadColumns(MeasurementHeaderTexts(), positions)};
  for (const TMeasurement &measurement : measurements)
    lines << PadColumns(MeasurementTexts(measurement, locale), positions);
  return lines;
}

void WriteMeasurementFile(const QString &fileName, const TMeasurements &measurements,
                          const QLocale &locale) {
  QString text;
  for (const QString &line : MeasurementFileLines(measurements, locale))
    text += line + QStringLiteral("\r\n");
  SaveFileAtomically(fileName, text.toLocal8Bit());
}
