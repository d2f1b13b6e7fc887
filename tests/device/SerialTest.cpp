/*
 * Tests COM port names, their resolution to device paths and TComPort. The first group runs
 * against TFakeSerialPlatform, which records every call and can fail chosen ones; the second runs
 * against real pseudo-terminals from TPtyPorts. TNoPortsDirectory clears the ports-directory
 * variable for a test, so names fall back to the fixed table, and restores it afterwards. The fake
 * tests pin down exact call sequences: what Open sends, how each setter reads and writes the
 * settings, which failure raises which exception, and when the port stays open. The
 * pseudo-terminal tests cover exclusive opens, other programs' holds, termios limits, byte
 * transfer, timeouts and a device that vanishes.
 */
#include "device/Serial.h"

#include "PtyPorts.h"
#include "device_testing/FakeSerialPlatform.h"
#include "device_testing/SealedSerialPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs a test without a ports directory, so that names resolve through the fixed table.
class TNoPortsDirectory {
public:
  // Saves both the value and whether it was set, because an unset variable and an empty one must
  // be restored differently.
  TNoPortsDirectory()
      : FSaved(qgetenv(ComPortsDirectoryVariable)),
        FWasSet(qEnvironmentVariableIsSet(ComPortsDirectoryVariable)) {
    qunsetenv(ComPortsDirectoryVariable);
  }
  // A variable that was unset stays unset: only a saved value is written back.
  ~TNoPortsDirectory() {
    if (FWasSet)
      qputenv(ComPortsDirectoryVariable, FSaved);
  }

private:
  QByteArray FSaved;
  bool FWasSet;
};

// --- port names ------------------------------------------------------------------------------

TEST(ComPortNameTest, IsComAndTheNumberWithoutLeadingZeros) {
  EXPECT_EQ(ComPortName(1), "COM1");
  EXPECT_EQ(ComPortName(12), "COM12");
  EXPECT_EQ(ComPortName(0), "COM0");
}

// COM1–COM32 map to ttyUSB0–31, COM33–COM48 to ttyACM0–15 and COM49–COM64 to ttyS0–15, so COM33
// gives /dev/ttyACM0. The prefix is matched in any case. Zero, leading zeros, signs, trailing
// text, other prefixes, an empty name and an overlong number all resolve to nothing.
TEST(ComPortDevicePathTest, FixedTableWithoutPortsDirectory) {
  const TNoPortsDirectory noDirectory;
  const struct {
    const char *Name;
    const char *Path; // nullptr: resolves to nothing
  } rows[] = {
      {"COM1", "/dev/ttyUSB0"},    {"COM32", "/dev/ttyUSB31"}, {"COM33", "/dev/ttyACM0"},
      {"COM48", "/dev/ttyACM15"},  {"COM49", "/dev/ttyS0"},    {"COM64", "/dev/ttyS15"},
      {"com2", "/dev/ttyUSB1"},    {"COM0", nullptr},          {"COM65", nullptr},
      {"COM01", nullptr},          {"COM", nullptr},           {"COM-1", nullptr},
      {"COM1x", nullptr},          {"LPT1", nullptr},          {"", nullptr},
      {"COM99999999999", nullptr},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    const std::optional<std::string> path = ComPortDevicePath(QString::fromLatin1(row.Name));
    if (row.Path == nullptr)
      EXPECT_FALSE(path.has_value()) << *path;
    else
      EXPECT_EQ(path.value_or("(nothing)"), row.Path);
  }
}

// TPtyPorts sets the variable, so the directory is asked first. COM100 lies beyond the table yet
// resolves through its entry, while COM4 has no entry and falls back to the fixed table.
TEST(ComPortDevicePathTest, PortsDirectoryEntriesTakePrecedence) {
  TPtyPorts ports;
  ports.Add(3);
  ports.Add(100);
  // A dangling entry still wins: the port is then simply not there.
  ASSERT_EQ(::symlink("/nonexistent/tty", ports.EntryPath(5).c_str()), 0);

  EXPECT_EQ(ComPortDevicePath("COM3"), ports.EntryPath(3));
  EXPECT_EQ(ComPortDevicePath("COM100"), ports.EntryPath(100));
  EXPECT_EQ(ComPortDevicePath("COM5"), ports.EntryPath(5));
  EXPECT_EQ(ComPortDevicePath("COM4"), "/dev/ttyUSB3");
  EXPECT_FALSE(ComPortDevicePath("COM0").has_value());
  // The dangling COM5 entry resolves to a path, but opening it fails.
  EXPECT_EQ(OpenComPortHandle("COM5"), TSerialPlatform::InvalidHandle);
}

