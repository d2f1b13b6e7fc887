/*
 * Drives the main window against a simulated box and checks the event page: the rows of an opened
 * rule file, their fire counts while polling, and how the page and the window's modified mark
 * follow deleting rules and starting a new file. The fixture writes rule files into a temporary
 * directory, which is also the only ports directory the window sees. It records every message
 * dialog instead of showing it, and destroys the window before the simulator.
 */
#include "ConnectWait.h"
#include "app/CommandLine.h"
#include "app/StartOptions.h"
#include "app_ui/DevicePage.h"
#include "app_ui/MainForm.h"
#include "common/EventTestData.h"
#include "common/TestEventLoop.h"
#include "device_testing/SealedSerialPlatform.h"
#include "klimobox-sim/KlimoboxSimulator.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The "Ereignisse" page inside the window: it shows the opened file's rules and their fire
// counts while a simulated box is polled.
class EventPageWiringTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    // Records each dialog text and answers No whenever No is offered, otherwise Ok; the second
    // test relies on that No to drop unsaved changes.
    SetMessageDialogHandler(
        [this](const QString &text, TMsgDlgType, QMessageBox::StandardButtons buttons) {
          Messages << text;
          return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
        });
  }
  void TearDown() override {
    // The window is destroyed before the simulator it may still be connected to.
    Form.reset();
    Simulator.reset();
    // The handler captures this fixture, so it is removed before the fixture goes away.
    SetMessageDialogHandler(nullptr);
  }

  // Builds the window from the given command line, with the temporary directory as its ports
  // directory, and waits for its connect attempt.
  TMainForm &CreateForm(const QStringList &arguments) {
    TCommandLineParameters commandLine(arguments);
    Form = std::make_unique<TMainForm>(
        ParseStartOptions(commandLine),
        std::make_shared<TPortsDirectoryPlatform>(Dir.path().toStdString()));
    WaitForConnectAttempt(*Form);
    return *Form;
  }
  // Reads the fire count from column 3 of the row whose first column equals caption exactly;
  // returns a null string when no row matches, so a missing row never equals "0".
  QString FireCountCell(const QString &caption) {
    const auto rows = Form->EventPage().EventListView->findItems(caption, Qt::MatchExactly, 0);
    return rows.isEmpty() ? QString() : rows.constFirst()->text(3);
  }

  QTemporaryDir Dir;
  std::unique_ptr<TKlimoboxSimulator> Simulator;
  std::unique_ptr<TMainForm> Form;
  QStringList Messages;
};

TEST_F(EventPageWiringTest, FiringCountsUpInTheRowAndANewConnectionResetsIt) {
  // The switch opens at every second poll.
  TSimulatorOptions options;
  options.Port = 3;
  options.PortsDir = Dir.path().toStdString();
  options.Script = TSimulatorScript::Parse("switch 0 1\n");
  Simulator = std::make_unique<TKlimoboxSimulator>(options);
  Simulator->Start();

  TEvents events;
  // Two rules: the switch rule is expected to fire, while the temperature rule above 1000 is
  // expected never to fire.
  AddEvent(events, {mqSwitch, QStringLiteral("Tür auf"), 0.0, etBelow, {eaMessage}});
  AddEvent(events, {mqTemperature, QStringLiteral("Nie"), 1000.0, etAbove, {eaMessage}});
  const QString fileName = Dir.filePath(QStringLiteral("regeln.kme"));
  WriteEventFile(fileName, events);

  // The file name on the command line opens the rule file; /com:3 preselects COM3, as checked
  // next.
  CreateForm({QStringLiteral("/com:3"), QStringLiteral("/interval:1"), fileName});
  EXPECT_EQ(Form->DevicePage().PortCombo->currentText(), QStringLiteral("COM3"));
  EXPECT_EQ(Form->Pages().tabText(2), QStringLiteral("Ereignisse"));
  EXPECT_EQ(FireCountCell(QStringLiteral("Tür auf")), QStringLiteral("0"));
  EXPECT_EQ(Form->EventPage().EventListView->topLevelItemCount(), 2);

  Form->Connect();

  ASSERT_TRUE(WaitForConnectAttempt(*Form));
  const TEvent &door = Form->Document().Events()[0];
  // door refers into the document's event list; the wait allows up to 60 seconds for two firings.
  ASSERT_TRUE(ProcessEventsUntil([&] { return door.FireCount() >= 2; }, std::chrono::seconds(60)));
  EXPECT_EQ(FireCountCell(QStringLiteral("Tür auf")), door.FireCountText());
  EXPECT_EQ(FireCountCell(QStringLiteral("Nie")), QStringLiteral("0"));

  Form->Disconnect();
  EXPECT_EQ(FireCountCell(QStringLiteral("Tür auf")), door.FireCountText()) << "kept offline";
  Form->Connect();
  ASSERT_TRUE(WaitForConnectAttempt(*Form));
  // A new connection starts the count at zero again.
  EXPECT_EQ(FireCountCell(QStringLiteral("Tür auf")), QStringLiteral("0"));
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(EventPageWiringTest, NewFileEmptiesThePageAndDeletingMarksTheWindowModified) {
  TEvents events;
  AddEvent(events, {mqVoltage, QStringLiteral("Akku"), 2.0, etBelow});
  AddEvent(events, {mqLightExposure, QStringLiteral("Dunkel"), 50.0, etBelow});
  const QString fileName = Dir.filePath(QStringLiteral("akku.kme"));
  WriteEventFile(fileName, events);
  CreateForm({fileName});
  TEventPage &page = Form->EventPage();
  ASSERT_EQ(page.EventListView->topLevelItemCount(), 2);

  page.EventListView->topLevelItem(0)->setSelected(true);
  page.DeleteSelectedEvents();
  EXPECT_EQ(page.EventListView->topLevelItemCount(), 1);
  // Deleting a row marks the document as changed, which shows in status panel 4.
  EXPECT_EQ(Form->StatusPanel(4).text(), QStringLiteral("Geändert: ja"));

  Form->Document().NewEventFile(); // answered "No": the changes are dropped
  // The unsaved change makes NewEventFile ask exactly once, naming the file.
  EXPECT_EQ(Messages, QStringList{QStringLiteral("Änderungen in akku.kme speichern?")});
  EXPECT_EQ(page.EventListView->topLevelItemCount(), 0);
  EXPECT_EQ(Form->StatusPanel(4).text(), QStringLiteral("Geändert: nein"));
}

} // namespace
