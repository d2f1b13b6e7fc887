/*
 * Tests TSignal. An auto-reset signal is cleared by the one wait that sees it, and a manual one
 * stays set until Reset. WaitForAny over signals that share one TSignalDomain returns the index of
 * a set signal, returns -1 on timeout, and wakes when another thread sets one.
 */
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(Signal, AutoResetIsConsumedByOneWait) {
  TSignal signal(TSignal::TReset::Auto);
  signal.Set();
  EXPECT_TRUE(signal.Wait(0ms));
  EXPECT_FALSE(signal.Wait(0ms));
}

TEST(Signal, ManualResetStaysSetUntilReset) {
  TSignal signal(TSignal::TReset::Manual);
  signal.Set();
  EXPECT_TRUE(signal.Wait(0ms));
  EXPECT_TRUE(signal.Wait(0ms));
  signal.Reset();
  EXPECT_FALSE(signal.Wait(0ms));
}

TEST(Signal, WaitForAnyReturnsTheSetSignalAndWakesAcrossThreads) {
  auto domain = std::make_shared<TSignalDomain>();
  TSignal taken(TSignal::TReset::Auto, domain);
  TSignal stop(TSignal::TReset::Manual, domain);
  // With nothing set and a zero timeout, the call returns -1 at once.
  EXPECT_EQ(TSignal::WaitForAny({&taken, &stop}, 0ms), -1);

  std::thread setter([&] { stop.Set(); });
  // Without a timeout, the call blocks until the other thread sets stop, which is index 1.
  EXPECT_EQ(TSignal::WaitForAny({&taken, &stop}), 1);
  setter.join();
  EXPECT_TRUE(stop.IsSet()) << "a manual-reset signal is not consumed";

  taken.Set();
  // With both signals set, index 0 wins, and that wait consumes the auto-reset signal.
  EXPECT_EQ(TSignal::WaitForAny({&taken, &stop}), 0) << "the first set signal in order wins";
  EXPECT_FALSE(taken.IsSet());
}
