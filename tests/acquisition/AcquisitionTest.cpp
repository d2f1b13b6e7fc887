#include "acquisition/Acquisition.h"

#include "acquisition/Job.h"
#include "common/TestEventLoop.h"
#include "device/Klimo.h"
#include "device/Serial.h"
#include "device_testing/FakeKlimobox.h"
#include "device_testing/FakeSerialPlatform.h"
#include "device_testing/SealedSerialPlatform.h"
#include "klimobox-sim/KlimoboxSimulator.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <netdb.h>

namespace {

// Records what the acquisition asks of its view, in order.
class TRecordingView : public TAcquisitionView {
public:
  void Log(TColor color, const QString &text) override {
    Calls.push_back(QStringLiteral("Log"));
    LogLines.push_back({color, text});
  }
  void ShowError(const QString &text) override {
    Calls.push_back(QStringLiteral("ShowError"));
    Errors.push_back(text);
  }
  std::optional<int> SelectedPollInterval() const override { return Interval; }
  bool PortMonitoringWanted() const override { return MonitoringWanted; }
  void UpdateConnectionControls() override {
    Calls.push_back(QStringLiteral("UpdateConnectionControls"));
    if (Acquisition)
      States.push_back(Acquisition->ConnectionState());
    if (Acquisition && Acquisition->ConnectionState() == csDisconnecting && OnDisconnecting)
      OnDisconnecting();
  }
  void FillPortCombo() override { Calls.push_back(QStringLiteral("FillPortCombo")); }
  void UpdateFileMenu() override { Calls.push_back(QStringLiteral("UpdateFileMenu")); }
  void UpdateLatestValues() override { Calls.push_back(QStringLiteral("UpdateLatestValues")); }
  void UpdateStatusBar() override { Calls.push_back(QStringLiteral("UpdateStatusBar")); }
  void ResetFireCounts() override { Calls.push_back(QStringLiteral("ResetFireCounts")); }
  void UpdateChart() override { Calls.push_back(QStringLiteral("UpdateChart")); }
  void AdvanceTrayAnimation() override { Calls.push_back(QStringLiteral("AdvanceTrayAnimation")); }
  void ShowTrayIdleIcon() override { Calls.push_back(QStringLiteral("ShowTrayIdleIcon")); }
  void DeviceLost(const TPortAddress &port) override {
    Calls.push_back(QStringLiteral("DeviceLost"));
    LostPorts.push_back(port.Number());
  }
  void SelectPort(const TPortAddress &port) override {
    Calls.push_back(QStringLiteral("SelectPort"));
    SelectedPorts.push_back(port.Number());
  }

  TAcquisition *Acquisition = nullptr;
  // Runs when a disconnect begins, before it waits for a running poll.
  std::function<void()> OnDisconnecting;
  std::optional<int> Interval = 1;
  bool MonitoringWanted = false;
  QStringList Calls;
  std::vector<std::pair<TColor, QString>> LogLines;
  QStringList Errors;
  std::vector<TConnectionState> States;
  // The first-poll flag as the rules see it, at every poll's state.
  std::vector<bool> FirstPollSeen;
  std::vector<TPollResult> Results;
  std::vector<int> LostPorts;
  std::vector<int> SelectedPorts;
};

// Against simulated boxes in a ports directory of the test's own. The machine underneath has a
// serial device of its own at /dev/ttyS0 (COM49 by the fixed table), as many machines do; the
// acquisition must neither list nor open it.
class AcquisitionTest : public testing::Test {
protected:
  static constexpr int Port = 9;

  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Options.Port = Port;
    Options.PortsDir = Dir.path().toStdString();
  }
  void TearDown() override {
    Acquisition.reset();
    Simulator.reset();
    QLocale::setDefault(QLocale::c());
    EXPECT_TRUE(Platform->ForeignPaths().empty());
  }

