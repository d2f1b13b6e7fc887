#include "support/DetachedTask.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

struct TDetachedTask::TState {
  mutable std::mutex Mutex;
  bool Finished = false; // under Mutex
};

TDetachedTask::TDetachedTask(std::function<void()> work) : FState(std::make_shared<TState>()) {
  // The thread holds the state, not this object: the state lives as long as either needs it.
  auto run = [work = std::move(work), state = FState] {
    try {
      work();
    } catch (...) { // NOLINT(bugprone-empty-catch): the owner only asks whether the work ended
    }
    const std::lock_guard lock(state->Mutex);
    state->Finished = true;
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error &) {
    run();
  }
}

bool TDetachedTask::Finished() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->Finished;
}
