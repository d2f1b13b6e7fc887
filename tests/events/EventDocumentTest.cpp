/*
 * Exercises the event document's opening, saving, new-file and question handling, together with
 * the store that gates application starts by the content of an event file. A scripted view stands
 * in for the window: it answers queued questions, returns queued file names and records every
 * callback as one prefixed string, so tests compare the exact sequence of questions, errors and
 * refreshes. The fixture owns a temporary folder, a confirmation store whose file lies inside it,
 * and a document wired to the view and the store. Later tests cover the line-level rewrite of the
 * confirmation file, its exchange with QSettings, and full-disk behaviour on a tmpfs mount, which
 * is skipped when mounting fails.
 */
#include "events/EventDocument.h"

#include "common/EventTestData.h"
#include "common/ThrownMessage.h"
#include "common/TmpfsMount.h"
#include "events/StartConfirmations.h"
#include "support/SpecialFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace {

// Answers the document's questions from a script and records what it was asked and told.
class TScriptedView : public TEventDocumentView {
public:
  // One queue serves both AskYesNoCancel and AskStarts, consumed front first, so answers must be
  // listed in the order the document asks.
  std::deque<TAnswer> Answers;
  // A std::nullopt entry plays the user cancelling the dialog; a string plays choosing that file.
  std::deque<std::optional<QString>> FileNames;
  // Each callback appends one line here, and tests compare the whole list, so the order and count
  // of refreshes are part of what is checked.
  QStringList Calls;
  // The full request is kept so tests can check kind, title, default suffix, filter and preset
  // file name, not just the title logged in Calls.
  std::vector<TFileDialogRequest> Dialogs;

  // On an empty queue the test is marked failed, but the method still returns anCancel so the
  // document takes its abandoning path instead of using an undefined answer.
  TAnswer AskYesNoCancel(const QString &text) override {
    Calls << QStringLiteral("Ask: ") + text;
    EXPECT_FALSE(Answers.empty()) << "unexpected question";
    if (Answers.empty())
      return anCancel;
    const TAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  void ShowError(const QString &text) override { Calls << QStringLiteral("Error: ") + text; }
  // The request is stored before the queue is checked, so Dialogs also counts a dialog that
  // arrived unexpectedly.
  std::optional<QString> ChooseFileName(const TFileDialogRequest &dialog) override {
    Calls << QStringLiteral("Dialog: ") + dialog.Title;
    Dialogs.push_back(dialog);
    EXPECT_FALSE(FileNames.empty()) << "unexpected dialog";
    if (FileNames.empty())
      return std::nullopt;
    auto fileName = FileNames.front();
    FileNames.pop_front();
    return fileName;
  }
  void UpdateCaption() override { Calls << QStringLiteral("Caption"); }
  void UpdateStatusBar() override { Calls << QStringLiteral("StatusBar"); }
  void UpdateFileMenu() override { Calls << QStringLiteral("FileMenu"); }
  void EventsReplaced() override { Calls << QStringLiteral("EventsReplaced"); }
  // Tests set AskingPossible to false to play a run without a window; the document must then
  // decide without calling AskStarts.
  bool CanAsk() const override { return AskingPossible; }
  // The fallback here is anNo rather than anCancel; in the tests below a No to this question still
  // opens the file, with its starts suspended.
  TAnswer AskStarts(const TStartsQuestion &question) override {
    Calls << QStringLiteral("AskStarts: ") + question.Text();
    EXPECT_FALSE(Answers.empty()) << "unexpected question";
    if (Answers.empty())
      return anNo;
    const TAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  // The colour is inserted as a number, so a test expects the literal form "Log 255: ...".
  void Log(TColor color, const QString &text) override {
    Calls << QStringLiteral("Log %1: %2").arg(color).arg(text);
  }

  bool AskingPossible = true;
};

// Fixture that gives each test its own temporary folder, view, confirmation store and document, so
// confirmations and files never leak between tests.
class EventDocumentTest : public testing::Test {
protected:
  // QTemporaryDir creates its folder on construction and removes it with everything inside on
  // destruction; a failed creation stops the test before any path is used.
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Path(const QString &name) const { return FDir.filePath(name); }

  // A file holding the given events.
  QString EventFile(const QString &name, std::initializer_list<TEventSettings> settings) const {
    TEvents events;
    for (const TEventSettings &s : settings)
      AddEvent(events, s);
    WriteEventFile(Path(name), events);
    return Path(name);
  }

  // The document with one unsaved event, as after the new-event command.
  void MakeModified() {
    // The name "Akku" is what later checks look for to tell the unsaved event from one loaded from
    // a file; SetModified(true) is what makes the document ask before discarding it.
    AddEvent(FDocument.Events(), {mqVoltage, QStringLiteral("Akku"), 2.0, etBelow});
    FDocument.SetModified(true);
  }

  // Members are built in declaration order: FDir must come first because the store's path is taken
  // from it, and FDocument last because it is handed the view and the store.
  QTemporaryDir FDir;
  TScriptedView FView;
  // Confirmations go to a file of the test's own.
  TStartConfirmations FConfirmations{FDir.filePath(QStringLiteral("config/klimo.conf"))};
  TEventDocument FDocument{FView, FConfirmations};
};

// A rule whose only action is a message, so it has no application start; files holding only such
// rules open without the start question.
const TEventSettings Cellar{mqTemperature, QStringLiteral("Keller"), 5.0, etBelow, {eaMessage}};

TEST_F(EventDocumentTest, StartsUntitledInTheDocumentsFolder) {
  // An untitled document is named Unbekannt.kme in the user's documents folder, which is also the
  // name shown in the save question.
  EXPECT_EQ(FDocument.EventFileName(), PersonalFolder() + QStringLiteral("/Unbekannt.kme"));
  EXPECT_TRUE(FDocument.Untitled());
  EXPECT_FALSE(FDocument.Modified());
  EXPECT_EQ(FDocument.Events().Count(), 0);
  // With no changes QuerySaveEvents agrees at once; the empty Calls list proves no question was
  // asked.
  EXPECT_TRUE(FDocument.QuerySaveEvents()) << "nothing to ask";
  EXPECT_TRUE(FView.Calls.isEmpty());
}

TEST_F(EventDocumentTest, OpenReplacesEventsNameAndFlags) {
  const QString fileName = EventFile(QStringLiteral("keller.kme"), {Cellar, Cellar});
  EXPECT_EQ(FDocument.OpenEventFile(fileName), efOk);
  EXPECT_EQ(FDocument.Events().Count(), 2) << "duplicate names open without complaint";
  EXPECT_EQ(FDocument.EventFileName(), fileName);
  EXPECT_FALSE(FDocument.Untitled());
  EXPECT_FALSE(FDocument.Modified());
  // A successful open reports the replaced events first, then caption, file menu and status bar.
  EXPECT_EQ(FView.Calls, (QStringList{QStringLiteral("EventsReplaced"), QStringLiteral("Caption"),
                                      QStringLiteral("FileMenu"), QStringLiteral("StatusBar")}));
}

TEST_F(EventDocumentTest, FailedOpenShowsItsMessageAndChangesNothing) {
  // Each case writes the data to bad.kme and expects the error text, which names only the file's
  // base name, followed by the case's message; empty data means no file is written at all.
  const struct {
    const char *Name;
    QByteArray Data;
    const char *Message;
  } cases[] = {
      {"CountPromisesMore", EventFileHeader(2) + EventRecord(Cellar),
       "hat ein ungültiges Format und kann nicht geöffnet werden."},
      {"LaterVersion", EventFileHeader(1000, 1),
       "wurde mit einer höheren Version von Klimo Zazaver erzeugt und kann nicht geöffnet "
       "werden."},
      {"Missing", QByteArray(), "konnte nicht geöffnet werden."},
  };
  const QString first = EventFile(QStringLiteral("first.kme"), {Cellar});
  ASSERT_EQ(FDocument.OpenEventFile(first), efOk);
  // This marks the loaded event object, so after each failed open HasLastValue shows the document
  // still holds that same object and did not reload or rebuild it.
  FDocument.Events()[0].SetLastValue(4.0);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString fileName = Path(QStringLiteral("bad.kme"));
    // Removing the file first makes the Missing case really find no file, whatever the earlier
    // case left.
    QFile::remove(fileName);
    if (!c.Data.isEmpty()) {
      QFile file(fileName);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.Data);
    }
    FView.Calls.clear();
    EXPECT_NE(FDocument.OpenEventFile(fileName), efOk);
    EXPECT_EQ(FView.Calls, QStringList{QStringLiteral("Error: Die Datei bad.kme ") +
                                       QString::fromUtf8(c.Message)});
    ASSERT_EQ(FDocument.Events().Count(), 1);
    EXPECT_EQ(FDocument.Events()[0].Name(), QStringLiteral("Keller"));
    EXPECT_TRUE(FDocument.Events()[0].HasLastValue()) << "the very same event object";
    EXPECT_EQ(FDocument.EventFileName(), first);
  }
}

