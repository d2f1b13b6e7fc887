#include "acquisition/PollEngine.h"

#include "device/Klimo.h"
#include "device_testing/FakeKlimoClock.h"
#include "device_testing/FakeSerialPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace {

// Appends count copies of a command byte.
void Repeat(std::vector<std::uint8_t> &bytes, std::uint8_t command, int count) {
  bytes.insert(bytes.end(), static_cast<std::size_t>(count), command);
}

// The command bytes of one complete read of every channel.
std::vector<std::uint8_t> OneReadSequence(bool outputOn) {
  std::vector<std::uint8_t> bytes = {12, static_cast<std::uint8_t>(outputOn ? 10 : 11)};
  Repeat(bytes, 22, 8);  // temperature
  Repeat(bytes, 21, 8);  // light
  Repeat(bytes, 20, 8);  // voltage
  Repeat(bytes, 23, 8);  // resistance
  Repeat(bytes, 26, 5);  // switch
  Repeat(bytes, 24, 21); // start of the noise series, then 20 readings
  Repeat(bytes, 16, 1);
  Repeat(bytes, 25, 5); // battery
  Repeat(bytes, 13, 1);
  return bytes;
}

// A connected driver on the recording fake; every command has a valid default reply.
class PollEngineTest : public testing::Test {
protected:
  void SetUp() override {
    Platform->SetDefaultReply(1, 0x20);
    for (const std::uint8_t command : {10, 11, 12, 13, 14, 16, 17})
      Platform->SetDefaultReply(command, 0);
    Platform->SetDefaultReply(22, 128); // 25.16 °C
    Platform->SetDefaultReply(21, 128); // 162 lx
    Platform->SetDefaultReply(20, 51);  // 0.8 V
    Platform->SetDefaultReply(23, 255); // open circuit
    Platform->SetDefaultReply(26, 1);   // open
    Platform->SetDefaultReply(24, 20);  // 24 %
    Platform->SetDefaultReply(25, 36);  // 4.0 V
    Klimo.Connect();
    Platform->ClearWritten();
  }

  std::shared_ptr<TFakeSerialPlatform> Platform = std::make_shared<TFakeSerialPlatform>();
  TKlimo Klimo{Platform, TFakeKlimoClock().Clock()};
  TPollEngine Engine{Klimo};
};

TEST_F(PollEngineTest, OnePollSendsTheSixtySevenCommandsInOrder) {
  ASSERT_TRUE(Engine.PollDevice());
  const auto expected = OneReadSequence(false);
  EXPECT_EQ(expected.size(), 67U);
  EXPECT_EQ(Platform->Written(), expected);
  EXPECT_EQ(Klimo.Phase(), kpDone);
}

TEST_F(PollEngineTest, TheWantedOutputStateIsSentWithEveryPoll) {
  Klimo.SetOutput(true);
  ASSERT_TRUE(Engine.PollDevice());
  EXPECT_EQ(Platform->Written(), OneReadSequence(true));
}

TEST_F(PollEngineTest, MeasurementTakesTheDriversValuesAndTheGivenTime) {
  ASSERT_TRUE(Engine.PollDevice());
  const TMeasurement measurement = MeasurementFromDriver(Klimo, 45000.25);
  EXPECT_EQ(measurement.Time, 45000.25);
  EXPECT_NEAR(measurement.Temperature, 25.16, 0.005);
  EXPECT_NEAR(measurement.LightExposure, 162.0, 0.05);
  EXPECT_DOUBLE_EQ(measurement.NoiseExposure, 24.0);
  EXPECT_DOUBLE_EQ(measurement.Voltage, 51 / 255.0 * 4);
  EXPECT_EQ(measurement.Resistance, -1.0);
  EXPECT_TRUE(measurement.SwitchOpen);
  EXPECT_DOUBLE_EQ(Klimo.BatteryVoltage(), 4.0);
}

TEST_F(PollEngineTest, MeasurementBeforeAnyPollRaisesTheDriversError) {
  EXPECT_THROW(MeasurementFromDriver(Klimo, 0), EValueNotValid);
  Klimo.Disconnect();
  EXPECT_THROW(MeasurementFromDriver(Klimo, 0), ENotConnected);
}

