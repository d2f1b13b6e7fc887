/*
 * Turns recorded rows into CSV lines, JSON objects and the window's padded text lines, and reads
 * the time bounds a user types. Every time text is built from a row's UtcMSecs and its stored
 * offset, not from the current zone. The CSV header takes its quantity columns from
 * AllMeasuredQuantities, while the CSV line names its fields one by one, so the two must change
 * together to keep the columns aligned.
 */
#include "recording/RecordingFormats.h"

#include "acquisition/MeasurementExport.h"
#include "support/Json.h"
#include "support/MeasuredQuantity.h"
#include "support/StringUtils.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// A field as CSV readers take it: quoted, with its quotes doubled, when it holds a separator, a
// quote or a line break.
QString CsvField(const QString &text) {
  // Only these four characters can split a field or a row; any other text, such as "COM3", stays
  // bare.
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
      !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
    return text;
  QString quoted = text;
  // Inner quotes are doubled and the whole field is wrapped, so a"b becomes "a""b".
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The shortest text that reads back to the same number, with a point.
QString Number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

QString CsvName(TMeasuredQuantity quantity) {
  // A quantity with a unit gets it in parentheses after its name; one without a unit keeps its
  // bare name.
  const QString unit = QuantityUnit(quantity);
  return unit.isEmpty()
             ? QuantityName(quantity)
             : QuantityName(quantity) + QStringLiteral(" (") + unit + QStringLiteral(")");
}

} // namespace

QString RecordingTimeText(const TRecordedMeasurement &row) {
  // Using the row's own offset keeps the offset that was in force when the row was recorded:
  // UtcMSecs 0 with offset 3600 gives "1970-01-01T01:00:00+01:00".
  return QDateTime::fromMSecsSinceEpoch(row.UtcMSecs, Qt::OffsetFromUTC, row.UtcOffsetSecs)
      .toString(Qt::ISODate);
}

QString RecordingCsvHeader() {
  QStringList names{QStringLiteral("Zeitpunkt")};
  for (const TMeasuredQuantity quantity : AllMeasuredQuantities)
    names << CsvName(quantity);
  names << QStringLiteral("Batterie (V)") << QStringLiteral("Schnittstelle");
  return names.join(QLatin1Char(','));
}

QString RecordingCsvLine(const TRecordedMeasurement &row) {
  const TMeasurement &m = row.Measurement;
  // A negative resistance becomes an empty field. The port is the only free text here and the only
  // field passed through CsvField.
  return QStringList{RecordingTimeText(row),   Number(m.Temperature),
                     Number(m.LightExposure),  Number(m.NoiseExposure),
                     Number(m.Voltage),        m.Resistance < 0 ? QString() : Number(m.Resistance),
                     SwitchText(m.SwitchOpen), Number(row.BatteryVoltage),
                     CsvField(row.PortName)}
      .join(QLatin1Char(','));
}

QByteArray RecordingJsonLine(const TRecordedMeasurement &row) {
  const TMeasurement &m = row.Measurement;
  // Unlike the CSV form, a negative resistance is written as its number here.
  return TJsonObjectWriter()
      .String("time", RecordingTimeText(row))
      .Number("temperature", m.Temperature)
      .Number("light", m.LightExposure)
      .Number("noise", m.NoiseExposure)
      .Number("voltage", m.Voltage)
      .Number("resistance", m.Resistance)
      .String("switch", m.SwitchOpen ? QStringLiteral("open") : QStringLiteral("closed"))
      .Number("battery", row.BatteryVoltage)
      .String("port", row.PortName)
      .Json();
}

QString RecordingTextHeader(const QLocale &locale) {
  return PadColumns(MeasurementHeaderTexts(), MeasurementColumnPositions(locale));
}

QString RecordingTextLine(const TRecordedMeasurement &row, const QList<int> &positions,
                          const QLocale &locale) {
  // Only the measurement is shown, not the battery or the port. The positions should be those the
  // header was padded with, or the columns drift.
  return PadColumns(MeasurementTexts(row.Measurement, locale), positions);
}

std::optional<std::int64_t> ParseRecordingTime(const QString &text) {
  // Qt reads more than ISO 8601 (and a time alone); only these forms are ours.
  static const QRegularExpression form(QStringLiteral(
      R"(^\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?(Z|[+-]\d{2}:?\d{2})?)?$)"));
  // The pattern rejects what Qt would accept but is not ours, such as "12:00" alone or
  // "2026-12-13T06".
  if (!form.match(text).hasMatch())
    return std::nullopt;
  QDateTime time = QDateTime::fromString(text, Qt::ISODate);
  // When Qt gives no date-time for a date alone, which the absence of ':' shows, the date's local
  // midnight is taken.
  if (!time.isValid() && !text.contains(QLatin1Char(':'))) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
      time = date.startOfDay();
  }
  if (!time.isValid())
    return std::nullopt;
  // Text without "Z" or an offset was read as local time, so the program's time zone decides the
  // result.
  return time.toMSecsSinceEpoch();
}