  void StartSimulator() {
    Simulator = std::make_unique<TKlimoboxSimulator>(Options);
    Simulator->Start();
  }
  TAcquisition &Create() {
    Acquisition = std::make_unique<TAcquisition>(View, Platform);
    View.Acquisition = Acquisition.get();
    // The signals of a poll's handling go to the same record as the view's calls.
    QObject::connect(Acquisition.get(), &TAcquisition::measurementStored,
                     [this](const TMeasurement &) { View.Calls.push_back("measurementStored"); });
    QObject::connect(Acquisition.get(), &TAcquisition::pollStateKnown, [this](const TPollState &) {
      View.Calls.push_back("pollStateKnown");
      View.FirstPollSeen.push_back(Acquisition->FirstPollAfterConnect());
    });
    QObject::connect(Acquisition.get(), &TAcquisition::pollFinished,
                     [this](const TPollResult &result) {
                       View.Calls.push_back("pollFinished");
                       View.Results.push_back(result);
                     });
    return *Acquisition;
  }
  bool WaitForIdleJob() {
    return ProcessEventsUntil([&] { return !Acquisition->Job().Running(); });
  }
  // Whether COM<Port> opens exclusively right now, i.e. nobody holds it.
  bool PortIsFree() const {
    for (const TFreeComPort &port : FindFreeComPorts(*Platform, Port, Port))
      if (port.Number() == Port)
        return true;
    return false;
  }

  QTemporaryDir Dir;
  std::shared_ptr<TPortsDirectoryPlatform> Platform = std::make_shared<TPortsDirectoryPlatform>(
      Dir.path().toStdString(), std::make_shared<TMachineDevicePlatform>("/dev/ttyS0"));
  TSimulatorOptions Options;
  std::unique_ptr<TKlimoboxSimulator> Simulator;
  TRecordingView View;
  std::unique_ptr<TAcquisition> Acquisition;
};

TEST_F(AcquisitionTest, ListsOnlyThePortsOfItsDirectory) {
  StartSimulator();
  TAcquisition &acquisition = Create();
  ASSERT_EQ(acquisition.FreePorts().Count(), 1) << "COM49 is the machine's own";
  EXPECT_EQ(acquisition.FreePorts().Items(0).Number(), Port);
}

TEST_F(AcquisitionTest, ConnectRunsItsStepsInOrderAndTheFirstJobStoresTheFirstRecord) {
  StartSimulator();
  View.Interval = 7;
  TAcquisition &acquisition = Create();
  acquisition.Connect(Port);

  ASSERT_EQ(acquisition.ConnectionState(), csConnected)
      << View.Errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(View.Calls,
            (QStringList{"UpdateConnectionControls", "UpdateFileMenu", "ResetFireCounts",
                         "UpdateChart", "AdvanceTrayAnimation", "UpdateLatestValues",
                         "UpdateStatusBar", "Log", "UpdateConnectionControls"}));
  EXPECT_EQ(View.States, (std::vector<TConnectionState>{csConnecting, csConnected}));
  ASSERT_EQ(View.LogLines.size(), 1U);
  EXPECT_EQ(View.LogLines[0],
            std::make_pair(LogColorInfo,
                           QStringLiteral("Es wurde eine Verbindung zum Klimobox aufgebaut.")));
  EXPECT_TRUE(acquisition.PollTimer().isActive());
  EXPECT_EQ(acquisition.PollTimer().interval(), 7000);
  EXPECT_TRUE(acquisition.FirstPollAfterConnect());
  EXPECT_TRUE(acquisition.Job().Running()) << "the first record comes from a job";
  EXPECT_EQ(acquisition.Measurements().Count(), 0);
  // Read while the job runs: the texts come from the snapshot, never from the busy driver
  // (the ThreadSanitizer build checks that).
  EXPECT_NE(acquisition.LatestValueTexts().Temperature, QStringLiteral("unbekannt"))
      << "the synchronous poll while connecting fills the fields";
  EXPECT_EQ(acquisition.StatusTexts().Connected, QStringLiteral("Verbunden: ja"));

  View.Calls.clear();
  ASSERT_TRUE(WaitForIdleJob());
  EXPECT_EQ(acquisition.Measurements().Count(), 1);
  EXPECT_EQ(View.Calls, (QStringList{"measurementStored", "pollStateKnown", "pollFinished"}));
  EXPECT_EQ(View.FirstPollSeen, std::vector<bool>{true});
  EXPECT_FALSE(acquisition.FirstPollAfterConnect());

  acquisition.PollTimerTick();
  ASSERT_TRUE(WaitForIdleJob());
  EXPECT_EQ(View.FirstPollSeen, (std::vector<bool>{true, false}));
  EXPECT_EQ(acquisition.Measurements().Count(), 2);

  acquisition.Connect(Port);
  EXPECT_EQ(acquisition.Measurements().Count(), 2) << "connecting twice does nothing";
}

struct TConnectFailure {
  const char *Name;
  void (*Configure)(TSimulatorOptions &);
  int PortOffset; // connect to a port the simulator does not publish
  const char *Message;
  int SystemError; // a refused open logs the system's reason; 0: nothing is logged
};

