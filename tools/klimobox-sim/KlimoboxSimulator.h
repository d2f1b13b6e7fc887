#pragma once

#include "klimobox-sim/SimulatedBox.h"
#include "klimobox-sim/SimulatorOptions.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A Klimobox on a pseudo-terminal. Start publishes the terminal as the symlink <PortsDir>/COM<n>
// and answers on a thread of its own; Stop (or the destructor) removes the entry and closes the
// terminal, which is what unplugging the box looks like to the program.
class TKlimoboxSimulator {
public:
  explicit TKlimoboxSimulator(TSimulatorOptions options);
  ~TKlimoboxSimulator();
  TKlimoboxSimulator(const TKlimoboxSimulator &) = delete;
  TKlimoboxSimulator &operator=(const TKlimoboxSimulator &) = delete;

  // Raises ESimulator when the terminal, the entry or the log cannot be made.
  void Start();
  void Stop();
  bool Active() const { return FThread.joinable(); }

  int Port() const { return FOptions.Port; }
  // "COM" + port number.
  std::string PortName() const;
  // The slave side, e.g. /dev/pts/3, and the published entry.
  const std::string &PtyPath() const { return FPtyPath; }
  std::string EntryPath() const;

  // What the box has seen so far; any thread.
  std::vector<std::uint8_t> ReceivedCommands() const;
  std::uint64_t ReceivedCount() const;
  std::uint64_t Polls() const;
  int Beeps() const;
  bool OutputOn() const;
  // Waits until at least count command bytes arrived; false when the time ran out first.
  bool WaitForCommands(std::uint64_t count, std::chrono::milliseconds timeout) const;

private:
  void Run();
  void Handle(std::uint8_t command);
  void CloseAll();

  TSimulatorOptions FOptions;
  std::string FPtyPath;
  int FMaster = -1;
  int FStopPipe[2] = {-1, -1};
  std::FILE *FLog = nullptr;
  bool FEntryCreated = false;
  std::thread FThread;
  std::chrono::steady_clock::time_point FStartTime;
  // Pacing: when the line into the box and the line out of it are free again.
  std::chrono::steady_clock::time_point FLineInFree;
  std::chrono::steady_clock::time_point FLineOutFree;

  mutable std::mutex FMutex;
  mutable std::condition_variable FReceivedChanged;
  std::unique_ptr<TSimulatedBox> FBox;
  std::vector<std::uint8_t> FReceived;
};
