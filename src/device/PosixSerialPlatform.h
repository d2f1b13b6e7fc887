#pragma once

#include "device/SerialDeviceProbe.h"
#include "device/SerialPlatform.h"

#include <chrono>
#include <mutex>
#include <unordered_map>

// Serial ports through termios. A port is opened non-blocking; reads wait with poll() for the
// handle's total time-out, writes wait with poll() until the system has taken every byte, but
// no longer than the write time limit (ETIMEDOUT). A device that has gone away (a USB adapter
// pulled out, the far end of a pseudo-terminal closed) answers EIO.
// A port we hold shows as taken to others twice over: an flock on the device (in /proc/locks)
// and, for a real serial device, a UUCP lock file.
class TPosixSerialPlatform : public TSerialPlatform {
public:
  // How long one write may wait for room in the output buffer. One command byte at 9600 bit/s
  // takes about a millisecond; a device that takes nothing for this long has stalled.
  static constexpr std::chrono::milliseconds DefaultWriteTimeLimit{2000};

  TPosixSerialPlatform() = default;
  // For tests: the system's folders elsewhere; lockPseudoTerminals also writes lock files for
  // pseudo-terminals (into a lock folder of the test's own).
  explicit TPosixSerialPlatform(TSerialSystemPaths paths, bool lockPseudoTerminals = false,
                                std::chrono::milliseconds writeTimeLimit = DefaultWriteTimeLimit);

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

private:
  int ReadTimeout(THandle handle) const;

  TSerialSystemPaths FPaths;
  bool FLockPseudoTerminals = false;
  std::chrono::milliseconds FWriteTimeLimit = DefaultWriteTimeLimit;
  // The read time-out of every open handle (termios has no total time-out of its own) and its
  // lock file.
  struct THandleState {
    int ReadTimeout = 0;
    TUucpLock Lock;
  };
  mutable std::mutex FMutex;
  std::unordered_map<THandle, THandleState> FHandles;
};
