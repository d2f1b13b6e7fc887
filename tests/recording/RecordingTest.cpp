/*
 * Tests the SQLite-backed recording file in append and read modes. It covers how every field
 * round-trips, appending after a reopen, reads ordered by time and bounded in count, half-open
 * range iteration, and refusal of foreign or newer files without changing them. It also covers
 * errors for missing paths, write protection of the file or its folder, and one writer at a time
 * beside readers. Query and Execute use the SQLite C API directly, so checks see the file as any
 * other SQLite client would, independently of the class under test.
 */
#include "recording/Recording.h"

#include "common/ThrownMessage.h"
#include "common/TmpfsMount.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr std::int64_t Start = 1'797'000'000'000; // some day in December 2026, UTC
// One minute in milliseconds, the spacing of generated rows.
constexpr std::int64_t Minute = 60'000;

// The offset is fixed at 3600 s, and the port is a URL with punctuation, so the round trip also
// covers a non-trivial string.
TRecordedMeasurement Row(std::int64_t utcMSecs, double temperature = 21.5) {
  TRecordedMeasurement row;
  row.UtcMSecs = utcMSecs;
  row.UtcOffsetSecs = 3600;
  row.Measurement.Time = DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(utcMSecs));
  row.Measurement.Temperature = temperature;
  row.Measurement.LightExposure = 49462.9;
  row.Measurement.NoiseExposure = 12;
  row.Measurement.Voltage = 0.1 + 0.2; // not exactly 0.3: stored as it is
  row.Measurement.Resistance = 1234.5;
  row.Measurement.SwitchOpen = false;
  row.BatteryVoltage = 3.7;
  row.PortName = QStringLiteral("rfc2217://box.local:3000");
  return row;
}

// Minutes(3, Start + 10 * Minute) gives rows 10, 11 and 12 minutes after Start, with temperatures
// 0, 1 and 2.
std::vector<TRecordedMeasurement> Minutes(int count, std::int64_t from = Start) {
  std::vector<TRecordedMeasurement> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back(Row(from + i * Minute, i));
  return rows;
}

