#include "acquisition/Job.h"
#include "acquisition/PollEngine.h"
#include "common/TestEventLoop.h"
#include "device/Klimo.h"
#include "klimobox-sim/KlimoboxSimulator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

// A simulated box on a pseudo-terminal in a ports directory of its own, and the driver that
// reaches it the way the program does: COM<n> resolved through KLIMO_ZAZAVER_PORTS.
class PollEngineSimulatorTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    setenv("KLIMO_ZAZAVER_PORTS", Dir.path().toUtf8().constData(), 1);
    Options.Port = 7;
    Options.PortsDir = Dir.path().toStdString();
  }
  void TearDown() override { unsetenv("KLIMO_ZAZAVER_PORTS"); }

  TKlimoboxSimulator &StartSimulator() {
    Simulator = std::make_unique<TKlimoboxSimulator>(Options);
    Simulator->Start();
    return *Simulator;
  }
  void Connect() {
    Klimo.SetPort(Options.Port);
    Klimo.Connect();
  }
  // The command bytes since the connection's handshake.
  std::vector<std::uint8_t> CommandsAfterConnect() const {
    auto commands = Simulator->ReceivedCommands();
    commands.erase(commands.begin());
    return commands;
  }

  QTemporaryDir Dir;
  TSimulatorOptions Options;
  std::unique_ptr<TKlimoboxSimulator> Simulator;
  TKlimo Klimo;
  TPollEngine Engine{Klimo};
};

TEST_F(PollEngineSimulatorTest, PollsTheModelledRoom) {
  StartSimulator();
  Connect();
  ASSERT_TRUE(Engine.PollDevice());
  EXPECT_EQ(CommandsAfterConnect().size(), 67U);
  const TMeasurement measurement = MeasurementFromDriver(Klimo, 1);
  EXPECT_GT(measurement.Temperature, 15);
  EXPECT_LT(measurement.Temperature, 27);
  EXPECT_GT(measurement.LightExposure, 0.5);
  EXPECT_GE(measurement.NoiseExposure, 0);
  EXPECT_LE(measurement.NoiseExposure, 100);
  EXPECT_GT(Klimo.BatteryVoltage(), 3.5);
  Klimo.Disconnect();
}

TEST_F(PollEngineSimulatorTest, InvalidSensorByteTakesTheHandshakeAndRetryPath) {
  Options.Script = TSimulatorScript::Parse("temperature 255 128\nat-end hold");
  StartSimulator();
  Connect();
  ASSERT_TRUE(Engine.PollDevice());
  const auto commands = CommandsAfterConnect();
  ASSERT_EQ(commands.size(), 4U + 67U);
  EXPECT_EQ(std::vector<std::uint8_t>(commands.begin(), commands.begin() + 5),
            (std::vector<std::uint8_t>{12, 11, 22, 1, 12}));
  EXPECT_NEAR(Klimo.Temperature(), 25.16, 0.005);
}

// Poll numbers count every read sequence: a program poll that needs its retry uses two.
TEST_F(PollEngineSimulatorTest, FailedPollsCountEveryAttempt) {
  Options.FailPolls = {1, 3, 4};
  StartSimulator();
  Connect();
  EXPECT_TRUE(Engine.PollDevice());  // 1 fails, 2 succeeds
  EXPECT_FALSE(Engine.PollDevice()); // 3 and 4 fail
  EXPECT_TRUE(Engine.PollDevice());  // 5
  EXPECT_EQ(Simulator->Polls(), 5U);
  Klimo.Disconnect();
}

TEST_F(PollEngineSimulatorTest, WrongHandshakeReplyRefusesTheConnection) {
  Options.BadHandshake = true;
  StartSimulator();
  Klimo.SetPort(Options.Port);
  EXPECT_THROW(Klimo.Connect(), ECouldNotConnect);
  EXPECT_FALSE(Klimo.Connected());
}

// The box falls silent in the middle of the temperature readings: this poll fails after the
// read time-outs, the driver stays usable, and disconnecting works.
TEST_F(PollEngineSimulatorTest, BoxThatStopsAnsweringCostsOneFailedPoll) {
  Options.StopAfter = 1 + 67 + 10; // the handshake, one good poll, ten bytes of the next
  StartSimulator();
  Connect();
  ASSERT_TRUE(Engine.PollDevice());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(Engine.PollDevice());
  // One unanswered read (500 ms) and one unanswered handshake (200 ms pause + 500 ms); the
  // bound only guards against a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_TRUE(Klimo.Connected());
  EXPECT_NO_THROW(Klimo.Disconnect());
}

TEST_F(PollEngineSimulatorTest, UnpluggedBoxIsAFailedPollAndACleanDisconnect) {
  StartSimulator();
  Connect();
  Simulator->Stop();
  EXPECT_FALSE(Engine.PollDevice());
  EXPECT_NO_THROW(Klimo.Disconnect());
  EXPECT_FALSE(Klimo.Connected());
}

// The real situation: the poll runs on the job's worker and the box vanishes in the middle of it.
TEST_F(PollEngineSimulatorTest, UnpluggingDuringAPollOnTheWorker) {
  StartSimulator();
  Connect();
  TJob job;
  job.SetProcedure([this] { return Engine.Poll(); });
  std::optional<TPollResult> finished;
  job.SetOnFinished([&](TJob &, const TPollResult &result) { finished = result; });
  job.Start();
  ASSERT_TRUE(Simulator->WaitForCommands(1 + 20, 10s));
  Simulator->Stop();
  ASSERT_TRUE(ProcessEventsUntil([&] { return finished.has_value(); }, 30s));
  ASSERT_FALSE(finished->Succeeded());
  EXPECT_EQ(finished->Failure->Kind, pfDeviceLost);
  EXPECT_NO_THROW(Klimo.Disconnect());
}

} // namespace