// Cancel at the save question yields std::nullopt, which is distinct from both efOk and every
// error code, and the target file is never read.
TEST_F(EventDocumentTest, CancelAtTheQuestionKeepsEverythingAndReadsNothing) {
  MakeModified();
  FView.Answers = {TEventDocumentView::anCancel};
  // The file does not exist: had it been read, an error would show.
  EXPECT_EQ(FDocument.OpenEventFile(Path(QStringLiteral("missing.kme"))), std::nullopt);
  EXPECT_EQ(FView.Calls,
            QStringList{QStringLiteral("Ask: Änderungen in Unbekannt.kme speichern?")});
  EXPECT_TRUE(FDocument.Modified());
  EXPECT_TRUE(FDocument.Untitled());
  EXPECT_EQ(FDocument.Events().Count(), 1);
}

// No means "discard", but the discard happens only when the new file loads; a failing open returns
// its error and leaves the unsaved event and the modified flag in place.
TEST_F(EventDocumentTest, NoDiscardsTheChangesOnlyWhenTheNewFileOpens) {
  MakeModified();
  FView.Answers = {TEventDocumentView::anNo};
  EXPECT_EQ(FDocument.OpenEventFile(Path(QStringLiteral("missing.kme"))), efCouldNotOpen);
  EXPECT_TRUE(FDocument.Modified());
  ASSERT_EQ(FDocument.Events().Count(), 1);
  EXPECT_EQ(FDocument.Events()[0].Name(), QStringLiteral("Akku"));

  FView.Answers = {TEventDocumentView::anNo};
  const QString fileName = EventFile(QStringLiteral("keller.kme"), {Cellar});
  EXPECT_EQ(FDocument.OpenEventFile(fileName), efOk);
  EXPECT_FALSE(FDocument.Modified());
  ASSERT_EQ(FDocument.Events().Count(), 1);
  EXPECT_EQ(FDocument.Events()[0].Name(), QStringLiteral("Keller"));
}