class AcquisitionConnectFailureTest : public AcquisitionTest,
                                      public testing::WithParamInterface<TConnectFailure> {};

TEST_P(AcquisitionConnectFailureTest, ShowsItsMessageAndEndsDisconnectedWithThePortClosed) {
  const TConnectFailure &failure = GetParam();
  failure.Configure(Options);
  StartSimulator();
  View.MonitoringWanted = true;
  TAcquisition &acquisition = Create();
  acquisition.Connect(Port + failure.PortOffset);

  QString shown = QString::fromUtf8(failure.Message);
  if (failure.SystemError != 0)
    shown += QStringLiteral("\n\nGrund: %1 (Systemfehler %2).")
                 .arg(QString::fromLocal8Bit(std::strerror(failure.SystemError)))
                 .arg(failure.SystemError);
  EXPECT_EQ(View.Errors, QStringList{shown});
  EXPECT_EQ(acquisition.ConnectionState(), csDisconnected);
  EXPECT_EQ(View.States.back(), csDisconnected);
  EXPECT_FALSE(acquisition.Klimo().Connected());
  EXPECT_FALSE(acquisition.PollTimer().isActive());
  if (failure.SystemError == 0) {
    EXPECT_TRUE(View.LogLines.empty());
  } else {
    const QString reason = QString::fromLocal8Bit(std::strerror(failure.SystemError));
    ASSERT_EQ(View.LogLines.size(), 1U);
    EXPECT_EQ(View.LogLines[0],
              std::make_pair(LogColorError,
                             QStringLiteral("Die Schnittstelle COM%1 konnte nicht geöffnet werden: "
                                            "%2 (Systemfehler %3).")
                                 .arg(Port + failure.PortOffset)
                                 .arg(reason)
                                 .arg(failure.SystemError)));
  }
  EXPECT_TRUE(acquisition.FreePorts().Active()) << "monitoring is back on while the page is shown";
  acquisition.FreePorts().SetActive(false);
  EXPECT_TRUE(PortIsFree());
}

const TConnectFailure ConnectFailures[] = {
    {"NoAnswer", [](TSimulatorOptions &o) { o.StopAfter = 0; }, 0, "Der Klimobox antwortet nicht.",
     0},
    {"WrongHandshake", [](TSimulatorOptions &o) { o.BadHandshake = true; }, 0,
     "Es konnte keine Verbindung zum Klimobox aufgebaut werden.", 0},
    {"PortMissing", [](TSimulatorOptions &) {}, 1,
     "Die angegebene Schnittstelle konnte nicht geöffnet werden.", ENOENT},
};

INSTANTIATE_TEST_SUITE_P(Failures, AcquisitionConnectFailureTest,
                         testing::ValuesIn(ConnectFailures),
                         [](const auto &info) { return std::string(info.param.Name); });

// The debug messages of the test, while a test asks for them.
QStringList DebugMessages;
void CollectDebugMessage(QtMsgType, const QMessageLogContext &context, const QString &text) {
  DebugMessages << QString::fromUtf8(context.category) + QStringLiteral(": ") + text;
}

TEST_F(AcquisitionTest, AFailedPollWritesOneRedLineAndNothingElse) {
  // The first poll is the synchronous one while connecting; the job's poll and its retry fail.
  Options.FailPolls = {2, 3};
  StartSimulator();
  // The cause goes to the debug log, which is off unless asked for.
  DebugMessages.clear();
  QLoggingCategory::setFilterRules(QStringLiteral("klimo.poll.debug=true"));
  const QtMessageHandler previous = qInstallMessageHandler(CollectDebugMessage);
  const auto restore = qScopeGuard([previous] {
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
  });
  TAcquisition &acquisition = Create();
  acquisition.Connect(Port);
  ASSERT_EQ(acquisition.ConnectionState(), csConnected);
  View.Calls.clear();
  View.LogLines.clear();

  ASSERT_TRUE(WaitForIdleJob());
  EXPECT_EQ(View.Calls, (QStringList{"Log", "pollFinished"}));
  ASSERT_EQ(View.Results.size(), 1U);
  ASSERT_FALSE(View.Results[0].Succeeded());
  EXPECT_NE(View.Results[0].Failure->Kind, pfDeviceLost) << "the cause stays in the result";
  ASSERT_EQ(View.LogLines.size(), 1U);
  EXPECT_EQ(View.LogLines[0].first, LogColorError);
  EXPECT_EQ(View.LogLines[0].second,
            QStringLiteral("Bei der Kommunikation mit dem Klimobox ist ein Fehler aufgetreten!"));
  EXPECT_EQ(acquisition.Measurements().Count(), 0);
  EXPECT_TRUE(acquisition.FirstPollAfterConnect()) << "a failed poll leaves the flag alone";
  ASSERT_EQ(DebugMessages.size(), 1) << DebugMessages.join(u'\n').toStdString();
  EXPECT_EQ(DebugMessages[0], QStringLiteral("klimo.poll: poll failed: ") +
                                  PollFailureDescription(*View.Results[0].Failure));
}

