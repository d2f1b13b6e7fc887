/*
 * Checks how measurements become the fixed-width text table and the file written from it. The
 * column starts follow from the header texts; each value is formatted for a locale and padded to
 * its column. The file tests write into a temporary directory or a small tmpfs and check the bytes
 * on disk, that failures throw ECouldNotSaveFile, and that a failed write leaves the old file as
 * it was.
 */
#include "acquisition/MeasurementExport.h"

#include "common/ThrownMessage.h"
#include "common/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// A German locale gives decimal commas, as in "21,3".
const QLocale German(QLocale::German);

// 14:05:09 on some day.
constexpr TDateTime Afternoon = 46000 + (14 * 3600 + 5 * 60 + 9) / SecsPerDay;

// Resistance -1 makes the resistance column read "offen", while SwitchOpen false makes the switch
// column read "geschlossen".
TMeasurement Sample(TDateTime time = Afternoon) {
  TMeasurement m;
  m.Time = time;
  m.Temperature = 21.34;
  m.LightExposure = 162;
  m.NoiseExposure = 12;
  m.Voltage = 2;
  m.Resistance = -1;
  m.SwitchOpen = false;
  return m;
}

TEST(MeasurementExport, ColumnPositionsComeFromTheHeaders) {
  // Each column is its header plus three spaces, counted from 1: "Zeitpunkt" is 9 + 3 = 12
  // characters wide, so the temperature column starts at 13; "Temperatur (°C)" is 15 + 3 = 18
  // wide, so the next starts at 31.
  EXPECT_EQ(MeasurementColumnPositions(German), (QList<int>{1, 13, 31, 44, 55, 70, 89}));
  EXPECT_EQ(MeasurementHeaderTexts(),
            (QStringList{QStringLiteral("Zeitpunkt"), QStringLiteral("Temperatur (°C)"),
                         QStringLiteral("Licht (lx)"), QStringLiteral("Lärm (%)"),
                         QStringLiteral("Spannung (V)"), QStringLiteral("Widerstand (Ohm)"),
                         QStringLiteral("Schalter")}));
}

TEST(MeasurementExport, HeaderAndOneRecordInGermanLocale) {
  TMeasurements store;
  store.Add(Sample());
  EXPECT_EQ(
      MeasurementFileLines(store, German),
      (QStringList{
          QStringLiteral("Zeitpunkt   Temperatur (°C)   Licht (lx)   Lärm (%)   Spannung (V)  "
                         " Widerstand (Ohm)   Schalter"),
          QStringLiteral("14:05:09    21,3              162,0        12,0       2,0        "
                         "    offen              geschlossen"),
      }));
}

// Any negative resistance reads "offen", whatever the switch says; values are rounded to one
// decimal, so 2499.96 becomes "2500,0".
TEST(MeasurementExport, ValueTexts) {
  const struct {
    const char *Name;
    double Resistance;
    bool SwitchOpen;
    const char *ResistanceText;
    const char *SwitchText;
  } cases[] = {
      {"OpenCircuit", -1, true, "offen", "offen"},
      {"AnyNegativeIsOpen", -0.5, false, "offen", "geschlossen"},
      {"Zero", 0, false, "0,0", "geschlossen"},
      {"Rounded", 2499.96, true, "2500,0", "offen"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TMeasurement m = Sample();
    m.Resistance = c.Resistance;
    m.SwitchOpen = c.SwitchOpen;
    const QStringList texts = MeasurementTexts(m, German);
    EXPECT_EQ(texts[5], QString::fromUtf8(c.ResistanceText));
    EXPECT_EQ(texts[6], QString::fromUtf8(c.SwitchText));
  }
  // The English locale puts a decimal point in the same field.
  EXPECT_EQ(MeasurementTexts(Sample(), QLocale(QLocale::English))[1], QStringLiteral("21.3"));
}

// Only the time of day is written: one second before midnight, then the next day's midnight, read
// as 23:59:59 followed by 00:00:00.
TEST(MeasurementExport, TimesRunOverMidnightWithoutDate) {
  TMeasurements store;
  store.Add(Sample(46000 + 86399 / SecsPerDay));
  store.Add(Sample(46001));
  const QStringList lines = MeasurementFileLines(store, German);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("23:59:59    ")));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("00:00:00    ")));
}

TEST(MeasurementExport, WideValuesStillFitAndLongOnesPush) {
  TMeasurement wide = Sample();
  wide.LightExposure = 49462.94;
  TMeasurement huge = Sample();
  huge.Temperature = 1e18;
  TMeasurements store;
  store.Add(wide);
  store.Add(huge);
  const QStringList lines = MeasurementFileLines(store, German);
  // Index 30 is column 31 counted from 1, and 13 is the light column's width: "49462,9" takes 7
  // characters and is padded with 6 spaces.
  EXPECT_EQ(lines[1].mid(30, 13), QStringLiteral("49462,9      "));
  // The temperature text is longer than its column and pushes the light value right.
  EXPECT_TRUE(lines[2].contains(QStringLiteral(" 1000000000000000000,0162,0 ")))
      << lines[2].toStdString();
}