// --- TComPort over the fake platform --------------------------------------------------------

class TComPortTest : public testing::Test {
protected:
  // Declared first, so the variable is cleared before FPort is built. Because members are
  // destroyed in reverse order, it is also restored only after FPort is gone.
  TNoPortsDirectory FNoDirectory;
  std::shared_ptr<TFakeSerialPlatform> FFake = std::make_shared<TFakeSerialPlatform>();
  TComPort FPort{FFake};

  // Drops the calls Open made, so a test counts only what follows.
  void OpenAndForget() {
    FPort.Open();
    FFake->ClearCalls();
  }
};

TEST_F(TComPortTest, StartsClosedOnPortOne) {
  EXPECT_FALSE(FPort.IsOpen());
  EXPECT_EQ(FPort.Port(), 1);
  EXPECT_EQ(FPort.Handle(), TSerialPlatform::InvalidHandle);
}

// Each operation must throw EComPortNotOpen before it reaches the platform, and the empty call
// list at the end checks this.
TEST_F(TComPortTest, EveryOperationOnAClosedPortRaisesNotOpen) {
  std::uint8_t byte = 0;
  const std::vector<std::pair<const char *, std::function<void()>>> operations = {
      {"Close", [&] { FPort.Close(); }},
      {"SetBaudRate", [&] { FPort.SetBaudRate(9600); }},
      {"SetByteSize", [&] { FPort.SetByteSize(8); }},
      {"SetParity", [&] { FPort.SetParity(paNone); }},
      {"SetStopBits", [&] { FPort.SetStopBits(sbOne); }},
      {"SetTimeout", [&] { FPort.SetTimeout(500); }},
      {"SetRTS", [&] { FPort.SetRTS(true); }},
      {"GetRTS", [&] { FPort.GetRTS(); }},
      {"SetDTR", [&] { FPort.SetDTR(true); }},
      {"GetDTR", [&] { FPort.GetDTR(); }},
      {"Read", [&] { FPort.Read(&byte, 1); }},
      {"ReadByte", [&] { FPort.ReadByte(byte); }},
      {"Write", [&] { FPort.Write(&byte, 1); }},
      {"WriteByte", [&] { FPort.WriteByte(1); }},
      {"PurgeInput", [&] { FPort.PurgeInput(); }},
  };
  for (const auto &[name, operation] : operations) {
    SCOPED_TRACE(name);
    EXPECT_THROW(operation(), EComPortNotOpen);
  }
  EXPECT_TRUE(FFake->Calls().empty());
}

// Opening port 7 uses /dev/ttyUSB6 and makes exactly four calls. It reads the settings, writes
// them back with only Flags changed to Binary|ParityCheck (3), and sets the 500 ms read timeout.
// The cached RTS and DTR start off.
TEST_F(TComPortTest, OpenSetsTheFlagWordKeepsTheRestAndAppliesTheDefaultTimeout) {
  const TSerialLineSettings before = FFake->DeviceSettings();
  FPort.SetPort(7);
  FPort.Open();

  ASSERT_TRUE(FPort.IsOpen());
  const std::vector<TFakeSerialCall> calls = FFake->Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Kind, fcOpen);
  EXPECT_EQ(calls[0].Path, "/dev/ttyUSB6");
  EXPECT_EQ(calls[1].Kind, fcGetLineSettings);
  EXPECT_EQ(calls[2].Kind, fcSetLineSettings);
  TSerialLineSettings expected = before;
  expected.Flags = SerialFlags::Binary | SerialFlags::ParityCheck;
  EXPECT_EQ(calls[2].Settings, expected);
  EXPECT_EQ(calls[2].Settings.Flags, 3u);
  EXPECT_EQ(calls[3].Kind, fcSetReadTimeout);
  EXPECT_EQ(calls[3].TimeoutMs, 500);
  EXPECT_EQ(FPort.Timeout(), 500);
  EXPECT_FALSE(FPort.GetRTS());
  EXPECT_FALSE(FPort.GetDTR());
}

