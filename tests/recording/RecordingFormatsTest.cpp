/*
 * Checks the forms a recorded measurement is written in: the CSV header and line, the
 * locale-dependent text form, the JSON line, and the parsing of time strings typed by a user. A
 * fixed row at a known UTC instant with a one-hour offset serves as the base; each table case
 * changes one thing on a fresh copy and states the exact line expected. The text form is compared
 * with the measurement export for the same values, so the two must stay identical.
 */
#include "recording/RecordingFormats.h"

#include "acquisition/MeasurementExport.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// A locale with a decimal comma: CSV must still use points, while the text form must follow it.
const QLocale German(QLocale::German);

// 2026-12-13 06:00:00 UTC, recorded in a zone one hour ahead.
constexpr std::int64_t Morning = 1'797'141'600'000;

// UtcOffsetSecs 3600 puts the written wall time one hour ahead of UTC, so 06:00 UTC appears as
// 07:00+01:00.
TRecordedMeasurement Row() {
  TRecordedMeasurement row;
  row.UtcMSecs = Morning;
  row.UtcOffsetSecs = 3600;
  row.Measurement.Time = DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(Morning));
  row.Measurement.Temperature = 21.34;
  row.Measurement.LightExposure = 49462.9;
  row.Measurement.NoiseExposure = 12;
  row.Measurement.Voltage = 2;
  row.Measurement.Resistance = 1500.25;
  row.Measurement.SwitchOpen = false;
  row.BatteryVoltage = 3.75;
  row.PortName = QStringLiteral("COM3");
  return row;
}

TEST(RecordingFormats, Csv) {
  EXPECT_EQ(RecordingCsvHeader(),
            QStringLiteral("Zeitpunkt,Temperatur (°C),Licht (lx),Lärm (%),Spannung (V),"
                           "Widerstand (Ohm),Schalter,Batterie (V),Schnittstelle"));
  // Each case changes a fresh copy of Row(), so the cases cannot affect one another.
  const struct {
    const char *Name;
    std::function<void(TRecordedMeasurement &)> Change;
    QString Line;
  } cases[] = {
      {"values with a point whatever the locale", [](TRecordedMeasurement &) {},
       QStringLiteral("2026-12-13T07:00:00+01:00,21.34,49462.9,12,2,1500.25,geschlossen,3.75,"
                      "COM3")},
      {"an open circuit is an empty resistance, an open switch 'offen'",
       [](TRecordedMeasurement &r) {
         // A resistance of -1 stands for an open circuit and becomes an empty field, not "-1".
         r.Measurement.Resistance = -1;
         r.Measurement.SwitchOpen = true;
       },
       QStringLiteral("2026-12-13T07:00:00+01:00,21.34,49462.9,12,2,,offen,3.75,COM3")},
      {"the offset of the recording, not of today",
       [](TRecordedMeasurement &r) { r.UtcOffsetSecs = -(5 * 3600 + 30 * 60); },
       QStringLiteral("2026-12-13T00:30:00-05:30,21.34,49462.9,12,2,1500.25,geschlossen,3.75,"
                      "COM3")},
      {"UTC", [](TRecordedMeasurement &r) { r.UtcOffsetSecs = 0; },
       QStringLiteral("2026-12-13T06:00:00Z,21.34,49462.9,12,2,1500.25,geschlossen,3.75,COM3")},
      {"negative and tiny numbers as they are stored",
       [](TRecordedMeasurement &r) {
         r.Measurement.Temperature = -12.5;
         r.Measurement.Voltage = 0.1 + 0.2;
       },
       QStringLiteral("2026-12-13T07:00:00+01:00,-12.5,49462.9,12,0.30000000000000004,1500.25,"
                      "geschlossen,3.75,COM3")},
      {"a network port",
       [](TRecordedMeasurement &r) { r.PortName = QStringLiteral("rfc2217://[::1]:3000"); },
       QStringLiteral("2026-12-13T07:00:00+01:00,21.34,49462.9,12,2,1500.25,geschlossen,3.75,"
                      "rfc2217://[::1]:3000")},
      {"a port name from a foreign file stays one field",
       [](TRecordedMeasurement &r) { r.PortName = QStringLiteral("a,\"b\""); },
       QStringLiteral("2026-12-13T07:00:00+01:00,21.34,49462.9,12,2,1500.25,geschlossen,3.75,"
                      "\"a,\"\"b\"\"\"")},
  };
  // The German default is set for all cases and reset to C afterwards; the checks are EXPECTs, so
  // a failing case still reaches the reset.
  QLocale::setDefault(German);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordedMeasurement row = Row();
    c.Change(row);
    EXPECT_EQ(RecordingCsvLine(row), c.Line);
  }
  QLocale::setDefault(QLocale::c());
}