TEST_F(AcquisitionTest, UnpluggingCostsOneFailedPollAndDisconnectsCleanly) {
  StartSimulator();
  TAcquisition &acquisition = Create();
  acquisition.Connect(Port);
  ASSERT_TRUE(WaitForIdleJob());
  ASSERT_EQ(acquisition.Measurements().Count(), 1);

  Simulator->Stop();
  View.LogLines.clear();
  acquisition.PollTimerTick();
  ASSERT_TRUE(WaitForIdleJob());
  QCoreApplication::processEvents();
  ASSERT_EQ(View.LogLines.size(), 2U) << "the loss and the disconnect, nothing about waiting";
  EXPECT_EQ(View.LogLines[0], std::make_pair(LogColorError, DeviceLostText(Port)));
  EXPECT_EQ(acquisition.Measurements().Count(), 1);
  EXPECT_EQ(acquisition.ConnectionState(), csDisconnected);
  EXPECT_FALSE(acquisition.Klimo().Connected());
  EXPECT_FALSE(acquisition.ReconnectTimer().isActive());

  acquisition.Disconnect();
  EXPECT_EQ(View.LogLines.size(), 2U) << "nothing left to disconnect";
  EXPECT_TRUE(View.Errors.isEmpty());
}

TEST_F(AcquisitionTest, ValueTextsFollowTheLocaleAndTheOpenCircuit) {
  QLocale::setDefault(QLocale(QLocale::German));
  // Resistance 255 is an open circuit; switch 1 is open; battery 35 is 3.9 V.
  Options.Script =
      TSimulatorScript::Parse("temperature 128\nresistance 255\nswitch 1\nbattery 35\n");
  StartSimulator();
  TAcquisition &acquisition = Create();
  acquisition.Connect(Port);
  ASSERT_TRUE(WaitForIdleJob());

  const auto texts = acquisition.LatestValueTexts();
  EXPECT_EQ(texts.Temperature, QStringLiteral("25,2"));
  EXPECT_EQ(texts.Resistance, QStringLiteral("offen"));
  EXPECT_EQ(texts.Switch, QStringLiteral("offen"));
  EXPECT_EQ(texts.Count, QStringLiteral("1"));
  EXPECT_EQ(acquisition.Measurements()[0].Resistance, -1.0);
  EXPECT_TRUE(acquisition.Klimo().Charging()) << "below 4.0 V the charge line is on";

  const TStatusTexts status = acquisition.StatusTexts();
  EXPECT_EQ(status.Connected, QStringLiteral("Verbunden: ja"));
  EXPECT_EQ(status.Battery, QStringLiteral("Batteriesp.: 3,9V"));
  EXPECT_EQ(status.Charging, QStringLiteral("Laden: ja"));

  acquisition.Disconnect();
  const TStatusTexts after = acquisition.StatusTexts();
  EXPECT_EQ(after.Connected, QStringLiteral("Verbunden: nein"));
  EXPECT_EQ(after.Battery, QStringLiteral("Batteriesp.: unbek."));
  EXPECT_EQ(after.Charging, QStringLiteral("Laden: nein"));
}

