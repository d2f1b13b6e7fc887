/*
 * Runs the main window against simulated boxes in a ports directory of the test's own, and in some
 * tests against the fake serial platform. It covers the connection controls, the port list, the
 * status panels, the file menu, recordings, saves on a full disk, dropped files and the export.
 * The fixture's message-dialog handler records each message together with whether the port list,
 * Verbinden and Trennen were enabled when it showed, and answers with Answer where that button is
 * offered. The simulators are kept by port number. After each test the platform is checked for any
 * path it used outside the ports directory.
 */
#include "app_ui/MainForm.h"

#include "ConnectWait.h"
#include "acquisition/Job.h"
#include "acquisition/MeasurementExport.h"
#include "app/CommandLine.h"
#include "app_ui/DevicePage.h"
#include "app_ui/FileDialog.h"
#include "app_ui/Logger.h"
#include "chart_page_ui/ChartPage.h"
#include "chart_ui/Chart.h"
#include "common/TestEventLoop.h"
#include "common/TmpfsMount.h"
#include "device/Klimo.h"
#include "device/Serial.h"
#include "device_testing/FakeKlimobox.h"
#include "device_testing/FakeSerialPlatform.h"
#include "device_testing/SealedSerialPlatform.h"
#include "events/EventFile.h"
#include "klimobox-sim/KlimoboxSimulator.h"
#include "recording/RecordingSession.h"
#include "support/HelpRequest.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace {

// The port list's last entry, which asks for a network port.
const QString AskEntry = QStringLiteral("Netzwerk-Schnittstelle...");

// One shown message and the enabled state of the three connection controls at the moment it
// appeared.
struct TShownDialog {
  QString Text;
  bool PortListEnabled, ConnectEnabled, DisconnectEnabled;
};

// The window against simulated boxes in a ports directory of the test's own. The machine
// underneath has a serial device of its own at /dev/ttyS0 (COM49 by the fixed table), as many
// machines do; the window must neither list nor open it.
class MainFormTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    SetMessageDialogHandler(
        [this](const QString &text, TMsgDlgType, QMessageBox::StandardButtons buttons) {
          // All three states stay false for a message raised while the window is being built and
          // Form is still empty.
          TShownDialog dialog{text, false, false, false};
          if (Form) {
            dialog.PortListEnabled = Form->DevicePage().PortCombo->isEnabled();
            dialog.ConnectEnabled = Form->DevicePage().ConnectButton->isEnabled();
            dialog.DisconnectEnabled = Form->DevicePage().DisconnectButton->isEnabled();
          }
          Dialogs.push_back(dialog);
          // Answer is returned only if the message offers it; otherwise Ok.
          return buttons.testFlag(Answer) ? Answer : QMessageBox::Ok;
        });
  }
  void TearDown() override {
    // The window is destroyed first, then the file-dialog handler is removed and the simulators
    // go.
    Form.reset();
    SetFileDialogHandler(nullptr);
    Simulators.clear();
    SetMessageDialogHandler(nullptr);
    // Any path the window used outside the ports directory, such as the machine's /dev/ttyS0, ends
    // up here and fails the test.
    EXPECT_TRUE(Platform->ForeignPaths().empty());
  }

  // The optional configure callback changes the options before the simulator starts. Assigning to
  // the map entry destroys a simulator already kept for that port, so a stopped port can be
  // started again.
  TKlimoboxSimulator &StartSimulator(int port, void (*configure)(TSimulatorOptions &) = nullptr) {
    TSimulatorOptions options;
    options.Port = port;
    options.PortsDir = Dir.path().toStdString();
    if (configure)
      configure(options);
    auto &simulator = Simulators[port];
    simulator = std::make_unique<TKlimoboxSimulator>(options);
    simulator->Start();
    return *simulator;
  }
  // The platform defaults to the fixture's ports directory; tests that need the fake pass their
  // own. The wait for the connect attempt makes /connect finished when this returns.
  TMainForm &CreateForm(std::initializer_list<const char *> args = {},
                        std::shared_ptr<TSerialPlatform> platform = nullptr) {
    QStringList list;
    for (const char *arg : args)
      list << QString::fromUtf8(arg);
    TCommandLineParameters commandLine(list);
    Form = std::make_unique<TMainForm>(ParseStartOptions(commandLine),
                                       platform ? std::move(platform) : Platform);
    WaitForConnectAttempt(*Form);
    return *Form;
  }
  TDevicePage &Page() { return Form->DevicePage(); }
  // Lists the port combo's texts, the network entry included as the last item.
  QStringList PortItems() {
    QStringList items;
    for (int i = 0; i < Page().PortCombo->count(); ++i)
      items << Page().PortCombo->itemText(i);
    return items;
  }
  QStringList LogLines() {
    // Empty lines are dropped, so the count is of logged lines only.
    return Form->Logger().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool WaitForStoredCount(int count) {
    // Waits for at least count records and returns false if ProcessEventsUntil runs out of time
    // first.
    return ProcessEventsUntil([&] { return Form->Acquisition().Measurements().Count() >= count; });
  }

  QTemporaryDir Dir;
  // The ports directory is where the simulators put their ports. Beneath it sits a machine device
  // at /dev/ttyS0 that the window must not list or open.
  std::shared_ptr<TPortsDirectoryPlatform> Platform = std::make_shared<TPortsDirectoryPlatform>(
      Dir.path().toStdString(), std::make_shared<TMachineDevicePlatform>("/dev/ttyS0"));
  std::map<int, std::unique_ptr<TKlimoboxSimulator>> Simulators;
  std::unique_ptr<TMainForm> Form;
  QAction *MenuAction(const QString &caption) {
    // Searches each menu of the menu bar for an item whose text matches exactly, the & of the
    // shortcut included; returns null if none matches.
    for (QAction *menu : Form->menuBar()->actions())
      for (QAction *action : menu->menu()->actions())
        if (action->text() == caption)
          return action;
    return nullptr;
  }
  // An event file with one rule: temperature above the threshold, with a log message.
  QString RuleFile(const QString &name, double threshold) {
    TEvents events;
    auto event = std::make_unique<TEvent>();
    event->SetQuantity(mqTemperature);
    event->SetName(name);
    event->SetThreshold(threshold);
    event->SetTrigger(etAbove);
    event->SetActions({eaMessage});
    events.Add(std::move(event));
    // The file is named after the rule, so its base name is what the window title shows.
    const QString fileName = Dir.filePath(name + QStringLiteral(".kme"));
    WriteEventFile(fileName, events);
    return fileName;
  }

  std::vector<TShownDialog> Dialogs;
  // Ok answers every plain message; tests that close the window set Cancel or No.
  QMessageBox::StandardButton Answer = QMessageBox::Ok;
};

