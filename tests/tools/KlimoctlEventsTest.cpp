#include "common/EventTestData.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

struct TRun {
  int ExitCode = -1;
  QString Out;
  QString Err;
};

TRun RunKlimoctl(const QStringList &args) {
  QProcess process;
  process.start(QStringLiteral(KLIMOCTL_PATH), QStringList{QStringLiteral("events")} + args);
  EXPECT_TRUE(process.waitForFinished(30000));
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

class KlimoctlEventsTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Write(const QString &name, const QByteArray &data) const {
    QFile file(FDir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return file.fileName();
  }

  QTemporaryDir FDir;
};

TEST_F(KlimoctlEventsTest, PrintsOneObjectPerEventInFileOrder) {
  TEvents events;
  AddEvent(events, {mqVoltage,
                    QStringLiteral("Zwei \"Volt\" – Ä"),
                    0.1,
                    etBelow,
                    {eaMessage, eaSwitchOutput},
                    oaSwitchOff});
  AddEvent(events, {mqTemperature,
                    QStringLiteral("a"),
                    20,
                    etAbove,
                    {eaStartApplication},
                    oaSwitchOn,
                    QStringLiteral("/usr/bin/x y"),
                    QStringLiteral("\\tab\t")});
  AddEvent(events, {mqResistance, QString(), 2500.5});
  const TRun run = RunKlimoctl({Write(QStringLiteral("e.kme"), BuildEventFile(events))});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, QString());
  EXPECT_EQ(
      run.Out,
      QStringLiteral(
          "{\"quantity\":3,\"name\":\"Zwei \\\"Volt\\\" – Ä\",\"threshold\":0.1,"
          "\"trigger\":1,\"actions\":5,\"output\":1,\"application\":\"\",\"parameters\":\"\"}\n"
          "{\"quantity\":0,\"name\":\"a\",\"threshold\":20,\"trigger\":0,\"actions\":8,"
          "\"output\":0,\"application\":\"/usr/bin/x y\",\"parameters\":\"\\\\tab\\t\"}\n"
          "{\"quantity\":4,\"name\":\"\",\"threshold\":2500.5,\"trigger\":0,\"actions\":0,"
          "\"output\":0,\"application\":\"\",\"parameters\":\"\"}\n"));
}

TEST_F(KlimoctlEventsTest, ChangedActionBitsAreDropped) {
  TEvents events;
  AddEvent(events, {mqTemperature, QStringLiteral("n"), 1.0, etAbove, {eaMessage}});
  QByteArray image = BuildEventFile(events);
  // quantity, "n\0", threshold, trigger, then the actions byte.
  const qsizetype actions = EventFileHeaderSize + 1 + 2 + 8 + 1;
  ASSERT_EQ(image[actions], '\x01');
  image[actions] = '\xF3';
  const TRun run = RunKlimoctl({Write(QStringLiteral("bits.kme"), image)});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.Out.contains(QStringLiteral("\"actions\":3,"))) << run.Out.toStdString();
}

TEST_F(KlimoctlEventsTest, ThresholdWithoutJsonNumberIsNull) {
  TEvents events;
  AddEvent(events, {mqTemperature, QStringLiteral("n"), std::numeric_limits<double>::quiet_NaN()});
  AddEvent(events, {mqTemperature, QStringLiteral("i"), std::numeric_limits<double>::infinity()});
  const TRun run = RunKlimoctl({Write(QStringLiteral("nan.kme"), BuildEventFile(events))});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out.count(QStringLiteral("\"threshold\":null,")), 2) << run.Out.toStdString();
}

TEST_F(KlimoctlEventsTest, EmptyListPrintsNothing) {
  const TRun run = RunKlimoctl({Write(QStringLiteral("leer.kme"), EventFileHeader(0))});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, QString());
  EXPECT_EQ(run.Err, QString());
}

TEST_F(KlimoctlEventsTest, RefusedFilesGiveTheMessageAndTheResultCode) {
  const struct {
    const char *Name;
    QByteArray Data; // empty: no file
    int ExitCode;
    const char *Message;
  } cases[] = {
      {"Missing", QByteArray(), 1, "Die Datei fehlt.kme konnte nicht geöffnet werden.\n"},
      {"Truncated", EventFileHeader(1), 2,
       "Die Datei fehlt.kme hat ein ungültiges Format und kann nicht geöffnet werden.\n"},
      {"LaterVersion", EventFileHeader(1000, 1), 3,
       "Die Datei fehlt.kme wurde mit einer höheren Version von Klimo Zazaver erzeugt und kann "
       "nicht geöffnet werden.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString fileName = FDir.filePath(QStringLiteral("fehlt.kme"));
    QFile::remove(fileName);
    if (!c.Data.isEmpty())
      Write(QStringLiteral("fehlt.kme"), c.Data);
    const TRun run = RunKlimoctl({fileName});
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Out, QString());
    EXPECT_EQ(run.Err, QString::fromUtf8(c.Message));
  }
}

TEST_F(KlimoctlEventsTest, WrongCallGivesTheUsage) {
  for (const QStringList &args :
       {QStringList{}, QStringList{QStringLiteral("a"), QStringLiteral("b")}}) {
    const TRun run = RunKlimoctl(args);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Err, QStringLiteral("Aufruf: klimoctl events DATEI\n"));
  }
}

} // namespace
