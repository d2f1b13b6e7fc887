#pragma once

#include "device/SerialPlatform.h"

#include <mutex>
#include <unordered_map>

// Serial ports through termios. A port is opened non-blocking; reads wait with poll() for the
// handle's total time-out, writes wait with poll() until the system has taken every byte.
class TPosixSerialPlatform : public TSerialPlatform {
public:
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

  // The read time-out of every open handle; termios has no total time-out of its own.
  mutable std::mutex FMutex;
  std::unordered_map<THandle, int> FReadTimeouts;
};
