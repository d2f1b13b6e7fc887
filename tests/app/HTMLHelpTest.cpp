/*
 * Tests how THTMLHelp picks a help file from an ordered list of candidates, looks up a section
 * anchor "hilfe-<id>" in it and hands the file and anchor to a viewer, and which exception each
 * kind of failure raises. A fake viewer appends every request to the fixture's Shown list and
 * reports success or failure as configured, so the tests see exactly which requests reached a
 * viewer.
 */
#include "app/HTMLHelp.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct TShownTopic {
  QString FileName, Anchor;
  bool operator==(const TShownTopic &) const = default;
};

class TFakeViewer final : public THelpViewer {
public:
  explicit TFakeViewer(std::vector<TShownTopic> &shown, bool succeeds = true)
      : FShown(shown), FSucceeds(succeeds) {}
  bool ShowTopic(const QString &fileName, const QString &anchor) override {
    FShown.push_back({fileName, anchor});
    return FSucceeds;
  }
  void CloseAll() override {}

private:
  // Holds a reference, so requests stay recorded after the THTMLHelp owning this viewer is
  // destroyed at the end of each block in the first test.
  std::vector<TShownTopic> &FShown;
  bool FSucceeds;
};

class HTMLHelpTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
  // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
  // returning void; the QFile flushes and closes when it goes out of scope on return.
  QString WriteHelp(const QString &name, const QByteArray &html) {
    QString fileName = Dir.filePath(name);
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html);
    return fileName;
  }
  std::unique_ptr<TFakeViewer> Viewer(bool succeeds = true) {
    return std::make_unique<TFakeViewer>(Shown, succeeds);
  }

  QTemporaryDir Dir;
  std::vector<TShownTopic> Shown;
};

TEST_F(HTMLHelpTest, EachFailureHasItsOwnError) {
  const QString help = WriteHelp(QStringLiteral("help.html"),
                                 "<h2><a name=\"hilfe-1005\"></a>Start</h2><p id=\"hilfe-1002\">");
  const QString missing = Dir.filePath(QStringLiteral("missing.html"));

  {
    // Without a viewer the call fails as unavailable, even though the file exists.
    THTMLHelp noViewer({help});
    EXPECT_FALSE(noViewer.Available());
    EXPECT_THROW(noViewer.ShowTopic(1005), ENotAvailable);
    EXPECT_THROW(noViewer.CloseAll(), ENotAvailable);
  }
  {
    THTMLHelp noFile({missing});
    noFile.SetViewer(Viewer());
    EXPECT_FALSE(noFile.HelpFileExists());
    EXPECT_THROW(noFile.ShowTopic(1005), EFileNotFound);
  }
  {
    THTMLHelp noSection({help});
    noSection.SetViewer(Viewer());
    // 1006 has no anchor in the file, so the viewer is never asked.
    EXPECT_THROW(noSection.ShowTopic(1006), ECommandFailed);
  }
  {
    THTMLHelp viewerFails({help});
    viewerFails.SetViewer(Viewer(false));
    EXPECT_THROW(viewerFails.ShowTopic(1005), ECommandFailed);
  }
  EXPECT_EQ(Shown.size(), 1u) << "only the failing viewer was asked";
  EXPECT_EQ(ENotAvailable().Message(), QStringLiteral("HTML Help ist nicht verfügbar."));
  EXPECT_EQ(EFileNotFound().Message(), QStringLiteral("Die Hilfedatei wurde nicht gefunden."));
  EXPECT_EQ(ECommandFailed().Message(),
            QStringLiteral("Ein Befehl an HTML Help ist fehlgeschlagen."));
}

TEST_F(HTMLHelpTest, ASectionIsFoundByItsNameOrItsId) {
  const QString help = WriteHelp(QStringLiteral("help.html"),
                                 "<h2><a name=\"hilfe-1005\"></a>Start</h2><p id=\"hilfe-1002\">");
  THTMLHelp htmlHelp({help});
  htmlHelp.SetViewer(Viewer());
  // Topic 1005 matches an a name anchor and 1002 a p id; both are passed on as the anchor text.
  htmlHelp.ShowTopic(1005);
  htmlHelp.ShowTopic(1002);
  EXPECT_EQ(Shown, (std::vector<TShownTopic>{{help, QStringLiteral("hilfe-1005")},
                                             {help, QStringLiteral("hilfe-1002")}}));
  // "hilfe-100" is a prefix of the others, not a section.
  EXPECT_FALSE(htmlHelp.HasTopic(100));
}

TEST_F(HTMLHelpTest, TheFirstExistingFileIsUsedAndItsLossIsNoticedAtTheNextRequest) {
  const QString beside = Dir.filePath(QStringLiteral("klimo-zazaver.html"));
  const QString installed =
      WriteHelp(QStringLiteral("installed.html"), "<a name=\"hilfe-1005\"></a>");
  // Candidates are checked in list order; beside does not exist yet, so installed is used.
  THTMLHelp htmlHelp({beside, installed});
  htmlHelp.SetViewer(Viewer());
  EXPECT_EQ(htmlHelp.HelpFile(), installed);
  htmlHelp.ShowTopic(1005);

  // HelpFile is worked out again on each call, so once beside exists it wins.
  WriteHelp(QStringLiteral("klimo-zazaver.html"), "<a name=\"hilfe-1005\"></a>");
  EXPECT_EQ(htmlHelp.HelpFile(), beside);

  ASSERT_TRUE(QFile::remove(beside));
  ASSERT_TRUE(QFile::remove(installed));
  EXPECT_THROW(htmlHelp.ShowTopic(1005), EFileNotFound);
  // With no candidate left on disk, HelpFile falls back to the first one in the list.
  EXPECT_EQ(htmlHelp.HelpFile(), beside);
}

TEST_F(HTMLHelpTest, TheShippedHelpHasASectionForEveryContextId) {
  THTMLHelp htmlHelp({QStringLiteral(KZ_HELP_SOURCE_FILE)});
  htmlHelp.SetViewer(Viewer());
  ASSERT_TRUE(htmlHelp.HelpFileExists());
  // Ids 1000 to 1009 inclusive make ten topics, and each must reach the viewer.
  for (int id = 1000; id <= 1009; ++id) {
    SCOPED_TRACE(id);
    EXPECT_NO_THROW(htmlHelp.ShowTopic(id));
  }
  EXPECT_EQ(Shown.size(), 10u);
}

// The installed copy is looked for beside the program's bin folder first, so a package made for
// /usr finds it whatever prefix the build was configured with.
TEST(HTMLHelpFiles, AreBesideTheProgramFirstAndThenTheInstalledCopy) {
  const QStringList files = THTMLHelp::DefaultHelpFiles();
  // There are three candidates: the program path plus .html, the share folder relative to the bin
  // folder, then a path ending in the installed help name.
  ASSERT_EQ(files.size(), 3);
  EXPECT_EQ(files[0], QCoreApplication::applicationFilePath() + QStringLiteral(".html"));
  EXPECT_EQ(files[1], QFileInfo(QCoreApplication::applicationDirPath() +
                                QStringLiteral("/../share/klimo-zazaver/klimo-zazaver.html"))
                          .absoluteFilePath());
  EXPECT_TRUE(files[2].endsWith(QStringLiteral("/klimo-zazaver/klimo-zazaver.html")));
}

} // namespace
