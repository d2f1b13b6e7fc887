/*
 * Runs the main window against a fake serial platform that answers as the box, and checks what
 * happens when an event file's rules start programs. It also checks how a rule's failing action
 * reaches the log. The fixture's message-dialog handler records every question and answers with
 * the fixture's Answer. The dialog subclass removes that handler, so the window's real modal
 * dialogs appear, and a short timer reads them and presses a button. Each test deletes the stored
 * start confirmations before and after it runs, so a file confirmed in one test is asked about
 * again in the next.
 */
#include "ConnectWait.h"
#include "acquisition/Job.h"
#include "app/CommandLine.h"
#include "app_ui/Logger.h"
#include "app_ui/MainForm.h"
#include "common/TestEventLoop.h"
#include "device_testing/FakeKlimobox.h"
#include "device_testing/FakeSerialPlatform.h"
#include "events/EventFile.h"
#include "events/StartConfirmations.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

// One call of the message-dialog handler: the text shown, its type and the buttons it offered.
struct TQuestion {
  QString Text;
  TMsgDlgType Type;
  QMessageBox::StandardButtons Buttons;
};

// The window against a fake box: what it asks when an event file would start programs, and how
// its rules meet a box that fails an action.
class MainFormStartsTest : public testing::Test {
protected:
  void SetUp() override {
    // Every rule file is written into this folder, so a failed temporary directory stops the test
    // before any path is built from it.
    ASSERT_TRUE(Dir.isValid());
    // Every test starts without confirmations (the test main's own configuration folder).
    QFile::remove(TStartConfirmations::DefaultSettingsFile());
    AnswerAsKlimobox(*Fake); // about 25 °C
    // Answer is returned only when the question offers it; a message with just Ok gets Ok. With
    // Answer at No, a Yes/No question gets No.
    SetMessageDialogHandler(
        [this](const QString &text, TMsgDlgType type, QMessageBox::StandardButtons buttons) {
          Questions.push_back({text, type, buttons});
          return buttons.testFlag(Answer) ? Answer : QMessageBox::Ok;
        });
  }
  void TearDown() override {
    // The window goes before the handler is removed, so a question it raises while being destroyed
    // still reaches the recorder and not a real modal box.
    Form.reset();
    SetMessageDialogHandler(nullptr);
    // Removes the confirmations again, so a Yes remembered by one test is not in force in the
    // next.
    QFile::remove(TStartConfirmations::DefaultSettingsFile());
  }

  // Builds the window from the arguments as a command line on the shared fake, then waits for its
  // connect attempt, so after /connect the test sees the finished connection. The returned
  // reference is owned by Form and lives until Form is reset.
  TMainForm &CreateForm(const QStringList &args) {
    TCommandLineParameters commandLine(args);
    Form = std::make_unique<TMainForm>(ParseStartOptions(commandLine), Fake);
    WaitForConnectAttempt(*Form);
    return *Form;
  }
  // A rule that fires at once (above 20 °C) and starts a program.
  QString StartingRuleFile() {
    TEvents events;
    // Only the start action is set, so the one question and the one red line can come from this
    // start alone.
    auto event = std::make_unique<TEvent>();
    event->SetName(QStringLiteral("Lüfter"));
    event->SetThreshold(20);
    event->SetActions({eaStartApplication});
    event->SetApplication(QStringLiteral("/opt/lüfter/an"));
    event->SetParameters(QStringLiteral("--stufe 3"));
    events.Add(std::move(event));
    QString fileName = Dir.filePath(QStringLiteral("lüfter.kme"));
    WriteEventFile(fileName, events);
    return fileName;
  }
  // The log's lines that show in red.
  QStringList RedLogLines() {
    QStringList lines;
    // Walks each block of the log's document and each fragment in it. A block counts once, as soon
    // as one fragment's foreground is exactly Qt::red, so a line with a single red word gives one
    // entry.
    for (QTextBlock block = Form->Logger().document()->begin(); block.isValid();
         block = block.next()) {
      const auto it = block.end();
      for (auto fragment = block.begin(); fragment != it; ++fragment)
        if (fragment.fragment().charFormat().foreground().color() == QColor(Qt::red)) {
          lines << block.text();
          break;
        }
    }
    return lines;
  }