// Yes on an untitled document leads to the save-as dialog; cancelling that dialog abandons the
// open with std::nullopt. With a file name given, the changes are saved there first and then the
// other file is opened.
TEST_F(EventDocumentTest, YesSavesFirstAndCancellingTheSaveAbandonsTheOpen) {
  MakeModified();
  const QString other = EventFile(QStringLiteral("keller.kme"), {Cellar});
  FView.Answers = {TEventDocumentView::anYes};
  FView.FileNames = {std::nullopt};
  EXPECT_EQ(FDocument.OpenEventFile(other), std::nullopt);
  EXPECT_EQ(FView.Calls, (QStringList{QStringLiteral("Ask: Änderungen in Unbekannt.kme speichern?"),
                                      QStringLiteral("Dialog: Ereignisse speichern unter")}));
  EXPECT_TRUE(FDocument.Untitled());
  EXPECT_TRUE(FDocument.Modified());
  EXPECT_EQ(FDocument.Events()[0].Name(), QStringLiteral("Akku"));

  FView.Answers = {TEventDocumentView::anYes};
  FView.FileNames = {Path(QStringLiteral("akku.kme"))};
  EXPECT_EQ(FDocument.OpenEventFile(other), efOk);
  EXPECT_EQ(FDocument.Events()[0].Name(), QStringLiteral("Keller"));
  TEvents saved;
  // Reading back the file written at the question proves the save really happened before the
  // events were replaced.
  ASSERT_EQ(ReadEventFile(Path(QStringLiteral("akku.kme")), saved), efOk);
  EXPECT_EQ(saved[0].Name(), QStringLiteral("Akku"));
}

// The event added here makes writing fail with the stream error shown below; the failed save at
// the question must stop the open, keep both events and the modified flag, and leave the file on
// disk as it was.
TEST_F(EventDocumentTest, FailedSaveAtTheQuestionAbandonsTheOpen) {
  const QString fileName = EventFile(QStringLiteral("keller.kme"), {Cellar});
  ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk);
  AddEvent(FDocument.Events(), {mqVoltage, QStringLiteral("Ω")});
  FDocument.SetModified(true);
  FView.Calls.clear();
  FView.Answers = {TEventDocumentView::anYes};
  EXPECT_EQ(FDocument.OpenEventFile(EventFile(QStringLiteral("other.kme"), {})), std::nullopt);
  EXPECT_EQ(FView.Calls,
            (QStringList{QStringLiteral("Ask: Änderungen in keller.kme speichern?"),
                         QStringLiteral("Error: Die Datei keller.kme konnte nicht gespeichert "
                                        "werden: Bei dem Schreiben eines Ereignisses in einen "
                                        "Stream ist ein Fehler aufgetreten.")}));
  EXPECT_EQ(FDocument.Events().Count(), 2);
  EXPECT_TRUE(FDocument.Modified());
  TEvents onDisk;
  ASSERT_EQ(ReadEventFile(fileName, onDisk), efOk);
  // The file still reads back with its one event, so a failed save does not truncate or partly
  // overwrite the earlier file.
  EXPECT_EQ(onDisk.Count(), 1) << "the previous file is intact";
}

// Saving an untitled document goes through the save-as dialog, preset with the current name and
// the event file filter; a cancelled dialog leaves the document untitled and modified.
TEST_F(EventDocumentTest, SavingUntitledGoesThroughSaveAs) {
  MakeModified();
  FView.FileNames = {std::nullopt};
  EXPECT_FALSE(FDocument.SaveEventFile());
  ASSERT_EQ(FView.Dialogs.size(), 1u);
  const TFileDialogRequest &dialog = FView.Dialogs[0];
  EXPECT_EQ(dialog.Kind, TFileDialogRequest::fdSave);
  EXPECT_EQ(dialog.Title, QStringLiteral("Ereignisse speichern unter"));
  EXPECT_EQ(dialog.DefaultSuffix, QStringLiteral("kme"));
  EXPECT_EQ(dialog.Filter, QStringLiteral("Klimo Zazaver-Ereignisse (*.kme);;Alle Dateien (*)"));
  EXPECT_EQ(dialog.FileName, FDocument.EventFileName());
  EXPECT_TRUE(FDocument.Untitled());
  EXPECT_TRUE(FDocument.Modified());

  FView.Calls.clear();
  const QString fileName = Path(QStringLiteral("akku.kme"));
  FView.FileNames = {fileName};
  EXPECT_TRUE(FDocument.SaveEventFile());
  EXPECT_EQ(FDocument.EventFileName(), fileName);
  EXPECT_FALSE(FDocument.Untitled());
  EXPECT_FALSE(FDocument.Modified());
  // After the first save the name changes, so the caption is refreshed along with file menu and
  // status bar.
  EXPECT_EQ(FView.Calls, (QStringList{QStringLiteral("Dialog: Ereignisse speichern unter"),
                                      QStringLiteral("Caption"), QStringLiteral("FileMenu"),
                                      QStringLiteral("StatusBar")}));

  // Titled now: saving again asks nothing.
  FDocument.SetModified(true);
  FView.Calls.clear();
  EXPECT_TRUE(FDocument.SaveEventFile());
  // A titled save shows no dialog and, with the name unchanged, refreshes only file menu and
  // status bar.
  EXPECT_EQ(FView.Calls, (QStringList{QStringLiteral("FileMenu"), QStringLiteral("StatusBar")}));
}

// The chosen path lies in a folder that does not exist, so the write fails with ENOENT; the
// document still takes the new name and becomes titled, but stays modified.
TEST_F(EventDocumentTest, FailedSaveAsKeepsTheNewNameAndModified) {
  MakeModified();
  const QString fileName = Path(QStringLiteral("kein Ordner/akku.kme"));
  FView.FileNames = {fileName};
  EXPECT_FALSE(FDocument.SaveEventFileAs());
  EXPECT_EQ(FView.Calls.last(),
            QStringLiteral("Error: Die Datei akku.kme konnte nicht gespeichert werden: ") +
                QString::fromLocal8Bit(std::strerror(ENOENT)) + QLatin1Char('.'));
  EXPECT_EQ(FDocument.EventFileName(), fileName);
  EXPECT_FALSE(FDocument.Untitled());
  EXPECT_TRUE(FDocument.Modified());
}