// The connect poll reads the first five battery samples, the first stored poll the next five, so
// each row starts from the other state of the charge line: only the switching after a poll can
// bring it to the expected one.
TEST_F(AcquisitionTest, ChargingFollowsTheBatteryAfterEveryPollWithFourVoltsAsTheLimit) {
  const struct {
    const char *Name;
    const char *Script; // battery bytes: value / 10 + 0.4 V
    double Volts;
    bool Charging;
  } rows[] = {
      {"on below 4 V", "battery 40 40 40 40 40 35\nat-end hold\n", 3.9, true},
      {"off at 4 V", "battery 35 35 35 35 35 36\nat-end hold\n", 4.0, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    Options.Script = TSimulatorScript::Parse(row.Script);
    StartSimulator();
    TAcquisition &acquisition = Create();
    acquisition.Connect(Port);
    ASSERT_EQ(acquisition.ConnectionState(), csConnected);
    EXPECT_EQ(acquisition.Klimo().Charging(), !row.Charging) << "after the connect poll";
    ASSERT_TRUE(WaitForIdleJob());
    ASSERT_EQ(acquisition.Measurements().Count(), 1);
    EXPECT_DOUBLE_EQ(acquisition.Klimo().BatteryVoltage(), row.Volts);
    EXPECT_EQ(acquisition.Klimo().Charging(), row.Charging);
    EXPECT_EQ(acquisition.StatusTexts().Charging,
              row.Charging ? QStringLiteral("Laden: ja") : QStringLiteral("Laden: nein"));
    Acquisition.reset();
    Simulator.reset();
  }
}

// The simulator ends and its pseudo-terminal with it, as a pulled USB cable ends a real box: the
// next poll finds the port gone, the connection is ended as "Trennen" ends it, and once a box is
// back on the same port the connection is made again.
TEST_F(AcquisitionTest, AnUnpluggedBoxIsDisconnectedAndConnectedAgainWhenItIsBack) {
  StartSimulator();
  TAcquisition &acquisition = Create();
  acquisition.SetReconnectAfterLoss(true);
  acquisition.Connect(Port);
  ASSERT_EQ(acquisition.ConnectionState(), csConnected);
  ASSERT_TRUE(ProcessEventsUntil([&] { return acquisition.Measurements().Count() >= 1; }));
  View.LogLines.clear();

  Simulator->Stop();
  ASSERT_TRUE(ProcessEventsUntil([&] { return acquisition.ConnectionState() == csDisconnected; }));
  ASSERT_EQ(View.LogLines.size(), 3U);
  EXPECT_EQ(View.LogLines[0], std::make_pair(LogColorError, DeviceLostText(Port)));
  EXPECT_EQ(View.LogLines[1].second, QStringLiteral("Die Verbindung zum Klimobox wurde getrennt."));
  EXPECT_EQ(View.LogLines[2], std::make_pair(LogColorInfo, AwaitingPortText(Port)));
  EXPECT_FALSE(acquisition.Klimo().Connected()) << "the port was closed";
  EXPECT_EQ(View.LostPorts, std::vector<int>{Port});
  const int stored = acquisition.Measurements().Count();

  StartSimulator();
  ASSERT_TRUE(ProcessEventsUntil([&] {
    acquisition.ReconnectTimerTick();
    return acquisition.ConnectionState() == csConnected;
  }));
  EXPECT_EQ(View.LogLines.back(), std::make_pair(LogColorInfo, ReconnectedText(Port)));
  ASSERT_TRUE(ProcessEventsUntil([&] { return acquisition.Measurements().Count() > stored; }))
      << "the store goes on where it was";
  EXPECT_TRUE(View.Errors.empty());
}

// The same acquisition over the recording fake of the serial platform, whose held reads catch
// the worker inside a poll at a moment the test chooses.
class AcquisitionFakeTest : public testing::Test {
protected:
  static constexpr int Port = 9; // /dev/ttyUSB8 by the fixed table; the fake has every path

  void SetUp() override { AnswerAsKlimobox(*Fake); }
  void TearDown() override {
    Fake->HoldReads(false);
    Acquisition.reset();
  }
  TAcquisition &Create() {
    Acquisition = std::make_unique<TAcquisition>(View, Fake);
    View.Acquisition = Acquisition.get();
    return *Acquisition;
  }
  // Connects with the worker held inside the first read of its first poll (the second poll
  // over all, the first one being the connect's own).
  void ConnectWithThePollHeld() {
    Fake->HoldReadsAfter(12, 2);
    Acquisition->Connect(Port);
    ASSERT_EQ(Acquisition->ConnectionState(), csConnected);
    ASSERT_TRUE(Fake->WaitForHeldRead());
  }
  bool WaitForIdleJob() {
    return ProcessEventsUntil([&] { return !Acquisition->Job().Running(); });
  }
  std::size_t Count(std::uint8_t command) const {
    const auto written = Fake->Written();
    return static_cast<std::size_t>(std::count(written.begin(), written.end(), command));
  }

  std::shared_ptr<TFakeSerialPlatform> Fake = std::make_shared<TFakeSerialPlatform>();
  TRecordingView View;
  std::unique_ptr<TAcquisition> Acquisition;
};

TEST_F(AcquisitionFakeTest, DisconnectInsideAPollWaitsForItDropsItsResultAndThenCloses) {
  View.MonitoringWanted = true;
  Create();
  ConnectWithThePollHeld();
  View.Calls.clear();
  View.States.clear();
  // The worker is inside a read; it may go on only once the disconnect has begun.
  View.OnDisconnecting = [&] { Fake->HoldReads(false); };

  Acquisition->Disconnect();
  EXPECT_EQ(Acquisition->ConnectionState(), csDisconnected);
  EXPECT_EQ(View.States.front(), csDisconnecting);
  EXPECT_FALSE(Acquisition->Job().Running());
  EXPECT_FALSE(Acquisition->Klimo().Connected());
  EXPECT_FALSE(Acquisition->PollTimer().isActive());
  EXPECT_TRUE(View.Calls.contains(QStringLiteral("ShowTrayIdleIcon")));
  EXPECT_EQ(
      View.LogLines.back(),
      std::make_pair(LogColorInfo, QStringLiteral("Die Verbindung zum Klimobox wurde getrennt.")));
  // The poll ran to its end before the port was closed, and nothing touched the port after.
  EXPECT_EQ(Count(13), 2U) << "both polls finished";
  // (The free-port monitor may look at the ports meanwhile: it never touches a handle.)
  std::vector<TFakeSerialCall> calls = Fake->Calls();
  std::erase_if(calls, [](const TFakeSerialCall &call) { return call.Kind == fcProbeDevice; });
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().Kind, fcClose) << "nothing touches the port after it was closed";
  for (const TFakeSerialCall &call : calls)
    EXPECT_EQ(call.Error, 0) << "call " << call.Kind;
  QCoreApplication::processEvents();
  EXPECT_EQ(Acquisition->Measurements().Count(), 0) << "the dropped result is never stored";

  const auto texts = Acquisition->LatestValueTexts();
  EXPECT_EQ(texts.Temperature, QStringLiteral("unbekannt"));
  EXPECT_EQ(texts.Switch, QStringLiteral("unbekannt"));
  EXPECT_EQ(texts.Count, QStringLiteral("0"));
  EXPECT_TRUE(Acquisition->FreePorts().Active());
  Acquisition->FreePorts().SetActive(false);
}

