/*
 * Tests the fake serial platform that TComPort and TKlimo run over in place of the operating
 * system, and the scripted box built on it. Each fixture test opens a port over a fresh fake.
 * Written commands reach the fake, which answers from a per-command queue, then a per-command
 * default, then a responder, and logs every call for later checks. Reads can be held on a second
 * thread until they are released, closed or unplugged, so the tests can watch what happens to a
 * blocked read.
 */
#include "device_testing/FakeSerialPlatform.h"

#include "device/Klimo.h"
#include "device/Serial.h"
#include "device_testing/FakeKlimoClock.h"
#include "device_testing/FakeKlimobox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

namespace {

class TFakeSerialPlatformTest : public testing::Test {
protected:
  // Shared with the port, so the test can script and inspect the fake while the port calls into
  // it.
  std::shared_ptr<TFakeSerialPlatform> FFake = std::make_shared<TFakeSerialPlatform>();
  TComPort FPort{FFake};

  // Every fixture test starts with the port open; the close and unplug tests close it themselves.
  void SetUp() override { FPort.Open(); }

  // One command byte out, one byte back; a failed read becomes NoReply, so an unanswered command
  // compares equal to NoReply and not to any byte.
  TFakeReply Ask(std::uint8_t command) {
    FPort.WriteByte(command);
    std::uint8_t reply = 0;
    return FPort.ReadByte(reply) ? TFakeReply(reply) : NoReply;
  }