TEST_F(MainFormTest, StartsShownDisconnectedWithTheFirstPortAndTheOneSecondInterval) {
  StartSimulator(3);
  StartSimulator(5);
  TMainForm &form = CreateForm();

  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Klimo Zazaver - Unbekannt.kme"));
  // The free ports are listed in order, and the network entry comes last.
  EXPECT_EQ(PortItems(), (QStringList{"COM3", "COM5", AskEntry}));
  EXPECT_EQ(Page().PortCombo->currentText(), QStringLiteral("COM3"));
  EXPECT_EQ(Page().IntervalCombo->count(), 6);
  // The default interval is one second.
  EXPECT_EQ(Page().IntervalCombo->currentText(), QStringLiteral("1s (1h)"));
  EXPECT_TRUE(Page().PortCombo->isEnabled());
  EXPECT_TRUE(Page().ConnectButton->isEnabled());
  EXPECT_FALSE(Page().DisconnectButton->isEnabled());
  for (QLineEdit *edit :
       {Page().TemperatureEdit, Page().LightExposureEdit, Page().NoiseExposureEdit,
        Page().VoltageEdit, Page().ResistanceEdit, Page().SwitchEdit})
    EXPECT_EQ(edit->text(), QStringLiteral("unbekannt"));
  EXPECT_EQ(Page().CountEdit->text(), QStringLiteral("0"));
  EXPECT_EQ(form.StatusPanel(0).text(), QStringLiteral("Drücken Sie F1, um die Hilfe zu öffnen."));
  EXPECT_EQ(form.StatusPanel(1).text(), QStringLiteral("Verbunden: nein"));
  EXPECT_EQ(form.StatusPanel(2).text(), QStringLiteral("Batteriesp.: unbek."));
  EXPECT_EQ(form.StatusPanel(3).text(), QStringLiteral("Laden: nein"));
  EXPECT_EQ(form.StatusPanel(4).text(), QStringLiteral("Geändert: nein"));
  const QStringList lines = LogLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] Klimo Zazaver wurde gestartet.")));
  // The free-port monitor runs because the device page is shown and nothing is connected.
  EXPECT_TRUE(form.Acquisition().FreePorts().Active())
      << "the device page is shown and nothing is connected";
  EXPECT_EQ(form.Pages().tabText(0), QStringLiteral("Klimobox"));
  EXPECT_EQ(form.Pages().tabText(3), QStringLiteral("Meldungen"));
}

TEST_F(MainFormTest, ComOptionSelectsItsPortWhenFreeAndTheFirstOtherwise) {
  StartSimulator(3);
  StartSimulator(5);
  const std::pair<const char *, const char *> cases[] = {
      {"/com:5", "COM5"}, {"/com:4", "COM3"}, {"/com:65", "COM3"}, {"/com:x", "COM3"}};
  for (const auto &[option, selected] : cases) {
    SCOPED_TRACE(option);
    CreateForm({option});
    EXPECT_EQ(Page().PortCombo->currentText(), QString::fromLatin1(selected));
    // Each case builds a new window, so the old one goes first.
    Form.reset();
  }
}

TEST_F(MainFormTest, IntervalOptionAddsAndSelectsItsEntry) {
  CreateForm({"/Interval:7"});
  QStringList texts;
  for (int i = 0; i < Page().IntervalCombo->count(); ++i)
    texts << Page().IntervalCombo->itemText(i);
  // The added 7 seconds take their place in ascending order among the six fixed entries.
  EXPECT_EQ(texts, (QStringList{"1s (1h)", "5s (5h)", "7s (7h)", "10s (10h)", "15s (15h)",
                                "30s (30h)", "60s (60h)"}));
  EXPECT_EQ(Page().IntervalCombo->currentText(), QStringLiteral("7s (7h)"));
  // The poll timer counts in milliseconds: 7 s gives 7000.
  EXPECT_EQ(Form->Acquisition().PollTimer().interval(), 7000);
}

TEST_F(MainFormTest, WithoutFreePortsConnectIsDisabledAndTheConnectOptionDoesNothing) {
  TMainForm &form = CreateForm({"/connect"});
  // Without simulators only the network entry is left, and it is not selected.
  EXPECT_EQ(PortItems(), QStringList{AskEntry});
  EXPECT_EQ(Page().PortCombo->currentIndex(), -1) << "asking for a network port is no port";
  EXPECT_FALSE(Page().ConnectButton->isEnabled());
  EXPECT_TRUE(Dialogs.empty());
  // /connect has no port to use, so it leaves the window disconnected without a message.
  EXPECT_EQ(form.Acquisition().ConnectionState(), csDisconnected);
}

TEST_F(MainFormTest, ConnectShowsValuesCountsRecordsAndDisconnectKeepsTheCount) {
  StartSimulator(3);
  TMainForm &form = CreateForm();
  QTest::mouseClick(Page().ConnectButton, Qt::LeftButton);
  // The click starts the connect; the wait lets it finish before the controls are checked.
  ASSERT_TRUE(WaitForConnectAttempt(form));

  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected);
  EXPECT_FALSE(Page().PortCombo->isEnabled());
  EXPECT_FALSE(Page().ConnectButton->isEnabled());
  EXPECT_TRUE(Page().DisconnectButton->isEnabled());
  EXPECT_NE(Page().TemperatureEdit->text(), QStringLiteral("unbekannt"));
  EXPECT_EQ(Page().CountEdit->text(), QStringLiteral("0")) << "the connect poll stores nothing";
  EXPECT_EQ(form.StatusPanel(1).text(), QStringLiteral("Verbunden: ja"));
  EXPECT_FALSE(form.Acquisition().FreePorts().Active()) << "no scans while connected";

  // The first record comes from the timer's poll after the connect.
  ASSERT_TRUE(WaitForStoredCount(1));
  EXPECT_EQ(Page().CountEdit->text(), QStringLiteral("1"));
  EXPECT_TRUE(LogLines().last().endsWith(
      QStringLiteral("Es wurde eine Verbindung zum Klimobox aufgebaut.")));

  QTest::mouseClick(Page().DisconnectButton, Qt::LeftButton);
  EXPECT_EQ(form.Acquisition().ConnectionState(), csDisconnected);
  EXPECT_EQ(Page().TemperatureEdit->text(), QStringLiteral("unbekannt"));
  // Disconnecting clears the shown values but keeps the number of stored records.
  EXPECT_EQ(Page().CountEdit->text(), QStringLiteral("1"));
  EXPECT_EQ(form.StatusPanel(1).text(), QStringLiteral("Verbunden: nein"));
  EXPECT_TRUE(Page().ConnectButton->isEnabled());
  EXPECT_TRUE(
      LogLines().last().endsWith(QStringLiteral("Die Verbindung zum Klimobox wurde getrennt.")));
  EXPECT_TRUE(form.Acquisition().FreePorts().Active());
  EXPECT_TRUE(Dialogs.empty());
}