TEST_F(AcquisitionFakeTest, ATickDuringARunningPollIsSkipped) {
  Create();
  ConnectWithThePollHeld();
  EXPECT_NO_THROW(Acquisition->PollTimerTick());
  Fake->HoldReads(false);
  ASSERT_TRUE(WaitForIdleJob());
  QCoreApplication::processEvents();
  EXPECT_EQ(Acquisition->Measurements().Count(), 1);
  EXPECT_EQ(Count(12), 2U) << "the tick started no poll of its own";
}

TEST_F(AcquisitionFakeTest, AFailedDisconnectStaysConnectedAndTheNextOneFinishes) {
  Create();
  Acquisition->Connect(Port);
  ASSERT_TRUE(WaitForIdleJob());
  View.States.clear();
  View.LogLines.clear();
  Fake->FailNext(fcClose, EIO);

  Acquisition->Disconnect();
  EXPECT_EQ(View.Errors, QStringList{QStringLiteral(
                             "Die Verbindung zum Klimobox konnte nicht getrennt werden.")});
  EXPECT_EQ(Acquisition->ConnectionState(), csConnected);
  EXPECT_EQ(View.States, (std::vector<TConnectionState>{csDisconnecting, csConnected}))
      << "the disconnect button is enabled again";
  EXPECT_TRUE(Acquisition->PollTimer().isActive());
  EXPECT_TRUE(View.LogLines.empty());

  // The failed close released the port: the next disconnect has nothing left to close and ends
  // the connection instead of failing again.
  Fake->ClearCalls();
  Acquisition->Disconnect();
  EXPECT_EQ(View.Errors.size(), 1);
  EXPECT_EQ(Acquisition->ConnectionState(), csDisconnected);
  EXPECT_FALSE(Acquisition->PollTimer().isActive());
  EXPECT_EQ(Fake->CallCount(fcClose), 0U);
  EXPECT_EQ(
      View.LogLines.back(),
      std::make_pair(LogColorInfo, QStringLiteral("Die Verbindung zum Klimobox wurde getrennt.")));
}