// Both calls throw before any platform call and leave the handle and the port number as they were.
TEST_F(TComPortTest, OpenAndSetPortOnAnOpenPortRaiseOpenAndChangeNothing) {
  FPort.SetPort(2);
  OpenAndForget();
  const TSerialPlatform::THandle handle = FPort.Handle();

  EXPECT_THROW(FPort.Open(), EComPortOpen);
  EXPECT_THROW(FPort.SetPort(3), EComPortOpen);

  EXPECT_EQ(FPort.Handle(), handle);
  EXPECT_EQ(FPort.Port(), 2);
  EXPECT_TRUE(FFake->Calls().empty());
}

TEST_F(TComPortTest, RefusedOrUnnamedPortStaysClosed) {
  // Returns the system error carried by ECouldNotOpenPort, or 0 when Open does not throw.
  const auto systemError = [&] {
    try {
      FPort.Open();
    } catch (const ECouldNotOpenPort &error) {
      return error.SystemError();
    }
    return 0;
  };
  FFake->RefuseOpen("/dev/ttyUSB0");
  EXPECT_EQ(systemError(), EBUSY);
  EXPECT_FALSE(FPort.IsOpen());

  // COM0 names no device at all: the platform is not even asked.
  FFake->ClearCalls();
  // COM0 has no device path, so Open fails with ENOENT and the open count stays 0.
  FPort.SetPort(0);
  EXPECT_EQ(systemError(), ENOENT);
  EXPECT_FALSE(FPort.IsOpen());
  EXPECT_EQ(FFake->CallCount(fcOpen), 0u);
}

// A step that fails after the open leaves the handle open, so each row closes the port before the
// next one. A failed read of the settings raises EOSError with the platform's code. A failed write
// of the settings or of the timeout raises ELineSettingRejected.
TEST_F(TComPortTest, SetupFailureAfterOpeningLeavesThePortOpen) {
  struct {
    const char *Name;
    TFakeSerialCallKind Failing;
    std::function<void()> Expect;
  } rows[] = {
      {"reading the settings", fcGetLineSettings,
       [&] {
         try {
           FPort.Open();
           FAIL() << "no exception";
         } catch (const EOSError &error) {
           EXPECT_EQ(error.ErrorCode(), EIO);
         }
       }},
      {"writing the settings", fcSetLineSettings,
       [&] { EXPECT_THROW(FPort.Open(), ELineSettingRejected); }},
      {"the time-out", fcSetReadTimeout, [&] { EXPECT_THROW(FPort.Open(), ELineSettingRejected); }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    FFake->FailNext(row.Failing, EIO);
    row.Expect();
    EXPECT_TRUE(FPort.IsOpen());
    EXPECT_TRUE(FFake->IsOpen(FPort.Handle()));
    FPort.Close();
  }
}

// Close forgets the cached lines. After reopening, both read false, and setting DTR on is a real
// change that reaches the platform exactly once.
TEST_F(TComPortTest, ReopeningRestartsTheCachedLinesAtOff) {
  FPort.Open();
  FPort.SetRTS(true);
  FPort.SetDTR(true);
  FPort.Close();
  FPort.Open();
  FFake->ClearCalls();

  EXPECT_FALSE(FPort.GetRTS());
  EXPECT_FALSE(FPort.GetDTR());
  FPort.SetDTR(true);
  EXPECT_EQ(FFake->CallCount(fcSetModemLine), 1u);
}

// Parameterised over RTS and DTR; Set and Get call the TComPort methods for the line under test.
class TComPortLineTest : public TComPortTest, public testing::WithParamInterface<TSerialModemLine> {
protected:
  void Set(bool value) {
    if (GetParam() == mlRTS)
      FPort.SetRTS(value);
    else
      FPort.SetDTR(value);
  }
  bool Get() const { return GetParam() == mlRTS ? FPort.GetRTS() : FPort.GetDTR(); }
};

// Setters compare with the cached value, so an unchanged or repeated value sends no call. Only the
// first Set(true) and the final Set(false) are recorded, and the fake's line ends off.
TEST_P(TComPortLineTest, OnlyAChangeReachesThePlatform) {
  OpenAndForget();
  Set(false); // already off after Open
  EXPECT_EQ(FFake->CallCount(fcSetModemLine), 0u);

  Set(true);
  Set(true);
  std::vector<TFakeSerialCall> calls = FFake->CallsOf(fcSetModemLine);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Line, GetParam());
  EXPECT_TRUE(calls[0].On);
  EXPECT_TRUE(Get());

  Set(false);
  calls = FFake->CallsOf(fcSetModemLine);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].On);
  EXPECT_FALSE(FFake->ModemLine(GetParam()));
}

