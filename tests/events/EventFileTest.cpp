/*
 * Tests the event file format. ParseEventFile and BuildEventFile are run on byte images made by
 * the shared test helpers, then ReadEventFile and WriteEventFile on real files in a temporary
 * folder, and last the error texts. Each parse case checks one rule, and the cases together show
 * which rule is checked first. Fire counts and last values are not stored, so a round trip keeps
 * only the settings.
 */
#include "common/EventTestData.h"
#include "common/ThrownMessage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// One parse case: the bytes, the expected result, and the expected number of events, which is
// checked only for efOk.
struct TParseCase {
  const char *Name;
  QByteArray Data;
  TEventFileResult Result;
  int Count;
};

QByteArray Padded(QByteArray data, qsizetype size) {
  // Appends zero bytes until data is size bytes long; size must not be below the data's length.
  data.append(QByteArray(size - data.size(), '\0'));
  return data;
}

QByteArray Records(int count) {
  // Builds count valid voltage records named E0, E1, … with thresholds 0, 0.5, 1, …
  QByteArray records;
  for (int i = 0; i < count; ++i)
    records += EventRecord({mqVoltage, QStringLiteral("E%1").arg(i), i * 0.5, etBelow});
  return records;
}

// Settings shared by several tests; two records of it check that duplicate names are accepted.
const TEventSettings Oven{mqTemperature, QStringLiteral("Ofen"), 80, etAbove, {eaMessage}};

class ParseEventFileTest : public testing::TestWithParam<TParseCase> {};

TEST_P(ParseEventFileTest, ChecksInOrder) {
  const TParseCase &c = GetParam();
  TEvents events;
  EXPECT_EQ(ParseEventFile(c.Data, events), c.Result);
  if (c.Result == efOk) {
    EXPECT_EQ(events.Count(), c.Count);
  }
}

