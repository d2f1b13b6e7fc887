#include "BoundedChild.h"
#include "PtyPorts.h"
#include "device/PosixSerialPlatform.h"
#include "device/Serial.h"
#include "device_testing/SealedSerialPlatform.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

// A device that goes away or stops taking bytes, on pseudo-terminals: the far end closed is what
// a pulled USB adapter looks like to a port, and a far end that never reads is a device that
// never drains its output.
namespace {

using namespace std::chrono_literals;

// Every call that reaches a vanished device reports it; a quiet but present one reports nothing.
TEST(LostDeviceTest, AClosedFarEndIsReportedAsGoneByReadsAndWrites) {
  const struct {
    const char *Name;
    bool Vanish;
    std::function<void(TComPort &)> Step;
  } rows[] = {
      {"a read of a quiet device", false,
       [](TComPort &port) {
         std::uint8_t reply = 0;
         EXPECT_FALSE(port.ReadByte(reply));
       }},
      {"a read after the far end closed", true,
       [](TComPort &port) {
         std::uint8_t reply = 0;
         EXPECT_THROW(port.ReadByte(reply), EReadError);
       }},
      {"a write after the far end closed", true,
       [](TComPort &port) { EXPECT_THROW(port.WriteByte(1), EWriteError); }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    TPtyPorts ports;
    ports.Add(1);
    TComPort port(ports.Platform());
    port.Open();
    port.SetTimeout(50);
    if (row.Vanish)
      ports.Remove(1);
    row.Step(port);
    EXPECT_EQ(port.DeviceLost(), row.Vanish);
    EXPECT_NO_THROW(port.Close()) << "a vanished device closes without a fuss";
    EXPECT_FALSE(port.IsOpen());
  }
}

TEST(LostDeviceTest, OnlyTheKernelsDeviceGoneErrorsCount) {
  for (const int error : {EIO, ENXIO, ENODEV})
    EXPECT_TRUE(DeviceGoneError(error)) << error;
  for (const int error : {0, EAGAIN, ETIMEDOUT, EBUSY, EBADF, EINVAL, ENOTTY})
    EXPECT_FALSE(DeviceGoneError(error)) << error;
}

// The far end stays open but takes nothing, so the terminal's buffer fills: the write gives up
// after the time limit with what it got rid of, instead of waiting for ever (which held the
// poll, and with it "Trennen").
TEST(LostDeviceTest, AWriteToADeviceThatTakesNothingEndsAtTheTimeLimit) {
  TPtyPorts ports;
  ports.Add(1);
  QTemporaryDir lockFolder;
  ASSERT_TRUE(lockFolder.isValid());
  TSerialSystemPaths paths;
  paths.LockDirectory = lockFolder.path().toStdString();
  TPosixSerialPlatform platform(paths, false, 200ms);
  const TSerialOpenResult opened = platform.Open(ports.SlavePath(1));
  ASSERT_NE(opened.Handle, TSerialPlatform::InvalidHandle) << opened.Error;

  const std::vector<std::uint8_t> bytes(4 << 20, 0x55);
  EXPECT_EQ(RunBounded([&] {
              const TSerialIoResult result =
                  platform.Write(opened.Handle, bytes.data(), bytes.size());
              if (result.Error != ETIMEDOUT)
                return 1;
              return result.Count > 0 && result.Count < bytes.size() ? 0 : 2;
            }),
            0);
  // The bytes still queued do not hold the close up either.
  EXPECT_EQ(RunBounded([&] { return platform.Close(opened.Handle); }), 0);
  EXPECT_EQ(platform.Close(opened.Handle), 0);
}

} // namespace
