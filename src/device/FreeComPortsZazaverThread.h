#pragma once

#include "device/Serial.h"
#include "support/MessageWindow.h"
#include "support/Signal.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The monitor of TFreeComPorts: rescans the ports every half second and hands a changed list to
// the main thread, where the owner's entries are replaced and OnChange fires. The worker waits
// until the main thread has taken a change (or until stopped) before it scans again.
class TFreeComPortsZazaverThread {
public:
  // Main thread: the message window must belong to it.
  TFreeComPortsZazaverThread(TFreeComPorts &owner, std::shared_ptr<TSerialPlatform> platform);
  ~TFreeComPortsZazaverThread();
  TFreeComPortsZazaverThread(const TFreeComPortsZazaverThread &) = delete;
  TFreeComPortsZazaverThread &operator=(const TFreeComPortsZazaverThread &) = delete;

  void Start(QThread::Priority priority);
  // Waits until the worker has ended. A change not yet taken is discarded.
  void Stop();

private:
  void Execute(QThread::Priority priority);
  void HandleMessage();

  TFreeComPorts &FOwner;
  std::shared_ptr<TSerialPlatform> FPlatform;
  // Expires with this object; the message window may outlive it (see the destructor).
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  std::unique_ptr<TMessageWindow> FWindow;
  bool FInHandler = false;

  TSignal FStarted{TSignal::TReset::Manual};
  std::shared_ptr<TSignalDomain> FHandOver = std::make_shared<TSignalDomain>();
  TSignal FTaken{TSignal::TReset::Auto, FHandOver};
  TSignal FStop{TSignal::TReset::Manual, FHandOver};
  TSignal FFinished{TSignal::TReset::Manual};
  std::atomic<bool> FTerminated{false};

  // Worker only: the list last handed over (starts as the owner's entries).
  TFreeComPortList FLastReported;
  std::mutex FPendingMutex;
  std::optional<TFreeComPortList> FPending;

  std::thread FThread;
};