// For both locales, the header and lines built row by row must equal the export's lines for the
// same measurements, including an open circuit and an open switch.
TEST(RecordingFormats, TextIsTheExportForm) {
  std::vector<TRecordedMeasurement> rows{Row(), Row(), Row()};
  rows[1].Measurement.Resistance = -1;
  rows[2].Measurement.SwitchOpen = true;
  // Gives the third row a time different from the other two.
  rows[2].Measurement.Time += 1.0 / 24;
  TMeasurements store;
  for (const TRecordedMeasurement &row : rows)
    store.Add(row.Measurement);
  for (const QLocale &locale : {German, QLocale::c()}) {
    SCOPED_TRACE(locale.name().toStdString());
    QStringList lines{RecordingTextHeader(locale)};
    for (const TRecordedMeasurement &row : rows)
      lines << RecordingTextLine(row, MeasurementColumnPositions(locale), locale);
    EXPECT_EQ(lines, MeasurementFileLines(store, locale));
  }
}

// Unlike CSV, JSON keeps an open circuit as the number -1 and writes the switch state in English.
TEST(RecordingFormats, JsonHasThePollKeysAndThePort) {
  TRecordedMeasurement row = Row();
  row.Measurement.Resistance = -1;
  EXPECT_EQ(RecordingJsonLine(row),
            QByteArray(R"({"time":"2026-12-13T07:00:00+01:00","temperature":21.34,)"
                       R"("light":49462.9,"noise":12,"voltage":2,"resistance":-1,)"
                       R"("switch":"closed","battery":3.75,"port":"COM3"})"));
}

// Strings without an offset are read in the machine's zone, so their expected values come from
// local QDateTimes. Strings with Z or an offset name a fixed instant: 07:00+01:00 and 01:00-05:00
// are both 06:00 UTC, which is Morning.
TEST(RecordingFormats, ParseTime) {
  const auto local = [](int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 12, 13), QTime(h, m, s)).toMSecsSinceEpoch();
  };
  const struct {
    const char *Text;
    std::optional<std::int64_t> Expected;
  } cases[] = {
      {"2026-12-13T06:00", local(6, 0)},
      {"2026-12-13T06:00:30", local(6, 0, 30)},
      {"2026-12-13 06:00", local(6, 0)},
      {"2026-12-13", local(0, 0)},
      {"2026-12-13T06:00Z", Morning},
      {"2026-12-13T07:00+01:00", Morning},
      {"2026-12-13T07:00:00+01:00", Morning},
      {"2026-12-13T01:00-05:00", Morning},
      {"", std::nullopt},
      {"06:00", std::nullopt},
      {"13.12.2026 06:00", std::nullopt},
      {"2026-13-01T00:00", std::nullopt},
      {"2026-12-13T25:00", std::nullopt},
      {"2026-12-13T06:00 ", std::nullopt},
      {"gestern", std::nullopt},
  };
  // Rejected: empty text, a time without a date, day-first order, month 13, hour 25, a trailing
  // space and words.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseRecordingTime(QString::fromUtf8(c.Text)), c.Expected);
  }
}

} // namespace