// The box keeps the window waiting for its answer until the time limits run out; the window goes
// on working meanwhile (the connect runs beside it), with every connection control disabled.
TEST_F(MainFormTest, ABoxThatDoesNotAnswerIsReportedWithAllControlsDisabledMeanwhile) {
  // Configured so the box never answers.
  StartSimulator(3, [](TSimulatorOptions &o) { o.StopAfter = 0; });
  TMainForm &form = CreateForm();
  QTest::mouseClick(Page().ConnectButton, Qt::LeftButton);
  bool eventsRun = false;
  // A zero-delay callback runs only if the event loop turns, so its firing shows the connect is
  // not blocking the window.
  QTimer::singleShot(0, &form, [&] { eventsRun = true; });
  ASSERT_TRUE(ProcessEventsUntil([&] { return eventsRun; }));
  // Still connecting when the event loop ran: the connect waits for the box without holding up the
  // window.
  EXPECT_EQ(form.Acquisition().ConnectionState(), csConnecting) << "the window waited for the box";
  EXPECT_FALSE(Page().PortCombo->isEnabled());
  EXPECT_FALSE(Page().ConnectButton->isEnabled());
  EXPECT_FALSE(Page().DisconnectButton->isEnabled());
  // Waits until the time limits run out and the attempt ends.
  ASSERT_TRUE(WaitForConnectAttempt(form));

  // The one message appeared while all three controls were still disabled; they come back only
  // after it.
  ASSERT_EQ(Dialogs.size(), 1U);
  EXPECT_EQ(Dialogs[0].Text, QStringLiteral("Der Klimobox antwortet nicht."));
  EXPECT_FALSE(Dialogs[0].PortListEnabled);
  EXPECT_FALSE(Dialogs[0].ConnectEnabled);
  EXPECT_FALSE(Dialogs[0].DisconnectEnabled);
  EXPECT_EQ(form.Acquisition().ConnectionState(), csDisconnected);
  EXPECT_FALSE(form.Acquisition().Klimo().Connected());
  EXPECT_TRUE(Page().ConnectButton->isEnabled());
  EXPECT_TRUE(form.Acquisition().FreePorts().Active());
}

TEST_F(MainFormTest, ThePortListFollowsPortsThatComeAndGoKeepingTheSelection) {
  StartSimulator(3);
  StartSimulator(5);
  CreateForm({"/com:5"});
  ASSERT_EQ(Page().PortCombo->currentText(), QStringLiteral("COM5"));

  // The simulator's port disappears, and the monitor's scan removes it from the list after a
  // while.
  Simulators[3]->Stop();
  ASSERT_TRUE(ProcessEventsUntil([&] { return PortItems() == QStringList{"COM5", AskEntry}; }));
  EXPECT_EQ(Page().PortCombo->currentText(), QStringLiteral("COM5"));

  StartSimulator(4);
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return PortItems() == QStringList({"COM4", "COM5", AskEntry});
  }));
  // COM4 is inserted before COM5, but the selection stays on COM5.
  EXPECT_EQ(Page().PortCombo->currentText(), QStringLiteral("COM5")) << "a free selection stays";

  Simulators[5]->Stop();
  ASSERT_TRUE(ProcessEventsUntil([&] { return PortItems() == QStringList{"COM4", AskEntry}; }));
  // When the selected port vanishes, the selection falls back to the first port left.
  EXPECT_EQ(Page().PortCombo->currentText(), QStringLiteral("COM4"))
      << "a vanished one gives the first";
}

TEST_F(MainFormTest, MonitoringRunsOnlyWhileTheDevicePageIsShown) {
  StartSimulator(3);
  TMainForm &form = CreateForm();
  EXPECT_TRUE(form.Acquisition().FreePorts().Active());
  // Page 3 is Meldungen; leaving the device page stops the monitor.
  form.Pages().setCurrentIndex(3);
  EXPECT_FALSE(form.Acquisition().FreePorts().Active());
  form.Pages().setCurrentIndex(0);
  EXPECT_TRUE(form.Acquisition().FreePorts().Active());
  // A hidden window does not monitor either, even with the device page current.
  form.hide();
  EXPECT_FALSE(form.Acquisition().FreePorts().Active());
}

// A box unplugged while the window watches it: the window disconnects as "Trennen" would, its
// port monitor shows the port gone, and when the box is back on the same port the window
// connects again by itself, without a box to click away.
TEST_F(MainFormTest, AnUnpluggedBoxIsConnectedAgainByItselfWhenItsPortComesBack) {
  StartSimulator(3);
  StartSimulator(5);
  TMainForm &form = CreateForm({"/com:3", "/connect"});
  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected);
  // A stored record shows the connection is polling before the box is pulled.
  ASSERT_TRUE(WaitForStoredCount(1));

  Simulators[3]->Stop();
  ASSERT_TRUE(
      ProcessEventsUntil([&] { return form.Acquisition().ConnectionState() == csDisconnected; }));
  // The loss of port 3 is logged exactly once.
  EXPECT_TRUE(LogLines().filter(DeviceLostText(3)).size() == 1)
      << LogLines().join('\n').toStdString();
  // The last line says the window is waiting for the port to return.
  EXPECT_TRUE(LogLines().last().endsWith(AwaitingPortText(3)));
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return PortItems() == QStringList{"COM5", AskEntry};
  })) << "the port monitor shows the port gone";
  EXPECT_TRUE(Page().ConnectButton->isEnabled());
  // The record count before reconnecting, for the check that the records are kept.
  const int stored = form.Acquisition().Measurements().Count();

  // Replaces the stopped simulator with a new one on the same port.
  StartSimulator(3);
  // The window's own timer looks for the port every few seconds.
  ASSERT_TRUE(
      ProcessEventsUntil([&] { return form.Acquisition().ConnectionState() == csConnected; },
                         std::chrono::seconds(20)));
  EXPECT_EQ(Page().PortCombo->currentText(), QStringLiteral("COM3"));
  EXPECT_TRUE(Page().DisconnectButton->isEnabled());
  // The reconnect is logged, and no message box was shown at any point.
  EXPECT_TRUE(LogLines().last().endsWith(ReconnectedText(3)));
  EXPECT_GE(form.Acquisition().Measurements().Count(), stored) << "the records stay";
  EXPECT_TRUE(Dialogs.empty());
}

