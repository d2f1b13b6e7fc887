#include "acquisition/Acquisition.h"

#include "acquisition/Job.h"
#include "common/TestEventLoop.h"
#include "device/Klimo.h"
#include "device/Serial.h"
#include "klimobox-sim/KlimoboxSimulator.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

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
  }
  void FillPortCombo() override { Calls.push_back(QStringLiteral("FillPortCombo")); }
  void UpdateFileMenu() override { Calls.push_back(QStringLiteral("UpdateFileMenu")); }
  void UpdateLatestValues() override { Calls.push_back(QStringLiteral("UpdateLatestValues")); }
  void UpdateStatusBar() override { Calls.push_back(QStringLiteral("UpdateStatusBar")); }
  void ResetFireCounts() override { Calls.push_back(QStringLiteral("ResetFireCounts")); }
  void UpdateChart() override { Calls.push_back(QStringLiteral("UpdateChart")); }
  void UpdateChartAfterPoll() override { Calls.push_back(QStringLiteral("UpdateChartAfterPoll")); }
  void EvaluateEvents() override {
    Calls.push_back(QStringLiteral("EvaluateEvents"));
    FirstPollSeen.push_back(Acquisition->FirstPollAfterConnect());
  }
  void AdvanceTrayAnimation() override { Calls.push_back(QStringLiteral("AdvanceTrayAnimation")); }
  void ShowTrayIdleIcon() override { Calls.push_back(QStringLiteral("ShowTrayIdleIcon")); }

  TAcquisition *Acquisition = nullptr;
  std::optional<int> Interval = 1;
  bool MonitoringWanted = false;
  QStringList Calls;
  std::vector<std::pair<TColor, QString>> LogLines;
  QStringList Errors;
  std::vector<TConnectionState> States;
  std::vector<bool> FirstPollSeen;
};

class AcquisitionTest : public testing::Test {
protected:
  static constexpr int Port = 9;

  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    setenv("KLIMO_ZAZAVER_PORTS", Dir.path().toUtf8().constData(), 1);
    Options.Port = Port;
    Options.PortsDir = Dir.path().toStdString();
  }
  void TearDown() override {
    Acquisition.reset();
    Simulator.reset();
    unsetenv("KLIMO_ZAZAVER_PORTS");
    QLocale::setDefault(QLocale::c());
  }

  void StartSimulator() {
    Simulator = std::make_unique<TKlimoboxSimulator>(Options);
    Simulator->Start();
  }
  TAcquisition &Create() {
    Acquisition = std::make_unique<TAcquisition>(View);
    View.Acquisition = Acquisition.get();
    return *Acquisition;
  }
  bool WaitForIdleJob() {
    return ProcessEventsUntil([&] { return !Acquisition->Job().Running(); });
  }
  // Whether COM<Port> opens exclusively right now, i.e. nobody holds it.
  bool PortIsFree() const {
    for (const TFreeComPort &port : FindFreeComPorts(Port, Port))
      if (port.Number() == Port)
        return true;
    return false;
  }

  QTemporaryDir Dir;
  TSimulatorOptions Options;
  std::unique_ptr<TKlimoboxSimulator> Simulator;
  TRecordingView View;
  std::unique_ptr<TAcquisition> Acquisition;
};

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
  EXPECT_EQ(View.Calls,
            (QStringList{"UpdateFileMenu", "UpdateLatestValues", "UpdateStatusBar",
                         "UpdateChartAfterPoll", "EvaluateEvents", "AdvanceTrayAnimation"}));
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

  EXPECT_EQ(View.Errors, QStringList{QString::fromUtf8(failure.Message)});
  EXPECT_EQ(acquisition.ConnectionState(), csDisconnected);
  EXPECT_EQ(View.States.back(), csDisconnected);
  EXPECT_FALSE(acquisition.Klimo().Connected());
  EXPECT_FALSE(acquisition.PollTimer().isActive());
  EXPECT_TRUE(View.LogLines.empty());
  EXPECT_TRUE(acquisition.FreePorts().Active()) << "monitoring is back on while the page is shown";
  acquisition.FreePorts().SetActive(false);
  EXPECT_TRUE(PortIsFree());
}

const TConnectFailure ConnectFailures[] = {
    {"NoAnswer", [](TSimulatorOptions &o) { o.StopAfter = 0; }, 0, "Der Klimobox antwortet nicht."},
    {"WrongHandshake", [](TSimulatorOptions &o) { o.BadHandshake = true; }, 0,
     "Es konnte keine Verbindung zum Klimobox aufgebaut werden."},
    {"PortMissing", [](TSimulatorOptions &) {}, 1,
     "Die angegebene Schnittstelle konnte nicht geöffnet werden."},
};

