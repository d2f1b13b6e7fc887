/*
 * Tests the Klimo driver against a fake serial platform and a fake clock, so that every byte
 * written, every port call and every pause can be checked without hardware. The fixture answers
 * the handshake, and each test queues replies per command byte before it calls a measurement or
 * output method. The tests cover connecting and its failures, the rule that nearly every call
 * needs a connection, measurement parameters, cached values and their validity bits, the output
 * and phase commands, the charging line, and closing. Two more tests check that Delay waits at
 * least the given time, on the fake clock and on the real one.
 */
#include "device/Klimo.h"

#include "device/Serial.h"
#include "device_testing/FakeKlimoClock.h"
#include "device_testing/FakeSerialPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

// The Klimobox on the fake platform: it answers the handshake, everything else is scripted by
// the test. The driver's pauses pass on a fake clock.
class TKlimoTest : public testing::Test {
protected:
  std::shared_ptr<TFakeSerialPlatform> FFake = std::make_shared<TFakeSerialPlatform>();
  TFakeKlimoClock FClock;
  // Declared after FFake and FClock because members are built in declaration order and the driver
  // is constructed from both.
  TKlimo FKlimo{FFake, FClock.Clock()};

  // Every Connect in these tests succeeds unless a test queues another reply for command 1 or
  // makes a platform call fail.
  void SetUp() override { AnswerHandshake(); }

  void AnswerHandshake() { FFake->SetDefaultReply(1, 0x20); }

  // Clearing the recorded calls and written bytes after connecting means later checks see only the
  // traffic of the step under test.
  void Connect() {
    FKlimo.Connect();
    FFake->ClearCalls();
    FFake->ClearWritten();
  }

  // Replies to a command, one per sample.
  void Replies(std::uint8_t command, const std::vector<TFakeReply> &replies) {
    FFake->QueueReplies(command, replies);
  }
};

// Port 3 must open the device path that ComPortDevicePath gives for "COM3", which is the first
// recorded call.
TEST_F(TKlimoTest, ConnectSetsTheLineUpAndShakesHands) {
  FKlimo.SetPort(3);
  FKlimo.Connect();
  ASSERT_TRUE(FKlimo.Connected());

  const std::vector<TFakeSerialCall> calls = FFake->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().Path, ComPortDevicePath("COM3"));

  // Open writes the flag word, then baud rate, parity, data bits and stop bits follow.
  const std::vector<TFakeSerialCall> settings = FFake->CallsOf(fcSetLineSettings);
  ASSERT_EQ(settings.size(), 5u);
  EXPECT_EQ(settings[1].Settings.BaudRate, 9600u);
  EXPECT_EQ(settings[2].Settings.Parity, paNone);
  EXPECT_EQ(settings[3].Settings.ByteSize, 8);
  EXPECT_EQ(settings[4].Settings.StopBits, sbOne);
  // The fake's stored settings after all five calls must hold 9600 baud, 8 data bits, no parity,
  // one stop bit and the two flags.
  EXPECT_EQ(FFake->DeviceSettings(),
            (TSerialLineSettings{9600, 8, paNone, sbOne,
                                 SerialFlags::Binary | SerialFlags::ParityCheck}));
  // The driver reads with a 500 ms time-out on the handle it opened.
  EXPECT_EQ(FFake->ReadTimeout(FKlimo.ComPort().Handle()), 500);

  // RTS is already off after opening: only the switch on reaches the line, before the purge.
  const std::vector<TFakeSerialCall> lines = FFake->CallsOf(fcSetModemLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Line, mlRTS);
  EXPECT_TRUE(lines[0].On);
  // Only these three kinds are kept, so their order can be compared while other calls in between
  // are ignored.
  std::vector<TFakeSerialCallKind> tail;
  for (const TFakeSerialCall &call : calls)
    if (call.Kind == fcSetModemLine || call.Kind == fcPurgeInput || call.Kind == fcWrite)
      tail.push_back(call.Kind);
  EXPECT_EQ(tail, (std::vector<TFakeSerialCallKind>{fcSetModemLine, fcPurgeInput, fcWrite}));
  EXPECT_EQ(FFake->Written(), TBytes{1});
  // The box needs a pause after each of the two RTS changes.
  EXPECT_GE(FClock.Slept(), std::chrono::milliseconds(200));

  // A fresh connection starts idle, with the output off, no valid values and charging off.
  EXPECT_EQ(FKlimo.Phase(), kpIdle);
  EXPECT_FALSE(FKlimo.Output());
  EXPECT_TRUE(FKlimo.ValidValues().Empty());
  EXPECT_FALSE(FKlimo.Charging());
}