  // A read of the port on a thread of its own, held by the fake until the test lets it go; Error
  // receives its result.
  std::thread StartHeldRead(std::atomic<int> &error) {
    // Holding goes on before the thread starts, so its read blocks inside the fake instead of
    // returning at once.
    FFake->HoldReads(true);
    const TSerialPlatform::THandle handle = FPort.Handle();
    // The thread calls the fake directly with the port's handle, not TComPort, so the read's raw
    // error code lands in Error instead of being thrown.
    std::thread reader([this, handle, &error] {
      std::uint8_t byte = 0;
      error = FFake->Read(handle, &byte, 1).Error;
    });
    // Returns only once the read is blocked, so whatever the test does next happens while the read
    // is held.
    EXPECT_TRUE(FFake->WaitForHeldRead());
    return reader;
  }
};

// Command 5 takes 1, NoReply and 2 from its queue, then its default 9. Command 6 has neither, so
// the responder answers 6 + 100 = 106. After ClearReplies even the responder is gone.
TEST_F(TFakeSerialPlatformTest, RepliesComeFromQueueThenDefaultThenResponder) {
  FFake->QueueReplies(5, {1, NoReply, 2});
  FFake->SetDefaultReply(5, 9);
  FFake->SetResponder([](std::uint8_t command) { return TFakeReply(command + 100); });

  EXPECT_EQ(Ask(5), TFakeReply(1));
  EXPECT_EQ(Ask(5), NoReply);
  EXPECT_EQ(Ask(5), TFakeReply(2));
  EXPECT_EQ(FFake->QueuedReplies(5), 0u);
  EXPECT_EQ(Ask(5), TFakeReply(9));
  EXPECT_EQ(Ask(6), TFakeReply(106));

  FFake->ClearReplies();
  EXPECT_EQ(Ask(6), NoReply);
}

TEST_F(TFakeSerialPlatformTest, ShortWriteDeliversOnlyTheBytesReportedWritten) {
  FFake->SetDefaultReply(1, 0x20);
  FFake->SetDefaultReply(2, 0x21);
  // The fake reports one of the two bytes as written. Write throws EWriteError, only byte 1 is
  // logged, and only its reply 0x20 waits as input.
  FFake->SetShortWrite(1);
  const std::uint8_t bytes[] = {1, 2};
  EXPECT_THROW(FPort.Write(bytes, 2), EWriteError);
  EXPECT_EQ(FFake->Written(), std::vector<std::uint8_t>{1});
  EXPECT_EQ(FFake->PendingInput(), 1u);
}

// Five reads in all: one failed by FailNext, one good, two failed under SetError, one good after
// SetError(fcRead, 0). The log keeps each read's error.
TEST_F(TFakeSerialPlatformTest, FailNextFailsOnceSetErrorUntilCleared) {
  std::uint8_t byte = 0;
  FFake->FailNext(fcRead, EIO);
  EXPECT_THROW(FPort.ReadByte(byte), EReadError);
  EXPECT_NO_THROW(FPort.ReadByte(byte));

  FFake->SetError(fcRead, EIO);
  EXPECT_THROW(FPort.ReadByte(byte), EReadError);
  EXPECT_THROW(FPort.ReadByte(byte), EReadError);
  FFake->SetError(fcRead, 0);
  EXPECT_NO_THROW(FPort.ReadByte(byte));

  const std::vector<TFakeSerialCall> reads = FFake->CallsOf(fcRead);
  ASSERT_EQ(reads.size(), 5u);
  EXPECT_EQ(reads[0].Error, EIO);
  EXPECT_EQ(reads[1].Error, 0);
}

TEST_F(TFakeSerialPlatformTest, HeldReadsWaitForTheRelease) {
  FFake->QueueInput({7});
  FFake->HoldReads(true);
  std::atomic<int> result{-1};
  std::thread reader([&] {
    std::uint8_t byte = 0;
    result = FPort.ReadByte(byte) ? byte : 0;
  });
  ASSERT_TRUE(FFake->WaitForHeldRead());
  // Still -1 shows the read has not returned while held. After the release the queued 7 arrives.
  EXPECT_EQ(result, -1);
  FFake->HoldReads(false);
  reader.join();
  EXPECT_EQ(result, 7);
}

TEST_F(TFakeSerialPlatformTest, ClosingReleasesAHeldRead) {
  std::atomic<int> error{-1};
  std::thread reader = StartHeldRead(error);
  // Closing from the main thread lets the held read go with EBADF, the error a closed descriptor
  // gives.
  FPort.Close();
  reader.join();
  EXPECT_EQ(error, EBADF);
}

TEST(FakeKlimoboxTest, AnswersAFullPollLikeAHealthyBox) {
  auto fake = std::make_shared<TFakeSerialPlatform>();
  // With the box answering, every step of a full poll must succeed. The expected values match the
  // raw-128 rows of KlimoConversionTest for temperature, light, voltage and resistance.
  AnswerAsKlimobox(*fake, {});
  TKlimo klimo(fake, TFakeKlimoClock().Clock());
  klimo.Connect();
  klimo.MeasureTemperature(8, 2, 2);
  klimo.MeasureLightExposure(8, 2, 2);
  klimo.MeasureNoiseExposure(20, 2, 15);
  klimo.MeasureVoltage(8, 2, 2);
  klimo.MeasureResistance(8, 2, 2);
  klimo.MeasureBatteryVoltage(5, 1, 1);
  klimo.MeasureSwitch(5);
  klimo.Beep();
  klimo.SendOutput();
  klimo.SendPhase();

  // 127 is the low seven bits set, checked after seven measure calls.
  EXPECT_EQ(klimo.ValidValues().Mask(), 127);
  EXPECT_NEAR(klimo.Temperature(), 25.16, 0.005);
  EXPECT_NEAR(klimo.LightExposure(), 162.0, 0.05);
  EXPECT_DOUBLE_EQ(klimo.NoiseExposure(), 48.0);
  EXPECT_DOUBLE_EQ(klimo.Voltage(), 128.0 / 255.0 * 4.0);
  EXPECT_NEAR(klimo.Resistance(), 10078.74, 0.005);
  EXPECT_DOUBLE_EQ(klimo.BatteryVoltage(), 4.4);
  EXPECT_FALSE(klimo.SwitchOpen());
}

// An unplugged device: its handle answers EIO to everything but the close, a read held at that
// moment is let go, and the path is missing until it is plugged in again.
TEST_F(TFakeSerialPlatformTest, AnUnpluggedDeviceFailsItsHandleAndComesBackWhenPlugged) {
  const std::string path = *FFake->PortDevicePath(FPort.Port());
  std::atomic<int> error{-1};
  std::thread reader = StartHeldRead(error);
  // Unplugging releases the held read with EIO, where a close gives EBADF.
  FFake->Unplug(path);
  reader.join();
  EXPECT_EQ(error, EIO);
  // Turned off so that later reads on the reopened port do not block.
  FFake->HoldReads(false);

  EXPECT_THROW(FPort.WriteByte(1), EWriteError);
  EXPECT_THROW(FPort.SetRTS(true), EOSError);
  // The failures above leave the port marked as lost.
  EXPECT_TRUE(FPort.DeviceLost());
  EXPECT_EQ(FFake->ProbeDevice(path), dsMissing);
  // The path is missing, so opening it fails with ENOENT until Plug.
  EXPECT_EQ(FFake->Open(path).Error, ENOENT);
  FPort.Close();

  FFake->Plug(path);
  EXPECT_EQ(FFake->ProbeDevice(path), dsFree);
  FPort.Open();
  EXPECT_FALSE(FPort.DeviceLost()) << "a new open starts afresh";
  EXPECT_NO_THROW(FPort.WriteByte(1));
}

// The driver over a box that was unplugged says so until it is disconnected.
TEST(LostKlimoboxTest, AnUnpluggedBoxIsReportedAsLostByTheDriver) {
  auto fake = std::make_shared<TFakeSerialPlatform>();
  AnswerAsKlimobox(*fake);
  TKlimo klimo(fake, TFakeKlimoClock().Clock());
  klimo.SetPort(4);
  klimo.Connect();
  EXPECT_FALSE(klimo.DeviceLost());
  fake->Unplug(*fake->PortDevicePath(4));
  fake->ClearCalls();

  // The first command after the unplug fails and marks the driver lost. The port stays open, and
  // only Disconnect clears the mark.
  EXPECT_THROW(klimo.Beep(), EWriteError);
  EXPECT_TRUE(klimo.DeviceLost());
  EXPECT_TRUE(klimo.Connected()) << "the port stays open until it is disconnected";
  klimo.Disconnect();
  EXPECT_FALSE(klimo.DeviceLost());
}

} // namespace
