#pragma once

#include <functional>
#include <memory>

// Runs a function on a thread of its own that nobody waits for: a slow query of the desktop (the
// handler lookup behind a link can take seconds) that a window must not wait for while it runs,
// nor when the window closes before it ends. The owner asks Finished(), from a timer of its own;
// an owner that goes away early leaves the thread to end by itself, with nothing of the owner's
// in its hands. The function must not let an exception escape; one that does is dropped.
class TDetachedTask {
public:
  // Starts at once. Where no thread can be started, the function runs here and now.
  explicit TDetachedTask(std::function<void()> work);

  bool Finished() const;

private:
  struct TState;
  std::shared_ptr<TState> FState;
};