TEST_F(MainFormTest, StatusTipsGoToTheFirstPanelAndTheDefaultComesBack) {
  TMainForm &form = CreateForm();
  QStatusTipEvent tip(QStringLiteral("Stellt eine Verbindung zum Klimobox her."));
  QCoreApplication::sendEvent(&form, &tip);
  EXPECT_EQ(form.StatusPanel(0).text(), QStringLiteral("Stellt eine Verbindung zum Klimobox her."));
  // An empty tip brings back the help hint in the first panel.
  QStatusTipEvent none{QString()};
  QCoreApplication::sendEvent(&form, &none);
  EXPECT_EQ(form.StatusPanel(0).text(), QStringLiteral("Drücken Sie F1, um die Hilfe zu öffnen."));
  EXPECT_EQ(Page().ConnectButton->toolTip(), QStringLiteral("Verbindung aufbauen"));
  EXPECT_EQ(Page().ConnectButton->statusTip(),
            QStringLiteral("Stellt eine Verbindung zum Klimobox her."));
}

// Throws ENoResponse from every event it receives, to test an exception escaping an event handler.
class TThrowingObject : public QObject {
protected:
  bool event(QEvent *) override { throw ENoResponse(); }
};

TEST_F(MainFormTest, AnExceptionEscapingAHandlerBecomesOneRedLineAndNoDialog) {
  TMainForm &form = CreateForm();
  TThrowingObject thrower;
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  // Delivers the posted event; the exception ends as a log line and does not end the program.
  QCoreApplication::processEvents();

  EXPECT_TRUE(Dialogs.empty());
  const QStringList lines = LogLines();
  // The start line and the error line, nothing else.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(
      "] Es ist ein kritischer Fehler aufgetreten: \"Der Klimobox antwortet nicht.\"")));
  // The colour is read at the end of the last block, on the error line itself.
  QTextCursor cursor(form.Logger().document()->lastBlock());
  cursor.movePosition(QTextCursor::EndOfBlock);
  EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
}

TEST_F(MainFormTest, TheWindowCannotShrinkBelowItsInitialSizeAndItsPagesGrow) {
  TMainForm &form = CreateForm();
  const QSize initial = form.size();
  EXPECT_GE(initial.width(), 625);
  // Shrinking has no effect: the initial size is the minimum.
  form.resize(initial.width() - 100, initial.height() - 100);
  EXPECT_EQ(form.size(), initial);
  const int logWidth = form.Logger().width();
  form.resize(initial.width() + 200, initial.height() + 100);
  QCoreApplication::processEvents();
  // The Meldungen page is shown after the resize and the processed events, so the log's width is
  // its laid-out width.
  form.Pages().setCurrentIndex(3);
  QCoreApplication::processEvents();
  EXPECT_GT(form.Logger().width(), logWidth);
  // The pages stay 10 pixels narrower than the central widget at any size.
  EXPECT_EQ(form.Pages().width(), form.centralWidget()->width() - 10);
}

// Lets the held reads of the fake go once the disconnect button is disabled: the moment a
// disconnect has begun and is about to wait for the running poll.
class TReleaseOnDisconnect : public QObject {
public:
  explicit TReleaseOnDisconnect(TFakeSerialPlatform &fake) : FFake(fake) {}
  bool Released = false;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // EnabledChange arrives after the change, so isEnabled already reports the new state. Only the
    // change to disabled releases the reads.
    if (event->type() == QEvent::EnabledChange && !static_cast<QWidget *>(watched)->isEnabled()) {
      Released = true;
      FFake.HoldReads(false);
    }
    // The event is never filtered out; the button still gets it.
    return false;
  }

private:
  TFakeSerialPlatform &FFake;
};

TEST_F(MainFormTest, ClosingWhileAPollRunsNeitherHangsNorLeavesThePortHeld) {
  auto fake = std::make_shared<TFakeSerialPlatform>();
  AnswerAsKlimobox(*fake);
  // Every device is missing except the one for COM3, so /connect finds only that port.
  fake->SetDefaultDeviceState(dsMissing);
  fake->SetDeviceState("/dev/ttyUSB2", dsFree); // COM3
  fake->HoldReadsAfter(12, 2);                  // the first read of the first job's poll
  TMainForm &form = CreateForm({"/connect"}, fake);
  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected);
  // The worker is stuck in a held read while the close begins.
  ASSERT_TRUE(fake->WaitForHeldRead()) << "the worker is inside its poll";
  TReleaseOnDisconnect release(*fake);
  // Watches Trennen: it is disabled when the disconnect begins, and the held reads are released at
  // that moment.
  Page().DisconnectButton->installEventFilter(&release);

  form.close();
  // Destroying the window must return; a disconnect waiting for a poll that never ends would hang
  // here.
  Form.reset();
  EXPECT_TRUE(release.Released);
  // No handle is left open after the window is gone.
  EXPECT_EQ(fake->OpenCount(), 0U);
  // (The free-port monitor may look at the ports meanwhile: it never touches a handle.)
  std::vector<TFakeSerialCall> calls = fake->Calls();
  // Probes are left out of the checks: the monitor may run them at any time and they use no
  // handle.
  std::erase_if(calls, [](const TFakeSerialCall &call) { return call.Kind == fcProbeDevice; });
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().Kind, fcClose) << "nothing touches the port after it was closed";
  for (const TFakeSerialCall &call : calls)
    EXPECT_EQ(call.Error, 0) << "call " << call.Kind;
  const auto written = fake->Written();
  EXPECT_EQ(std::count(written.begin(), written.end(), 13), 2) << "the poll ran to its end";
  EXPECT_TRUE(Dialogs.empty());
}