// The job's result: the values read, or the cause of the failure for the debug log.
TEST_F(PollEngineTest, PollHandsBackTheValuesOrTheCause) {
  const TPollResult read = Engine.Poll();
  ASSERT_TRUE(read.Succeeded());
  EXPECT_NEAR(read.Values.Temperature, 25.16, 0.005);
  EXPECT_EQ(read.Values.Resistance, -1.0);
  EXPECT_TRUE(read.Values.SwitchOpen);
  EXPECT_DOUBLE_EQ(read.BatteryVoltage, 4.0);

  const struct {
    const char *Name;
    std::vector<TFakeReply> TemperatureReplies;
    std::vector<TFakeReply> HandshakeReplies;
    int ReadError;
    TPollFailureKind Kind;
  } rows[] = {
      {"no reply, twice", {NoReply, NoReply}, {}, 0, pfNoResponse},
      {"a wrong handshake", {0}, {0x21}, 0, pfInvalidAnswer},
      {"invalid sensor data, twice", {255, 255}, {}, 0, pfInvalidAnswer},
      {"a refused read", {}, {}, EAGAIN, pfIoError},
      {"an unplugged box", {}, {}, EIO, pfDeviceLost},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    if (!Klimo.Connected())
      Klimo.Connect();
    Platform->QueueReplies(22, row.TemperatureReplies);
    Platform->QueueReplies(1, row.HandshakeReplies);
    Platform->SetError(fcRead, row.ReadError);
    const TPollResult result = Engine.Poll();
    Platform->SetError(fcRead, 0);
    ASSERT_FALSE(result.Succeeded());
    EXPECT_EQ(result.Failure->Kind, row.Kind);
    EXPECT_EQ(result.Failure->SystemError, row.ReadError);
    EXPECT_FALSE(result.Failure->Message.isEmpty());
    EXPECT_FALSE(PollFailureDescription(*result.Failure).isEmpty());
    Klimo.Disconnect();
  }
}

// How the first attempt goes wrong, and what the handshake answers: the poll's outcome and the
// bytes it sent.
struct RetryCase {
  const char *Name;
  std::vector<TFakeReply> TemperatureReplies; // the first replies to 22, then the default
  std::vector<TFakeReply> HandshakeReplies;   // replies to 1, then the default 0x20
  bool Succeeds;
  int ReadAttempts;
};

class PollEngineRetryTest : public PollEngineTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(PollEngineRetryTest, AtMostOneHandshakeAndTwoReadSequences) {
  const RetryCase &row = GetParam();
  Platform->QueueReplies(22, row.TemperatureReplies);
  Platform->QueueReplies(1, row.HandshakeReplies);
  EXPECT_EQ(Engine.PollDevice(), row.Succeeds);

  // The first attempt stops at the first temperature reading that went wrong.
  std::vector<std::uint8_t> expected = {12, 11, 22};
  if (row.ReadAttempts > 0) {
    expected.push_back(1);
    if (row.ReadAttempts == 2) {
      const auto second = OneReadSequence(false);
      if (row.Succeeds)
        expected.insert(expected.end(), second.begin(), second.end());
      else
        expected.insert(expected.end(), {12, 11, 22}); // fails the same way again
    }
  }
  EXPECT_EQ(Platform->Written(), expected);
  if (row.Succeeds) {
    EXPECT_NEAR(Klimo.Temperature(), 25.16, 0.005);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PollEngineRetryTest,
    testing::Values(RetryCase{"NoReplyThenRetrySucceeds", {NoReply}, {}, true, 2},
                    RetryCase{"InvalidSensorByteThenRetrySucceeds", {255}, {}, true, 2},
                    RetryCase{
                        "HandshakeUnansweredFailsAfterOneAttempt", {NoReply}, {NoReply}, false, 1},
                    RetryCase{"WrongHandshakeFailsAfterOneAttempt", {0}, {0x21}, false, 1},
                    RetryCase{"RetryFailsTooGivesUp", {NoReply, NoReply}, {}, false, 2}),
    [](const testing::TestParamInfo<RetryCase> &info) { return std::string(info.param.Name); });

TEST_F(PollEngineTest, ReadAllValuesAndTryHandshakeReportInsteadOfRaising) {
  Platform->QueueReplies(26, {2}); // a switch reply out of range
  EXPECT_FALSE(Engine.ReadAllValues());
  Platform->QueueReplies(1, {0x21});
  EXPECT_FALSE(Engine.TryHandshake());
  EXPECT_TRUE(Engine.TryHandshake());
  Klimo.Disconnect();
  EXPECT_FALSE(Engine.ReadAllValues()); // ENotConnected
  EXPECT_FALSE(Engine.PollDevice());
}

// A port that the system reports as gone in the middle of a poll: the poll fails there, and no
// handshake follows (it could only fail the same way, and an unplugged box is no box out of
// step). A box that merely stops answering still gets its handshake.
TEST_F(PollEngineTest, ALostPortFailsThePollWithoutAHandshake) {
  const struct {
    const char *Name;
    int Error;
    bool Lost;
  } rows[] = {
      {"unplugged (EIO)", EIO, true},
      {"gone (ENODEV)", ENODEV, true},
      {"a read that merely failed", EAGAIN, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    if (!Klimo.Connected())
      Klimo.Connect();
    Platform->ClearCalls();
    Platform->SetError(fcRead, row.Error);
    EXPECT_FALSE(Engine.PollDevice());
    Platform->SetError(fcRead, 0);
    EXPECT_EQ(Klimo.DeviceLost(), row.Lost);
    EXPECT_EQ(Platform->CallCount(fcSetModemLine) + Platform->CallCount(fcPurgeInput) > 0,
              !row.Lost)
        << "the handshake pulses RTS and purges";
    Klimo.Disconnect();
  }
}

} // namespace
