/*
 * Tests for TMessageWindow, which takes a callback of two ints. Post may be called from another
 * thread, and the calls run later, in order, on the main thread while its events are processed. A
 * window destroyed before delivery drops what is still queued.
 */
#include "support/MessageWindow.h"

#include "common/TestEventLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(MessageWindow, DeliversMessagesFromAWorkerInOrderOnTheMainThread) {
  std::vector<std::pair<int, int>> received;
  const auto mainThread = std::this_thread::get_id();
  bool onMainThread = true;
  TMessageWindow window([&](int a, int b) {
    onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    received.emplace_back(a, b);
  });
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      window.Post(i, -i);
  });
  // Joining first means all 100 posts are queued before any delivery.
  worker.join();
  ASSERT_TRUE(ProcessEventsUntil([&] { return received.size() == 100; }));
  EXPECT_TRUE(onMainThread);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(received[static_cast<std::size_t>(i)], std::make_pair(i, -i));
}

TEST(MessageWindow, DropsMessagesStillQueuedWhenDestroyed) {
  int calls = 0;
  {
    TMessageWindow window([&](int, int) { ++calls; });
    window.Post(1, 2);
  }
  // One event pass would deliver a message still pending, so a count of zero shows it was dropped.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}
