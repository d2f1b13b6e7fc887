#include "support/QueuedCalls.h"

#include "common/TestEventLoop.h"

#include <QString>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// The value travels inside the call; under ThreadSanitizer this also proves that its hand-over
// from the worker is seen.
TEST(QueuedCalls, RunsCallsFromAWorkerInOrderOnTheOwnThreadWithTheirValues) {
  std::vector<QString> received;
  const auto ownThread = std::this_thread::get_id();
  bool onOwnThread = true;
  TQueuedCalls calls;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      calls.Post([&, text = QString::number(i)] {
        onOwnThread = onOwnThread && std::this_thread::get_id() == ownThread;
        received.push_back(text);
      });
  });
  worker.join();
  ASSERT_TRUE(ProcessEventsUntil([&] { return received.size() == 100; }));
  EXPECT_TRUE(onOwnThread);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(received[static_cast<std::size_t>(i)], QString::number(i));
}

TEST(QueuedCalls, DropsCallsStillQueuedWhenDestroyed) {
  int runs = 0;
  {
    TQueuedCalls calls;
    calls.Post([&] { ++runs; });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
}
