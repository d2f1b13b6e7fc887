/*
 * Wraps a TSerialPlatform so that tests reach only the devices they set up.
 * TForwardingSerialPlatform passes each call through unchanged. Its subclasses override only the
 * calls that take a path, since every later call goes by handle. TPortsDirectoryPlatform answers
 * port numbers from its directory and lets probes and opens reach the inner platform only for
 * paths under that directory, plus opens of loopback network ports, and records every other path.
 * TMachineDevicePlatform instead makes one fixed device path exist by redirecting it to a
 * pseudo-terminal it owns.
 */
#include "device_testing/SealedSerialPlatform.h"

#include "device/Serial.h"
#include "platform/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

TForwardingSerialPlatform::TForwardingSerialPlatform(std::shared_ptr<TSerialPlatform> inner)
    : FInner(std::move(inner)) {}

std::optional<std::string> TForwardingSerialPlatform::PortDevicePath(int number) {
  return FInner->PortDevicePath(number);
}
TSerialDeviceState TForwardingSerialPlatform::ProbeDevice(const std::string &devicePath) {
  return FInner->ProbeDevice(devicePath);
}
TSerialOpenResult TForwardingSerialPlatform::Open(const std::string &devicePath) {
  return FInner->Open(devicePath);
}
int TForwardingSerialPlatform::Close(THandle handle) { return FInner->Close(handle); }
int TForwardingSerialPlatform::GetLineSettings(THandle handle, TSerialLineSettings &settings) {
  return FInner->GetLineSettings(handle, settings);
}
int TForwardingSerialPlatform::SetLineSettings(THandle handle,
                                               const TSerialLineSettings &settings) {
  return FInner->SetLineSettings(handle, settings);
}
int TForwardingSerialPlatform::SetReadTimeout(THandle handle, int milliseconds) {
  return FInner->SetReadTimeout(handle, milliseconds);
}
int TForwardingSerialPlatform::SetModemLine(THandle handle, TSerialModemLine line, bool on) {
  return FInner->SetModemLine(handle, line, on);
}
int TForwardingSerialPlatform::PurgeInput(THandle handle) { return FInner->PurgeInput(handle); }
TSerialIoResult TForwardingSerialPlatform::Read(THandle handle, void *buffer, std::size_t count) {
  return FInner->Read(handle, buffer, count);
}
TSerialIoResult TForwardingSerialPlatform::Write(THandle handle, const void *buffer,
                                                 std::size_t count) {
  return FInner->Write(handle, buffer, count);
}

// --- TPortsDirectoryPlatform ----------------------------------------------------------------

TPortsDirectoryPlatform::TPortsDirectoryPlatform(std::string directory,
                                                 std::shared_ptr<TSerialPlatform> inner)
    : TForwardingSerialPlatform(std::move(inner)), FDirectory(std::move(directory)) {}

std::optional<std::string> TPortsDirectoryPlatform::PortDevicePath(int number) {
  return PortsDirectoryEntry(FDirectory, number);
}

// The trailing slash keeps a sibling whose name merely starts with the directory name from
// matching. A loopback network path passes only when opening, so a probe of it is recorded as
// foreign. The list is appended under the lock because ForeignPaths may read it while calls go on.
bool TPortsDirectoryPlatform::Inside(const std::string &devicePath, bool opening) {
  if (devicePath.rfind(FDirectory + "/", 0) == 0)
    return true;
  // A network port on the loopback address is a server the test started itself; it may be
  // connected to, but never looked at like a local device.
  if (opening && devicePath.rfind(std::string(NetworkPortScheme) + "127.0.0.1:", 0) == 0)
    return true;
  std::lock_guard lock(FMutex);
  FForeignPaths.push_back(devicePath);
  return false;
}

// A foreign path is reported missing, and the inner platform never sees it.
TSerialDeviceState TPortsDirectoryPlatform::ProbeDevice(const std::string &devicePath) {
  return Inside(devicePath, false) ? Inner().ProbeDevice(devicePath) : dsMissing;
}

// A foreign path is refused with ENOENT and no handle, as a missing device would answer, and is
// never passed to the inner platform.
TSerialOpenResult TPortsDirectoryPlatform::Open(const std::string &devicePath) {
  if (!Inside(devicePath, true))
    return {InvalidHandle, ENOENT};
  return Inner().Open(devicePath);
}

std::vector<std::string> TPortsDirectoryPlatform::ForeignPaths() const {
  std::lock_guard lock(FMutex);
  return FForeignPaths;
}

// --- TMachineDevicePlatform -----------------------------------------------------------------

TMachineDevicePlatform::TMachineDevicePlatform(std::string devicePath,
                                               std::shared_ptr<TSerialPlatform> inner)
    : TForwardingSerialPlatform(std::move(inner)), FDevicePath(std::move(devicePath)),
      FMaster(OpenPseudoTerminal(FSlavePath)) {
  // By now OpenPseudoTerminal has filled in FSlavePath. A negative master means none could be
  // opened, and the object is not built.
  if (FMaster < 0)
    throw std::runtime_error("no pseudo-terminal");
}

// The master stays open for the object's whole lifetime, which keeps the slave path openable.
// Closing it ends the pseudo-terminal.
TMachineDevicePlatform::~TMachineDevicePlatform() { ::close(FMaster); }

// Only the one configured path is redirected; every other path passes through untouched.
TSerialDeviceState TMachineDevicePlatform::ProbeDevice(const std::string &devicePath) {
  return Inner().ProbeDevice(devicePath == FDevicePath ? FSlavePath : devicePath);
}

TSerialOpenResult TMachineDevicePlatform::Open(const std::string &devicePath) {
  return Inner().Open(devicePath == FDevicePath ? FSlavePath : devicePath);
}
