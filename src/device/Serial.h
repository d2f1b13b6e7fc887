#pragma once

#include "device/PortAddress.h"
#include "device/SerialPlatform.h"
#include "support/Exceptions.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TFreePortMonitor;

enum TParity : std::uint8_t { paNone = 0, paOdd = 1, paEven = 2, paMark = 3, paSpace = 4 };
enum TStopBits : std::uint8_t { sbOne = 0, sbOnePointFive = 1, sbTwo = 2 };

KZ_BASE_EXCEPTION(ESerial, EKlimoZazaver)
KZ_EXCEPTION(EComPortOpen, ESerial, "Schnittstelle ist offen.")
KZ_EXCEPTION(EComPortNotOpen, ESerial, "Schnittstelle ist nicht offen.")
// The port could not be opened or set up, whether the port itself refused or the driver's set-up
// on it failed: the one failure every caller reports the same way. Keeps the system's reason
// (an errno value, 0 when there is none) beside the fixed message, for the log.
class ECouldNotOpenPort : public ESerial {
public:
  explicit ECouldNotOpenPort(int systemError = 0);
  int SystemError() const noexcept { return FSystemError; }

private:
  int FSystemError;
};
// The system refused a line setting or the time-outs of an open port.
KZ_EXCEPTION(ELineSettingRejected, ESerial, "Parameter ist ungültig.")
KZ_EXCEPTION(EReadError, ESerial, "Ein Lesezugriff auf die Schnittstelle ist fehlgeschlagen.")
KZ_EXCEPTION(EWriteError, ESerial, "Ein Schreibzugriff auf die Schnittstelle ist fehlgeschlagen.")

// The environment variable naming a directory of COMn entries (symlinks to ttys) that take the
// place of the fixed device table; the simulator and the tests attach this way.
inline constexpr char ComPortsDirectoryVariable[] = "KLIMO_ZAZAVER_PORTS";

// "COM" + number: the name the program shows and stores (COM1, COM12).
QString ComPortName(int number);
// The number of a port name ("COM" and a number from 1 without leading zeros, any case).
std::optional<int> ComPortNumber(const QString &name);
// The device path behind a port name: $KLIMO_ZAZAVER_PORTS/COMn when that directory holds such
// an entry, else COM1-32 = /dev/ttyUSB0-31, COM33-48 = /dev/ttyACM0-15,
// COM49-64 = /dev/ttyS0-15. Anything else resolves to nothing.
std::optional<std::string> ComPortDevicePath(const QString &name);
// directory + "/COMn" when that entry exists at all (a dangling link included: the port is then
// simply not there, rather than some other device of the same number).
std::optional<std::string> PortsDirectoryEntry(const std::string &directory, int number);
// Opens the named port exclusively; InvalidHandle when it does not exist or is in use.
// Raises nothing.
TSerialPlatform::THandle OpenComPortHandle(const QString &name);
TSerialPlatform::THandle OpenComPortHandle(TSerialPlatform &platform, const QString &name);
// The same with the system's reason of a refusal (ENOENT for a name that names no device).
TSerialOpenResult OpenComPort(TSerialPlatform &platform, const QString &name);
// Opens a local port by its number or a network port by its address.
TSerialOpenResult OpenPort(TSerialPlatform &platform, const TPortAddress &address);

// One synchronous serial port. Not thread-safe: one thread uses it at a time.
class TComPort {
public:
  TComPort();
  explicit TComPort(std::shared_ptr<TSerialPlatform> platform);
  virtual ~TComPort();
  TComPort(const TComPort &) = delete;
  TComPort &operator=(const TComPort &) = delete;

  void SetPort(int number) { SetAddress(number); }
  // The local port's number; 0 for a network port.
  int Port() const { return FAddress.Number(); }
  void SetAddress(const TPortAddress &address);
  const TPortAddress &Address() const { return FAddress; }
  // The read time-out last applied by SetTimeout.
  int Timeout() const { return FTimeout; }
  bool IsOpen() const { return FHandle != TSerialPlatform::InvalidHandle; }
  // Whether, since the last Open, the system answered a call with "the device is gone" (see
  // DeviceGoneError): the port is still open, but nothing will get through it any more.
  bool DeviceLost() const { return FDeviceLost; }
  // The system's error code (errno) of the last platform call, 0 when it succeeded: why the
  // last EReadError, EWriteError or EOSError came, for the debug log.
  int LastError() const { return FLastError; }
  TSerialPlatform::THandle Handle() const { return FHandle; }
  TSerialPlatform &Platform() const { return *FPlatform; }