TEST_F(TKlimoTest, StrayBytesBeforeTheHandshakeAreDiscarded) {
  // Bytes already waiting must not be read as the handshake reply; a reply of 0x21 alone makes
  // Connect fail, as the wrong-handshake row shows.
  FFake->QueueInput({0x21, 0x00});
  FKlimo.Connect();
  EXPECT_TRUE(FKlimo.Connected());
}

TEST_F(TKlimoTest, ConnectWhileConnectedChangesNothing) {
  Connect();
  // The second Connect throws without any port call. A port change is refused while the port is
  // open, so the default port 1 stays.
  EXPECT_THROW(FKlimo.Connect(), EAlreadyConnected);
  EXPECT_TRUE(FKlimo.Connected());
  EXPECT_TRUE(FFake->Calls().empty());
  EXPECT_THROW(FKlimo.SetPort(2), EComPortOpen);
  EXPECT_EQ(FKlimo.Port(), 1);
}

// Each row makes one step of Connect fail once. The driver must then be disconnected and the port
// it may have opened must be closed again.
TEST_F(TKlimoTest, EveryFailedConnectLeavesTheDriverDisconnected) {
  const struct {
    const char *Name;
    std::function<void()> Arrange;
    std::function<void()> Act;
  } rows[] = {
      {"port refused", [&] { FFake->FailNext(fcOpen, EBUSY); },
       [&] { EXPECT_THROW(FKlimo.Connect(), ECouldNotOpenPort); }},
      {"settings unreadable", [&] { FFake->FailNext(fcGetLineSettings, EIO); },
       [&] { EXPECT_THROW(FKlimo.Connect(), ECouldNotOpenPort); }},
      {"settings rejected", [&] { FFake->FailNext(fcSetLineSettings, EINVAL); },
       [&] { EXPECT_THROW(FKlimo.Connect(), ECouldNotOpenPort); }},
      {"time-out rejected", [&] { FFake->FailNext(fcSetReadTimeout, EINVAL); },
       [&] { EXPECT_THROW(FKlimo.Connect(), ECouldNotOpenPort); }},
      {"wrong handshake reply", [&] { Replies(1, {0x21}); },
       [&] { EXPECT_THROW(FKlimo.Connect(), ECouldNotConnect); }},
      {"no handshake reply", [&] { Replies(1, {NoReply}); },
       [&] { EXPECT_THROW(FKlimo.Connect(), ENoResponse); }},
      {"write fails", [&] { FFake->FailNext(fcWrite, EIO); },
       [&] { EXPECT_THROW(FKlimo.Connect(), EWriteError); }},
      {"read fails", [&] { FFake->FailNext(fcRead, EIO); },
       [&] { EXPECT_THROW(FKlimo.Connect(), EReadError); }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    row.Arrange();
    row.Act();
    EXPECT_FALSE(FKlimo.Connected());
    EXPECT_EQ(FFake->OpenCount(), 0u);
  }
  // A plain Connect after all rows shows that no failure or queued reply outlives its row.
  FKlimo.Connect();
  EXPECT_TRUE(FKlimo.Connected());
}

// Handshake on an open connection lowers RTS, raises it again and writes the single byte 1.
TEST_F(TKlimoTest, HandshakeDropsAndRaisesRtsThenSendsOne) {
  Connect();
  FKlimo.Handshake();
  const std::vector<TFakeSerialCall> lines = FFake->CallsOf(fcSetModemLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].On);
  EXPECT_TRUE(lines[1].On);
  EXPECT_EQ(FFake->Written(), TBytes{1});

  // A wrong reply makes Handshake throw, but unlike a failed Connect it leaves the connection
  // open.
  Replies(1, {0x21});
  EXPECT_THROW(FKlimo.Handshake(), ECommunication);
  EXPECT_TRUE(FKlimo.Connected());
}

