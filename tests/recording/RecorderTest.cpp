/*
 * Tests the recorder, which writes each poll to an SQLite store, reports through a log callback
 * and keeps polls in memory while writing fails. Each test builds rows one minute apart whose
 * temperature equals the minute, so records read back can be identified and ordered by value. The
 * disk-full tests run on a small tmpfs mount, skip where it cannot be mounted, and fill it to make
 * writes fail. They check that the interruption, the resumption and any final loss each produce a
 * single log line.
 */
#include "recording/Recorder.h"

#include "common/TmpfsMount.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Base instant in epoch milliseconds; every row is a whole number of minutes after it.
constexpr std::int64_t Start = 1'797'000'000'000;

// Row(7), for example, lies 420000 ms after Start and has temperature 7, so a temperature read
// back names the row it came from.
TRecordedMeasurement Row(int minute) {
  TRecordedMeasurement row;
  row.UtcMSecs = Start + minute * 60'000LL;
  row.Measurement.Time = DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(row.UtcMSecs));
  row.Measurement.Temperature = minute;
  row.PortName = QStringLiteral("COM1");
  return row;
}

// Collects each log call as a (color, text) pair. The function returned captures this, so the
// collector must outlive every recorder it is given to.
struct TLogLines {
  std::vector<std::pair<TColor, QString>> Lines;
  TRecorder::TLogFunction Function() {
    return [this](TColor color, const QString &text) { Lines.emplace_back(color, text); };
  }
};

TEST(Recorder, FillsTheStoreWithTheLastRecords) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("r.sqlite"));
  TLogLines log;
  {
    // The first recorder is destroyed at the end of this block, before the second opens the same
    // file, so the records read below come from the file.
    TRecorder recorder(file, log.Function());
    for (int i = 0; i < MaxMeasurements + 5; ++i)
      recorder.Record(Row(i));
  }
  TRecorder recorder(file, log.Function());
  const std::vector<TMeasurement> records = recorder.LastMeasurements();
  // With MaxMeasurements + 5 rows, minutes 0 to 4 drop out: the oldest kept is 5 and the newest is
  // MaxMeasurements + 4.
  ASSERT_EQ(static_cast<int>(records.size()), MaxMeasurements);
  EXPECT_EQ(records.front().Temperature, 5);
  EXPECT_EQ(records.back().Temperature, MaxMeasurements + 4);
  // LastMeasurements(2) returns the last two in time order, so its front is the second newest row.
  EXPECT_EQ(recorder.LastMeasurements(2).front().Temperature, MaxMeasurements + 3);
  EXPECT_TRUE(log.Lines.empty());
}

// A full disk: one line when the recording stops, the polls meanwhile kept, and everything in the
// file once space is back.
TEST(Recorder, AFullDiskInterruptsOnceAndResumesWhenSpaceReturns) {
  TTmpfsMount disk;
  if (!disk.Mount(512))
    GTEST_SKIP() << disk.SkipReason().toStdString();
  const QString file = disk.FilePath(QStringLiteral("r.sqlite"));
  TLogLines log;
  TRecorder recorder(file, log.Function());
  int minute = 0;
  recorder.Record(Row(minute++));
  // From here on the file system has no free space left.
  ASSERT_TRUE(disk.Fill());
  // Enough polls to need pages the full disk cannot give (the journal grows by a page or so a
  // poll; the first few may still fit into pages already there).
  while (!recorder.Interrupted() && minute < 2000)
    recorder.Record(Row(minute++));
  // The 2000 bound keeps the loop finite if the recorder never reports an interruption; this
  // assertion then fails.
  ASSERT_TRUE(recorder.Interrupted());
  // Twenty more polls while interrupted must add no log lines.
  for (int i = 0; i < 20; ++i)
    recorder.Record(Row(minute++));
  ASSERT_EQ(log.Lines.size(), 1u) << "one line for the interruption, not one a poll";
  EXPECT_EQ(log.Lines[0].first, LogColorError);
  EXPECT_TRUE(log.Lines[0].second.startsWith(
      QStringLiteral("In die Aufzeichnung r.sqlite konnte nicht geschrieben werden: No space "
                     "left on device. Die Aufzeichnung ruht;")))
      << log.Lines[0].second.toStdString();
  const int pending = recorder.Pending();
  // At least the 20 polls above plus the one whose write failed are kept in memory.
  EXPECT_GE(pending, 21);
  // The store at a restart would show the kept polls too.
  EXPECT_EQ(recorder.LastMeasurements(1).front().Temperature, minute - 1);

  // Removing the filler frees space, so the next Record writes the kept polls and itself; the log
  // therefore reports pending + 1.
  ASSERT_TRUE(QFile::remove(disk.FilePath(QStringLiteral("filler"))));
  recorder.Record(Row(minute++));
  EXPECT_FALSE(recorder.Interrupted());
  ASSERT_EQ(log.Lines.size(), 2u);
  EXPECT_EQ(log.Lines[1],
            std::pair(LogColorInfo, QStringLiteral("Die Aufzeichnung läuft wieder; %1 aufbewahrte "
                                                   "Messwerte wurden nachgetragen.")
                                        .arg(pending + 1)));
  // A separate read-mode handle checks the file: Count equal to minute, and temperatures 0, 1, 2 …
  // in order, show that every row reached the file once and in order.
  TRecording reader(file, TRecording::rmRead);
  EXPECT_EQ(reader.Count(), minute) << "no poll lost";
  std::vector<double> temperatures;
  reader.ForEach(std::nullopt, std::nullopt, [&](const TRecordedMeasurement &row) {
    temperatures.push_back(row.Measurement.Temperature);
  });
  for (int i = 0; i < minute; ++i)
    ASSERT_EQ(temperatures[static_cast<std::size_t>(i)], i);
}

// Ended while the disk is still full: the kept polls are tried once more and what is lost is said.
TEST(Recorder, EndingWhileTheDiskIsFullSaysWhatIsLost) {
  TTmpfsMount disk;
  if (!disk.Mount(512))
    GTEST_SKIP() << disk.SkipReason().toStdString();
  TLogLines log;
  int minute = 0;
  {
    TRecorder recorder(disk.FilePath(QStringLiteral("r.sqlite")), log.Function());
    recorder.Record(Row(minute++));
    ASSERT_TRUE(disk.Fill());
    while (!recorder.Interrupted() && minute < 2000)
      recorder.Record(Row(minute++));
    ASSERT_TRUE(recorder.Interrupted());
    recorder.Record(Row(minute++));
    // Two are pending: the poll whose write failed and the one after it. The destructor at the end
    // of the block tries them once more.
    ASSERT_EQ(recorder.Pending(), 2);
  }
  // The first line is the interruption; the second reports the two kept polls as lost.
  ASSERT_EQ(log.Lines.size(), 2u);
  EXPECT_EQ(log.Lines[1],
            std::pair(LogColorError, QStringLiteral("2 aufbewahrte Messwerte konnten nicht mehr "
                                                    "aufgezeichnet werden.")));
}

TEST(Recorder, ResumedTextSaysWhatWasLost) {
  // With 3600 written and 12 lost, the text carries a second sentence that names the 12 older
  // values as lost.
  EXPECT_EQ(RecordingResumedText(3600, 12),
            QStringLiteral("Die Aufzeichnung läuft wieder; 3600 aufbewahrte Messwerte wurden "
                           "nachgetragen. 12 ältere Messwerte gingen verloren."));
}

} // namespace
