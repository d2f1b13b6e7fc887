#include "device_testing/FakeKlimoClock.h"

namespace {
// Far from the epoch, so that no time the driver computes comes near an edge.
const std::chrono::steady_clock::time_point Origin =
    std::chrono::steady_clock::time_point() + std::chrono::hours(24);
} // namespace

TKlimoClock TFakeKlimoClock::Clock() const {
  return {[slept = FSlept] { return Origin + std::chrono::milliseconds(slept->load()); },
          [slept = FSlept](std::chrono::milliseconds duration) { *slept += duration.count(); }};
}

std::chrono::milliseconds TFakeKlimoClock::Slept() const {
  return std::chrono::milliseconds(FSlept->load());
}