// Each operation must throw ENotConnected before it reaches the platform, so the call list stays
// empty. SetPort is the exception and works while disconnected.
TEST_F(TKlimoTest, EverythingButSetPortAndConnectNeedsAConnection) {
  const std::vector<std::pair<const char *, std::function<void()>>> operations = {
      {"Disconnect", [&] { FKlimo.Disconnect(); }},
      {"Handshake", [&] { FKlimo.Handshake(); }},
      {"Temperature", [&] { FKlimo.Temperature(); }},
      {"LightExposure", [&] { FKlimo.LightExposure(); }},
      {"NoiseExposure", [&] { FKlimo.NoiseExposure(); }},
      {"Voltage", [&] { FKlimo.Voltage(); }},
      {"Resistance", [&] { FKlimo.Resistance(); }},
      {"BatteryVoltage", [&] { FKlimo.BatteryVoltage(); }},
      {"SwitchOpen", [&] { FKlimo.SwitchOpen(); }},
      {"ValidValues", [&] { FKlimo.ValidValues(); }},
      {"MeasureTemperature", [&] { FKlimo.MeasureTemperature(8, 2, 2); }},
      {"MeasureLightExposure", [&] { FKlimo.MeasureLightExposure(8, 2, 2); }},
      {"MeasureNoiseExposure", [&] { FKlimo.MeasureNoiseExposure(20, 2, 15); }},
      {"MeasureVoltage", [&] { FKlimo.MeasureVoltage(8, 2, 2); }},
      {"MeasureResistance", [&] { FKlimo.MeasureResistance(8, 2, 2); }},
      {"MeasureBatteryVoltage", [&] { FKlimo.MeasureBatteryVoltage(5, 1, 1); }},
      {"MeasureSwitch", [&] { FKlimo.MeasureSwitch(5); }},
      {"Beep", [&] { FKlimo.Beep(); }},
      {"SetOutput", [&] { FKlimo.SetOutput(true); }},
      {"SendOutput", [&] { FKlimo.SendOutput(); }},
      {"SetPhase", [&] { FKlimo.SetPhase(kpStart); }},
      {"SendPhase", [&] { FKlimo.SendPhase(); }},
      {"SetCharging", [&] { FKlimo.SetCharging(true); }},
      {"Charging", [&] { FKlimo.Charging(); }},
  };
  for (const auto &[name, operation] : operations) {
    SCOPED_TRACE(name);
    EXPECT_THROW(operation(), ENotConnected);
  }
  EXPECT_TRUE(FFake->Calls().empty());
  FKlimo.SetPort(4);
  EXPECT_EQ(FKlimo.Port(), 4);
}

TEST_F(TKlimoTest, MeasurementsAverageTheirSamples) {
  Connect();
  // Each row names the command byte, the replies for its samples, the measurement call, the value
  // getter, the validity bit and the expected value. The counts give samples, then the extremes
  // dropped at each end. For "voltage drops the extremes", the two 0s and two 255s go and four 51s
  // remain, giving 0.8. For the median, sorting 225, 25, 102, 204, 51 and dropping two at each end
  // leaves 102, giving 1.6. For the battery, dropping 0 and 255 leaves three 36s, giving 4.0. Five
  // 255s of resistance give -1.
  const struct {
    const char *Name;
    std::uint8_t Command;
    std::vector<TFakeReply> Replies;
    std::function<void()> Measure;
    std::function<double()> Value;
    TKlimoValue Bit;
    double Expected;
    double Tolerance;
  } rows[] = {
      {"temperature", 22, std::vector<TFakeReply>(8, 128),
       [&] { FKlimo.MeasureTemperature(8, 2, 2); }, [&] { return FKlimo.Temperature(); },
       kvTemperature, 25.16, 0.005},
      {"light", 21, std::vector<TFakeReply>(8, 128), [&] { FKlimo.MeasureLightExposure(8, 2, 2); },
       [&] { return FKlimo.LightExposure(); }, kvLightExposure, 162.0, 0.05},
      {"voltage drops the extremes",
       20,
       {0, 255, 51, 51, 51, 51, 0, 255},
       [&] { FKlimo.MeasureVoltage(8, 2, 2); },
       [&] { return FKlimo.Voltage(); },
       kvVoltage,
       0.8,
       1e-12},
      {"voltage median of five",
       20,
       {225, 25, 102, 204, 51},
       [&] { FKlimo.MeasureVoltage(5, 2, 2); },
       [&] { return FKlimo.Voltage(); },
       kvVoltage,
       1.6,
       1e-12},
      {"resistance of an open circuit",
       23,
       {255, 255, 255, 255, 255},
       [&] { FKlimo.MeasureResistance(5, 2, 2); },
       [&] { return FKlimo.Resistance(); },
       kvResistance,
       -1.0,
       0.0},
      {"battery",
       25,
       {36, 36, 36, 255, 0},
       [&] { FKlimo.MeasureBatteryVoltage(5, 1, 1); },
       [&] { return FKlimo.BatteryVoltage(); },
       kvBatteryVoltage,
       4.0,
       1e-12},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    FFake->ClearWritten();
    Replies(row.Command, row.Replies);
    row.Measure();
    EXPECT_NEAR(row.Value(), row.Expected, row.Tolerance);
    EXPECT_TRUE(FKlimo.ValidValues().Contains(row.Bit));
    // Each sample is one command byte sent, so the bytes written equal the reply count of the
    // row's command.
    EXPECT_EQ(FFake->Written(), TBytes(row.Replies.size(), row.Command));
  }
  // The five rows set five bits of the mask; noise exposure is not measured here, so its bit is
  // not in the mask.
  EXPECT_EQ(FKlimo.ValidValues().Mask(), 1 | 2 | 8 | 16 | 32);
}

