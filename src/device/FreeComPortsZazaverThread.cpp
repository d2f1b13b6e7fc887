#include "device/FreeComPortsZazaverThread.h"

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

TFreeComPortsZazaverThread::TFreeComPortsZazaverThread(TFreeComPorts &owner,
                                                       std::shared_ptr<TSerialPlatform> platform)
    : FOwner(owner), FPlatform(std::move(platform)), FLastReported(owner.Entries()) {
  FWindow = std::make_unique<TMessageWindow>([this, alive = std::weak_ptr<int>(FAlive)](int, int) {
    if (!alive.expired())
      HandleMessage();
  });
}

TFreeComPortsZazaverThread::~TFreeComPortsZazaverThread() {
  Stop();
  // Destroyed from within OnChange: the window is still delivering the message that called it,
  // so it goes once that delivery is over. Its handler no longer reaches this object.
  if (FInHandler)
    FWindow.release()->deleteLater();
}

void TFreeComPortsZazaverThread::Start(QThread::Priority priority) {
  FThread = std::thread([this, priority] { Execute(priority); });
}

void TFreeComPortsZazaverThread::Stop() {
  if (!FThread.joinable())
    return;
  FStarted.Wait();
  FTerminated = true;
  FStop.Set(); // also wakes a worker waiting for its change to be taken
  FFinished.Wait();
  FThread.join();
}

void TFreeComPortsZazaverThread::Execute(QThread::Priority priority) {
  SetCurrentThreadPriority(priority);
  FStarted.Set();
  while (!FTerminated) {
    TFreeComPortList scan;
    try {
      scan = FindFreeComPorts(*FPlatform, FOwner.FirstPort(), FOwner.LastPort());
    } catch (const EKlimoZazaver &) {
      // A probe handle that would not close: this scan proves nothing, the next one retries.
      scan = FLastReported;
    }
    if (!SameFreePorts(FLastReported, scan)) {
      FLastReported = scan;
      {
        std::lock_guard lock(FPendingMutex);
        FPending = std::move(scan);
      }
      FWindow->Post(0, 0);
      TSignal::WaitForAny({&FTaken, &FStop});
      // Stopped before the main thread took it: the change is dropped.
      std::lock_guard lock(FPendingMutex);
      FPending.reset();
    }
    FStop.Wait(ScanInterval);
  }
  FFinished.Set();
}

void TFreeComPortsZazaverThread::HandleMessage() {
  std::optional<TFreeComPortList> pending;
  {
    std::lock_guard lock(FPendingMutex);
    pending.swap(FPending);
  }
  if (!pending)
    return;
  FOwner.ReplaceEntries(std::move(*pending));
  // OnChange may stop the monitor and so destroy this object: touch nothing of it afterwards
  // unless it is still alive.
  const std::weak_ptr<int> alive = FAlive;
  TSignal &taken = FTaken;
  FInHandler = true;
  struct TTakenGuard {
    const std::weak_ptr<int> &Alive;
    TSignal &Taken;
    bool &InHandler;
    ~TTakenGuard() {
      if (Alive.expired())
        return;
      InHandler = false;
      Taken.Set();
    }
  } guard{alive, taken, FInHandler};
  if (const auto onChange = FOwner.OnChange)
    onChange(FOwner);
}