INSTANTIATE_TEST_SUITE_P(Failures, AcquisitionConnectFailureTest,
                         testing::ValuesIn(ConnectFailures),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(AcquisitionTest, AFailedPollWritesOneRedLineAndNothingElse) {
  // The first poll is the synchronous one while connecting; the job's poll and its retry fail.
  Options.FailPolls = {2, 3};
  StartSimulator();
  TAcquisition &acquisition = Create();
  acquisition.Connect(Port);
  ASSERT_EQ(acquisition.ConnectionState(), csConnected);
  View.Calls.clear();
  View.LogLines.clear();

  ASSERT_TRUE(WaitForIdleJob());
  EXPECT_EQ(View.Calls, QStringList{"Log"});
  ASSERT_EQ(View.LogLines.size(), 1U);
  EXPECT_EQ(View.LogLines[0].first, LogColorError);
  EXPECT_EQ(View.LogLines[0].second,
            QStringLiteral("Bei der Kommunikation mit dem Klimobox ist ein Fehler aufgetreten!"));
  EXPECT_EQ(acquisition.Measurements().Count(), 0);
  EXPECT_TRUE(acquisition.FirstPollAfterConnect()) << "a failed poll leaves the flag alone";
}

TEST_F(AcquisitionTest, DisconnectWhilePollingDropsThatResultAndClosesThePort) {
  Options.Baud = 9600; // a poll takes about 160 ms, long enough to disconnect inside it
  StartSimulator();
  View.MonitoringWanted = true;
  TAcquisition &acquisition = Create();
  acquisition.Connect(Port);
  ASSERT_EQ(acquisition.ConnectionState(), csConnected);
  ASSERT_TRUE(acquisition.Job().Running());
  View.Calls.clear();
  View.States.clear();

  acquisition.Disconnect();
  EXPECT_EQ(acquisition.ConnectionState(), csDisconnected);
  EXPECT_EQ(View.States.front(), csDisconnecting);
  EXPECT_FALSE(acquisition.Job().Running());
  EXPECT_FALSE(acquisition.Klimo().Connected());
  EXPECT_FALSE(acquisition.PollTimer().isActive());
  EXPECT_TRUE(View.Calls.contains(QStringLiteral("ShowTrayIdleIcon")));
  EXPECT_EQ(
      View.LogLines.back(),
      std::make_pair(LogColorInfo, QStringLiteral("Die Verbindung zum Klimobox wurde getrennt.")));
  QCoreApplication::processEvents();
  EXPECT_EQ(acquisition.Measurements().Count(), 0) << "the dropped result is never stored";

  const auto texts = acquisition.LatestValueTexts();
  EXPECT_EQ(texts.Temperature, QStringLiteral("unbekannt"));
  EXPECT_EQ(texts.Switch, QStringLiteral("unbekannt"));
  EXPECT_EQ(texts.Count, QStringLiteral("0"));
  EXPECT_TRUE(acquisition.FreePorts().Active());
  acquisition.FreePorts().SetActive(false);
  EXPECT_TRUE(PortIsFree());
}

TEST_F(AcquisitionTest, ATickDuringARunningPollIsSkipped) {
  Options.Baud = 9600;
  StartSimulator();
  TAcquisition &acquisition = Create();
  acquisition.Connect(Port);
  ASSERT_TRUE(acquisition.Job().Running());
  EXPECT_NO_THROW(acquisition.PollTimerTick());
  ASSERT_TRUE(WaitForIdleJob());
  QCoreApplication::processEvents();
  EXPECT_EQ(acquisition.Measurements().Count(), 1);
}

TEST_F(AcquisitionTest, UnpluggingCostsFailedPollsAndStillDisconnectsCleanly) {
  StartSimulator();
  TAcquisition &acquisition = Create();
  acquisition.Connect(Port);
  ASSERT_TRUE(WaitForIdleJob());
  ASSERT_EQ(acquisition.Measurements().Count(), 1);

  Simulator->Stop();
  View.LogLines.clear();
  acquisition.PollTimerTick();
  ASSERT_TRUE(WaitForIdleJob());
  ASSERT_EQ(View.LogLines.size(), 1U);
  EXPECT_EQ(View.LogLines[0].first, LogColorError);
  EXPECT_EQ(acquisition.Measurements().Count(), 1);

  acquisition.Disconnect();
  EXPECT_EQ(acquisition.ConnectionState(), csDisconnected);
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

TEST_F(AcquisitionTest, ChargingSwitchesOffAtFourVolts) {
  Options.Script = TSimulatorScript::Parse("battery 36\n"); // 36 / 10 + 0.4 = 4.0 V
  StartSimulator();
  TAcquisition &acquisition = Create();
  acquisition.Connect(Port);
  ASSERT_TRUE(WaitForIdleJob());
  EXPECT_EQ(acquisition.Klimo().BatteryVoltage(), 4.0);
  EXPECT_FALSE(acquisition.Klimo().Charging());
}

} // namespace