// Each test gets a fresh temporary directory; Content gives an empty array when the file cannot be
// opened.
class MeasurementFileTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  QString Path(const QString &name) const { return FDir.filePath(name); }
  static QByteArray Content(const QString &fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QTemporaryDir FDir;
};

TEST_F(MeasurementFileTest, EveryLineEndsWithCrLfInUtf8) {
  TMeasurements store;
  store.Add(Sample());
  const QString fileName = Path(QStringLiteral("Messwerte.txt"));
  WriteMeasurementFile(fileName, store, German);
  const QByteArray bytes = Content(fileName);
  const QStringList lines = MeasurementFileLines(store, German);
  EXPECT_EQ(bytes,
            (lines[0] + QStringLiteral("\r\n") + lines[1] + QStringLiteral("\r\n")).toUtf8());
  // C2 B0 is the UTF-8 encoding of the degree sign.
  EXPECT_TRUE(bytes.contains("Temperatur (\xC2\xB0"
                             "C)"));
  EXPECT_EQ(bytes.count("\r\n"), 2);
}

TEST_F(MeasurementFileTest, EmptyStoreGivesTheHeaderOnly) {
  const QString fileName = Path(QStringLiteral("leer.txt"));
  WriteMeasurementFile(fileName, TMeasurements(), German);
  EXPECT_TRUE(Content(fileName).startsWith("Zeitpunkt   Temperatur"));
  EXPECT_EQ(Content(fileName).count("\r\n"), 1);
}

TEST_F(MeasurementFileTest, OverwritesAnExistingFile) {
  const QString fileName = Path(QStringLiteral("Messwerte.txt"));
  {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(10000, '#'));
  }
  WriteMeasurementFile(fileName, TMeasurements(), German);
  EXPECT_FALSE(Content(fileName).contains('#'));
  // No other file is left in the directory after the file is replaced.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Messwerte.txt")});
}

TEST_F(MeasurementFileTest, FailureIsReportedAndNamesTheFile) {
  QDir(FDir.path()).mkdir(QStringLiteral("Ordner.txt"));
  // A missing parent directory and a directory standing where the file should be must both fail.
  const QString cases[] = {Path(QStringLiteral("fehlt/Messwerte.txt")),
                           Path(QStringLiteral("Ordner.txt"))};
  for (const QString &fileName : cases) {
    SCOPED_TRACE(fileName.toStdString());
    const auto message =
        ThrownMessage<ECouldNotSaveFile>([&] { WriteMeasurementFile(fileName, TMeasurements()); });
    ASSERT_TRUE(message);
    // The message names the file only, without its directory.
    EXPECT_TRUE(message->startsWith(QStringLiteral("Die Datei ") + QFileInfo(fileName).fileName() +
                                    QStringLiteral(" konnte nicht gespeichert werden: ")))
        << message->toStdString();
  }
}

TEST(MeasurementFileOnAFullDisk, KeepsTheOldFileAndSaysWhy) {
  TTmpfsMount disk;
  // The test is skipped when no tmpfs can be mounted here.
  if (!disk.Mount(64))
    GTEST_SKIP() << disk.SkipReason().toStdString();
  const QString fileName = disk.FilePath(QStringLiteral("Messwerte.txt"));
  TMeasurements store;
  for (int i = 0; i < 3; ++i)
    store.Add(Sample(Afternoon + i / SecsPerDay));
  WriteMeasurementFile(fileName, store, German);
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  // After the disk is filled, the next write with four records has no room.
  ASSERT_TRUE(disk.Fill());

  store.Add(Sample(Afternoon + 3 / SecsPerDay));
  EXPECT_EQ(
      ThrownMessage<ECouldNotSaveFile>([&] { WriteMeasurementFile(fileName, store, German); }),
      QStringLiteral("Die Datei Messwerte.txt konnte nicht gespeichert werden: ") +
          QString::fromLocal8Bit(std::strerror(ENOSPC)) + QLatin1Char('.'));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  // Only the filler and the old file remain, so the failed write left no other file behind.
  EXPECT_EQ(disk.Files(), (QStringList{QStringLiteral("filler"), QStringLiteral("Messwerte.txt")}));
}

TEST_F(MeasurementFileTest, WriteProtectedFileIsNotReplaced) {
  // Root can write to a read-only file, so the check means nothing there.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root may write any file";
  const QString fileName = Path(QStringLiteral("Messwerte.txt"));
  {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("alt");
  }
  QFile::setPermissions(fileName, QFile::ReadOwner);
  EXPECT_THROW(WriteMeasurementFile(fileName, TMeasurements(), German), ECouldNotSaveFile);
  EXPECT_EQ(Content(fileName), QByteArray("alt"));
}

} // namespace