// A query's first value through SQLite itself, as a user of the file would read it.
QString Query(const QString &fileName, const char *sql) {
  // A failed prepare or a statement without a row leaves "<error>", so a check fails visibly
  // instead of reading a missing value; statement and handle are released on every path.
  sqlite3 *db = nullptr;
  sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt *statement = nullptr;
  QString value = QStringLiteral("<error>");
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    value = QString::fromUtf8(
        reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))); // NOLINT
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// sqlite3_open creates the file if it is absent, so test cases can build a database from nothing.
// The ASSERT only returns from this helper.
void Execute(const QString &fileName, const char *sql) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(fileName).constData(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

class RecordingTest : public testing::Test {
protected:
  QTemporaryDir FDir;
  // Declared after FDir, so it is initialised once the directory exists.
  QString FFile = FDir.filePath(QStringLiteral("klima.sqlite"));
};

TEST_F(RecordingTest, RowsComeBackAsTheyWereAppended) {
  std::vector<TRecordedMeasurement> rows = Minutes(3);
  // Stored as NULL, which the resistance IS NULL query below counts.
  rows[1].Measurement.Resistance = -1; // open circuit
  rows[1].Measurement.SwitchOpen = true;
  // A negative offset must also come back unchanged.
  rows[2].UtcOffsetSecs = -5 * 3600;
  {
    TRecording recording(FFile, TRecording::rmAppend);
    recording.Append(rows);
  }
  TRecording reader(FFile, TRecording::rmRead);
  // A bound of 10 with only three rows returns all three, oldest first.
  const std::vector<TRecordedMeasurement> read = reader.Last(10);
  ASSERT_EQ(read.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const TRecordedMeasurement &a = rows[i], &b = read[i];
    EXPECT_EQ(b.UtcMSecs, a.UtcMSecs);
    EXPECT_EQ(b.UtcOffsetSecs, a.UtcOffsetSecs);
    EXPECT_DOUBLE_EQ(b.Measurement.Time, a.Measurement.Time);
    EXPECT_EQ(b.Measurement.Temperature, a.Measurement.Temperature);
    EXPECT_EQ(b.Measurement.LightExposure, a.Measurement.LightExposure);
    EXPECT_EQ(b.Measurement.NoiseExposure, a.Measurement.NoiseExposure);
    EXPECT_EQ(b.Measurement.Voltage, a.Measurement.Voltage);
    EXPECT_EQ(b.Measurement.Resistance, a.Measurement.Resistance);
    EXPECT_EQ(b.Measurement.SwitchOpen, a.Measurement.SwitchOpen);
    EXPECT_EQ(b.BatteryVoltage, a.BatteryVoltage);
    EXPECT_EQ(b.PortName, a.PortName);
  }
  // The file as sqlite3 and pandas see it.
  EXPECT_EQ(Query(FFile, "PRAGMA user_version"), QStringLiteral("1"));
  EXPECT_EQ(Query(FFile, "PRAGMA journal_mode"), QStringLiteral("wal"));
  // The id is what lets a later open tell its own files from other SQLite databases.
  EXPECT_EQ(Query(FFile, "PRAGMA application_id"), QString::number(TRecording::ApplicationId));
  EXPECT_EQ(Query(FFile, "SELECT count(*) FROM measurement WHERE resistance IS NULL"),
            QStringLiteral("1"));
  EXPECT_EQ(Query(FFile, "SELECT sum(switch_open) FROM measurement"), QStringLiteral("1"));
  // Only the first row is read, so this checks that the first index is measurement_time.
  EXPECT_EQ(Query(FFile, "SELECT name FROM sqlite_schema WHERE type = 'index'"),
            QStringLiteral("measurement_time"));
}

TEST_F(RecordingTest, ASecondOpenAppends) {
  // Each temporary is destroyed at the end of its statement, so the second open finds a closed
  // file and adds to it: 2 + 3 = 5.
  TRecording(FFile, TRecording::rmAppend).Append(Minutes(2));
  TRecording(FFile, TRecording::rmAppend).Append(Minutes(3, Start + 10 * Minute));
  EXPECT_EQ(TRecording(FFile, TRecording::rmRead).Count(), 5);
}

TEST_F(RecordingTest, LastIsInTimeOrderAndBounded) {
  TRecording recording(FFile, TRecording::rmAppend);
  // A clock set back: the later row is older and belongs before the others.
  recording.Append(Minutes(5));
  // Appended last but one minute before Start: Last sorts by time, so of minutes -1 to 4 Last(3)
  // is 2, 3, 4 and Last(100) starts at -1.
  recording.Append(Minutes(1, Start - Minute));
  const auto last = recording.Last(3);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0].UtcMSecs, Start + 2 * Minute);
  EXPECT_EQ(last[2].UtcMSecs, Start + 4 * Minute);
  EXPECT_EQ(recording.Last(100).front().UtcMSecs, Start - Minute);
  EXPECT_TRUE(recording.Last(0).empty());
}

