#pragma once

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>

// The lock and wake-up shared by signals that a thread may wait on together.
struct TSignalDomain {
  std::mutex Mutex;
  std::condition_variable Changed;
};

// An auto- or manual-reset event on std::mutex and std::condition_variable, so that every
// hand-over between threads is visible to ThreadSanitizer. Signals created with the same
// domain can be waited on together with WaitForAny.
class TSignal {
public:
  enum class TReset { Auto, Manual };

  explicit TSignal(TReset reset,
                   std::shared_ptr<TSignalDomain> domain = std::make_shared<TSignalDomain>());
  TSignal(const TSignal &) = delete;
  TSignal &operator=(const TSignal &) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  // Waits without limit; an auto-reset signal is consumed by the wait.
  void Wait();
  // Returns false when the time ran out first.
  bool Wait(std::chrono::milliseconds timeout);

  const std::shared_ptr<TSignalDomain> &Domain() const { return FDomain; }

  // Waits until one of the signals (all of one domain) is set; returns its position, or -1 when
  // the time-out ran out. The first set signal in the given order wins and, when auto-reset,
  // is consumed.
  static int WaitForAny(std::initializer_list<TSignal *> list,
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

private:
  bool TakeLocked();

  std::shared_ptr<TSignalDomain> FDomain;
  TReset FReset;
  bool FState = false;
};
