#pragma once

#include "device/SerialPlatform.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Hands every call to the platform underneath; the test platforms below change a few.
class TForwardingSerialPlatform : public TSerialPlatform {
public:
  explicit TForwardingSerialPlatform(std::shared_ptr<TSerialPlatform> inner);

  std::optional<std::string> PortDevicePath(int number) override;
  TSerialDeviceState ProbeDevice(const std::string &devicePath) override;
  TSerialOpenResult Open(const std::string &devicePath) override;
  int Close(THandle handle) override;
  int GetLineSettings(THandle handle, TSerialLineSettings &settings) override;
  int SetLineSettings(THandle handle, const TSerialLineSettings &settings) override;
  int SetReadTimeout(THandle handle, int milliseconds) override;
  int SetModemLine(THandle handle, TSerialModemLine line, bool on) override;
  int PurgeInput(THandle handle) override;
  TSerialIoResult Read(THandle handle, void *buffer, std::size_t count) override;
  TSerialIoResult Write(THandle handle, const void *buffer, std::size_t count) override;

protected:
  TSerialPlatform &Inner() { return *FInner; }

private:
  std::shared_ptr<TSerialPlatform> FInner;
};

// The platform a test hands the code under test: port names reach exactly the entries of one
// ports directory (COMn, usually symlinks to the test's own pseudo-terminals), never the fixed
// device table, so nothing of the machine's own serial ports is seen or opened. A device path
// outside the directory is refused and remembered, for the test to show that none was tried;
// only network ports on 127.0.0.1 (servers the test started) may be opened as well, and a look
// at one (which nothing should take) is remembered as foreign.
class TPortsDirectoryPlatform : public TForwardingSerialPlatform {
public:
  explicit TPortsDirectoryPlatform(
      std::string directory, std::shared_ptr<TSerialPlatform> inner = DefaultSerialPlatform());

  std::optional<std::string> PortDevicePath(int number) override;
  TSerialDeviceState ProbeDevice(const std::string &devicePath) override;
  TSerialOpenResult Open(const std::string &devicePath) override;

  std::vector<std::string> ForeignPaths() const;

private:
  bool Inside(const std::string &devicePath, bool opening);

  std::string FDirectory;
  mutable std::mutex FMutex;
  std::vector<std::string> FForeignPaths;
};

// A machine with a serial device of its own at a fixed-table path (an on-board UART at
// /dev/ttyS0, a USB adapter at /dev/ttyUSB0): that path is there, free, and opens, onto a
// pseudo-terminal of this object's so that nothing real is touched. A suite that is not sealed
// off from the machine's ports shows it on every machine.
class TMachineDevicePlatform : public TForwardingSerialPlatform {
public:
  explicit TMachineDevicePlatform(std::string devicePath,
                                  std::shared_ptr<TSerialPlatform> inner = DefaultSerialPlatform());
  ~TMachineDevicePlatform() override;
  TMachineDevicePlatform(const TMachineDevicePlatform &) = delete;
  TMachineDevicePlatform &operator=(const TMachineDevicePlatform &) = delete;

  TSerialDeviceState ProbeDevice(const std::string &devicePath) override;
  TSerialOpenResult Open(const std::string &devicePath) override;

private:
  std::string FDevicePath;
  // Before the master: its constructor fills it in.
  std::string FSlavePath;
  int FMaster = -1;
};
