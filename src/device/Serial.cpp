#include "device/Serial.h"

#include "device/FreePortMonitor.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <utility>

std::optional<int> ComPortNumber(const QString &name) {
  if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
    return std::nullopt;
  const QStringView digits = QStringView(name).mid(3);
  if (digits.isEmpty() || digits.front() == u'0')
    return std::nullopt;
  for (const QChar digit : digits)
    if (digit < u'0' || digit > u'9')
      return std::nullopt;
  bool ok = false;
  const int number = digits.toInt(&ok);
  if (!ok)
    return std::nullopt;
  return number;
}

namespace {

struct TDeviceRange {
  int First;
  int Last;
  const char *Prefix;
};

// The fixed table: USB adapters first, then USB modems (CDC ACM), then on-board ports.
constexpr TDeviceRange DeviceRanges[] = {
    {1, 32, "/dev/ttyUSB"},
    {33, 48, "/dev/ttyACM"},
    {49, 64, "/dev/ttyS"},
};

} // namespace

QString ComPortName(int number) { return QStringLiteral("COM") + QString::number(number); }

std::optional<std::string> ComPortDevicePath(const QString &name) {
  const std::optional<int> number = ComPortNumber(name);
  if (!number)
    return std::nullopt;
  const QByteArray directory = qgetenv(ComPortsDirectoryVariable);
  if (!directory.isEmpty())
    if (std::optional<std::string> entry = PortsDirectoryEntry(directory.toStdString(), *number))
      return entry;
  for (const TDeviceRange &range : DeviceRanges)
    if (*number >= range.First && *number <= range.Last)
      return range.Prefix + std::to_string(*number - range.First);
  return std::nullopt;
}

std::optional<std::string> PortsDirectoryEntry(const std::string &directory, int number) {
  std::string entry = directory + "/COM" + std::to_string(number);
  struct stat status {};
  if (::lstat(entry.c_str(), &status) != 0)
    return std::nullopt;
  return entry;
}