TEST_F(AcquisitionFakeTest, MissingRightsToTheSerialDevicesAreExplainedOnce) {
  Fake->SetError(fcOpen, EACCES);
  Create();
  Acquisition->Connect(Port);
  Acquisition->Connect(Port);

  // The box, shown at each attempt, says it all: what failed, why and what to do.
  const QString refused = QStringLiteral("Die angegebene Schnittstelle konnte nicht geöffnet "
                                         "werden.\n\nGrund: %1 (Systemfehler %2).\n\n")
                              .arg(QString::fromLocal8Bit(std::strerror(EACCES)))
                              .arg(EACCES) +
                          SerialAccessDeniedText();
  EXPECT_EQ(View.Errors, (QStringList{refused, refused}));
  EXPECT_TRUE(refused.contains(QStringLiteral("sudo usermod -aG dialout")));
  const QString reason = QStringLiteral("Die Schnittstelle COM9 konnte nicht geöffnet werden: %1 "
                                        "(Systemfehler %2).")
                             .arg(QString::fromLocal8Bit(std::strerror(EACCES)))
                             .arg(EACCES);
  ASSERT_EQ(View.LogLines.size(), 3U);
  EXPECT_EQ(View.LogLines[0], std::make_pair(LogColorError, reason));
  EXPECT_EQ(View.LogLines[1].first, LogColorError);
  EXPECT_TRUE(View.LogLines[1].second.contains(QStringLiteral("Gruppe dialout")))
      << View.LogLines[1].second.toStdString();
  EXPECT_EQ(View.LogLines[2], std::make_pair(LogColorError, reason)) << "the hint comes once";
  EXPECT_EQ(Acquisition->ConnectionState(), csDisconnected);
}

// A port that another program holds is named as such in the log, in our words rather than the
// system's "Device or resource busy".
TEST_F(AcquisitionFakeTest, APortInUseByAnotherProgramIsLoggedAsSuch) {
  Fake->SetError(fcOpen, EBUSY);
  Create();
  Acquisition->Connect(Port);
  EXPECT_EQ(View.Errors, QStringList{QStringLiteral(
                             "Die angegebene Schnittstelle konnte nicht geöffnet werden.\n\n"
                             "Grund: Sie wird von einem anderen Programm benutzt (Systemfehler "
                             "16).")});
  EXPECT_EQ(View.LogLines,
            (std::vector<std::pair<TColor, QString>>{
                {LogColorError, QStringLiteral("Die Schnittstelle COM9 konnte nicht geöffnet "
                                               "werden: Sie wird von einem anderen Programm "
                                               "benutzt (Systemfehler 16).")}}));
}

// The port as the fake knows it.
std::string FakePath(TFakeSerialPlatform &fake, int port) { return *fake.PortDevicePath(port); }

// A device unplugged during a poll ends the connection with the calls of "Trennen" and a red line
// naming the port, never the endless "communication error" of a box that answers wrongly. Only
// with reconnecting on does the acquisition then wait for the port.
TEST_F(AcquisitionFakeTest, AnUnpluggedDeviceIsDisconnectedLikeTrennenAndLogged) {
  for (const bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "reconnecting" : "not reconnecting");
    View.LostPorts.clear();
    View.Errors.clear();
    View.MonitoringWanted = true;
    Create();
    Acquisition->SetReconnectAfterLoss(reconnect);
    Fake->Plug(FakePath(*Fake, Port));
    ConnectWithThePollHeld();
    View.Calls.clear();
    View.LogLines.clear();
    const std::size_t modemLineCalls = Fake->CallCount(fcSetModemLine);

    Fake->Unplug(FakePath(*Fake, Port));
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return Acquisition->ConnectionState() == csDisconnected; }));
    Fake->HoldReads(false);

    std::vector<std::pair<TColor, QString>> expected = {
        {LogColorError, DeviceLostText(Port)},
        {LogColorInfo, QStringLiteral("Die Verbindung zum Klimobox wurde getrennt.")}};
    if (reconnect)
      expected.emplace_back(LogColorInfo, AwaitingPortText(Port));
    EXPECT_EQ(View.LogLines, expected);
    EXPECT_TRUE(View.Errors.empty()) << "no box to click away";
    EXPECT_EQ(Fake->CallCount(fcSetModemLine), modemLineCalls) << "no handshake was tried";
    EXPECT_EQ(Fake->OpenCount(), 0U);
    EXPECT_FALSE(Acquisition->PollTimer().isActive());
    EXPECT_GT(View.Calls.indexOf(QStringLiteral("DeviceLost")),
              View.Calls.indexOf(QStringLiteral("ShowTrayIdleIcon")))
        << "the view hears of the loss once the disconnect is done";
    EXPECT_EQ(View.LostPorts, std::vector<int>{Port});
    EXPECT_TRUE(Acquisition->FreePorts().Active()) << "the monitor shows when it comes back";
    EXPECT_EQ(Acquisition->ReconnectTimer().isActive(), reconnect);
    EXPECT_EQ(Acquisition->AwaitedPort(), reconnect ? std::optional<int>(Port) : std::nullopt);
    Acquisition->FreePorts().SetActive(false);
    Acquisition.reset();
  }
}