// Settings survive a save-as and reopen, including quotes and non-ASCII text in the program path
// and parameters, while the fire count and last value are run-time state that comes back reset.
TEST_F(EventDocumentTest, SaveAndReopenGiveTheSameEventsWithCountsAtZero) {
  TEvents &events = FDocument.Events();
  AddEvent(events, Cellar);
  AddEvent(events, {mqSwitch,
                    QStringLiteral("Tür offen"),
                    0,
                    etBelow,
                    {eaMessage, eaBeep, eaSwitchOutput, eaStartApplication},
                    oaSwitchOff,
                    QStringLiteral("/usr/local/bin/tür melden"),
                    QStringLiteral("\"a b\" ÄÖÜ ß €")});
  events[1].IncrementFireCount();
  events[1].SetLastValue(1.0);
  FDocument.SetModified(true);
  const QString fileName = Path(QStringLiteral("haus.kme"));
  FView.FileNames = {fileName};
  ASSERT_TRUE(FDocument.SaveEventFileAs());

  TScriptedView otherView;
  // A second document sharing the same store; its view has no answers queued, so a start question
  // here would fail the test, showing the save-as confirmed what it wrote.
  TEventDocument reopened(otherView, FConfirmations);
  ASSERT_EQ(reopened.OpenEventFile(fileName), efOk);
  EXPECT_TRUE(SameSettings(reopened.Events(), events));
  EXPECT_EQ(reopened.Events()[1].Application(), QStringLiteral("/usr/local/bin/tür melden"));
  EXPECT_EQ(reopened.Events()[1].FireCount(), 0);
  EXPECT_FALSE(reopened.Events()[1].HasLastValue());
}

// New asks about unsaved changes: Cancel keeps events and name; No clears the events, resets to
// the untitled name and sends the same four refreshes as an open.
TEST_F(EventDocumentTest, NewEventFileAsksThenClears) {
  const QString fileName = EventFile(QStringLiteral("keller.kme"), {Cellar});
  ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk);
  FDocument.SetModified(true);
  FView.Calls.clear();

  FView.Answers = {TEventDocumentView::anCancel};
  FDocument.NewEventFile();
  EXPECT_EQ(FDocument.Events().Count(), 1);
  EXPECT_EQ(FDocument.EventFileName(), fileName);

  FView.Calls.clear();
  FView.Answers = {TEventDocumentView::anNo};
  FDocument.NewEventFile();
  EXPECT_EQ(FDocument.Events().Count(), 0);
  EXPECT_TRUE(FDocument.Untitled());
  EXPECT_FALSE(FDocument.Modified());
  EXPECT_EQ(FDocument.EventFileName(), TEventDocument::UntitledEventFileName());
  EXPECT_EQ(FView.Calls, (QStringList{QStringLiteral("Ask: Änderungen in keller.kme speichern?"),
                                      QStringLiteral("EventsReplaced"), QStringLiteral("Caption"),
                                      QStringLiteral("FileMenu"), QStringLiteral("StatusBar")}));
}

// A cancelled open dialog opens nothing; a chosen file is opened as by OpenEventFile.
TEST_F(EventDocumentTest, OpenDialogOpensTheChosenFile) {
  FView.FileNames = {std::nullopt};
  FDocument.OpenEventFileDialog();
  EXPECT_EQ(FView.Calls, QStringList{QStringLiteral("Dialog: Ereignisse öffnen")});
  ASSERT_EQ(FView.Dialogs.size(), 1u);
  EXPECT_EQ(FView.Dialogs[0].Kind, TFileDialogRequest::fdOpen);
  EXPECT_EQ(FView.Dialogs[0].DefaultSuffix, QStringLiteral("kme"));
  EXPECT_EQ(FView.Dialogs[0].Filter,
            QStringLiteral("Klimo Zazaver-Ereignisse (*.kme);;Alle Dateien (*)"));

  const QString fileName = EventFile(QStringLiteral("keller.kme"), {Cellar});
  FView.FileNames = {fileName};
  FDocument.OpenEventFileDialog();
  EXPECT_EQ(FDocument.EventFileName(), fileName);
  EXPECT_EQ(FDocument.Events().Count(), 1);
}

} // namespace

namespace {

// A rule that starts a program with three parameter words, one of them quoted, so it needs
// confirmation.
const TEventSettings Alarm{mqTemperature,
                           QStringLiteral("Alarm"),
                           30.0,
                           etAbove,
                           {eaMessage, eaStartApplication},
                           oaSwitchOn,
                           QStringLiteral("/usr/bin/notify-send"),
                           QStringLiteral("-u critical \"Zu warm\"")};
// A rule that starts a program with empty parameters; the question lists it as having none.
const TEventSettings Log{mqSwitch,   QStringLiteral("Tür"),    0.0, etBelow, {eaStartApplication},
                         oaSwitchOn, QStringLiteral("logger"), {}};

// Expected start question for regeln.kme holding Alarm, Cellar and Log: only the two rules with
// starts are listed, parameters appear as separate quoted words, and Cellar is left out.
const QString AlarmQuestion =
    QStringLiteral("AskStarts: Die Ereignisse der Datei regeln.kme starten Anwendungen:\n"
                   "\n\"Alarm\": \"/usr/bin/notify-send\" mit den Parametern \"-u\" \"critical\" "
                   "\"Zu warm\"\n"
                   "\"Tür\": \"logger\" (ohne Parameter)\n"
                   "\nSollen diese Anwendungen gestartet werden, wenn ihre Ereignisse ausgelöst "
                   "werden? Bei \"Nein\" wird die Datei geöffnet, aber keine dieser Anwendungen "
                   "gestartet.");

// One flag per event, in order, telling whether its application start is held back.
std::vector<bool> Suspended(const TEvents &events) {
  std::vector<bool> suspended;
  suspended.reserve(static_cast<std::size_t>(events.Count()));
  for (int i = 0; i < events.Count(); ++i)
    suspended.push_back(events[i].HasSuspendedStart());
  return suspended;
}

} // namespace