bool DeviceGoneError(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

std::optional<std::string> TSerialPlatform::PortDevicePath(int number) {
  return ComPortDevicePath(ComPortName(number));
}

TSerialPlatform::THandle OpenComPortHandle(const QString &name) {
  return OpenComPortHandle(*DefaultSerialPlatform(), name);
}

TSerialPlatform::THandle OpenComPortHandle(TSerialPlatform &platform, const QString &name) {
  return OpenComPort(platform, name).Handle;
}

TSerialOpenResult OpenPort(TSerialPlatform &platform, const TPortAddress &address) {
  if (address.IsNetwork())
    return platform.Open(address.NetworkPath());
  return OpenComPort(platform, ComPortName(address.Number()));
}

TSerialOpenResult OpenComPort(TSerialPlatform &platform, const QString &name) {
  const std::optional<int> number = ComPortNumber(name);
  const std::optional<std::string> path = number ? platform.PortDevicePath(*number) : std::nullopt;
  if (!path)
    return {TSerialPlatform::InvalidHandle, ENOENT};
  return platform.Open(*path);
}

ECouldNotOpenPort::ECouldNotOpenPort(int systemError)
    : ESerial(QString::fromUtf8("Die Schnittstelle konnte nicht geöffnet werden.")),
      FSystemError(systemError) {}

// --- TComPort ------------------------------------------------------------------------------

TComPort::TComPort() : TComPort(DefaultSerialPlatform()) {}

TComPort::TComPort(std::shared_ptr<TSerialPlatform> platform) : FPlatform(std::move(platform)) {}

TComPort::~TComPort() {
  if (!IsOpen())
    return;
  try {
    TComPort::Close();
  } catch (const EKlimoZazaver &) {
    // A destructor has no one to report to; the system releases the handle with the process.
  }
}

void TComPort::SetAddress(const TPortAddress &address) {
  if (IsOpen())
    throw EComPortOpen();
  FAddress = address;
}

void TComPort::CheckOpen() const {
  if (!IsOpen())
    throw EComPortNotOpen();
}

void TComPort::Open() {
  if (IsOpen())
    throw EComPortOpen();
  const TSerialOpenResult opened = OpenPort(*FPlatform, FAddress);
  if (opened.Handle == TSerialPlatform::InvalidHandle)
    throw ECouldNotOpenPort(opened.Error);
  FHandle = opened.Handle;
  FDeviceLost = false;
  FLastError = 0;
  // From here on a failure leaves the port open; the caller closes it.
  TSerialLineSettings settings;
  if (const int error = Checked(FPlatform->GetLineSettings(FHandle, settings)); error != 0)
    throw EOSError(error);
  // Binary mode and parity checking, nothing else: no flow control of any kind, and DTR and RTS
  // driven only by SetDTR and SetRTS. Speed and framing stay as they were; the caller sets them.
  settings.Flags = SerialFlags::Binary | SerialFlags::ParityCheck;
  if (Checked(FPlatform->SetLineSettings(FHandle, settings)) != 0)
    throw ELineSettingRejected();
  SetTimeout(500);
  FRTS = false;
  FDTR = false;
}

void TComPort::Close() {
  CheckOpen();
  // A failed close has released the descriptor all the same (Linux frees it before it reports
  // the error): keeping it would let later calls act on whatever file reuses the number.
  const int error = FPlatform->Close(FHandle);
  FHandle = TSerialPlatform::InvalidHandle;
  if (error != 0)
    throw EOSError(error);
}

int TComPort::Checked(int error) {
  FLastError = error;
  if (DeviceGoneError(error))
    FDeviceLost = true;
  return error;
}

template <typename TChange> void TComPort::ChangeLineSettings(TChange change) {
  CheckOpen();
  TSerialLineSettings settings;
  if (const int error = Checked(FPlatform->GetLineSettings(FHandle, settings)); error != 0)
    throw EOSError(error);
  change(settings);
  if (Checked(FPlatform->SetLineSettings(FHandle, settings)) != 0)
    throw ELineSettingRejected();
}

void TComPort::SetBaudRate(std::uint32_t value) {
  ChangeLineSettings([value](TSerialLineSettings &settings) { settings.BaudRate = value; });
}

void TComPort::SetByteSize(std::uint8_t value) {
  ChangeLineSettings([value](TSerialLineSettings &settings) { settings.ByteSize = value; });
}

void TComPort::SetParity(TParity value) {
  ChangeLineSettings([value](TSerialLineSettings &settings) { settings.Parity = value; });
}

void TComPort::SetStopBits(TStopBits value) {
  ChangeLineSettings([value](TSerialLineSettings &settings) { settings.StopBits = value; });
}

void TComPort::SetTimeout(int ms) {
  CheckOpen();
  if (Checked(FPlatform->SetReadTimeout(FHandle, ms)) != 0)
    throw ELineSettingRejected();
  FTimeout = ms;
}

void TComPort::SetModemLine(TSerialModemLine line, bool value, bool &cached) {
  CheckOpen();
  if (value == cached)
    return;
  // ENOTTY: the device has no modem lines (a pseudo-terminal); the state is kept all the same.
  if (const int error = Checked(FPlatform->SetModemLine(FHandle, line, value));
      error != 0 && error != ENOTTY)
    throw EOSError(error);
  cached = value;
}

void TComPort::SetRTS(bool value) { SetModemLine(mlRTS, value, FRTS); }

bool TComPort::GetRTS() const {
  CheckOpen();
  return FRTS;
}

void TComPort::SetDTR(bool value) { SetModemLine(mlDTR, value, FDTR); }

bool TComPort::GetDTR() const {
  CheckOpen();
  return FDTR;
}

std::size_t TComPort::Read(void *buffer, std::size_t count) {
  CheckOpen();
  const TSerialIoResult result = FPlatform->Read(FHandle, buffer, count);
  if (Checked(result.Error) != 0)
    throw EReadError();
  return result.Count;
}

bool TComPort::ReadByte(std::uint8_t &value) { return Read(&value, 1) == 1; }

void TComPort::Write(const void *buffer, std::size_t count) {
  CheckOpen();
  const TSerialIoResult result = FPlatform->Write(FHandle, buffer, count);
  if (Checked(result.Error) != 0 || result.Count != count)
    throw EWriteError();
}

void TComPort::WriteByte(std::uint8_t value) { Write(&value, 1); }

void TComPort::PurgeInput() {
  CheckOpen();
  // Whatever the purge reports, the next command's reply decides whether the line is usable;
  // only a device that is gone is noted.
  Checked(FPlatform->PurgeInput(FHandle));
}

// --- Free ports ----------------------------------------------------------------------------

TFreeComPortList FindFreeComPorts(int first, int last) {
  return FindFreeComPorts(*DefaultSerialPlatform(), first, last);
}

TFreeComPortList FindFreeComPorts(TSerialPlatform &platform, int first, int last) {
  TFreeComPortList result;
  // 64-bit counter: a last port of INT_MAX must not overflow the loop.
  for (std::int64_t number = first; number <= last; ++number) {
    const std::optional<std::string> path = platform.PortDevicePath(static_cast<int>(number));
    if (path && platform.ProbeDevice(*path) == dsFree)
      result.emplace_back(static_cast<int>(number));
  }
  return result;
}

bool SameFreePorts(const TFreeComPortList &a, const TFreeComPortList &b) { return a == b; }

TFreeComPorts::TFreeComPorts() : TFreeComPorts(DefaultSerialPlatform()) {}

TFreeComPorts::TFreeComPorts(std::shared_ptr<TSerialPlatform> platform)
    : FPlatform(std::move(platform)) {}

TFreeComPorts::~TFreeComPorts() { SetActive(false); }

const TFreeComPort &TFreeComPorts::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EInvalidIndex();
  return FEntries[static_cast<std::size_t>(index)];
}

int TFreeComPorts::IndexOf(int number) const {
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Number() == number)
      return static_cast<int>(i);
  return -1;
}

bool TFreeComPorts::Refresh() {
  TFreeComPortList scan = FindFreeComPorts(*FPlatform, FirstPort(), LastPort());
  if (SameFreePorts(scan, FEntries))
    return false;
  FEntries = std::move(scan);
  return true;
}

void TFreeComPorts::SetActive(bool value) {
  if (value == Active())
    return;
  if (value) {
    FMonitor = std::make_unique<TFreePortMonitor>(*this, FPlatform);
    FMonitor->Start(FPriority);
  } else {
    // Inactive before the wait, so that a handler running meanwhile sees the monitor gone.
    std::unique_ptr<TFreePortMonitor> monitor = std::move(FMonitor);
    monitor->Stop();
  }
}
