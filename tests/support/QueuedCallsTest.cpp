#include "support/QueuedCalls.h"

#include "common/TestEventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// An application-wide event filter looks at every event, those that wake the owner included.
// Under ThreadSanitizer this fails when the wake-up is an event made on the worker: the filter's
// read of its type comes before anything of ours that orders it after the worker's writes.
TEST(QueuedCalls, AnEventFilterOfTheApplicationSeesNoEventMadeByTheWorker) {
  class TTypeReader : public QObject {
  protected:
    bool eventFilter(QObject *, QEvent *event) override {
      Types += static_cast<int>(event->type());
      return false;
    }

  public:
    long Types = 0;
  } reader;
  QCoreApplication::instance()->installEventFilter(&reader);
  int runs = 0;
  TQueuedCalls calls;
  // The worker stays alive until the calls have run: joining it first would order everything
  // it did before the owner's reads and hide the fault.
  std::atomic<bool> received = false;
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i)
      calls.Post([&] { ++runs; });
    while (!received)
      std::this_thread::yield();
  });
  EXPECT_TRUE(ProcessEventsUntil([&] { return runs == 20; }));
  received = true;
  worker.join();
  QCoreApplication::instance()->removeEventFilter(&reader);
}

// A call that ends the owner's life drops the calls queued behind it.
TEST(QueuedCalls, ACallThatDestroysTheOwnerDropsTheRest) {
  auto calls = std::make_unique<TQueuedCalls>();
  int runs = 0;
  calls->Post([&] {
    ++runs;
    calls.reset();
  });
  calls->Post([&] { ++runs; });
  EXPECT_TRUE(ProcessEventsUntil([&] { return !calls; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);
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