  QTemporaryDir Dir;
  // Shared with the window; tests configure the fake's replies before CreateForm hands it over.
  std::shared_ptr<TFakeSerialPlatform> Fake = std::make_shared<TFakeSerialPlatform>();
  std::unique_ptr<TMainForm> Form;
  std::vector<TQuestion> Questions;
  // With No as the default, an unconfirmed file stays suspended unless a test answers Yes.
  QMessageBox::StandardButton Answer = QMessageBox::No;
};

// The expected end of the red line logged when a suspended start would have run; the line's
// beginning carries the time.
const QString SuspendedLine = QStringLiteral(
    "Das Ereignis \"Lüfter\" hat die Anwendung \"/opt/lüfter/an\" nicht gestartet, weil dieser "
    "Start nicht bestätigt wurde.");

TEST_F(MainFormStartsTest, AFileWithUnconfirmedStartsIsAskedAboutOnceAndNoSuspendsThem) {
  const QString fileName = StartingRuleFile();
  // The file is opened before the /connect, so the question comes during construction, inside
  // CreateForm.
  CreateForm({fileName, QStringLiteral("/com:1"), QStringLiteral("/connect")});
  ASSERT_EQ(Questions.size(), 1U);
  EXPECT_EQ(Questions[0].Type, mtWarning);
  // The question is a warning that offers only Yes and No, with no Cancel.
  EXPECT_EQ(Questions[0].Buttons, QMessageBox::Yes | QMessageBox::No);
  // The start is shown with its rule name, program and parameters, each parameter word quoted on
  // its own.
  EXPECT_TRUE(Questions[0].Text.contains(
      QStringLiteral("\"Lüfter\": \"/opt/lüfter/an\" mit den Parametern \"--stufe\" \"3\"")))
      << Questions[0].Text.toStdString();
  EXPECT_EQ(Form->Document().EventFileName(), fileName) << "No opens the file";
  EXPECT_TRUE(Form->Document().HasSuspendedStarts());

  // Connected through the fake box: the first poll fires the rule, and its start is a red line.
  ASSERT_EQ(Form->Acquisition().ConnectionState(), csConnected);
  // The poll runs after construction, so the test processes events until the red line appears
  // instead of checking at once.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !RedLogLines().isEmpty(); }));
  ASSERT_EQ(RedLogLines().size(), 1);
  EXPECT_TRUE(RedLogLines()[0].endsWith(SuspendedLine)) << RedLogLines()[0].toStdString();
  // The rule firing at the poll logs its suspension without asking a second time.
  EXPECT_EQ(Questions.size(), 1U) << "asked once";
}

TEST_F(MainFormStartsTest, YesIsRememberedForTheFileContent) {
  // Yes confirms the starts; the window then stores the confirmation for this file content.
  Answer = QMessageBox::Yes;
  const QString fileName = StartingRuleFile();
  // No connection is needed: only the question at opening is tested here.
  CreateForm({fileName});
  ASSERT_EQ(Questions.size(), 1U);
  EXPECT_FALSE(Form->Document().HasSuspendedStarts());
  // Opening the same unchanged file again finds the content confirmed and asks nothing.
  Form->OpenEventFile(fileName);
  EXPECT_EQ(Questions.size(), 1U) << "confirmed content is not asked about again";
  EXPECT_FALSE(Form->Document().HasSuspendedStarts());
}

TEST_F(MainFormStartsTest, AHiddenStartNeverAsksItSuspendsAndLogs) {
  // In a hidden start nobody can answer, so no question is shown even though the file is
  // unconfirmed.
  CreateForm({QStringLiteral("/hidden"), StartingRuleFile()});
  EXPECT_TRUE(Questions.empty());
  EXPECT_TRUE(Form->Document().HasSuspendedStarts());
  ASSERT_EQ(RedLogLines().size(), 1);
  // The red line names the file by its base name only, not by its full path.
  EXPECT_TRUE(RedLogLines()[0].endsWith(QStringLiteral(
      "Die Datei lüfter.kme enthält nicht bestätigte Anwendungsstarts. Sie werden nicht "
      "ausgeführt, bis die Datei in Klimo Zazaver geöffnet und bestätigt wird.")));
}