// Waiting for a lost port: nothing is opened while it is missing; a box that is back but does not
// answer yet is logged once and tried again; the box that answers is connected and the session
// goes on with its records and its rules' state.
TEST_F(AcquisitionFakeTest, ALostPortIsConnectedAgainWhenItIsBackAndTheSessionGoesOn) {
  Create();
  Acquisition->SetReconnectAfterLoss(true);
  Acquisition->Connect(Port);
  ASSERT_TRUE(ProcessEventsUntil([&] { return Acquisition->Measurements().Count() == 1; }));
  Fake->Unplug(FakePath(*Fake, Port));
  Acquisition->PollTimerTick();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Acquisition->ConnectionState() == csDisconnected; }));
  ASSERT_EQ(Acquisition->AwaitedPort(), Port);

  Fake->ClearCalls();
  View.Calls.clear();
  View.LogLines.clear();
  Acquisition->ReconnectTimerTick();
  EXPECT_EQ(Fake->CallCount(fcOpen), 0U) << "a missing port is only looked at";
  EXPECT_TRUE(View.LogLines.empty());

  Fake->Plug(FakePath(*Fake, Port));
  Fake->ClearReplies(); // back, but not answering yet
  Acquisition->ReconnectTimerTick();
  Acquisition->ReconnectTimerTick();
  EXPECT_EQ(Fake->CallCount(fcOpen), 2U);
  EXPECT_EQ(View.LogLines, (std::vector<std::pair<TColor, QString>>{
                               {LogColorError, QStringLiteral("Der Klimobox antwortet nicht.")}}))
      << "the first failure is logged, and only that one";
  EXPECT_TRUE(View.Errors.empty());
  EXPECT_EQ(Acquisition->ConnectionState(), csDisconnected);
  EXPECT_TRUE(Acquisition->ReconnectTimer().isActive());

  AnswerAsKlimobox(*Fake);
  View.Calls.clear();
  View.SelectedPorts.clear();
  Acquisition->ReconnectTimerTick();
  ASSERT_EQ(Acquisition->ConnectionState(), csConnected);
  EXPECT_EQ(View.LogLines.back(), std::make_pair(LogColorInfo, ReconnectedText(Port)));
  EXPECT_EQ(View.SelectedPorts, std::vector<int>{Port}) << "the port list shows the port";
  EXPECT_FALSE(View.Calls.contains(QStringLiteral("ResetFireCounts")));
  EXPECT_FALSE(Acquisition->FirstPollAfterConnect()) << "the rules go on from their last values";
  EXPECT_EQ(Acquisition->Measurements().Count(), 1) << "the record of before the loss stays";
  EXPECT_FALSE(Acquisition->ReconnectTimer().isActive());
  EXPECT_FALSE(Acquisition->AwaitedPort().has_value());
  ASSERT_TRUE(ProcessEventsUntil([&] { return Acquisition->Measurements().Count() == 2; }));
  EXPECT_TRUE(View.Errors.empty());
}

// A network port is named by its address, and a name that did not resolve by the resolver's
// reason (a negative code, which strerror would call "Unknown error").
TEST(PortOpenFailureTexts, NameANetworkPortAndTheResolversReason) {
  const TPortAddress port = TPortAddress::Network(QStringLiteral("pi.local"), 3001);
  const QString reason = QStringLiteral("%1 (Systemfehler %2)")
                             .arg(QString::fromLocal8Bit(::gai_strerror(EAI_NONAME)))
                             .arg(EAI_NONAME);
  EXPECT_EQ(PortOpenFailureText(port, EAI_NONAME),
            QStringLiteral("Die Schnittstelle rfc2217://pi.local:3001 konnte nicht geöffnet "
                           "werden: %1.")
                .arg(reason));
  EXPECT_EQ(PortOpenFailureMessage(EAI_NONAME),
            QStringLiteral("Die angegebene Schnittstelle konnte nicht geöffnet werden.\n\nGrund: "
                           "%1.")
                .arg(reason));
  EXPECT_TRUE(DeviceLostText(port).startsWith(
      QStringLiteral("Die Schnittstelle rfc2217://pi.local:3001 ist nicht mehr vorhanden")));
}

} // namespace
