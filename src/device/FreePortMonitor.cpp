#include "device/FreePortMonitor.h"

#include "support/ThreadPriority.h"

#include <cerrno>
#include <chrono>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

const std::chrono::milliseconds ScanInterval(500);

// Best effort: a nice value for the calling thread, counted from the one it inherited. When
// raising it is refused, the thread runs at normal priority, which is all the scan needs.
void SetCurrentThreadPriority(QThread::Priority priority) {
  if (NiceStepOfPriority(priority) == 0)
    return;
  errno = 0;
  const int inherited = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (errno != 0)
    return;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), NiceOfPriority(inherited, priority));
}

} // namespace

TFreePortMonitor::TFreePortMonitor(TFreeComPorts &owner, std::shared_ptr<TSerialPlatform> platform)
    : FOwner(owner), FPlatform(std::move(platform)), FCalls(std::make_unique<TQueuedCalls>()),
      FLastReported(owner.Entries()) {}

TFreePortMonitor::~TFreePortMonitor() {
  Stop();
  // Destroyed from within OnChange: the queued calls are still delivering the change that
  // called it, so they go once that delivery is over. Their calls no longer reach this object.
  if (FInHandler)
    FCalls.release()->deleteLater();
}

void TFreePortMonitor::Start(QThread::Priority priority) {
  FThread =
      std::jthread([this, priority](const std::stop_token &stop) { Execute(stop, priority); });
}

void TFreePortMonitor::Stop() {
  // A change still queued is dropped when it arrives.
  FStopped = true;
  if (!FThread.joinable())
    return;
  // Also wakes a worker waiting for its change to be taken.
  FThread.request_stop();
  FThread.join();
}

void TFreePortMonitor::Execute(const std::stop_token &stop, QThread::Priority priority) {
  SetCurrentThreadPriority(priority);
  while (!stop.stop_requested()) {
    TFreeComPortList scan;
    try {
      scan = FindFreeComPorts(*FPlatform, FOwner.FirstPort(), FOwner.LastPort());
    } catch (const EKlimoZazaver &) {
      // A probe handle that would not close: this scan proves nothing, the next one retries.
      scan = FLastReported;
    }
    const bool changed = !SameFreePorts(FLastReported, scan);
    if (changed) {
      FLastReported = scan;
      FCalls->Post([this, alive = std::weak_ptr<int>(FAlive), entries = std::move(scan)] {
        if (!alive.expired())
          Take(entries);
      });
    }
    std::unique_lock lock(FMutex);
    if (changed) {
      FWake.wait(lock, stop, [this] { return FTaken; });
      FTaken = false;
    }
    // Nothing but a stop ends the pause early.
    FWake.wait_for(lock, stop, ScanInterval, [] { return false; });
  }
}

void TFreePortMonitor::Take(TFreeComPortList entries) {
  if (FStopped)
    return;
  FOwner.ReplaceEntries(std::move(entries));
  // OnChange may stop the monitor and so destroy this object: touch nothing of it afterwards
  // unless it is still alive.
  const std::weak_ptr<int> alive = FAlive;
  FInHandler = true;
  struct TTakenGuard {
    const std::weak_ptr<int> &Alive;
    TFreePortMonitor &Monitor;
    ~TTakenGuard() {
      if (Alive.expired())
        return;
      Monitor.FInHandler = false;
      {
        const std::lock_guard lock(Monitor.FMutex);
        Monitor.FTaken = true;
      }
      Monitor.FWake.notify_all();
    }
  } guard{alive, *this};
  if (const auto onChange = FOwner.OnChange)
    onChange(FOwner);
}