TEST_F(MainFormStartsTest, ABeepWithoutReplyIsACriticalLineAndTheRuleStaysQuietAfterwards) {
  TEvents events;
  auto event = std::make_unique<TEvent>();
  event->SetName(QStringLiteral("Warm"));
  event->SetThreshold(20);
  // Two actions on one rule: the message is logged, and the beep is the action whose reply the
  // fake withholds.
  event->SetActions({eaMessage, eaBeep});
  events.Add(std::move(event));
  const QString fileName = Dir.filePath(QStringLiteral("warm.kme"));
  WriteEventFile(fileName, events);
  Fake->QueueReplies(14, {NoReply}); // the first beep goes unanswered

  CreateForm({fileName, QStringLiteral("/com:1"), QStringLiteral("/connect")});
  ASSERT_EQ(Form->Acquisition().ConnectionState(), csConnected);
  // The first stored record shows the rule has had its chance to fire.
  ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Acquisition().Measurements().Count() == 1; }));
  // Waiting until the job stops means the failed beep has been handled before the log is read.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !Form->Acquisition().Job().Running(); }));
  // The poll right after connecting has been consumed; the next tick counts as an ordinary poll.
  EXPECT_FALSE(Form->Acquisition().FirstPollAfterConnect());
  const QStringList red = RedLogLines();
  // Exactly one red line: the missing reply becomes one critical line and no dialog.
  ASSERT_EQ(red.size(), 1);
  EXPECT_TRUE(red[0].endsWith(QStringLiteral(
      "Es ist ein kritischer Fehler aufgetreten: \"Der Klimobox antwortet nicht.\"")))
      << red[0].toStdString();

  // The next poll with the same value: the rule does not fire again.
  Form->Acquisition().PollTimerTick();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Acquisition().Measurements().Count() == 2; }));
  const QString log = Form->Logger().toPlainText();
  // The fired message appears once across two polls, so the rule did not fire again at the same
  // value.
  EXPECT_EQ(log.count(QStringLiteral("Das Ereignis \"Warm\" wurde ausgelöst.")), 1)
      << log.toStdString();
  // No second critical line either, because the beep was not sent again.
  EXPECT_EQ(RedLogLines().size(), 1);
}

// The real dialogs, without a handler: what the user sees of a hostile event file.
class MainFormStartsDialogTest : public MainFormStartsTest {
protected:
  void SetUp() override {
    // The base SetUp still runs, so the confirmations file is removed and the fake answers; only
    // its handler is then taken away.
    MainFormStartsTest::SetUp();
    SetMessageDialogHandler(nullptr);
  }

  // Once the next modal dialog shows, Inspect reads it and names the button to press.
  void AnswerNextDialog(const std::function<QAbstractButton *(QWidget &)> &inspect) {
    // The timer is a child of the window, so it goes with the window if no dialog ever shows; Form
    // must therefore exist before this call.
    auto *timer = new QTimer(Form.get());
    timer->setInterval(10);
    // The timer is the connection's context, so deleteLater also ends the connection. The 10 ms
    // ticks keep running inside the modal dialog's own event loop, while the opening call waits
    // for the dialog.
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, inspect] {
      QWidget *dialog = QApplication::activeModalWidget();
      // Ticks before the dialog is up do nothing; the timer keeps waiting.
      if (!dialog || !dialog->isVisible())
        return;
      // Stopping here answers exactly one dialog per call, so a second dialog needs a second call.
      timer->stop();
      timer->deleteLater();
      ++DialogsShown;
      QAbstractButton *button = inspect(*dialog);
      // A null button from Inspect closes the dialog without pressing anything.
      if (button)
        button->click();
      else
        dialog->close();
    });
    timer->start();
  }
  // A file of the given rules (each starting a program) under the given name.
  QString RuleFile(const QString &name, const std::vector<std::array<QString, 3>> &rules) {
    TEvents events;
    // Each entry is a rule name, a program and its parameters, in that order.
    for (const auto &[ruleName, application, parameters] : rules) {
      auto event = std::make_unique<TEvent>();
      event->SetName(ruleName);
      // Every rule gets the same threshold and the start action, as in StartingRuleFile.
      event->SetThreshold(20);
      event->SetActions({eaStartApplication});
      event->SetApplication(application);
      event->SetParameters(parameters);
      events.Add(std::move(event));
    }
    QString fileName = Dir.filePath(name);
    WriteEventFile(fileName, events);
    return fileName;
  }

  // Counts the dialogs the timer answered, so a test can tell that none or a second one appeared.
  int DialogsShown = 0;
};