TEST_F(TKlimoTest, NoiseSeriesIsBracketedByItsStartAndEndBytes) {
  Connect();
  // The first 24 starts the series (its reply is ignored), the next three are the samples.
  Replies(24, {0xFF, 83, 90, 83});
  // Command 16 ends the series after its samples; its reply is queued so the write is answered.
  Replies(16, {0xFF});
  // Only the sleep during this measurement is compared, since Connect has already advanced the
  // fake clock.
  const auto start = FClock.Slept();
  FKlimo.MeasureNoiseExposure(3, 1, 1);
  EXPECT_GE(FClock.Slept() - start, std::chrono::milliseconds(20));
  // Of 83, 90 and 83, dropping one at each end leaves 83, which must give exactly 99.6.
  EXPECT_EQ(FKlimo.NoiseExposure(), 99.6);
  EXPECT_EQ(FFake->Written(), (TBytes{24, 24, 24, 24, 16}));
  EXPECT_TRUE(FKlimo.ValidValues().Contains(kvNoiseExposure));
}

// The start reply 0 is ignored, 50 is the first sample, and the missing second sample aborts the
// series. No end byte 16 is written and no noise value becomes valid.
TEST_F(TKlimoTest, FailedNoiseSeriesSendsNoEndByte) {
  Connect();
  Replies(24, {0, 50, NoReply});
  EXPECT_THROW(FKlimo.MeasureNoiseExposure(3, 1, 1), ENoResponse);
  EXPECT_EQ(FFake->Written(), (TBytes{24, 24, 24}));
  EXPECT_THROW(FKlimo.NoiseExposure(), EValueNotValid);

  // When even the start byte gets no reply, only that one 24 is written.
  FFake->ClearWritten();
  Replies(24, {NoReply});
  EXPECT_THROW(FKlimo.MeasureNoiseExposure(3, 1, 1), ENoResponse);
  EXPECT_EQ(FFake->Written(), TBytes{24});
}

