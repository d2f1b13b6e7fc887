#pragma once

#include "device/Serial.h"
#include "support/QueuedCalls.h"

#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

// The monitor of TFreeComPorts: rescans the ports every half second and hands a changed list, as
// a value, to the main thread, where the owner's entries are replaced and OnChange fires. The
// worker waits until the main thread has taken a change (or until stopped) before it scans again.
class TFreePortMonitor {
public:
  // Main thread: the changes are delivered on the thread that makes the monitor.
  TFreePortMonitor(TFreeComPorts &owner, std::shared_ptr<TSerialPlatform> platform);
  ~TFreePortMonitor();
  TFreePortMonitor(const TFreePortMonitor &) = delete;
  TFreePortMonitor &operator=(const TFreePortMonitor &) = delete;

  void Start(QThread::Priority priority);
  // Waits until the worker has ended. A change not yet taken is discarded.
  void Stop();

private:
  void Execute(const std::stop_token &stop, QThread::Priority priority);
  void Take(TFreeComPortList entries);

  TFreeComPorts &FOwner;
  std::shared_ptr<TSerialPlatform> FPlatform;
  // Expires with this object; the queued calls may outlive it (see the destructor).
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  std::unique_ptr<TQueuedCalls> FCalls;
  bool FInHandler = false;
  bool FStopped = false; // main thread only

  std::mutex FMutex;
  std::condition_variable_any FWake;
  bool FTaken = false; // guarded by FMutex

  // Worker only: the list last handed over (starts as the owner's entries).
  TFreeComPortList FLastReported;

  std::jthread FThread;
};