TEST_F(MainFormTest, AFailedDisconnectLeavesTheWindowConnectedWithTrennenEnabled) {
  auto fake = std::make_shared<TFakeSerialPlatform>();
  AnswerAsKlimobox(*fake);
  fake->SetDefaultDeviceState(dsMissing);
  fake->SetDeviceState("/dev/ttyUSB2", dsFree); // COM3
  TMainForm &form = CreateForm({"/connect"}, fake);
  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected);
  ASSERT_TRUE(WaitForStoredCount(1));
  // Only the next close fails, with EIO.
  fake->FailNext(fcClose, EIO);

  QTest::mouseClick(Page().DisconnectButton, Qt::LeftButton);
  // The failed disconnect shows one message, raised while Trennen was disabled.
  ASSERT_EQ(Dialogs.size(), 1U);
  EXPECT_EQ(Dialogs[0].Text,
            QStringLiteral("Die Verbindung zum Klimobox konnte nicht getrennt werden."));
  EXPECT_FALSE(Dialogs[0].DisconnectEnabled) << "disabled while disconnecting";
  EXPECT_EQ(form.Acquisition().ConnectionState(), csConnected);
  // Polling goes on, since the window is still connected.
  EXPECT_TRUE(form.Acquisition().PollTimer().isActive());
  EXPECT_TRUE(Page().DisconnectButton->isEnabled());
  EXPECT_FALSE(Page().ConnectButton->isEnabled());
  EXPECT_FALSE(Page().PortCombo->isEnabled());

  // The second close succeeds, with no new message.
  QTest::mouseClick(Page().DisconnectButton, Qt::LeftButton);
  EXPECT_EQ(Dialogs.size(), 1U);
  EXPECT_EQ(form.Acquisition().ConnectionState(), csDisconnected);
  EXPECT_TRUE(Page().ConnectButton->isEnabled());
}

TEST_F(MainFormTest, ChangingTheIntervalWhileConnectedReappliesTheTimer) {
  StartSimulator(3);
  TMainForm &form = CreateForm({"/connect"});
  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected);
  EXPECT_EQ(form.Acquisition().PollTimer().interval(), 1000);
  // findData looks the entry up by its seconds, whatever its position in the list.
  Page().IntervalCombo->setCurrentIndex(Page().IntervalCombo->findData(15));
  // The running timer takes the new interval at once.
  EXPECT_EQ(form.Acquisition().PollTimer().interval(), 15000);
  EXPECT_TRUE(form.Acquisition().PollTimer().isActive());

  form.Disconnect();
  Page().IntervalCombo->setCurrentIndex(Page().IntervalCombo->findData(5));
  EXPECT_EQ(form.Acquisition().PollTimer().interval(), 15000) << "applied at the next connect";
  form.Connect();
  ASSERT_TRUE(WaitForConnectAttempt(form));
  EXPECT_EQ(form.Acquisition().PollTimer().interval(), 5000);
}

TEST_F(MainFormTest, TheFileMenuHoldsItsCommandsInOrderWithTheirHints) {
  CreateForm();
  const QList<QAction *> menus = Form->menuBar()->actions();
  ASSERT_FALSE(menus.isEmpty());
  EXPECT_EQ(menus[0]->text(), QStringLiteral("&Datei"));
  QStringList items;
  for (QAction *action : menus[0]->menu()->actions())
    items << (action->isSeparator() ? QStringLiteral("-")
                                    : action->text() + QLatin1Char('|') + action->statusTip());
  EXPECT_EQ(items, (QStringList{
                       "&Neue Ereignisse|Verwirft die aktuellen Ereignisse.",
                       "Ereignisse ö&ffnen...|Öffnet eine Datei mit Ereignissen.",
                       "Ereignisse &speichern|Speichert die Ereignisse in eine Datei.",
                       "Ereignisse speichern &unter...|Speichert die Ereignisse unter neuem Namen.",
                       "-",
                       "&Messwerte exportieren...|Exportiert die Messwerte in eine Textdatei.",
                       "&Aufzeichnung...|Zeichnet alle Messwerte fortlaufend in eine Datei auf.",
                       "Aufzeichnung b&eenden|Beendet die Aufzeichnung der Messwerte.",
                       "-",
                       "&Beenden|Beendet Klimo Zazaver.",
                   }));
}

TEST_F(MainFormTest, FileMenuEnablesSaveWhenModifiedAndExportWithTheFirstMeasurement) {
  StartSimulator(3);
  TMainForm &form = CreateForm();
  QAction *save = MenuAction(QStringLiteral("Ereignisse &speichern"));
  QAction *saveAs = MenuAction(QStringLiteral("Ereignisse speichern &unter..."));
  QAction *exportAction = MenuAction(QStringLiteral("&Messwerte exportieren..."));
  ASSERT_TRUE(save && saveAs && exportAction);
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(saveAs->isEnabled());
  EXPECT_FALSE(exportAction->isEnabled());

  // The flag is set directly, so the test calls the menu and status-bar updates itself.
  form.Document().SetModified(true);
  form.UpdateFileMenu();
  form.UpdateStatusBar();
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(form.StatusPanel(4).text(), QStringLiteral("Geändert: ja"));

  form.Connect();

  ASSERT_TRUE(WaitForConnectAttempt(form));
  // Still disabled after the connect, because the connect poll stores nothing.
  EXPECT_FALSE(exportAction->isEnabled());
  ASSERT_TRUE(WaitForStoredCount(1));
  EXPECT_TRUE(exportAction->isEnabled());

  const QString target = Dir.filePath(QStringLiteral("Messwerte.txt"));
  // The handler stands in for the file dialog: it checks the title and the proposed name and
  // returns the target.
  SetFileDialogHandler([&](const TFileDialogRequest &dialog) -> std::optional<QString> {
    EXPECT_EQ(dialog.Title, QStringLiteral("Messwerte exportieren"));
    EXPECT_EQ(dialog.FileName, QStringLiteral("Messwerte.txt"));
    return target;
  });
  exportAction->trigger();
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  EXPECT_TRUE(content.startsWith("Zeitpunkt   Temperatur"));
  // One header line plus one line per record, each ending in CRLF.
  EXPECT_EQ(content.count("\r\n"), 1 + form.Acquisition().Measurements().Count());
  EXPECT_TRUE(Dialogs.empty());
}

