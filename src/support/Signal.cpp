/*
 * Signals whose domain gives them one shared mutex and condition variable. Set wakes every waiter
 * in the domain, and each waiter checks its own state under the lock. An auto-reset signal is
 * consumed by the waiter that takes it, while a manual one stays set until Reset.
 */
#include "support/Signal.h"

#include <cassert>

TSignal::TSignal(TReset reset, std::shared_ptr<TSignalDomain> domain)
    : FDomain(std::move(domain)), FReset(reset) {}

void TSignal::Set() {
  {
    std::lock_guard lock(FDomain->Mutex);
    FState = true;
  }
  // Notifies after the lock is released and wakes all waiters, since several signals share this
  // one condition variable.
  FDomain->Changed.notify_all();
}

void TSignal::Reset() {
  std::lock_guard lock(FDomain->Mutex);
  FState = false;
}

bool TSignal::IsSet() const {
  std::lock_guard lock(FDomain->Mutex);
  return FState;
}

bool TSignal::TakeLocked() {
  if (!FState)
    return false;
  if (FReset == TReset::Auto)
    FState = false;
  return true;
}

void TSignal::Wait() {
  std::unique_lock lock(FDomain->Mutex);
  FDomain->Changed.wait(lock, [this] { return TakeLocked(); });
}

bool TSignal::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(FDomain->Mutex);
  return FDomain->Changed.wait_for(lock, timeout, [this] { return TakeLocked(); });
}

int TSignal::WaitForAny(std::initializer_list<TSignal *> signals,
                        std::optional<std::chrono::milliseconds> timeout) {
  assert(signals.size() > 0);
  TSignalDomain &domain = *(*signals.begin())->FDomain;
  int found = -1;
  const auto ready = [&] {
    int index = 0;
    for (TSignal *signal : signals) {
      assert(signal->FDomain.get() == &domain);
      // Signals are checked in list order, so when several are set the first one wins and only it
      // is consumed. The result is its index, or -1 after a timeout.
      if (signal->TakeLocked()) {
        found = index;
        return true;
      }
      ++index;
    }
    return false;
  };
  std::unique_lock lock(domain.Mutex);
  if (timeout)
    domain.Changed.wait_for(lock, *timeout, ready);
  else
    domain.Changed.wait(lock, ready);
  return found;
}
