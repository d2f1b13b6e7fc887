#include "device/NetworkSerialPlatform.h"

#include "Ser2NetServer.h"
#include "device/Serial.h"
#include "platform/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// ser2net is started after a connect has looked a name up on a thread of its own; the child
// only execs, so the fork of a threaded process is safe here, and ThreadSanitizer must not kill
// it for that.
extern "C" const char *__tsan_default_options() { return "die_after_fork=0"; }

namespace {

using namespace std::chrono_literals;

// The network platform against Debian's ser2net on 127.0.0.1, in front of a pseudo-terminal
// whose master side this test plays.
class NetworkSerialPlatformTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(TSer2NetServer::Program().isEmpty())
        << "ser2net is missing: scripts/install-deps installs it";
    Master = OpenPseudoTerminal(Slave);
    ASSERT_GE(Master, 0);
    ASSERT_TRUE(Server.Start(QString::fromStdString(Slave))) << Server.Log().toStdString();
    const TSerialOpenResult opened = Platform.Open(Server.Address().toStdString());
    ASSERT_EQ(opened.Error, 0);
    Handle = opened.Handle;
  }
  void TearDown() override {
    if (Handle != TSerialPlatform::InvalidHandle)
      Platform.Close(Handle);
    Server.Stop();
    if (Master >= 0)
      ::close(Master);
  }

  // What the far side of the terminal received within the time.
  std::string MasterReads(std::size_t count, std::chrono::milliseconds limit) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd descriptor{Master, POLLIN, 0};
      if (::poll(&descriptor, 1, 50) <= 0)
        continue;
      char byte = 0;
      if (::read(Master, &byte, 1) == 1)
        received += byte;
    }
    return received;
  }

  int Master = -1;
  std::string Slave;
  TSer2NetServer Server;
  TNetworkSerialPlatform Platform;
  TSerialPlatform::THandle Handle = TSerialPlatform::InvalidHandle;
};

TEST_F(NetworkSerialPlatformTest, BytesGoBothWaysAndUnconfirmedControlLinesAreLikeAPty) {
  TSerialLineSettings settings;
  ASSERT_EQ(Platform.GetLineSettings(Handle, settings), 0);
  settings.BaudRate = 9600;
  settings.ByteSize = 8;
  settings.Parity = paNone;
  settings.StopBits = sbOne;
  EXPECT_EQ(Platform.SetLineSettings(Handle, settings), 0);
  // ser2net on a pseudo-terminal never confirms a control line: no modem lines, as locally.
  EXPECT_EQ(Platform.SetModemLine(Handle, mlDTR, true), ENOTTY);
  EXPECT_EQ(Platform.SetModemLine(Handle, mlRTS, true), ENOTTY);

  // Bytes the telnet layer must escape (255) or could take for commands go through unchanged.
  const std::string out = {'\x01', '\xff', '\x0d', '\x00', '\x20'};
  const TSerialIoResult written = Platform.Write(Handle, out.data(), out.size());
  EXPECT_EQ(written.Error, 0);
  EXPECT_EQ(written.Count, out.size());
  EXPECT_EQ(MasterReads(out.size(), 5s), out);

  const std::string in = {'\x20', '\xff', '\x00'};
  ASSERT_EQ(::write(Master, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  ASSERT_EQ(Platform.SetReadTimeout(Handle, 5000), 0);
  char buffer[3] = {};
  const TSerialIoResult read = Platform.Read(Handle, buffer, sizeof buffer);
  EXPECT_EQ(read.Error, 0);
  ASSERT_EQ(read.Count, 3U);
  EXPECT_EQ(std::string(buffer, 3), in);

  // Nothing more: the read ends with what arrived once its time is up.
  ASSERT_EQ(Platform.SetReadTimeout(Handle, 100), 0);
  EXPECT_EQ(Platform.Read(Handle, buffer, 1).Count, 0U);
}

// The server's configuration may give its port another framing: the first setting sends every
// part of 8N1, not only what differs from what the platform assumed (here: two stop bits).
TEST_F(NetworkSerialPlatformTest, FirstSettingSetsTheWholeFramingOnTheServersPort) {
  ASSERT_EQ(Platform.Close(Handle), 0);
  Handle = TSerialPlatform::InvalidHandle;
  ASSERT_TRUE(Server.Start(QString::fromStdString(Slave), Server.Port(), QStringLiteral("1200n82")))
      << Server.Log().toStdString();
  const TSerialOpenResult opened = Platform.Open(Server.Address().toStdString());
  ASSERT_EQ(opened.Error, 0);
  Handle = opened.Handle;
  termios before{};
  ASSERT_EQ(::tcgetattr(Master, &before), 0);
  ASSERT_NE(before.c_cflag & CSTOPB, 0U) << "ser2net's two stop bits at first";
  ASSERT_EQ(::cfgetospeed(&before), static_cast<speed_t>(B1200));

  TSerialLineSettings settings;
  settings.BaudRate = 9600;
  settings.ByteSize = 8;
  settings.Parity = paNone;
  settings.StopBits = sbOne;
  ASSERT_EQ(Platform.SetLineSettings(Handle, settings), 0);
  termios after{};
  ASSERT_EQ(::tcgetattr(Master, &after), 0);
  // A pseudo-terminal keeps 8 data bits without parity whatever it is told; stop bits and speed
  // show what arrived.
  EXPECT_EQ(after.c_cflag & CSTOPB, 0U);
  EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
}

// A server that goes away leaves a connection that answers "the device is gone" from then on;
// writing into it must not end the process with SIGPIPE.
TEST_F(NetworkSerialPlatformTest, ServerThatGoesAwayIsAGoneDeviceAndNoSignal) {
  Server.Kill();
  int error = 0;
  const char byte = 1;
  // The first writes may still reach the socket's buffer before the reset is known.
  for (int attempt = 0; attempt < 20 && error == 0; ++attempt) {
    error = Platform.Write(Handle, &byte, 1).Error;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(DeviceGoneError(error)) << error;
  char buffer = 0;
  EXPECT_TRUE(DeviceGoneError(Platform.Read(Handle, &buffer, 1).Error));
  EXPECT_TRUE(DeviceGoneError(Platform.PurgeInput(Handle)));
  EXPECT_EQ(Platform.Close(Handle), 0);
  Handle = TSerialPlatform::InvalidHandle;
}

} // namespace