// ENOTTY counts as a device without modem lines: nothing is thrown, and the cache takes the new
// value.
TEST_P(TComPortLineTest, DeviceWithoutModemLinesKeepsTheCachedState) {
  OpenAndForget();
  FFake->SetError(fcSetModemLine, ENOTTY);
  EXPECT_NO_THROW(Set(true));
  EXPECT_TRUE(Get());
}

// Any other error throws EOSError, and the cache keeps the old value, which is false here.
TEST_P(TComPortLineTest, OtherModemLineFailuresRaiseAndKeepTheCachedState) {
  OpenAndForget();
  FFake->SetError(fcSetModemLine, EIO);
  EXPECT_THROW(Set(true), EOSError);
  EXPECT_FALSE(Get());
}

// Names the instances RTS and DTR instead of by index.
INSTANTIATE_TEST_SUITE_P(Lines, TComPortLineTest, testing::Values(mlRTS, mlDTR),
                         [](const testing::TestParamInfo<TSerialModemLine> &info) {
                           return info.param == mlRTS ? std::string("RTS") : std::string("DTR");
                         });

// Each setter reads the current settings and writes them back with one field changed. In
// TSerialLineSettings, paMark is stored as 3 and sbOnePointFive as 1.
TEST_F(TComPortTest, EachSetterChangesOnlyItsOwnSetting) {
  const struct {
    const char *Name;
    std::function<void(TComPort &)> Set;
    std::function<void(TSerialLineSettings &)> Expected;
  } rows[] = {
      {"SetBaudRate", [](TComPort &port) { port.SetBaudRate(9600); },
       [](TSerialLineSettings &settings) { settings.BaudRate = 9600; }},
      {"SetByteSize", [](TComPort &port) { port.SetByteSize(8); },
       [](TSerialLineSettings &settings) { settings.ByteSize = 8; }},
      {"SetParity", [](TComPort &port) { port.SetParity(paMark); },
       [](TSerialLineSettings &settings) { settings.Parity = 3; }},
      {"SetStopBits", [](TComPort &port) { port.SetStopBits(sbOnePointFive); },
       [](TSerialLineSettings &settings) { settings.StopBits = 1; }},
  };
  OpenAndForget();
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    TSerialLineSettings expected = FFake->DeviceSettings();
    row.Expected(expected);
    FFake->ClearCalls();
    row.Set(FPort);
    const std::vector<TFakeSerialCall> calls = FFake->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Kind, fcGetLineSettings);
    EXPECT_EQ(calls[1].Kind, fcSetLineSettings);
    EXPECT_EQ(calls[1].Settings, expected);
  }
}

// A failed read raises EOSError and skips the write. A write the platform refuses raises
// ELineSettingRejected.
TEST_F(TComPortTest, SetterFailuresAreSortedByStep) {
  OpenAndForget();
  FFake->FailNext(fcGetLineSettings, EIO);
  EXPECT_THROW(FPort.SetBaudRate(9600), EOSError);
  EXPECT_EQ(FFake->CallCount(fcSetLineSettings), 0u);

  FFake->FailNext(fcSetLineSettings, EINVAL);
  EXPECT_THROW(FPort.SetBaudRate(12345), ELineSettingRejected);
}

