#include "support/DetachedTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <thread>

namespace {

bool FinishesSoon(const TDetachedTask &task) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!task.Finished() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return task.Finished();
}

TEST(DetachedTask, RunsBesideTheCallerAndSaysWhenItHasEnded) {
  std::binary_semaphore gate{0};
  std::atomic<bool> ran = false;
  const TDetachedTask task([&] {
    gate.acquire();
    ran = true;
  });
  EXPECT_FALSE(task.Finished()) << "the work ran before the constructor returned";
  gate.release();
  EXPECT_TRUE(FinishesSoon(task));
  EXPECT_TRUE(ran);
}

TEST(DetachedTask, AnExceptionOfTheWorkEndsItQuietly) {
  const TDetachedTask task([] { throw std::runtime_error("kaputt"); });
  EXPECT_TRUE(FinishesSoon(task));
}

// The owner goes away while the work still runs: the work ends on its own, and nothing of the
// owner's is touched (under the sanitizers this is the case that matters).
TEST(DetachedTask, AnOwnerGoneBeforeTheWorkEndsLeavesItToEndByItself) {
  auto gate = std::make_shared<std::binary_semaphore>(0);
  auto done = std::make_shared<std::binary_semaphore>(0);
  {
    const TDetachedTask task([gate, done] {
      gate->acquire();
      done->release();
    });
  }
  gate->release();
  EXPECT_TRUE(done->try_acquire_for(std::chrono::seconds(30)));
}

} // namespace