TEST_F(RecordingTest, ForEachTakesTheHalfOpenRange) {
  TRecording(FFile, TRecording::rmAppend).Append(Minutes(10));
  TRecording reader(FFile, TRecording::rmRead);
  // From is inclusive and To exclusive. For example, +2 to +5 minutes yields rows 2, 3 and 4; one
  // millisecond past row 2 starts at row 3 and yields 7.
  const struct {
    const char *Name;
    std::optional<std::int64_t> From, To;
    int First, Count;
  } cases[] = {
      {"everything", std::nullopt, std::nullopt, 0, 10},
      {"from a row on, to a row excluded", Start + 2 * Minute, Start + 5 * Minute, 2, 3},
      {"from between rows", Start + 2 * Minute + 1, std::nullopt, 3, 7},
      {"to only", std::nullopt, Start + Minute, 0, 1},
      {"empty range", Start + 5 * Minute, Start + 5 * Minute, 0, 0},
      {"after the end", Start + 20 * Minute, std::nullopt, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::int64_t> times;
    reader.ForEach(c.From, c.To,
                   [&](const TRecordedMeasurement &row) { times.push_back(row.UtcMSecs); });
    ASSERT_EQ(static_cast<int>(times.size()), c.Count);
    // First is checked only when rows came back.
    if (c.Count > 0) {
      EXPECT_EQ(times.front(), Start + c.First * Minute);
    }
  }
}

TEST_F(RecordingTest, FilesThatAreNoRecordingOfOursAreRefused) {
  const QString file = FDir.filePath(QStringLiteral("x.sqlite"));
  // The ASSERT inside the lambda leaves only the lambda, not the test.
  const auto write = [&](const QByteArray &bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  const struct {
    const char *Name;
    std::function<void()> Make;
    QString Message;
  } cases[] = {
      {"a text file", [&] { write(QByteArray(4096, 'x')); },
       QStringLiteral("Die Datei x.sqlite ist keine Aufzeichnung von Klimo Zazaver.")},
      {"another program's database", [&] { Execute(file, "CREATE TABLE notes (text TEXT)"); },
       QStringLiteral("Die Datei x.sqlite ist keine Aufzeichnung von Klimo Zazaver.")},
      {"a later version",
       [&] {
         // A user_version of 2, above the 1 a new file gets (checked above), marks the file as
         // coming from a higher version.
         Execute(file, "CREATE TABLE measurement (id INTEGER PRIMARY KEY); PRAGMA "
                       "application_id = 1264218723; PRAGMA user_version = 2");
       },
       QStringLiteral("Die Aufzeichnung x.sqlite wurde mit einer höheren Version von Klimo "
                      "Zazaver erzeugt und kann nicht geöffnet werden.")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Removes the previous case's file so each case starts without one.
    QFile::remove(file);
    c.Make();
    // Snapshot of the bytes before opening; empty if the file cannot be read.
    const QByteArray before = [&] {
      QFile f(file);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const auto mode : {TRecording::rmAppend, TRecording::rmRead})
      EXPECT_EQ(ThrownMessage<ERecording>([&] { TRecording recording(file, mode); }), c.Message);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "a refused file must stay as it was";
  }
}

TEST_F(RecordingTest, MissingFilesAndFolders) {
  // Reading a missing file must fail and must not create it.
  EXPECT_EQ(ThrownMessage<ERecording>([&] { TRecording r(FFile, TRecording::rmRead); }),
            QStringLiteral("Die Aufzeichnung klima.sqlite konnte nicht geöffnet werden: "
                           "No such file or directory."));
  EXPECT_FALSE(QFile::exists(FFile)) << "reading creates nothing";
  EXPECT_EQ(ThrownMessage<ERecording>([&] {
              TRecording r(FDir.filePath(QStringLiteral("fehlt/k.sqlite")), TRecording::rmAppend);
            }),
            QStringLiteral("Die Aufzeichnung k.sqlite konnte nicht geöffnet werden: No such file "
                           "or directory."));
  // A folder given as the file fails in both modes; only that an error is reported is checked, not
  // its text.
  EXPECT_TRUE(ThrownMessage<ERecording>([&] { TRecording r(FDir.path(), TRecording::rmAppend); }));
  EXPECT_TRUE(ThrownMessage<ERecording>([&] { TRecording r(FDir.path(), TRecording::rmRead); }));
}

// Write-protected by its mode or, for root (whom modes do not stop), by a file system mounted
// read-only.
TEST_F(RecordingTest, AWriteProtectedFileIsReadButNotAppendedTo) {
  TTmpfsMount disk;
  QString file = FFile;
  // Root is not stopped by file modes, so it gets a tmpfs that is later remounted read-only;
  // others remove write permission from the file.
  if (::geteuid() == 0) {
    if (!disk.Mount(1024))
      GTEST_SKIP() << disk.SkipReason().toStdString();
    file = disk.FilePath(QStringLiteral("klima.sqlite"));
  }
  TRecording(file, TRecording::rmAppend).Append(Minutes(2));
  if (::geteuid() == 0)
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(disk.Path()).constData(), "tmpfs",
                      MS_REMOUNT | MS_RDONLY, nullptr),
              0)
        << std::strerror(errno);
  else
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));
  EXPECT_EQ(ThrownMessage<ERecording>([&] { TRecording r(file, TRecording::rmAppend); }),
            QStringLiteral("Die Aufzeichnung klima.sqlite ist schreibgeschützt; es kann nichts "
                           "angefügt werden."));
  // The protected file can still be read in full.
  EXPECT_EQ(TRecording(file, TRecording::rmRead).Count(), 2);
}

