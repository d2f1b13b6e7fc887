#include "support/QueuedCalls.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

TQueuedCalls::TQueuedCalls(QObject *parent) : QObject(parent) {
  FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FWakeFd >= 0) {
    FNotifier = new QSocketNotifier(FWakeFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TQueuedCalls::RunQueued);
  }
  // Without a descriptor left the calls still arrive, woken by Qt's own queue (only the
  // sanitizer would then see through it less well).
}

TQueuedCalls::~TQueuedCalls() {
  delete FNotifier;
  if (FWakeFd >= 0)
    ::close(FWakeFd);
}

void TQueuedCalls::Post(std::function<void()> call) {
  bool wasEmpty = false;
  {
    const std::lock_guard lock(FMutex);
    wasEmpty = FQueue.empty();
    FQueue.push_back(std::move(call));
  }
  // One wake-up for a run of calls: the owner takes all that are queued when it wakes.
  if (wasEmpty)
    Wake();
}

void TQueuedCalls::Wake() {
  if (FWakeFd >= 0) {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then the owner is woken already.
    [[maybe_unused]] const ssize_t written = ::write(FWakeFd, &one, sizeof one);
    return;
  }
  QMetaObject::invokeMethod(this, &TQueuedCalls::RunQueued, Qt::QueuedConnection);
}

void TQueuedCalls::RunQueued() {
  if (FWakeFd >= 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(FWakeFd, &count, sizeof count);
  }
  std::deque<std::function<void()>> calls;
  {
    const std::lock_guard lock(FMutex);
    calls.swap(FQueue);
  }
  // A call may end this object's life (its owner going away); the calls after it are then
  // dropped, as queued calls are.
  const QPointer<TQueuedCalls> alive(this);
  for (std::function<void()> &call : calls) {
    if (!alive)
      return;
    if (call)
      call();
  }
}
