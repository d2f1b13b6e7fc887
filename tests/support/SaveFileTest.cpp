/*
 * Tests the atomic save routine and its error text. A successful save replaces the content and
 * leaves only the target file in the folder. A failing save throws ECouldNotSaveFile, whose
 * message equals SaveFileErrorText for the same file name and the system's reason. On a small
 * tmpfs filled to a chosen free space, the old file stays byte for byte and no temporary file
 * remains. Content and WriteFile read and write whole files through QFile, and the full-disk
 * fixture mounts the tmpfs before each of its tests or skips the test.
 */
#include "support/SaveFile.h"

#include "common/ThrownMessage.h"
#include "common/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns the marker "(missing)" when the file cannot be opened, so a vanished file compares
// unequal to any expected content, including an empty one.
QByteArray Content(const QString &fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// An ASSERT in a void helper returns only from the helper; gtest still records the failure, but
// the calling test goes on.
void WriteFile(const QString &fileName, const QByteArray &content) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(content), content.size());
}

TEST(SaveFileAtomically, ReplacesTheFileAndLeavesNothingElse) {
  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("regeln.kme"));
  // The old content is far longer than "neu", so any of its bytes left behind after the save would
  // show up in Content.
  WriteFile(fileName, QByteArray(20000, '#'));
  SaveFileAtomically(fileName, "neu");
  EXPECT_EQ(Content(fileName), QByteArray("neu"));
  // An empty QByteArray must still truncate the file to zero bytes, not leave the previous content
  // in place.
  SaveFileAtomically(fileName, {});
  EXPECT_EQ(Content(fileName), QByteArray()) << "an empty content is a content";
  // Listing hidden files as well catches a leftover temporary file whose name starts with a dot.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("regeln.kme")});
}

TEST(SaveFileAtomically, AFailureNamesTheFileAndTheSystemsReason) {
  QTemporaryDir dir;
  // A folder with a file-like name sits where the third case's target path points, so the save
  // there meets a directory.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Ordner.txt")));
  WriteFile(dir.filePath(QStringLiteral("datei")), "alt");
  // Each case fails at a different point: the parent folder is missing, the target is a folder, or
  // a regular file stands where a parent folder should be.
  const struct {
    const char *Name;
    QString FileName;
  } cases[] = {
      {"MissingFolder", dir.filePath(QStringLiteral("fehlt/Messwerte.txt"))},
      {"FolderOfThatName", dir.filePath(QStringLiteral("Ordner.txt"))},
      {"FileInPlaceOfAFolder", dir.filePath(QStringLiteral("datei/Messwerte.txt"))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      SaveFileAtomically(c.FileName, "neu");
      ADD_FAILURE() << "saved";
    } catch (const ECouldNotSaveFile &error) {
      EXPECT_FALSE(error.Reason().isEmpty());
      // The exact message must be what SaveFileErrorText gives for the same name and reason, which
      // keeps the thrown text and the formatter in step.
      EXPECT_EQ(error.Message(), SaveFileErrorText(c.FileName, error.Reason()));
    }
  }
  // The failed saves must have left both the unrelated file and the folder untouched.
  EXPECT_EQ(Content(dir.filePath(QStringLiteral("datei"))), QByteArray("alt"));
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Ordner.txt"))).isDir());
}

// The cases show the format: without a reason the sentence ends in a full stop, and a reason
// follows a colon. A reason's own trailing blank and full stop are dropped, so "Kein Platz. "
// yields one final stop.
TEST(SaveFileErrorText, NamesTheFileWithoutItsFolderAndEndsWithOneFullStop) {
  const QString fileName = QStringLiteral("/home/anna/Dokumente/regeln.kme");
  const struct {
    const char *Name;
    QString Reason;
    QString Text;
  } cases[] = {
      {"NoReason", {}, QStringLiteral("Die Datei regeln.kme konnte nicht gespeichert werden.")},
      {"SystemReason", QStringLiteral("No space left on device"),
       QStringLiteral(
           "Die Datei regeln.kme konnte nicht gespeichert werden: No space left on device.")},
      {"ReasonWithItsOwnFullStop", QStringLiteral("Kein Platz. "),
       QStringLiteral("Die Datei regeln.kme konnte nicht gespeichert werden: Kein Platz.")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SaveFileErrorText(fileName, c.Reason), c.Text);
  }
  // The one-argument call gives the form without a reason, and the newline in the name appears as
  // a backslash followed by n.
  EXPECT_EQ(SaveFileErrorText(QStringLiteral("/tmp/a\nb.kme")),
            QStringLiteral("Die Datei a\\nb.kme konnte nicht gespeichert werden."))
      << "a line break in a name does not break the message";
}

// A full disk: the write of the temporary file fails, and the old file must survive it.
class SaveFileOnAFullDiskTest : public testing::Test {
protected:
  void SetUp() override {
    // When the mount cannot be made, the test is skipped with the fixture's reason rather than
    // counted as failed.
    if (!FDisk.Mount(64))
      GTEST_SKIP() << FDisk.SkipReason().toStdString();
  }
  // The mount lives as long as the fixture object, so it exists for the whole test body.
  TTmpfsMount FDisk;
};

TEST_F(SaveFileOnAFullDiskTest, KeepsTheOldFileByteForByte) {
  const QByteArray old = "[EventFiles]\nConfirmedApplicationStarts=abc\n";
  const QString fileName = FDisk.FilePath(QStringLiteral("regeln.kme"));
  const struct {
    const char *Name;
    // LeaveFree is the free space Fill leaves behind; Size is the length in bytes of the new
    // content the save tries to write.
    qint64 LeaveFree;
    qsizetype Size;
  } cases[] = {
      // Small files stay in QSaveFile's buffer until the flush; large ones fail on the way.
      {"SmallFileNothingFree", 0, 100},
      {"LargeFileNothingFree", 0, 40000},
      {"SmallFileNotEnoughFree", 4096, 15000},
      {"LargeFileNotEnoughFree", 4096, 40000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Removing the previous case's filler first gives WriteFile room for the old content and lets
    // Fill start again from a known state.
    QFile::remove(FDisk.FilePath(QStringLiteral("filler")));
    WriteFile(fileName, old);
    ASSERT_TRUE(FDisk.Fill(c.LeaveFree));
    const auto message = ThrownMessage<ECouldNotSaveFile>(
        [&] { SaveFileAtomically(fileName, QByteArray(c.Size, 'x')); });
    // The expected text uses the system's ENOSPC message, so the failure must be reported as lack
    // of space and not as some other error.
    EXPECT_EQ(message, SaveFileErrorText(fileName, QString::fromLocal8Bit(std::strerror(ENOSPC))));
    EXPECT_EQ(Content(fileName), old);
    // Only the filler and the old file may remain; a leftover temporary file would appear as a
    // third name.
    EXPECT_EQ(FDisk.Files(), (QStringList{QStringLiteral("filler"), QStringLiteral("regeln.kme")}))
        << "the temporary file is gone";
  }
}

} // namespace