// Two rules whose names, read as markup, would hide the first program in a comment and turn the
// second name into a link: the question shows every character as written, each start on a line.
TEST_F(MainFormStartsDialogTest, TheQuestionShowsACraftedFileAsWrittenAndLinksNothing) {
  const QString touched = Dir.filePath(QStringLiteral("angefasst"));
  // The file name itself holds markup and an escape character, so both the title and the intro
  // have to show it as text.
  const QString fileName =
      RuleFile(QStringLiteral("<b>Regeln\x1b[2J.kme"),
               {{QStringLiteral("Licht<!--"), QStringLiteral("/bin/sh"),
                 QStringLiteral("-c \"touch ") + touched + QStringLiteral("\"")},
                {QStringLiteral("--><a href='file:///etc/passwd'>Warm</a>"),
                 QStringLiteral("/usr/bin/true"), QStringLiteral("Es ist warm")}});
  // No file at the start, so the question comes only from OpenEventFile, with AnswerNextDialog
  // ready.
  CreateForm({});

  QString intro;
  QString list;
  int blocks = 0;
  bool noIsDefault = false;
  QStringList labelFormats;
  AnswerNextDialog([&](QWidget &dialog) -> QAbstractButton * {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Klimo Zazaver"));
    // Every label with text must be plain text and must not follow links; this covers labels
    // without an object name too.
    for (const QLabel *label : dialog.findChildren<QLabel *>())
      if (!label->text().isEmpty()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_FALSE(label->openExternalLinks());
      }
    if (const auto *label = dialog.findChild<QLabel *>(QStringLiteral("Intro")))
      intro = label->text();
    if (const auto *edit = dialog.findChild<QPlainTextEdit *>(QStringLiteral("List"))) {
      list = edit->toPlainText();
      blocks = edit->blockCount();
      EXPECT_TRUE(edit->isReadOnly());
    }
    auto *no = dialog.findChild<QPushButton *>(QStringLiteral("No"));
    // No is the default button, so Enter refuses the starts.
    noIsDefault = no && no->isDefault();
    return no;
  });
  Form->OpenEventFile(fileName);

  EXPECT_EQ(DialogsShown, 1);
  // The escape character in the file name shows as the four visible characters backslash, x, 1, b,
  // and the tag stays as written.
  EXPECT_EQ(intro, QStringLiteral("Die Ereignisse der Datei <b>Regeln\\x1b[2J.kme starten "
                                  "Anwendungen:"));
  // Each start is one line of the list; the parameters are split into quoted words, so the
  // embedded quotes appear as text.
  EXPECT_EQ(list, QStringLiteral("\"Licht<!--\": \"/bin/sh\" mit den Parametern \"-c\" \"touch ") +
                      touched +
                      QStringLiteral("\"\n\"--><a href='file:///etc/passwd'>Warm</a>\": "
                                     "\"/usr/bin/true\" mit den Parametern \"Es\" \"ist\" "
                                     "\"warm\""));
  // Two blocks for two starts: nothing in the names merges or splits a line.
  EXPECT_EQ(blocks, 2) << "one line per start";
  EXPECT_TRUE(noIsDefault);
  EXPECT_TRUE(Form->Document().HasSuspendedStarts()) << "Nein suspends both starts";
  // The window title shows the same escaped name as the question.
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Klimo Zazaver - <b>Regeln\\x1b[2J.kme"));

  // "Ja" through the same dialog confirms the file.
  AnswerNextDialog([](QWidget &dialog) -> QAbstractButton * {
    return dialog.findChild<QPushButton *>(QStringLiteral("Yes"));
  });
  // Reopening the unconfirmed file asks again, and this time Yes is pressed.
  Form->OpenEventFile(fileName);
  EXPECT_EQ(DialogsShown, 2);
  EXPECT_FALSE(Form->Document().HasSuspendedStarts());
  // The shell start would have created this file; it is missing, so confirming ran no program.
  EXPECT_FALSE(QFile::exists(touched)) << "answering starts nothing";
}

// The most rules a file holds, each name with 80 line breaks: the list scrolls, and the dialog
// with its buttons stays on the screen.
TEST_F(MainFormStartsDialogTest, ALongListScrollsInsideADialogThatFitsOnTheScreen) {
  std::vector<std::array<QString, 3>> rules;
  // MaxEvents is the most rules a file holds, so this is the longest list the question can get.
  rules.reserve(MaxEvents);
  for (int i = 0; i < MaxEvents; ++i)
    rules.push_back({QStringLiteral("Regel %1").arg(i) + QString(80, QLatin1Char('\n')) +
                         QStringLiteral("Ende"),
                     QStringLiteral("/usr/bin/true"), QString(300, QLatin1Char('p'))});
  const QString fileName = RuleFile(QStringLiteral("viele.kme"), rules);
  CreateForm({});

  AnswerNextDialog([&](QWidget &dialog) -> QAbstractButton * {
    const QRect screen = dialog.screen()->availableGeometry();
    // The whole frame, title bar included, must lie inside the screen's available area.
    EXPECT_TRUE(screen.contains(dialog.frameGeometry()))
        << dialog.frameGeometry().height() << " high on a screen of " << screen.height();
    for (const char *name : {"Yes", "No"}) {
      const auto *button = dialog.findChild<QPushButton *>(QString::fromLatin1(name));
      EXPECT_TRUE(button && button->isVisible()) << name;
      // Each button must lie wholly inside the dialog, not cut off below the list.
      if (button) {
        EXPECT_TRUE(
            dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size())))
            << name;
      }
    }
    const auto *list = dialog.findChild<QPlainTextEdit *>(QStringLiteral("List"));
    EXPECT_TRUE(list);
    if (list) {
      // One block per rule even with 80 breaks in each name, so the breaks are shown as text and
      // not as new lines.
      EXPECT_EQ(list->blockCount(), MaxEvents);
      // A positive scroll maximum means the list is taller than its visible area and scrolls
      // inside the dialog.
      EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the list scrolls";
      EXPECT_TRUE(dialog.rect().contains(QRect(list->mapTo(&dialog, QPoint(0, 0)), list->size())));
    }
    return dialog.findChild<QPushButton *>(QStringLiteral("No"));
  });
  Form->OpenEventFile(fileName);
  EXPECT_EQ(DialogsShown, 1);
}