// A restart with a recording: the store shows its last records at once and a connection goes on
// from them; the menu ends the recording and the next start forgets it.
TEST_F(MainFormTest, ARecordingFillsTheStoreAtTheStartAndRecordsEveryPoll) {
  const QString settings = TRecordingSession::DefaultSettingsFile();
  const auto forget = qScopeGuard([&] { QFile::remove(settings); });
  const QString file = Dir.filePath(QStringLiteral("klima.sqlite"));
  {
    // Five rows more than the store holds, one second apart from a day ago; each row's temperature
    // is its index.
    std::vector<TRecordedMeasurement> rows(MaxMeasurements + 5);
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - 86'400'000;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].UtcMSecs = start + static_cast<std::int64_t>(i) * 1000;
      rows[i].Measurement.Temperature = static_cast<double>(i);
    }
    // The recording is written and closed within this block, before the window opens it.
    TRecording(file, TRecording::rmAppend).Append(rows);
  }
  StartSimulator(3);
  const QByteArray recordSwitch = "/record:" + file.toUtf8();
  TMainForm &form = CreateForm({recordSwitch.constData()});
  EXPECT_EQ(form.Acquisition().Measurements().Count(), MaxMeasurements);
  // Only the newest MaxMeasurements rows are loaded, so the oldest one shown has index 5.
  EXPECT_EQ(form.Acquisition().Measurements()[0].Temperature, 5);
  EXPECT_EQ(Page().CountEdit->text(), QStringLiteral("3600"));
  EXPECT_TRUE(MenuAction(QStringLiteral("&Messwerte exportieren..."))->isEnabled());
  EXPECT_FALSE(form.RecordingPanel().isHidden());
  EXPECT_EQ(form.RecordingPanel().text(), QStringLiteral("Aufzeichnung: ein"));
  QFile remembered(settings);
  ASSERT_TRUE(remembered.open(QIODevice::ReadOnly));
  // The remembered settings hold the recording's path followed by one line break.
  EXPECT_EQ(remembered.readAll(), file.toUtf8() + '\n');

  form.Connect();
  ASSERT_TRUE(WaitForConnectAttempt(form));
  // The connect keeps the loaded records instead of emptying the store.
  EXPECT_EQ(form.Acquisition().Measurements().Count(), MaxMeasurements)
      << "a connection goes on from the recording";
  // New polls push the oldest loaded rows out, so the first record is now past index 4.
  EXPECT_GT(form.Acquisition().Measurements()[0].Temperature, 4);
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return TRecording(file, TRecording::rmRead).Count() >= MaxMeasurements + 7; }));
  form.Disconnect();
  EXPECT_EQ(form.Acquisition().Measurements().Count(), MaxMeasurements);

  QAction *stop = MenuAction(QStringLiteral("Aufzeichnung b&eenden"));
  ASSERT_TRUE(stop && stop->isEnabled());
  stop->trigger();
  EXPECT_TRUE(form.RecordingPanel().isHidden());
  EXPECT_FALSE(stop->isEnabled());
  // After ending the recording, no file is remembered, so the next start runs without one.
  EXPECT_FALSE(form.Recording().RememberedFile());
  EXPECT_TRUE(Dialogs.empty());
}

// A full disk under a running recording: one red line, the status bar says so, polling goes on,
// and the recording resumes by itself when space returns.
TEST_F(MainFormTest, AFullDiskInterruptsTheRecordingUntilSpaceReturns) {
  const auto forget = qScopeGuard([] { QFile::remove(TRecordingSession::DefaultSettingsFile()); });
  TTmpfsMount disk;
  // A test that cannot mount a small tmpfs is skipped with the reason, not failed.
  if (!disk.Mount(512))
    GTEST_SKIP() << disk.SkipReason().toStdString();
  StartSimulator(3);
  const QByteArray recordSwitch = "/record:" + disk.FilePath(QStringLiteral("k.sqlite")).toUtf8();
  TMainForm &form = CreateForm({recordSwitch.constData(), "/com:3", "/connect"});
  ASSERT_TRUE(WaitForStoredCount(1));
  // Fill uses up the disk's space while the recording runs.
  ASSERT_TRUE(disk.Fill());
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return form.RecordingPanel().text() == QStringLiteral("Aufzeichnung: unterbrochen"); },
      std::chrono::seconds(30)));
  const int stored = form.Acquisition().Measurements().Count();
  // Two more records show polling goes on while the recording pauses.
  ASSERT_TRUE(WaitForStoredCount(stored + 2)) << "polling goes on";
  const auto linesWith = [&](const QString &text) { return LogLines().filter(text).size(); };
  EXPECT_EQ(linesWith(QStringLiteral("Die Aufzeichnung ruht")), 1) << "one line, not one a poll";

  // Deleting the filler frees the space, and the recording resumes by itself.
  ASSERT_TRUE(QFile::remove(disk.FilePath(QStringLiteral("filler"))));
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return form.RecordingPanel().text() == QStringLiteral("Aufzeichnung: ein"); },
      std::chrono::seconds(30)));
  EXPECT_EQ(linesWith(QStringLiteral("Die Aufzeichnung läuft wieder")), 1);
  form.Disconnect();
  EXPECT_EQ(TRecording(disk.FilePath(QStringLiteral("k.sqlite")), TRecording::rmRead).Count(),
            form.Acquisition().Measurements().Count())
      << "every poll of the session is in the file";
}

// A start with a recording that cannot be written says why in the log and runs without one; no
// box waits for a click at the start.
TEST_F(MainFormTest, AStartWithARecordingThatCannotBeWrittenGoesOnWithoutIt) {
  // A folder with a recording's name cannot be opened as a recording.
  const QString folder = Dir.filePath(QStringLiteral("ordner.sqlite"));
  ASSERT_TRUE(QDir().mkdir(folder));
  const QByteArray recordSwitch = "/record:" + folder.toUtf8();
  TMainForm &form = CreateForm({recordSwitch.constData()});
  EXPECT_FALSE(form.Recording().Running());
  EXPECT_TRUE(form.RecordingPanel().isHidden());
  EXPECT_TRUE(Dialogs.empty());
  // The log gives the base name and the reason after the colon.
  EXPECT_TRUE(LogLines().join('\n').contains(
      QStringLiteral("Die Aufzeichnung ordner.sqlite konnte nicht geöffnet werden: ")))
      << LogLines().join('\n').toStdString();
  EXPECT_FALSE(form.Recording().RememberedFile());
}