TEST_F(EventDocumentTest, UnconfirmedStartsAreAskedAboutOnceAndYesIsRemembered) {
  // Yes leaves no start suspended and stores the confirmation, so the second open asks nothing; No
  // opens the file with Alarm and Log suspended at indices 0 and 2, Cellar never being so, and
  // asks again next time.
  const struct {
    const char *Name;
    TEventDocumentView::TAnswer Answer;
    std::vector<bool> Suspended;
    bool AskedAgain;
  } cases[] = {
      {"Yes", TEventDocumentView::anYes, {false, false, false}, false},
      {"No", TEventDocumentView::anNo, {true, false, true}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Removing the store's file makes each case start unconfirmed, so the Yes of the first case
    // cannot carry over into the second.
    QFile::remove(FConfirmations.SettingsFile());
    const QString fileName = EventFile(QStringLiteral("regeln.kme"), {Alarm, Cellar, Log});
    FView.Calls.clear();
    FView.Answers = {c.Answer};
    ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk) << "both answers open the file";
    EXPECT_EQ(FView.Calls.value(0), AlarmQuestion);
    // Five calls: the one start question followed by the four refreshes of a successful open.
    EXPECT_EQ(FView.Calls.size(), 5) << "one question, then the usual refreshes";
    EXPECT_EQ(FDocument.Events().Count(), 3);
    EXPECT_EQ(Suspended(FDocument.Events()), c.Suspended);
    EXPECT_EQ(FDocument.HasSuspendedStarts(), c.AskedAgain);
    EXPECT_FALSE(FDocument.Modified());

    FView.Calls.clear();
    // An answer is queued only when a question is expected, since an unexpected question fails the
    // test.
    if (c.AskedAgain)
      FView.Answers = {TEventDocumentView::anNo};
    ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk);
    EXPECT_EQ(FView.Calls.value(0).startsWith(QStringLiteral("AskStarts: ")), c.AskedAgain);
  }
}

// Confirmation is tied to the file's content: a byte-identical copy under another name opens
// without asking, while one changed parameter in the same file name is asked about again.
TEST_F(EventDocumentTest, AConfirmationHoldsForTheContentNotForTheName) {
  const QString fileName = EventFile(QStringLiteral("regeln.kme"), {Alarm});
  FView.Answers = {TEventDocumentView::anYes};
  ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk);

  // The same content under another name is confirmed; one changed parameter is not.
  const QString copy = Path(QStringLiteral("kopie.kme"));
  ASSERT_TRUE(QFile::copy(fileName, copy));
  FView.Calls.clear();
  ASSERT_EQ(FDocument.OpenEventFile(copy), efOk);
  EXPECT_FALSE(FDocument.HasSuspendedStarts());
  EXPECT_FALSE(FView.Calls.value(0).startsWith(QStringLiteral("AskStarts")));

  TEventSettings changed = Alarm;
  changed.Parameters = QStringLiteral("-u critical \"Zu kalt\"");
  EventFile(QStringLiteral("regeln.kme"), {changed});
  FView.Calls.clear();
  FView.Answers = {TEventDocumentView::anNo};
  ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk);
  EXPECT_TRUE(FView.Calls.value(0).startsWith(QStringLiteral("AskStarts")));
  EXPECT_TRUE(FDocument.HasSuspendedStarts());
}

// Relative program paths are meant from the event file's folder: it follows the file name
// through opening, saving under a new name and a new file.
TEST_F(EventDocumentTest, TheProgramFolderFollowsTheEventFile) {
  // Turns a file name into the absolute path of the folder holding it, the form ProgramFolder is
  // compared against.
  const auto folderOf = [](const QString &fileName) { return QFileInfo(fileName).absolutePath(); };
  EXPECT_EQ(FDocument.Events().ProgramFolder(), folderOf(TEventDocument::UntitledEventFileName()));

  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("a"))));
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("b"))));
  const QString opened = EventFile(QStringLiteral("a/regeln.kme"), {Cellar});
  ASSERT_EQ(FDocument.OpenEventFile(opened), efOk);
  EXPECT_EQ(FDocument.Events().ProgramFolder(), folderOf(opened));

  const QString saved = Path(QStringLiteral("b/regeln.kme"));
  FView.FileNames = {saved};
  ASSERT_TRUE(FDocument.SaveEventFileAs());
  EXPECT_EQ(FDocument.Events().ProgramFolder(), folderOf(saved));

  FDocument.NewEventFile();
  EXPECT_EQ(FDocument.Events().ProgramFolder(), folderOf(TEventDocument::UntitledEventFileName()));
}

// Alarm's program and parameters are still set here, but with only the message action chosen they
// do not count as a start.
TEST_F(EventDocumentTest, FilesWithoutStartsOpenWithoutAQuestion) {
  // A start that was not chosen as an action does not count, however its fields read.
  TEventSettings unused = Alarm;
  unused.Actions = {eaMessage};
  ASSERT_EQ(FDocument.OpenEventFile(EventFile(QStringLiteral("still.kme"), {Cellar, unused})),
            efOk);
  EXPECT_EQ(FView.Calls.value(0), QStringLiteral("EventsReplaced"));
  EXPECT_FALSE(FDocument.HasSuspendedStarts());
}

// Without a way to ask, the starts are suspended, a log line is written in colour 255, and no
// confirmation is stored.
TEST_F(EventDocumentTest, WhenNobodyCanBeAskedTheStartsAreSuspendedAndLogged) {
  FView.AskingPossible = false;
  ASSERT_EQ(FDocument.OpenEventFile(EventFile(QStringLiteral("regeln.kme"), {Alarm})), efOk);
  EXPECT_EQ(FView.Calls.value(0),
            QStringLiteral("Log 255: Die Datei regeln.kme enthält nicht bestätigte "
                           "Anwendungsstarts. Sie werden nicht ausgeführt, bis die Datei in Klimo "
                           "Zazaver geöffnet und bestätigt wird."));
  EXPECT_TRUE(FDocument.HasSuspendedStarts());
  EXPECT_FALSE(FConfirmations.IsConfirmed(BuildEventFile(FDocument.Events())));
}