// A failed measurement must leave the earlier temperature readable. A kind that never succeeded
// stays invalid.
TEST_F(TKlimoTest, FailedMeasurementKeepsThePreviousValueAndBit) {
  Connect();
  Replies(22, std::vector<TFakeReply>(5, 128));
  FKlimo.MeasureTemperature(5, 2, 2);
  const double before = FKlimo.Temperature();

  const struct {
    const char *Name;
    std::vector<TFakeReply> Replies;
    std::function<void()> Expect;
  } rows[] = {
      {"invalid byte",
       {128, 128, 0},
       [&] { EXPECT_THROW(FKlimo.MeasureTemperature(5, 2, 2), EInvalidSensorInput); }},
      {"no reply",
       {128, NoReply},
       [&] { EXPECT_THROW(FKlimo.MeasureTemperature(5, 2, 2), ENoResponse); }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    // Clearing first keeps replies a failed row left unused from reaching the next row.
    FFake->ClearReplies();
    Replies(22, row.Replies);
    row.Expect();
    EXPECT_EQ(FKlimo.Temperature(), before);
  }

  // Reply 255 is rejected for light. With no earlier light value, the getter then throws
  // EValueNotValid.
  Replies(21, {255});
  EXPECT_THROW(FKlimo.MeasureLightExposure(5, 2, 2), EInvalidSensorInput);
  EXPECT_THROW(FKlimo.LightExposure(), EValueNotValid);
}

// Each call asks to drop at least as many samples as it takes, and 0xFFFFFFFF makes the sum
// overflow. All are refused before any byte is written and leave no bit set.
TEST_F(TKlimoTest, BadAveragingParametersSendNothing) {
  Connect();
  const std::uint32_t huge = 0xFFFFFFFFu;
  EXPECT_THROW(FKlimo.MeasureTemperature(4, 2, 2), EInvalidParameters);
  EXPECT_THROW(FKlimo.MeasureLightExposure(0, 0, 0), EInvalidParameters);
  EXPECT_THROW(FKlimo.MeasureVoltage(8, huge, 2), EInvalidParameters);
  EXPECT_THROW(FKlimo.MeasureBatteryVoltage(5, 5, 0), EInvalidParameters);
  EXPECT_TRUE(FFake->Written().empty());
  EXPECT_TRUE(FKlimo.ValidValues().Empty());
}

// Reply 1 counts as open and 0 as closed. For example, 1, 1, 0, 0, 1 has three opens out of five,
// so the switch reads open.
TEST_F(TKlimoTest, SwitchIsAMajorityVote) {
  Connect();
  const struct {
    const char *Name;
    std::vector<TFakeReply> Replies;
    bool Open;
  } rows[] = {
      {"open wins", {1, 1, 0, 0, 1}, true},
      {"closed wins", {0, 0, 1, 1, 0}, false},
      {"single open", {1}, true},
      {"single closed", {0}, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    FFake->ClearWritten();
    Replies(26, row.Replies);
    FKlimo.MeasureSwitch(static_cast<std::uint32_t>(row.Replies.size()));
    EXPECT_EQ(FKlimo.SwitchOpen(), row.Open);
    EXPECT_EQ(FFake->Written(), TBytes(row.Replies.size(), 26));
  }
}

TEST_F(TKlimoTest, SwitchVoteRejectsEvenCountsAndBadBytes) {
  Connect();
  // Only odd counts are accepted, so a vote cannot tie. Zero and even counts are refused before
  // any byte goes out.
  for (const std::uint32_t count : {0u, 2u, 4u}) {
    SCOPED_TRACE(count);
    EXPECT_THROW(FKlimo.MeasureSwitch(count), EInvalidParameters);
  }
  EXPECT_TRUE(FFake->Written().empty());
  // Reply 2 is neither open nor closed, so the vote fails on the second sample and no switch value
  // is valid.
  Replies(26, {1, 2});
  EXPECT_THROW(FKlimo.MeasureSwitch(3), EInvalidSensorInput);
  EXPECT_THROW(FKlimo.SwitchOpen(), EValueNotValid);
}

TEST_F(TKlimoTest, OutputsSendTheirCommandAndIgnoreTheReply) {
  Connect();
  // Every output command gets the same reply, 0xA5, so the command byte is shown to be chosen by
  // state and never by the reply.
  for (std::uint8_t command = 10; command <= 17; ++command)
    FFake->SetDefaultReply(command, 0xA5);
  // The rows share the driver and run in order. The "as connected" rows rely on no earlier
  // SetOutput or SetPhase, so output off sends 11 and phase idle sends 17. Output on sends 10,
  // phase start 12, phase done 13 and beep 14.
  const struct {
    const char *Name;
    std::function<void()> Act;
    std::uint8_t Command;
  } rows[] = {
      {"beep", [&] { FKlimo.Beep(); }, 14},
      {"output as connected", [&] { FKlimo.SendOutput(); }, 11},
      {"output on",
       [&] {
         FKlimo.SetOutput(true);
         FKlimo.SendOutput();
       },
       10},
      {"output off",
       [&] {
         FKlimo.SetOutput(false);
         FKlimo.SendOutput();
       },
       11},
      {"phase as connected", [&] { FKlimo.SendPhase(); }, 17},
      {"phase start",
       [&] {
         FKlimo.SetPhase(kpStart);
         FKlimo.SendPhase();
       },
       12},
      {"phase done",
       [&] {
         FKlimo.SetPhase(kpDone);
         FKlimo.SendPhase();
       },
       13},
      {"phase idle",
       [&] {
         FKlimo.SetPhase(kpIdle);
         FKlimo.SendPhase();
       },
       17},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    FFake->ClearWritten();
    row.Act();
    EXPECT_EQ(FFake->Written(), TBytes{row.Command});
  }

  // Storing the wanted state sends nothing.
  FFake->ClearWritten();
  FKlimo.SetOutput(true);
  FKlimo.SetPhase(kpStart);
  EXPECT_TRUE(FKlimo.Output());
  EXPECT_EQ(FKlimo.Phase(), kpStart);
  EXPECT_TRUE(FFake->Written().empty());

  // The reply's content is ignored, but a missing reply still fails the command.
  FFake->SetDefaultReply(14, NoReply);
  EXPECT_THROW(FKlimo.Beep(), ENoResponse);
}

// Charging maps to the DTR modem line, and Charging reads back what was set.
TEST_F(TKlimoTest, ChargingIsTheDtrLine) {
  Connect();
  FKlimo.SetCharging(true);
  EXPECT_TRUE(FKlimo.Charging());
  EXPECT_TRUE(FFake->ModemLine(mlDTR));
  FKlimo.SetCharging(false);
  EXPECT_FALSE(FKlimo.Charging());
  EXPECT_FALSE(FFake->ModemLine(mlDTR));
}

// Connect resets the cached state. Values measured, output and phase set before Disconnect are all
// gone after reconnecting.
TEST_F(TKlimoTest, CachedValuesNeedAMeasurementSinceTheLastConnect) {
  Connect();
  EXPECT_THROW(FKlimo.Temperature(), EValueNotValid);
  Replies(22, std::vector<TFakeReply>(5, 128));
  FKlimo.MeasureTemperature(5, 2, 2);
  FKlimo.SetOutput(true);
  FKlimo.SetPhase(kpDone);
  EXPECT_NEAR(FKlimo.Temperature(), 25.16, 0.005);

  FKlimo.Disconnect();
  EXPECT_FALSE(FKlimo.Connected());
  EXPECT_THROW(FKlimo.Temperature(), ENotConnected);

  FKlimo.Connect();
  EXPECT_THROW(FKlimo.Temperature(), EValueNotValid);
  EXPECT_TRUE(FKlimo.ValidValues().Empty());
  EXPECT_FALSE(FKlimo.Output());
  EXPECT_EQ(FKlimo.Phase(), kpIdle);
}

// The close error is reported, yet the driver is disconnected and the port released, so a second
// Disconnect throws ENotConnected.
TEST_F(TKlimoTest, FailedCloseBecomesCouldNotClosePort) {
  Connect();
  FFake->FailNext(fcClose, EIO);
  EXPECT_THROW(FKlimo.Disconnect(), ECouldNotClosePort);
  // The failed close has released the port all the same.
  EXPECT_FALSE(FKlimo.Connected());
  EXPECT_EQ(FFake->OpenCount(), 0u);
  EXPECT_THROW(FKlimo.Disconnect(), ENotConnected);
}

// Whichever step fails, the exception keeps the platform's errno and carries the same fixed
// message.
TEST_F(TKlimoTest, ARefusedOpenKeepsTheSystemsReason) {
  const struct {
    const char *Name;
    TFakeSerialCallKind Kind;
    int Error;
  } rows[] = {
      {"no access", fcOpen, EACCES},
      {"held elsewhere", fcOpen, EBUSY},
      {"settings unreadable", fcGetLineSettings, EIO},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    FFake->FailNext(row.Kind, row.Error);
    try {
      FKlimo.Connect();
      ADD_FAILURE() << "no exception";
    } catch (const ECouldNotOpenPort &error) {
      EXPECT_EQ(error.SystemError(), row.Error);
      EXPECT_EQ(error.Message(), QStringLiteral("Die Schnittstelle konnte nicht geöffnet werden."));
    }
    EXPECT_FALSE(FKlimo.Connected());
  }
}

// The second driver shares the fake, so the open count shows that its destructor closes the port
// it opened.
TEST_F(TKlimoTest, DestructorClosesThePort) {
  {
    TKlimo klimo(FFake, FClock.Clock());
    klimo.Connect();
    EXPECT_EQ(FFake->OpenCount(), 1u);
  }
  EXPECT_EQ(FFake->OpenCount(), 0u);
}

TEST(DelayTest, WaitsAtLeastTheGivenTimeOnItsClock) {
  TFakeKlimoClock clock;
  for (const unsigned ms : {0u, 1u, 100u}) {
    SCOPED_TRACE(ms);
    const auto start = clock.Slept();
    Delay(clock.Clock(), ms);
    // On the fake clock the wait is strictly longer than asked, even for 0 ms.
    EXPECT_GT(clock.Slept() - start, std::chrono::milliseconds(ms));
  }
}

// Against the real steady clock only "at least as long" is required.
TEST(DelayTest, WaitsAtLeastTheGivenTime) {
  for (const unsigned ms : {0u, 1u, 15u}) {
    SCOPED_TRACE(ms);
    const auto start = std::chrono::steady_clock::now();
    Delay(ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
  }
}

} // namespace
