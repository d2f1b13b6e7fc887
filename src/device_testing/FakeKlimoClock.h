#pragma once

#include "device/Klimo.h"

#include <atomic>
#include <chrono>
#include <memory>

// A clock for the driver that moves only when the driver sleeps: tests do not wait for the
// box's pauses and can still check them. Any thread; its clocks stay valid after it is gone.
class TFakeKlimoClock {
public:
  TKlimoClock Clock() const;
  // The time the driver has slept so far.
  std::chrono::milliseconds Slept() const;

private:
  std::shared_ptr<std::atomic<std::chrono::milliseconds::rep>> FSlept =
      std::make_shared<std::atomic<std::chrono::milliseconds::rep>>(0);
};