// Timeout() changes only when the platform accepts the value, so after the rejected -1 it still
// holds 60000.
TEST_F(TComPortTest, SetTimeoutStoresWhatThePlatformAccepted) {
  OpenAndForget();
  for (const int ms : {0, 1, 500, 60000}) {
    SCOPED_TRACE(ms);
    FPort.SetTimeout(ms);
    EXPECT_EQ(FPort.Timeout(), ms);
    EXPECT_EQ(FFake->ReadTimeout(FPort.Handle()), ms);
  }
  FFake->FailNext(fcSetReadTimeout, EINVAL);
  EXPECT_THROW(FPort.SetTimeout(-1), ELineSettingRejected);
  EXPECT_EQ(FPort.Timeout(), 60000);
}

// SetShortWrite(n) makes the fake accept only n bytes, and accepting fewer bytes than asked counts
// as a failure. Written collects what was accepted: nothing from the first byte, 1,2 from the
// short write, nothing from the failed write, then 1,2,3, giving 1,2,1,2,3.
TEST_F(TComPortTest, WriteRaisesOnFailureAndOnShortWrites) {
  OpenAndForget();
  FFake->SetShortWrite(0);
  EXPECT_THROW(FPort.WriteByte(1), EWriteError);
  FFake->SetShortWrite(2);
  const std::uint8_t bytes[] = {1, 2, 3};
  EXPECT_THROW(FPort.Write(bytes, 3), EWriteError);
  FFake->SetShortWrite(std::nullopt);

  FFake->FailNext(fcWrite, EIO);
  EXPECT_THROW(FPort.WriteByte(1), EWriteError);

  EXPECT_NO_THROW(FPort.Write(bytes, 3));
  EXPECT_EQ(FFake->Written(), (std::vector<std::uint8_t>{1, 2, 1, 2, 3}));
}

// A timeout gives false or 0 rather than an exception. A failed read throws EReadError and leaves
// the queued byte for the next read.
TEST_F(TComPortTest, ReadReturnsWhatArrivedAndRaisesOnlyOnFailure) {
  OpenAndForget();
  std::uint8_t buffer[4] = {};
  std::uint8_t byte = 0;
  EXPECT_FALSE(FPort.ReadByte(byte)); // time-out: nothing arrived
  EXPECT_EQ(FPort.Read(buffer, 4), 0u);

  FFake->QueueInput({7, 8});
  EXPECT_EQ(FPort.Read(buffer, 4), 2u); // short read
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[1], 8);

  FFake->QueueInput({9});
  FFake->FailNext(fcRead, EIO);
  EXPECT_THROW(FPort.ReadByte(byte), EReadError);
  EXPECT_TRUE(FPort.ReadByte(byte));
  EXPECT_EQ(byte, 9);
}

// Any error the platform reports from the purge is ignored, so PurgeInput does not throw on an
// open port.
TEST_F(TComPortTest, PurgeDiscardsReceivedBytesAndIgnoresThePlatformResult) {
  OpenAndForget();
  FFake->QueueInput({1, 2, 3});
  FPort.PurgeInput();
  EXPECT_EQ(FFake->PendingInput(), 0u);

  FFake->SetError(fcPurgeInput, EIO);
  EXPECT_NO_THROW(FPort.PurgeInput());
}

// Linux has released the descriptor when close() reports a failure: a port that still counted
// as open would let later calls act on whatever file reuses that number.
TEST_F(TComPortTest, FailedCloseRaisesTheSystemErrorAndCountsThePortClosed) {
  // After a failed close the handle is given up. Another Close or a read then throws
  // EComPortNotOpen without touching the platform, and Open works again.
  OpenAndForget();
  FFake->FailNext(fcClose, EIO);
  try {
    FPort.Close();
    ADD_FAILURE() << "no exception";
  } catch (const EOSError &error) {
    EXPECT_EQ(error.ErrorCode(), EIO);
  }
  EXPECT_FALSE(FPort.IsOpen());
  EXPECT_EQ(FFake->OpenCount(), 0u);

  FFake->ClearCalls();
  EXPECT_THROW(FPort.Close(), EComPortNotOpen);
  std::uint8_t byte = 0;
  EXPECT_THROW(FPort.ReadByte(byte), EComPortNotOpen);
  EXPECT_TRUE(FFake->Calls().empty()) << "nothing reaches the released handle";
  FPort.Open();
  EXPECT_TRUE(FPort.IsOpen());
}