// Every other message box shows its text as plain text too: the name of a file that cannot be
// opened is no markup.
TEST_F(MainFormStartsDialogTest, AnErrorMessageShowsTheFileNameAsWritten) {
  CreateForm({});
  QString text;
  // AutoText to start with, so the check below sees the format the box really had.
  Qt::TextFormat format = Qt::AutoText;
  AnswerNextDialog([&](QWidget &dialog) -> QAbstractButton * {
    // The dialog must be a plain QMessageBox; anything else fails the test and is closed
    // unanswered.
    auto *box = qobject_cast<QMessageBox *>(&dialog);
    EXPECT_NE(box, nullptr);
    if (!box)
      return nullptr;
    text = box->text();
    format = box->textFormat();
    return box->button(QMessageBox::Ok);
  });
  // The file does not exist; its name holds a tag and a line break.
  Form->OpenEventFile(Dir.filePath(QStringLiteral("<b>fehlt\n.kme")));
  EXPECT_EQ(DialogsShown, 1);
  EXPECT_EQ(format, Qt::PlainText);
  // The line break shows as backslash and n and the tag as written, in plain text.
  EXPECT_EQ(text, QStringLiteral("Die Datei <b>fehlt\\n.kme konnte nicht geöffnet werden."));
}

} // namespace
