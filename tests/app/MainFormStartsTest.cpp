#include "acquisition/Job.h"
#include "app/CommandLine.h"
#include "app/Logger.h"
#include "app/MainForm.h"
#include "common/TestEventLoop.h"
#include "device/FakeKlimobox.h"
#include "device/FakeSerialPlatform.h"
#include "events/EventFile.h"
#include "events/StartConfirmations.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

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
    ASSERT_TRUE(Dir.isValid());
    // Every test starts without confirmations (the test main's own configuration folder).
    QFile::remove(TStartConfirmations::DefaultSettingsFile());
    AnswerAsKlimobox(*Fake); // about 25 °C
    SetMessageDialogHandler(
        [this](const QString &text, TMsgDlgType type, QMessageBox::StandardButtons buttons) {
          Questions.push_back({text, type, buttons});
          return buttons.testFlag(Answer) ? Answer : QMessageBox::Ok;
        });
  }
  void TearDown() override {
    Form.reset();
    SetMessageDialogHandler(nullptr);
    QFile::remove(TStartConfirmations::DefaultSettingsFile());
  }

  TMainForm &CreateForm(const QStringList &args) {
    TCommandLineParameters commandLine(args);
    Form = std::make_unique<TMainForm>(ParseStartOptions(commandLine), Fake);
    return *Form;
  }
  // A rule that fires at once (above 20 °C) and starts a program.
  QString StartingRuleFile() {
    TEvents events;
    auto event = std::make_unique<TKlimoZazaverEvent>();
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
  std::shared_ptr<TFakeSerialPlatform> Fake = std::make_shared<TFakeSerialPlatform>();
  std::unique_ptr<TMainForm> Form;
  std::vector<TQuestion> Questions;
  QMessageBox::StandardButton Answer = QMessageBox::No;
};

const QString SuspendedLine = QStringLiteral(
    "Das Ereignis \"Lüfter\" hat die Anwendung \"/opt/lüfter/an\" nicht gestartet, weil dieser "
    "Start nicht bestätigt wurde.");

TEST_F(MainFormStartsTest, AFileWithUnconfirmedStartsIsAskedAboutOnceAndNoSuspendsThem) {
  const QString fileName = StartingRuleFile();
  CreateForm({fileName, QStringLiteral("/com:1"), QStringLiteral("/connect")});
  ASSERT_EQ(Questions.size(), 1U);
  EXPECT_EQ(Questions[0].Type, mtWarning);
  EXPECT_EQ(Questions[0].Buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(Questions[0].Text.contains(
      QStringLiteral("\"Lüfter\": /opt/lüfter/an mit den Parametern --stufe 3")))
      << Questions[0].Text.toStdString();
  EXPECT_EQ(Form->Document().EventFileName(), fileName) << "No opens the file";
  EXPECT_TRUE(Form->Document().HasSuspendedStarts());

  // Connected through the fake box: the first poll fires the rule, and its start is a red line.
  ASSERT_EQ(Form->Acquisition().ConnectionState(), csConnected);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !RedLogLines().isEmpty(); }));
  ASSERT_EQ(RedLogLines().size(), 1);
  EXPECT_TRUE(RedLogLines()[0].endsWith(SuspendedLine)) << RedLogLines()[0].toStdString();
  EXPECT_EQ(Questions.size(), 1U) << "asked once";
}

TEST_F(MainFormStartsTest, YesIsRememberedForTheFileContent) {
  Answer = QMessageBox::Yes;
  const QString fileName = StartingRuleFile();
  CreateForm({fileName});
  ASSERT_EQ(Questions.size(), 1U);
  EXPECT_FALSE(Form->Document().HasSuspendedStarts());
  Form->OpenEventFile(fileName);
  EXPECT_EQ(Questions.size(), 1U) << "confirmed content is not asked about again";
  EXPECT_FALSE(Form->Document().HasSuspendedStarts());
}

TEST_F(MainFormStartsTest, AHiddenStartNeverAsksItSuspendsAndLogs) {
  CreateForm({QStringLiteral("/hidden"), StartingRuleFile()});
  EXPECT_TRUE(Questions.empty());
  EXPECT_TRUE(Form->Document().HasSuspendedStarts());
  ASSERT_EQ(RedLogLines().size(), 1);
  EXPECT_TRUE(RedLogLines()[0].endsWith(QStringLiteral(
      "Die Datei lüfter.kme enthält nicht bestätigte Anwendungsstarts. Sie werden nicht "
      "ausgeführt, bis die Datei in Klimo Zazaver geöffnet und bestätigt wird.")));
}

TEST_F(MainFormStartsTest, ABeepWithoutReplyIsACriticalLineAndTheRuleStaysQuietAfterwards) {
  TEvents events;
  auto event = std::make_unique<TKlimoZazaverEvent>();
  event->SetName(QStringLiteral("Warm"));
  event->SetThreshold(20);
  event->SetActions({eaMessage, eaBeep});
  events.Add(std::move(event));
  const QString fileName = Dir.filePath(QStringLiteral("warm.kme"));
  WriteEventFile(fileName, events);
  Fake->QueueReplies(14, {NoReply}); // the first beep goes unanswered

  CreateForm({fileName, QStringLiteral("/com:1"), QStringLiteral("/connect")});
  ASSERT_EQ(Form->Acquisition().ConnectionState(), csConnected);
  ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Acquisition().Measurements().Count() == 1; }));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !Form->Acquisition().Job().Running(); }));
  EXPECT_FALSE(Form->Acquisition().FirstPollAfterConnect());
  const QStringList red = RedLogLines();
  ASSERT_EQ(red.size(), 1);
  EXPECT_TRUE(red[0].endsWith(QStringLiteral(
      "Es ist ein kritischer Fehler aufgetreten: \"Der Klimobox antwortet nicht.\"")))
      << red[0].toStdString();

  // The next poll with the same value: the rule does not fire again.
  Form->Acquisition().PollTimerTick();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Acquisition().Measurements().Count() == 2; }));
  const QString log = Form->Logger().toPlainText();
  EXPECT_EQ(log.count(QStringLiteral("Das Ereignis \"Warm\" wurde ausgelöst.")), 1)
      << log.toStdString();
  EXPECT_EQ(RedLogLines().size(), 1);
}

} // namespace