// The journal is made beside the file: a folder that may not be written refuses an append at
// once rather than at every poll.
TEST_F(RecordingTest, AFolderThatMayNotBeWrittenIsRefused) {
  // Root would be allowed to create the journal, so the refusal cannot be shown.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes into write-protected folders";
  TRecording(FFile, TRecording::rmAppend).Append(Minutes(2));
  // Read and search rights stay, so the file can be found and opened, but no journal file can be
  // created beside it.
  ASSERT_TRUE(QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::ExeOwner));
  // Restores write permission so the temporary directory can be removed, even when a check fails.
  const auto restore = qScopeGuard([&] {
    QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  });
  EXPECT_EQ(ThrownMessage<ERecording>([&] { TRecording r(FFile, TRecording::rmAppend); }),
            QStringLiteral("Die Aufzeichnung klima.sqlite konnte nicht geöffnet werden: Im Ordner "
                           "der Datei kann das Protokoll (WAL) nicht angelegt werden."));
  // Read mode still works and sees both rows.
  EXPECT_EQ(TRecording(FFile, TRecording::rmRead).Count(), 2) << "read as unchanging";
}

TEST_F(RecordingTest, OneWriterAtATimeWhileOthersRead) {
  // Held open for the whole test, so it keeps the write access.
  TRecording writer(FFile, TRecording::rmAppend);
  writer.Append(Minutes(2));
  EXPECT_EQ(ThrownMessage<ERecording>([&] { TRecording r(FFile, TRecording::rmAppend); }),
            QStringLiteral("In die Aufzeichnung klima.sqlite schreibt bereits ein anderes "
                           "Programm; eine Datei nimmt nur eine Aufzeichnung auf."));
  // The refused second writer closed its descriptor: the first one's locks must have survived.
  writer.Append(Minutes(1, Start + 5 * Minute));
  // A reader opened while the writer is still open sees all three rows.
  TRecording reader(FFile, TRecording::rmRead);
  EXPECT_EQ(reader.Count(), 3);
  // The open reader sees a later append without reopening.
  writer.Append(Minutes(1, Start + 6 * Minute));
  EXPECT_EQ(reader.Count(), 4);
}

TEST_F(RecordingTest, RecordedMeasurementTakesInstantAndOffsetFromTheClock) {
  // RecordedMeasurement derives the UTC instant and the offset from record.Time: within a second
  // of now, with the zone's current offset.
  TMeasurement record;
  record.Time = NowDateTime();
  const QDateTime now = QDateTime::currentDateTime();
  const TRecordedMeasurement row = RecordedMeasurement(record, 3.9, QStringLiteral("COM4"));
  EXPECT_NEAR(static_cast<double>(row.UtcMSecs), static_cast<double>(now.toMSecsSinceEpoch()),
              1000);
  EXPECT_EQ(row.UtcOffsetSecs, now.offsetFromUtc());
  EXPECT_EQ(row.BatteryVoltage, 3.9);
  EXPECT_EQ(row.PortName, QStringLiteral("COM4"));
  // An old record (a test's, a replayed one) is read as local time.
  record.Time = DateTimeFromQDateTime(QDateTime(QDate(2026, 7, 1), QTime(12, 0)));
  // A time without zone is read as local, so the instant equals that of the local QDateTime for
  // the same clock time.
  EXPECT_EQ(RecordedMeasurement(record, 0, QStringLiteral("COM1")).UtcMSecs,
            QDateTime(QDate(2026, 7, 1), QTime(12, 0)).toMSecsSinceEpoch());
}

} // namespace