// The menu's file dialog: a file that is not a recording is refused with its reason, and the
// recording goes on in a file that is one.
TEST_F(MainFormTest, TheRecordingIsChosenWithTheFileDialog) {
  const auto forget = qScopeGuard([] { QFile::remove(TRecordingSession::DefaultSettingsFile()); });
  TMainForm &form = CreateForm();
  EXPECT_TRUE(form.RecordingPanel().isHidden());
  // A plain text file with a tag in its name, 1000 bytes long, not a recording.
  const QString notOurs = Dir.filePath(QStringLiteral("<b>notiz.txt"));
  {
    QFile text(notOurs);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(1000, 'x'));
  }
  QString chosen = notOurs;
  SetFileDialogHandler([&](const TFileDialogRequest &dialog) -> std::optional<QString> {
    EXPECT_EQ(dialog.Title, QStringLiteral("Aufzeichnung"));
    EXPECT_EQ(dialog.Kind, TFileDialogRequest::fdSave);
    EXPECT_FALSE(dialog.ConfirmOverwrite) << "a recording is appended to, never replaced";
    return chosen;
  });
  QAction *choose = MenuAction(QStringLiteral("&Aufzeichnung..."));
  ASSERT_TRUE(choose);
  choose->trigger();
  // The refusal is the one message, and it shows the tag in the name as written.
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Text,
            QStringLiteral("Die Datei <b>notiz.txt ist keine Aufzeichnung von Klimo Zazaver."));
  EXPECT_TRUE(form.RecordingPanel().isHidden());

  chosen = Dir.filePath(QStringLiteral("neu.sqlite"));
  choose->trigger();
  // The new file is taken without a message, and the recording panel shows it running.
  EXPECT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(form.RecordingPanel().text(), QStringLiteral("Aufzeichnung: ein"));
  // The window made room for the new panel: the panels stand side by side, none over another.
  QCoreApplication::processEvents();
  std::vector<const QLabel *> panels;
  // Only the status bar's direct labels that are visible, sorted from left to right.
  for (const QLabel *panel : form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
    if (panel->isVisible())
      panels.push_back(panel);
  std::sort(panels.begin(), panels.end(),
            [](const QLabel *a, const QLabel *b) { return a->x() < b->x(); });
  ASSERT_EQ(panels.size(), 7u);
  for (std::size_t i = 1; i < panels.size(); ++i)
    EXPECT_GE(panels[i]->x(), panels[i - 1]->geometry().right())
        << panels[i - 1]->text().toStdString() << " | " << panels[i]->text().toStdString();
  EXPECT_EQ(form.Recording().RememberedFile(), chosen);
  // A new recording file starts empty.
  EXPECT_EQ(TRecording(chosen, TRecording::rmRead).Count(), 0);
}

// A full disk: both saves of the window say why they failed, the old files stay as they were,
// and the rules count as changed still.
TEST_F(MainFormTest, SavesOnAFullDiskShowTheReasonAndKeepTheOldFiles) {
  TTmpfsMount disk;
  if (!disk.Mount(64))
    GTEST_SKIP() << disk.SkipReason().toStdString();
  const QString rules = disk.FilePath(QStringLiteral("regeln.kme"));
  const QString exported = disk.FilePath(QStringLiteral("Messwerte.txt"));
  // The rule file is written in the test folder and copied onto the small disk, where the save
  // will fail.
  ASSERT_TRUE(QFile::copy(RuleFile(QStringLiteral("Regeln"), 20), rules));
  {
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("die Messwerte von gestern\r\n");
  }
  // An unreadable file gives an empty array, so a lost file differs from its old content.
  const auto content = [](const QString &fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray rulesBefore = content(rules);
  const QByteArray exportedBefore = content(exported);

  StartSimulator(3);
  TMainForm &form = CreateForm();
  form.OpenEventFile(rules);
  // Marked as changed, so saving has to write the file.
  form.Document().SetModified(true);
  form.Connect();
  ASSERT_TRUE(WaitForConnectAttempt(form));
  ASSERT_TRUE(WaitForStoredCount(1));
  // The disk is filled after the record, so both saves meet it full.
  ASSERT_TRUE(disk.Fill());

  MenuAction(QStringLiteral("Ereignisse &speichern"))->trigger();
  SetFileDialogHandler(
      [&](const TFileDialogRequest &) -> std::optional<QString> { return exported; });
  MenuAction(QStringLiteral("&Messwerte exportieren..."))->trigger();

  // The expected reason is the system's text for ENOSPC.
  const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
  ASSERT_EQ(Dialogs.size(), 2U);
  EXPECT_EQ(Dialogs[0].Text, SaveFileErrorText(rules, reason));
  EXPECT_EQ(Dialogs[1].Text, SaveFileErrorText(exported, reason));
  // The failed save leaves the rules changed, and saving stays enabled.
  EXPECT_EQ(form.StatusPanel(4).text(), QStringLiteral("Geändert: ja"));
  EXPECT_TRUE(MenuAction(QStringLiteral("Ereignisse &speichern"))->isEnabled());
  // Both old files keep their earlier content; neither save replaced them.
  EXPECT_EQ(content(rules), rulesBefore);
  EXPECT_EQ(content(exported), exportedBefore);
}

TEST_F(MainFormTest, ClosingWithModifiedEventsAndCancelKeepsTheProgramRunning) {
  StartSimulator(3);
  TMainForm &form = CreateForm({"/connect"});
  form.Document().SetModified(true);
  // Cancel on the save question stops the close, and the connection stays.
  Answer = QMessageBox::Cancel;
  bool closed = false;
  QObject::connect(&form, &TMainForm::Closed, [&] { closed = true; });
  EXPECT_FALSE(form.close());
  ASSERT_EQ(Dialogs.size(), 1U);
  EXPECT_EQ(Dialogs[0].Text, QStringLiteral("Änderungen in Unbekannt.kme speichern?"));
  EXPECT_FALSE(closed);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Acquisition().ConnectionState(), csConnected);

  // No discards the changes, and the window closes and sends Closed.
  Answer = QMessageBox::No;
  EXPECT_TRUE(form.close());
  EXPECT_TRUE(closed);
}

TEST_F(MainFormTest, DroppingFilesOpensOnlyTheFirst) {
  TMainForm &form = CreateForm();
  const QString rules = RuleFile(QStringLiteral("Regeln"), 20);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(rules), QUrl::fromLocalFile(Dir.filePath("fehlt1.kme")),
                QUrl::fromLocalFile(Dir.filePath("fehlt2.kme"))});
  // Qt hands a drop to the widget that accepted the drag's entry.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enter);
  // The drop reaches the window only after it accepted the drag's entry.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &drop);
  EXPECT_TRUE(Dialogs.empty());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Klimo Zazaver - Regeln.kme"));
  // Only the first file is opened; the two missing ones are not tried, so no message appears.
  EXPECT_EQ(form.Document().Events().Count(), 1);
}