// Saving stores a confirmation only when no event has a suspended start: first save with both
// suspended, then with one accepted and edited, both leave the file unconfirmed; once both are
// accepted, the save confirms exactly the content written.
TEST_F(EventDocumentTest, SavingConfirmsTheFileOnceNoStartIsSuspended) {
  const QString fileName = EventFile(QStringLiteral("regeln.kme"), {Alarm, Log});
  FView.Answers = {TEventDocumentView::anNo};
  ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk);

  // Saved with suspended starts: still unconfirmed.
  ASSERT_TRUE(FDocument.SaveEventFile());
  EXPECT_FALSE(FConfirmations.IsConfirmed(BuildEventFile(FDocument.Events())));

  // The user edits one rule: only that one is accepted, the file still is not confirmed.
  TEventDocument::AcceptEvent(FDocument.Events()[0]);
  FDocument.Events()[0].SetParameters(QStringLiteral("Hitze"));
  ASSERT_TRUE(FDocument.SaveEventFile());
  EXPECT_EQ(Suspended(FDocument.Events()), (std::vector<bool>{false, true}));
  EXPECT_FALSE(FConfirmations.IsConfirmed(BuildEventFile(FDocument.Events())));

  // Once the other one is edited too, saving confirms the content written.
  TEventDocument::AcceptEvent(FDocument.Events()[1]);
  ASSERT_TRUE(FDocument.SaveEventFile());
  FView.Calls.clear();
  ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk);
  EXPECT_EQ(FView.Calls.value(0), QStringLiteral("EventsReplaced")) << "no question";
  EXPECT_FALSE(FDocument.HasSuspendedStarts());
}

// Rules added in the program start accepted, so saving them stores a confirmation and reopening
// asks nothing.
TEST_F(EventDocumentTest, RulesMadeInTheProgramAreAcceptedAndTheirSaveIsConfirmed) {
  AddEvent(FDocument.Events(), Alarm);
  FDocument.SetModified(true);
  EXPECT_FALSE(FDocument.HasSuspendedStarts()) << "a new event starts accepted";
  FView.FileNames = {Path(QStringLiteral("neu.kme"))};
  ASSERT_TRUE(FDocument.SaveEventFile());
  FView.Calls.clear();
  ASSERT_EQ(FDocument.OpenEventFile(Path(QStringLiteral("neu.kme"))), efOk);
  EXPECT_EQ(FView.Calls.value(0), QStringLiteral("EventsReplaced")) << "no question";
  EXPECT_FALSE(FDocument.HasSuspendedStarts());
}

// The default store lives under XDG_CONFIG_HOME, and a confirmation is seen by any other instance
// reading the same file; the file is removed at the end so later tests start unconfirmed.
TEST(StartConfirmations, AreKeptInTheUsersConfigurationAndSharedByContent) {
  // The test mains point XDG_CONFIG_HOME at a folder of their own.
  const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  ASSERT_FALSE(configHome.isEmpty());
  EXPECT_EQ(TStartConfirmations::DefaultSettingsFile(),
            configHome + QStringLiteral("/Klimo Zazaver/Klimo Zazaver.conf"));
  TStartConfirmations first;
  EXPECT_FALSE(first.IsConfirmed("inhalt"));
  first.Confirm("inhalt");
  EXPECT_TRUE(TStartConfirmations().IsConfirmed("inhalt")) << "another instance, the same file";
  EXPECT_FALSE(TStartConfirmations().IsConfirmed("inhalt2"));
  ASSERT_TRUE(QFile::remove(TStartConfirmations::DefaultSettingsFile()));
}

// With room for three entries, confirming 0 through 3 drops 0, leaving 1, 2, 3. Confirming 1 again
// moves it to the end, giving 2, 3, 1, and confirming 0 then drops the oldest, 2, giving 3, 1, 0.
TEST(StartConfirmations, TheOldestConfirmationGoesFirstWhenTheListIsFull) {
  QTemporaryDir dir;
  constexpr int Max = 3;
  TStartConfirmations confirmations(dir.filePath(QStringLiteral("k.conf")), Max);
  const auto content = [](int i) { return QByteArray::number(i); };
  for (int i = 0; i <= Max; ++i)
    confirmations.Confirm(content(i));
  EXPECT_FALSE(confirmations.IsConfirmed(content(0)));
  EXPECT_TRUE(confirmations.IsConfirmed(content(1)));
  EXPECT_TRUE(confirmations.IsConfirmed(content(Max)));
  // Confirming again makes an entry the newest.
  confirmations.Confirm(content(1));
  confirmations.Confirm(content(0));
  EXPECT_TRUE(confirmations.IsConfirmed(content(1)));
  EXPECT_FALSE(confirmations.IsConfirmed(content(2)));
}