  virtual void Open();
  virtual void Close();

  void SetBaudRate(std::uint32_t value);
  void SetByteSize(std::uint8_t value);
  void SetParity(TParity value);
  void SetStopBits(TStopBits value);
  void SetTimeout(int ms);
  void SetRTS(bool value);
  bool GetRTS() const;
  void SetDTR(bool value);
  bool GetDTR() const;

  // Returns the bytes received: fewer than count (0 included) when the time-out ran out.
  std::size_t Read(void *buffer, std::size_t count);
  bool ReadByte(std::uint8_t &value);
  void Write(const void *buffer, std::size_t count);
  void WriteByte(std::uint8_t value);
  void PurgeInput();

private:
  void CheckOpen() const;
  // Notes a device-gone error of a platform call and hands the error on.
  int Checked(int error);
  template <typename TChange> void ChangeLineSettings(TChange change);
  void SetModemLine(TSerialModemLine line, bool value, bool &cached);

  std::shared_ptr<TSerialPlatform> FPlatform;
  TSerialPlatform::THandle FHandle = TSerialPlatform::InvalidHandle;
  TPortAddress FAddress{1};
  int FTimeout = 0;
  bool FRTS = false;
  bool FDTR = false;
  bool FDeviceLost = false;
  int FLastError = 0;
};

// A serial port that existed and showed no holder at the last scan.
class TFreeComPort {
public:
  explicit TFreeComPort(int number) : FNumber(number) {}
  int Number() const { return FNumber; }
  QString Name() const { return ComPortName(FNumber); }
  bool operator==(const TFreeComPort &) const = default;

private:
  int FNumber;
};

using TFreeComPortList = std::vector<TFreeComPort>;

// Every port from first to last (ascending, both included) that exists and that no other program
// is seen to hold right now. Nothing is opened: see TSerialPlatform::ProbeDevice.
TFreeComPortList FindFreeComPorts(int first, int last);
TFreeComPortList FindFreeComPorts(TSerialPlatform &platform, int first, int last);
bool SameFreePorts(const TFreeComPortList &a, const TFreeComPortList &b);

// The list of free serial ports, refreshed on demand or by a monitor thread that rescans every
// half second and hands changes to the main thread. Use from the main thread only; the monitor
// reads only FirstPort and LastPort.
class TFreeComPorts {
public:
  TFreeComPorts();
  explicit TFreeComPorts(std::shared_ptr<TSerialPlatform> platform);
  ~TFreeComPorts();
  TFreeComPorts(const TFreeComPorts &) = delete;
  TFreeComPorts &operator=(const TFreeComPorts &) = delete;

  // Fired on the main thread after the monitor replaced the list.
  std::function<void(TFreeComPorts &sender)> OnChange;

  int Count() const { return static_cast<int>(FEntries.size()); }
  const TFreeComPort &Items(int index) const;
  const TFreeComPortList &Entries() const { return FEntries; }
  int IndexOf(int number) const;
  // Rescans on the calling thread; true when the list changed. Does not fire OnChange.
  bool Refresh();

  int FirstPort() const { return FFirstPort.load(); }
  void SetFirstPort(int value) { FFirstPort.store(value); }
  int LastPort() const { return FLastPort.load(); }
  void SetLastPort(int value) { FLastPort.store(value); }
  QThread::Priority Priority() const { return FPriority; }
  // Takes effect the next time the monitor starts.
  void SetPriority(QThread::Priority value) { FPriority = value; }
  bool Active() const { return FMonitor != nullptr; }
  void SetActive(bool value);

private:
  friend class TFreePortMonitor;
  void ReplaceEntries(TFreeComPortList entries) { FEntries = std::move(entries); }

  std::shared_ptr<TSerialPlatform> FPlatform;
  TFreeComPortList FEntries;
  std::atomic<int> FFirstPort{1};
  std::atomic<int> FLastPort{255};
  QThread::Priority FPriority = QThread::NormalPriority;
  std::unique_ptr<TFreePortMonitor> FMonitor;
};