// Leaving the scope without Close still releases the fake's open handle.
TEST_F(TComPortTest, DestructorClosesAnOpenPort) {
  {
    TComPort port(FFake);
    port.Open();
    EXPECT_EQ(FFake->OpenCount(), 1u);
  }
  EXPECT_EQ(FFake->OpenCount(), 0u);
}

// --- TComPort over pseudo-terminals ---------------------------------------------------------

class TPtyComPortTest : public testing::Test {
protected:
  // Members are built in this order: FPorts sets up the directory, FMaster creates COM1, and FPort
  // is built on the ports' platform.
  TPtyPorts FPorts;
  int FMaster = FPorts.Add(1);
  TComPort FPort{FPorts.Platform()};

  // Waits until the port has bytes to read: the tty layer delivers asynchronously.
  void AwaitInput() {
    // Waits up to 10 s; any poll result other than 1 fails the test.
    pollfd descriptor{FPort.Handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&descriptor, 1, 10000), 1);
  }
};

// While FPort holds COM1, both the handle helper and a second TComPort are refused. After Close,
// the second one opens.
TEST_F(TPtyComPortTest, OpenIsExclusiveUntilClosed) {
  FPort.Open();
  EXPECT_EQ(OpenComPortHandle(*FPorts.Platform(), "COM1"), TSerialPlatform::InvalidHandle);
  TComPort second(FPorts.Platform());
  EXPECT_THROW(second.Open(), ECouldNotOpenPort);

  FPort.Close();
  second.Open();
  EXPECT_TRUE(second.IsOpen());
}

// Another open file description holding an flock keeps the port shut, and the open reports EBUSY.
// The port opens once the holder is gone.
TEST_F(TPtyComPortTest, PortHeldByAnotherProgramDoesNotOpen) {
  {
    // As root TIOCEXCL alone would not keep us out: the lock does.
    const TPortHolder holder(FPorts.SlavePath(1));
    EXPECT_EQ(OpenComPortHandle(*FPorts.Platform(), "COM1"), TSerialPlatform::InvalidHandle);
    EXPECT_EQ(OpenComPort(*FPorts.Platform(), "COM1").Error, EBUSY) << "in use, says the log";
    EXPECT_THROW(FPort.Open(), ECouldNotOpenPort);
  }
  FPort.Open();
  EXPECT_TRUE(FPort.IsOpen());
}