// For runs without a window, AcceptConfirmedStarts lifts the suspensions only when the content is
// confirmed or starts are allowed, and returns the notice to show; a confirmed file gets an empty
// notice.
TEST(StartConfirmations, AWindowlessRunStartsOnlyConfirmedOrExplicitlyAllowedPrograms) {
  QTemporaryDir dir;
  TStartConfirmations confirmations(dir.filePath(QStringLiteral("k.conf")));
  TEvents original;
  AddEvent(original, Alarm);
  AddEvent(original, Cellar);
  const QByteArray image = BuildEventFile(original);
  // Only the base name of this path appears in the notices, so the file need not exist.
  const QString fileName = QStringLiteral("/tmp/regeln.kme");
  const QString unconfirmed =
      QStringLiteral("Die Datei regeln.kme enthält nicht bestätigte Anwendungsstarts; sie werden "
                     "nicht ausgeführt. Bestätigen Sie die Datei in Klimo Zazaver oder erlauben "
                     "Sie die Starts mit --allow-programs.");
  const QString allowed = QStringLiteral("Die Anwendungsstarts der Datei regeln.kme sind nicht "
                                         "bestätigt und werden wegen --allow-programs ausgeführt.");
  const struct {
    const char *Name;
    bool Confirmed;
    bool Allow;
    QString Notice;
    bool Suspended;
  } cases[] = {
      {"Unconfirmed", false, false, unconfirmed, true},
      {"UnconfirmedButAllowed", false, true, allowed, false},
      {"Confirmed", true, false, {}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from no stored confirmations, so only the Confirmed case sees one.
    QFile::remove(confirmations.SettingsFile());
    if (c.Confirmed)
      confirmations.Confirm(image);
    TEvents events;
    ASSERT_EQ(ParseEventFile(image, events), efOk);
    // Parsing alone leaves every start in a file suspended; only AcceptConfirmedStarts lifts them.
    ASSERT_TRUE(HasSuspendedStarts(events)) << "a file's starts come suspended";
    EXPECT_EQ(AcceptConfirmedStarts(events, image, fileName, c.Allow, confirmations), c.Notice);
    EXPECT_EQ(HasSuspendedStarts(events), c.Suspended);
  }
}

namespace {

// A hash as the configuration stores it.
QString Hash(char digit) { return QString(64, QLatin1Char(digit)); }

TEST(StartConfirmationsFile, ReplacesTheListAndKeepsEveryOtherLine) {
  const QStringList hashes{Hash('1'), Hash('2')};
  // The expected entry line joins the hashes with a comma and a space.
  const QByteArray entry =
      "ConfirmedApplicationStarts=" + hashes.join(QStringLiteral(", ")).toLatin1();
  const struct {
    const char *Name;
    QByteArray Before;
    QByteArray After;
  } cases[] = {
      {"NoFile", "", "[EventFiles]\n" + entry + "\n"},
      {"OneHashAsQSettingsWritesIt", "[EventFiles]\nConfirmedApplicationStarts=abc\n",
       "[EventFiles]\n" + entry + "\n"},
      {"OtherSectionsAndEntriesStay",
       "[General]\nx=1\n\n[EventFiles]\nConfirmedApplicationStarts=a, b\nother=2\n\n[Z]\ny=3\n",
       "[General]\nx=1\n\n[EventFiles]\n" + entry + "\nother=2\n\n[Z]\ny=3\n"},
      {"SectionWithoutTheEntry", "[EventFiles]\nother=2\n[Z]\ny=3\n",
       "[EventFiles]\nother=2\n" + entry + "\n[Z]\ny=3\n"},
      {"NoLineEndAtTheEnd", "[Z]\ny=3", "[Z]\ny=3\n\n[EventFiles]\n" + entry + "\n"},
      {"ContinuedEntryGoesWhole",
       "[EventFiles]\nConfirmedApplicationStarts=a, \\\n  b\nother=\\\n  [Z]\n",
       "[EventFiles]\n" + entry + "\nother=\\\n  [Z]\n"},
      {"SpacesAroundTheKey", "[EventFiles]\r\n ConfirmedApplicationStarts = a\r\nother=2\r\n",
       "[EventFiles]\r\n" + entry + "\nother=2\r\n"},
      {"SameKeyInAnotherSection", "[Other]\nConfirmedApplicationStarts=a\n",
       "[Other]\nConfirmedApplicationStarts=a\n\n[EventFiles]\n" + entry + "\n"},
      {"DuplicateEntryDropped",
       "[EventFiles]\nConfirmedApplicationStarts=a\n[EventFiles]\nConfirmedApplicationStarts=b\n",
       "[EventFiles]\n" + entry + "\n[EventFiles]\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ReplaceConfirmedStarts(c.Before, hashes), c.After);
  }
}

// Exchanges values with QSettings: a single hash written as a plain value and a list are both
// read, the store picks up a change made after it was built, and its own write is read back by
// QSettings with the other keys and their quoting kept.
TEST(StartConfirmationsFile, QSettingsAndTheProgramReadEachOthersFiles) {
  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("Klimo Zazaver.conf"));
  const QString key = QStringLiteral("EventFiles/ConfirmedApplicationStarts");
  const TEvents none;
  const QByteArray first = "erste Datei";
  const QByteArray second = "zweite Datei";
  const QByteArray third = "dritte Datei";
  {
    // As an earlier version of the program left it: written by QSettings.
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Fenster/Breite"), 640);
    settings.setValue(QStringLiteral("Fenster/Titel"), QStringLiteral("Ä, \"Ö\"; ü"));
    settings.setValue(key, QStringList{TStartConfirmations::ContentHash(first)});
  }
  TStartConfirmations confirmations(fileName);
  EXPECT_TRUE(confirmations.IsConfirmed(first)) << "one hash alone";
  EXPECT_FALSE(confirmations.IsConfirmed(second));
  {
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setValue(key, QStringList{TStartConfirmations::ContentHash(first),
                                       TStartConfirmations::ContentHash(second)});
  }
  EXPECT_TRUE(confirmations.IsConfirmed(second)) << "a list";

  confirmations.Confirm(third);
  const QSettings settings(fileName, QSettings::IniFormat);
  EXPECT_EQ(settings.status(), QSettings::NoError);
  EXPECT_EQ(settings.value(key).toStringList(),
            (QStringList{TStartConfirmations::ContentHash(first),
                         TStartConfirmations::ContentHash(second),
                         TStartConfirmations::ContentHash(third)}));
  EXPECT_EQ(settings.value(QStringLiteral("Fenster/Breite")).toInt(), 640);
  EXPECT_EQ(settings.value(QStringLiteral("Fenster/Titel")).toString(),
            QStringLiteral("Ä, \"Ö\"; ü"));
}

// A folder that cannot take the configuration: the answer still holds until the program ends.
TEST_F(EventDocumentTest, AConfirmationTheConfigurationDoesNotTakeHoldsForThisRun) {
  {
    // A file where the configuration's folder would be.
    QFile blocker(Path(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  const QString fileName = EventFile(QStringLiteral("regeln.kme"), {Alarm, Log});
  FView.Answers = {TEventDocumentView::anYes};
  ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk);
  EXPECT_EQ(Suspended(FDocument.Events()), (std::vector<bool>{false, false}));
  // Six calls: the start question, the error about the confirmation, and the four refreshes.
  ASSERT_EQ(FView.Calls.size(), 6) << FView.Calls.join(QLatin1Char('\n')).toStdString();
  const QString notStored = QStringLiteral(
      "Error: Die Bestätigung der Anwendungsstarts konnte nicht gespeichert werden und gilt nur, "
      "bis Klimo Zazaver beendet wird. Die Datei klimo.conf konnte nicht gespeichert werden: ");
  EXPECT_TRUE(FView.Calls[1].startsWith(notStored)) << FView.Calls[1].toStdString();
  EXPECT_GT(FView.Calls[1].size(), notStored.size() + 1) << "the system's reason";

  FView.Calls.clear();
  ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk);
  EXPECT_FALSE(FView.Calls.value(0).startsWith(QStringLiteral("AskYesNo"))) << "not asked again";
  // The confirmation kept in memory means the reopened file has no suspended starts, while a fresh
  // store over the same file finds nothing.
  EXPECT_FALSE(FDocument.HasSuspendedStarts());
  EXPECT_FALSE(TStartConfirmations(FConfirmations.SettingsFile())
                   .IsConfirmed(BuildEventFile(FDocument.Events())))
      << "the next run asks again";

  // A save still saves; that its confirmation is not stored is told the same way.
  FDocument.SetModified(true);
  FView.Calls.clear();
  EXPECT_TRUE(FDocument.SaveEventFile());
  EXPECT_FALSE(FDocument.Modified());
  EXPECT_TRUE(FView.Calls.last().startsWith(notStored)) << FView.Calls.last().toStdString();
}

// The configuration on a full disk: it stays as it was, the answer holds for this run.
TEST(StartConfirmationsOnAFullDisk, KeepTheConfigurationByteForByte) {
  TTmpfsMount disk;
  // Mounting can fail where tmpfs is not available to the test, and then the test is skipped with
  // the reason given.
  if (!disk.Mount(64))
    GTEST_SKIP() << disk.SkipReason().toStdString();
  const QString fileName = disk.FilePath(QStringLiteral("Klimo Zazaver.conf"));
  TStartConfirmations confirmations(fileName);
  // Enough hashes that the file spans a few blocks, as a long-used configuration does.
  for (int i = 0; i < 100; ++i)
    confirmations.Confirm(QByteArray::number(i));
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  for (const qint64 leaveFree : {qint64(0), qint64(4096)}) {
    SCOPED_TRACE(leaveFree);
    // The filler from the earlier round is removed first so each Fill starts from the same free
    // space, leaving 0 and then 4096 bytes free.
    QFile::remove(disk.FilePath(QStringLiteral("filler")));
    ASSERT_TRUE(disk.Fill(leaveFree));
    EXPECT_EQ(ThrownMessage<ECouldNotSaveFile>([&] { confirmations.Confirm("neu"); }),
              SaveFileErrorText(fileName, QString::fromLocal8Bit(std::strerror(ENOSPC))));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    EXPECT_TRUE(confirmations.IsConfirmed("neu")) << "for this run";
    EXPECT_FALSE(TStartConfirmations(fileName).IsConfirmed("neu")) << "not stored";
    // A new instance still finds the last of the hundred earlier entries, so the failed write lost
    // none of them.
    EXPECT_TRUE(TStartConfirmations(fileName).IsConfirmed("99"));
  }
}

// An event file on a full disk: the save fails with the system's reason and changes nothing.
class EventDocumentOnAFullDiskTest : public EventDocumentTest {
protected:
  void SetUp() override {
    EventDocumentTest::SetUp();
    if (!FDisk.Mount(64))
      GTEST_SKIP() << FDisk.SkipReason().toStdString();
  }
  TTmpfsMount FDisk;
};

// On a full disk the save of an event file fails with the ENOSPC text, leaves the document
// modified and the file unchanged.
TEST_F(EventDocumentOnAFullDiskTest, SaveKeepsTheFileAndModified) {
  const QString fileName = FDisk.FilePath(QStringLiteral("regeln.kme"));
  TEvents events;
  AddEvent(events, Cellar);
  WriteEventFile(fileName, events);
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  ASSERT_EQ(FDocument.OpenEventFile(fileName), efOk);
  MakeModified();
  ASSERT_TRUE(FDisk.Fill());
  const QString error = QStringLiteral("Error: ") +
                        SaveFileErrorText(fileName, QString::fromLocal8Bit(std::strerror(ENOSPC)));

  FView.Calls.clear();
  EXPECT_FALSE(FDocument.SaveEventFile());
  EXPECT_EQ(FView.Calls, QStringList{error});
  EXPECT_TRUE(FDocument.Modified());

  // Closing the window: "Ja" at the question to save fails the same way, and the close is off.
  FView.Calls.clear();
  FView.Answers = {TEventDocumentView::anYes};
  // Index 0 is the save question and index 1 its failed save; QuerySaveEvents returns false, so a
  // close waiting on it is refused.
  EXPECT_FALSE(FDocument.QuerySaveEvents());
  EXPECT_EQ(FView.Calls.value(1), error);
  EXPECT_TRUE(FDocument.Modified());

  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  // Only the filler and the original file remain, so the failed saves left no other file on the
  // disk.
  EXPECT_EQ(FDisk.Files(), (QStringList{QStringLiteral("filler"), QStringLiteral("regeln.kme")}));
}

} // namespace