// Too short or too large images are invalid, and exactly EventFileMaxSize with zero padding is
// fine. The magic is case-sensitive and checked before the version. A later version wins over a
// count of 1000 or -1. The count may be at most 100 and must not promise more records than follow.
// Bytes after the counted records are ignored.
const TParseCase ParseCases[] = {
    {"EmptyList", EventFileHeader(0), efOk, 0},
    {"FourteenBytes", EventFileHeader(0).left(14), efInvalidFormat, 0},
    {"Nothing", QByteArray(), efInvalidFormat, 0},
    {"OneMiB", Padded(EventFileHeader(0), EventFileMaxSize), efOk, 0},
    {"OneMiBAndOneByte", Padded(EventFileHeader(0), EventFileMaxSize + 1), efInvalidFormat, 0},
    {"MagicInOtherCase", EventFileHeader(0, 0, "KLIMOWATCH"), efInvalidFormat, 0},
    {"WrongMagicBeforeVersion", EventFileHeader(0, 1, "KlimoWatcH"), efInvalidFormat, 0},
    {"LaterVersionWhateverFollows", EventFileHeader(1000, 1), efLaterVersion, 0},
    {"VersionFF", EventFileHeader(-1, '\xFF'), efLaterVersion, 0},
    {"CountMinusOne", EventFileHeader(-1), efInvalidFormat, 0},
    {"Count101", EventFileHeader(101) + Records(101), efInvalidFormat, 0},
    {"Count100", EventFileHeader(100) + Records(100), efOk, 100},
    {"CountPromisesMore", EventFileHeader(3) + Records(2), efInvalidFormat, 0},
    {"BadRecord", EventFileHeader(1) + QByteArray("\x06", 1) + Records(1).mid(1), efInvalidFormat,
     0},
    {"TrailingBytesIgnored", EventFileHeader(2) + Records(3), efOk, 2},
    {"DuplicateNames", EventFileHeader(2) + EventRecord(Oven) + EventRecord(Oven), efOk, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseEventFileTest, testing::ValuesIn(ParseCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// Building and parsing keep the order and every setting, including names that differ only in case.
// Fire count and last value are not written, so the parsed first event has neither and rebuilding
// gives the same bytes.
TEST(EventFile, BuildAndParseGiveTheSameEventsInOrder) {
  TEvents events;
  AddEvent(events, Oven);
  AddEvent(events,
           {mqSwitch, QStringLiteral("Tür"), 0, etBelow, {eaBeep, eaSwitchOutput}, oaSwitchOff});
  AddEvent(events, {mqResistance,
                    QStringLiteral("ofen"),
                    2500,
                    etAbove,
                    {eaStartApplication},
                    oaSwitchOn,
                    QStringLiteral("/usr/bin/notify-send"),
                    QStringLiteral("\"Widerstand zu hoch\" -u critical")});
  events[0].IncrementFireCount();
  events[0].SetLastValue(90);

  const QByteArray image = BuildEventFile(events);
  EXPECT_EQ(image.left(EventFileHeaderSize), EventFileHeader(3));
  TEvents read;
  ASSERT_EQ(ParseEventFile(image, read), efOk);
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read[1].Name(), QStringLiteral("Tür"));
  EXPECT_EQ(read[2].Parameters(), QStringLiteral("\"Widerstand zu hoch\" -u critical"));
  EXPECT_EQ(read[0].FireCount(), 0);
  EXPECT_FALSE(read[0].HasLastValue());
  EXPECT_EQ(BuildEventFile(read), image);
}

class EventFileOnDiskTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Path(const QString &name) const { return FDir.filePath(name); }

  // Uses EXPECT rather than ASSERT because it returns a value; it returns the full path either
  // way.
  QString Write(const QString &name, const QByteArray &data) const {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return Path(name);
  }

  static QByteArray Content(const QString &fileName) {
    QFile file(fileName);
    // Returns an empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir FDir;
};

// A missing file, a folder, a named pipe and /dev/zero each give efCouldNotOpen. The test only
// finishes if the reader neither waits on the pipe, which has no writer, nor reads /dev/zero
// without end.
TEST_F(EventFileOnDiskTest, FilesThatCannotBeReadGiveResultOne) {
  ASSERT_EQ(::mkfifo(Path(QStringLiteral("pipe.kme")).toLocal8Bit().constData(), 0600), 0);
  QDir(FDir.path()).mkdir(QStringLiteral("folder.kme"));
  const QString cases[] = {Path(QStringLiteral("missing.kme")), Path(QStringLiteral("folder.kme")),
                           Path(QStringLiteral("pipe.kme")), QStringLiteral("/dev/zero")};
  for (const QString &fileName : cases) {
    SCOPED_TRACE(fileName.toStdString());
    TEvents events;
    EXPECT_EQ(ReadEventFile(fileName, events), efCouldNotOpen);
  }
}

// A file without write permission must still read, so reading asks for no write access.
TEST_F(EventFileOnDiskTest, ReadsAReadOnlyFile) {
  TEvents events;
  AddEvent(events, Oven);
  const QString fileName = Write(QStringLiteral("ro.kme"), BuildEventFile(events));
  QFile::setPermissions(fileName, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  TEvents read;
  EXPECT_EQ(ReadEventFile(fileName, read), efOk);
  EXPECT_TRUE(SameSettings(read, events));
}

// Through ReadEventFile as well, the size check comes before the header: a short image and an
// oversized one are both invalid whatever their version.
TEST_F(EventFileOnDiskTest, SizeIsCheckedBeforeTheContent) {
  TEvents events;
  EXPECT_EQ(ReadEventFile(Write(QStringLiteral("small.kme"), EventFileHeader(0).left(14)), events),
            efInvalidFormat);
  EXPECT_EQ(ReadEventFile(Write(QStringLiteral("big.kme"),
                                Padded(EventFileHeader(0, 1), EventFileMaxSize + 1)),
                          events),
            efInvalidFormat)
      << "a later version behind a size that is too big still reads as invalid";
  EXPECT_EQ(ReadEventFile(Write(QStringLiteral("later.kme"), EventFileHeader(0, 1)), events),
            efLaterVersion);
}

// Writing replaces the old content with exactly BuildEventFile's bytes, hands the same bytes back
// through the image pointer, and leaves no other file in the folder.
TEST_F(EventFileOnDiskTest, WriteReplacesTheFileAndReadsBackExactly) {
  const QString fileName = Write(QStringLiteral("events.kme"), QByteArrayLiteral("old content"));
  TEvents events;
  AddEvent(events, Oven);
  AddEvent(
      events,
      {mqLightExposure, QStringLiteral("Licht – „hell“"), 49462.94, etAbove, {eaMessage, eaBeep}});
  QByteArray image;
  WriteEventFile(fileName, events, &image);
  EXPECT_EQ(Content(fileName), BuildEventFile(events));
  EXPECT_EQ(image, Content(fileName));
  TEvents read;
  ASSERT_EQ(ReadEventFile(fileName, read), efOk);
  EXPECT_TRUE(SameSettings(read, events));
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("events.kme")});
}

// A name with a character the file cannot hold makes the write throw ECouldNotSaveFile, whose text
// names the file without its folder; the image and the previous file stay as they were. A path
// into a missing folder and a folder path also throw.
TEST_F(EventFileOnDiskTest, FailedWriteLeavesThePreviousFile) {
  const QByteArray previous = EventFileHeader(0);
  const QString fileName = Write(QStringLiteral("events.kme"), previous);
  TEvents events;
  AddEvent(events, Oven);
  AddEvent(events, {mqVoltage, QStringLiteral("Ω-Messung")});
  QByteArray image = "untouched";
  EXPECT_EQ(ThrownMessage<ECouldNotSaveFile>([&] { WriteEventFile(fileName, events, &image); }),
            QStringLiteral("Die Datei events.kme konnte nicht gespeichert werden: Bei dem "
                           "Schreiben eines Ereignisses in einen Stream ist ein Fehler "
                           "aufgetreten."))
      << "a text the file cannot hold";
  EXPECT_EQ(image, QByteArray("untouched"));
  EXPECT_EQ(Content(fileName), previous);
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("events.kme")})
      << "no temporary file is left behind";

  EXPECT_THROW(WriteEventFile(Path(QStringLiteral("no folder/events.kme")), TEvents()),
               ECouldNotSaveFile);
  EXPECT_THROW(WriteEventFile(FDir.path(), TEvents()), ECouldNotSaveFile)
      << "a folder is not replaced";
}

// Each error result has its own text, which names only the file's last path component.
TEST(EventFileTexts, NameTheFileWithoutItsFolder) {
  const QString fileName = QStringLiteral("/home/anna/Dokumente/Keller.kme");
  EXPECT_EQ(EventFileOpenErrorText(efCouldNotOpen, fileName),
            QStringLiteral("Die Datei Keller.kme konnte nicht geöffnet werden."));
  EXPECT_EQ(EventFileOpenErrorText(efInvalidFormat, fileName),
            QStringLiteral(
                "Die Datei Keller.kme hat ein ungültiges Format und kann nicht geöffnet werden."));
  EXPECT_EQ(EventFileOpenErrorText(efLaterVersion, fileName),
            QStringLiteral("Die Datei Keller.kme wurde mit einer höheren Version von Klimo "
                           "Zazaver erzeugt und kann nicht geöffnet werden."));
}

} // namespace