// Another descriptor sets TIOCEXCL. The open is then refused with EBUSY, and the test clears the
// flag and closes that descriptor itself before the fixture is torn down.
TEST_F(TPtyComPortTest, PortMarkedExclusiveByAnotherProgramDoesNotOpen) {
  const int other = ::open(FPorts.SlavePath(1).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
  // Only an open shows this hold, and the scan opens nothing (an open would toggle DTR and RTS):
  // the port stays listed, and the connect says who is in the way.
  EXPECT_EQ(FPorts.Platform()->ProbeDevice(FPorts.EntryPath(1)), dsFree);
  EXPECT_EQ(OpenComPort(*FPorts.Platform(), "COM1").Error, EBUSY);
  EXPECT_THROW(FPort.Open(), ECouldNotOpenPort);
  ::ioctl(other, TIOCNXCL);
  ::close(other);
}

TEST_F(TPtyComPortTest, CloseLeavesTheTerminalOpenForOthers) {
  // A pseudo-terminal keeps its exclusive flag while its master lives; a user other than root
  // could not open it again if closing left the flag set.
  FPort.Open();
  FPort.Close();
  // TIOCGEXCL reads the exclusive flag through a new open; 0 means Close cleared it.
  const int other = ::open(FPorts.SlavePath(1).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  int exclusive = -1;
  ASSERT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  ::close(other);
}

// COM2 links to a regular file created next to the entries. The open refuses it, and the probe
// reports it missing.
TEST_F(TPtyComPortTest, EntriesThatAreNoTerminalDoNotOpen) {
  const std::string file = FPorts.EntryPath(2) + ".txt";
  const int descriptor = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(descriptor, 0);
  ::close(descriptor);
  ASSERT_EQ(::symlink(file.c_str(), FPorts.EntryPath(2).c_str()), 0);
  EXPECT_EQ(OpenComPortHandle(*FPorts.Platform(), "COM2"), TSerialPlatform::InvalidHandle);
  EXPECT_EQ(FPorts.Platform()->ProbeDevice(FPorts.EntryPath(2)), dsMissing);
}

// Another program left the line at a speed termios has no rate of ours for (B0 here): opening
// carries it through unchanged instead of failing, and the box's rate is set afterwards.
TEST_F(TPtyComPortTest, ASpeedOutsideTheTableSurvivesTheOpen) {
  // Sets the speed on the master descriptor before FPort opens the slave.
  termios settings{};
  ASSERT_EQ(::tcgetattr(FMaster, &settings), 0);
  ASSERT_EQ(::cfsetospeed(&settings, B0), 0);
  ASSERT_EQ(::cfsetispeed(&settings, B0), 0);
  ASSERT_EQ(::tcsetattr(FMaster, TCSANOW, &settings), 0);

  ASSERT_NO_THROW(FPort.Open());
  TSerialLineSettings read;
  // Reads straight from the platform: BaudRate 0 is what it reports for a rate it has no entry
  // for, while Flags were still set by Open.
  ASSERT_EQ(FPort.Platform().GetLineSettings(FPort.Handle(), read), 0);
  EXPECT_EQ(read.BaudRate, 0u) << "none of ours";
  EXPECT_EQ(read.Flags, SerialFlags::Binary | SerialFlags::ParityCheck);
  FPort.SetBaudRate(9600);
  ASSERT_EQ(FPort.Platform().GetLineSettings(FPort.Handle(), read), 0);
  EXPECT_EQ(read.BaudRate, 9600u);
}

TEST_F(TPtyComPortTest, ThePortsOwnDirectoryIsAllItReaches) {
  EXPECT_EQ(FPorts.Platform()->PortDevicePath(1), FPorts.EntryPath(1));
  EXPECT_FALSE(FPorts.Platform()->PortDevicePath(49).has_value()) << "no fixed table";
  TComPort other(FPorts.Platform());
  other.SetPort(49);
  EXPECT_THROW(other.Open(), ECouldNotOpenPort);
  EXPECT_TRUE(FPorts.Platform()->ForeignPaths().empty());
}

// The four setters must arrive unchanged, and all flow-control flags must be clear.
TEST_F(TPtyComPortTest, BoxLineSettingsReachTheTerminal) {
  FPort.Open();
  FPort.SetBaudRate(9600);
  FPort.SetParity(paNone);
  FPort.SetByteSize(8);
  FPort.SetStopBits(sbOne);
  TSerialLineSettings settings;
  ASSERT_EQ(FPort.Platform().GetLineSettings(FPort.Handle(), settings), 0);
  EXPECT_EQ(settings.BaudRate, 9600u);
  EXPECT_EQ(settings.ByteSize, 8);
  EXPECT_EQ(settings.Parity, paNone);
  EXPECT_EQ(settings.StopBits, sbOne);
  EXPECT_EQ(settings.Flags & (SerialFlags::OutxCtsFlow | SerialFlags::OutX | SerialFlags::InX), 0u);

  // (A pseudo-terminal has no parity and always 8 data bits, so only the stop bits vary here.)
  FPort.SetStopBits(sbTwo);
  ASSERT_EQ(FPort.Platform().GetLineSettings(FPort.Handle(), settings), 0);
  EXPECT_EQ(settings.StopBits, sbTwo);
  EXPECT_EQ(settings.BaudRate, 9600u);

  // What termios cannot do is rejected, not approximated.
  EXPECT_THROW(FPort.SetBaudRate(12345), ELineSettingRejected);
  EXPECT_THROW(FPort.SetStopBits(sbOnePointFive), ELineSettingRejected);
  EXPECT_THROW(FPort.SetByteSize(9), ELineSettingRejected);
  EXPECT_THROW(FPort.SetTimeout(-1), ELineSettingRejected);
}

// The master may receive the bytes in pieces, so it reads in a loop until all have arrived. Each
// byte must come out unchanged in both directions.
TEST_F(TPtyComPortTest, BytesTravelBothWaysWithoutTranslation) {
  FPort.Open();
  const std::uint8_t sent[] = {0x01, 0x0A, 0x0D, 0x11, 0x13, 0x03, 0xFF};
  FPort.Write(sent, sizeof sent);
  std::uint8_t received[sizeof sent] = {};
  std::size_t total = 0;
  while (total < sizeof sent) {
    const ssize_t n = ::read(FMaster, received + total, sizeof sent - total);
    ASSERT_GT(n, 0);
    total += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(std::vector<std::uint8_t>(received, received + total),
            std::vector<std::uint8_t>(sent, sent + sizeof sent));

  ASSERT_EQ(::write(FMaster, sent, sizeof sent), static_cast<ssize_t>(sizeof sent));
  std::uint8_t back[sizeof sent] = {};
  // A single Read returns all seven bytes within the default timeout.
  EXPECT_EQ(FPort.Read(back, sizeof back), sizeof back);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + sizeof back),
            std::vector<std::uint8_t>(sent, sent + sizeof sent));
}

// With the default 500 ms timeout and no reply, ReadByte returns false only after at least that
// long.
TEST_F(TPtyComPortTest, ReadWithoutReplyWaitsTheDefaultTimeoutAndReturnsFalse) {
  FPort.Open();
  const auto start = std::chrono::steady_clock::now();
  std::uint8_t byte = 0;
  EXPECT_FALSE(FPort.ReadByte(byte));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// With a 20 ms timeout, a read for 4 bytes returns the 2 that arrived.
TEST_F(TPtyComPortTest, ShortReadReturnsWhatArrivedByTheTimeout) {
  FPort.Open();
  FPort.SetTimeout(20);
  const std::uint8_t sent[] = {5, 6};
  ASSERT_EQ(::write(FMaster, sent, 2), 2);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(FPort.Read(buffer, 4), 2u);
}

// A timeout of 0 makes the final read return at once. AwaitInput makes sure the stray bytes have
// arrived before the purge, so the purge is what removes them.
TEST_F(TPtyComPortTest, PurgeDropsWhatWasReceived) {
  FPort.Open();
  FPort.SetTimeout(0);
  const std::uint8_t stray[] = {0x21, 0x22};
  ASSERT_EQ(::write(FMaster, stray, 2), 2);
  AwaitInput();
  FPort.PurgeInput();
  std::uint8_t byte = 0;
  EXPECT_FALSE(FPort.ReadByte(byte));
}

// The pseudo-terminal has no modem lines, so the getters report the cached values.
TEST_F(TPtyComPortTest, ModemLinesOfATerminalWithoutThemAreCachedOnly) {
  FPort.Open();
  FPort.SetRTS(true);
  FPort.SetDTR(true);
  EXPECT_TRUE(FPort.GetRTS());
  EXPECT_TRUE(FPort.GetDTR());
  // Writing the settings back keeps working on such a device.
  EXPECT_NO_THROW(FPort.SetBaudRate(9600));
}

// After the master is gone, reads and writes throw, but Close still succeeds.
TEST_F(TPtyComPortTest, VanishedDeviceFailsReadsAndWrites) {
  FPort.Open();
  FPorts.Remove(1); // closes the master: the terminal is hung up
  std::uint8_t byte = 0;
  EXPECT_THROW(FPort.ReadByte(byte), EReadError);
  EXPECT_THROW(FPort.WriteByte(1), EWriteError);
  EXPECT_NO_THROW(FPort.Close());
}

} // namespace