TEST_F(MainFormTest, ANonSwitchArgumentIsOpenedAsEventFileBeforeConnecting) {
  StartSimulator(3);
  // A threshold of -100 fires at the first stored poll.
  const QString rules = RuleFile(QStringLiteral("Warm"), -100);
  TMainForm &form = CreateForm({"/connect", rules.toUtf8().constData()});
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Klimo Zazaver - Warm.kme"));
  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected);
  ASSERT_TRUE(WaitForStoredCount(1));
  EXPECT_TRUE(LogLines().last().endsWith(QStringLiteral("Das Ereignis \"Warm\" wurde ausgelöst.")));
  // The rule fired once, at that first stored poll.
  EXPECT_EQ(form.Document().Events()[0].FireCount(), 1);
}

TEST_F(MainFormTest, ADroppedUrlThatIsNoLocalFileIsIgnored) {
  TMainForm &form = CreateForm();
  const QString rules = RuleFile(QStringLiteral("Regeln"), 20);
  const auto drop = [&](const QList<QUrl> &urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &dropEvent);
    // Reports whether the window accepted the drag's entry.
    return enter.isAccepted();
  };

  // A URL that is not a local file is refused at the entry, and nothing opens.
  EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.invalid/regeln.kme"))}));
  EXPECT_TRUE(Dialogs.empty());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Klimo Zazaver - Unbekannt.kme"));

  // The first local file among the URLs is the one opened.
  EXPECT_TRUE(drop(
      {QUrl(QStringLiteral("https://example.invalid/regeln.kme")), QUrl::fromLocalFile(rules)}));
  EXPECT_TRUE(Dialogs.empty());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Klimo Zazaver - Regeln.kme"))
      << "the first dropped file is the first local one";
}

TEST_F(MainFormTest, TheExportDialogRefusesAFolderThatDoesNotExist) {
  // The fields are kind, title, default suffix, filter and proposed name, in that order.
  const TFileDialogRequest exportDialog{
      TFileDialogRequest::fdSave, QStringLiteral("Messwerte exportieren"), QStringLiteral("txt"),
      QStringLiteral("Textdatei (*.txt);;Alle Dateien (*)"), QStringLiteral("Messwerte.txt")};
  const std::unique_ptr<QFileDialog> dialog = CreateFileDialog(nullptr, exportDialog);
  // The Qt dialog is used instead of the native one, so the folder check runs inside it.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setDirectory(Dir.path());
  dialog->selectFile(QStringLiteral("fehlt/Messwerte.txt"));
  ASSERT_EQ(dialog->selectedFiles(),
            QStringList{Dir.filePath(QStringLiteral("fehlt/Messwerte.txt"))});
  static_cast<QDialog *>(dialog.get())->accept(); // as the dialog's own button does
  // The dialog stays open because the folder is missing, and it shows a message naming the folder.
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  ASSERT_EQ(Dialogs.size(), 1U);
  EXPECT_EQ(Dialogs[0].Text, QStringLiteral("Der Ordner %1 ist nicht vorhanden.")
                                 .arg(Dir.filePath(QStringLiteral("fehlt"))));

  dialog->selectFile(QStringLiteral("Messwerte.txt"));
  static_cast<QDialog *>(dialog.get())->accept(); // as the dialog's own button does
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // An existing folder is accepted without a message.
  EXPECT_EQ(Dialogs.size(), 1U);
}

TEST_F(MainFormTest, ADashArgumentIsAnEventFileThatCannotBeOpened) {
  // Only a slash starts a switch; -connect is taken as a file name, and that file is missing.
  CreateForm({"-connect"});
  ASSERT_EQ(Dialogs.size(), 1U);
  EXPECT_EQ(Dialogs[0].Text, QStringLiteral("Die Datei -connect konnte nicht geöffnet werden."));
}

TEST_F(MainFormTest, TheDiagrammPageChartsEveryStoredPollAndStartsAfreshOnConnect) {
  StartSimulator(3);
  TMainForm &form = CreateForm();
  ASSERT_EQ(form.Pages().tabText(1), QStringLiteral("Diagramm"));
  ASSERT_EQ(form.Pages().widget(1), &form.ChartPage());
  EXPECT_EQ(HelpContext(&form.ChartPage()), 1000);
  TChartData &chart = form.ChartPage().ChartControl->ChartData();
  const TChartCurvePoints &points = chart.Curves().Items(0)->Points();
  // No points before any poll, but the axis already spans its minute.
  EXPECT_EQ(points.Count(), 0);
  EXPECT_GE(chart.XAxis().GridLines().Count(), 60) << "the minute's axis before any poll";

  QTest::mouseClick(Page().ConnectButton, Qt::LeftButton);
  ASSERT_TRUE(WaitForConnectAttempt(form));
  ASSERT_TRUE(WaitForStoredCount(2));
  const TMeasurements &store = form.Acquisition().Measurements();
  EXPECT_EQ(points.Count(), store.Count());
  // The axis ends at the newest record's time.
  EXPECT_EQ(chart.XAxis().Max(), store[store.Count() - 1].Time);

  // A new connection empties the store and the chart with it.
  QTest::mouseClick(Page().DisconnectButton, Qt::LeftButton);
  // Disconnecting keeps the records and the points.
  EXPECT_EQ(points.Count(), store.Count());
  QTest::mouseClick(Page().ConnectButton, Qt::LeftButton);
  ASSERT_TRUE(WaitForConnectAttempt(form));
  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected);
  // The new connection empties the store, and the chart with it.
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(points.Count(), 0);
}

// The menu's export writes the numbers as the user reads them: "20,5" for a German user. The
// suite itself runs under C.UTF-8, so the test sets the German locale for the program.
TEST_F(MainFormTest, TheExportFromTheMenuWritesTheUsersDecimalComma) {
  const QLocale german(QLocale::German, QLocale::Germany);
  const QLocale previous;
  QLocale::setDefault(german);
  // The old default locale is restored even when an assertion ends the test early.
  const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });
  StartSimulator(3);
  TMainForm &form = CreateForm({"/connect"});
  ASSERT_TRUE(WaitForStoredCount(1));
  const QString target = Dir.filePath(QStringLiteral("Messwerte.txt"));
  SetFileDialogHandler(
      [&](const TFileDialogRequest &) -> std::optional<QString> { return target; });
  MenuAction(QStringLiteral("&Messwerte exportieren..."))->trigger();

  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString content = QString::fromUtf8(file.readAll());
  // The file must equal the German lines joined with CRLF, with a CRLF after the last line.
  EXPECT_EQ(
      content,
      MeasurementFileLines(form.Acquisition().Measurements(), german).join(QStringLiteral("\r\n")) +
          QStringLiteral("\r\n"));
  EXPECT_TRUE(content.contains(QLatin1Char(','))) << "the values have a decimal comma";
}

} // namespace
