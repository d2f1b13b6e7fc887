#include "acquisition/Job.h"

#include "common/TestEventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <semaphore>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// The tests tell results apart by a number carried in the temperature.
TPollResult ResultOf(int number) {
  TPollResult result;
  result.Values.Temperature = number;
  return result;
}
int NumberOf(const TPollResult &result) { return static_cast<int>(result.Values.Temperature); }

// A runner whose job procedure returns a given result, optionally held at a gate until the test
// lets it go, and which records every completion it sees.
class JobTest : public testing::Test {
protected:
  void SetUp() override {
    Job.SetProcedure([this] {
      if (UseGate)
        Gate.acquire();
      return ResultOf(NextResult.load());
    });
    Job.SetOnFinished([this](TJob &sender, const TPollResult &result) {
      Finished.push_back(NumberOf(result));
      EXPECT_EQ(&sender, &Job);
      EXPECT_FALSE(sender.Running()); // the runner is idle again before the handler runs
    });
  }

  // Delivers the completion messages already posted.
  static void DeliverPosted() { QCoreApplication::processEvents(); }

  TJob Job;
  std::atomic<int> NextResult = 0;
  bool UseGate = false;
  std::binary_semaphore Gate{0};
  std::vector<int> Finished;
};

TEST_F(JobTest, MisuseRaisesItsErrorAndLeavesTheStateAlone) {
  try {
    Job.WaitFor(false);
    FAIL() << "WaitFor while idle";
  } catch (const ENoJobRunning &error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Es wird keine Aufgabe bearbeitet."));
  }

  UseGate = true;
  Job.Start();
  try {
    Job.Start();
    FAIL() << "second Start";
  } catch (const EJobRunning &error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Es wird eine Aufgabe bearbeitet."));
  }
  EXPECT_TRUE(Job.Running());
  Gate.release();
  Job.WaitFor(false);

  TJob empty;
  try {
    empty.Start();
    FAIL() << "Start without a job procedure";
  } catch (const ENoJobDefined &error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Es ist keine Aufgabe definiert."));
  }
  EXPECT_FALSE(empty.Running());
  EXPECT_EQ(empty.JobNumber(), 0);
}

TEST_F(JobTest, ResultReachesTheFinishedHandlerOnTheMainThreadOnce) {
  const auto mainThread = std::this_thread::get_id();
  std::thread::id handlerThread;
  Job.SetOnFinished([&](TJob &, const TPollResult &result) {
    handlerThread = std::this_thread::get_id();
    Finished.push_back(NumberOf(result));
  });
  NextResult = 7;
  Job.Start();
  EXPECT_TRUE(Job.Running());
  ASSERT_TRUE(ProcessEventsUntil([&] { return !Finished.empty(); }));
  DeliverPosted();
  EXPECT_EQ(Finished, std::vector<int>{7});
  EXPECT_EQ(handlerThread, mainThread);
  EXPECT_FALSE(Job.Running());
  EXPECT_EQ(Job.JobNumber(), 1);
}

TEST_F(JobTest, WaitForWithoutNotifyReturnsTheResultAndDropsTheLateMessage) {
  NextResult = 3;
  Job.Start();
  EXPECT_EQ(NumberOf(Job.WaitFor(false)), 3);
  EXPECT_FALSE(Job.Running());
  // The worker posted its message before it signalled the end of the job: it is queued now.
  DeliverPosted();
  EXPECT_TRUE(Finished.empty());
  EXPECT_EQ(Job.JobNumber(), 1);
}

TEST_F(JobTest, WaitForWithNotifyCallsTheHandlerExactlyOnce) {
  NextResult = 4;
  Job.Start();
  EXPECT_EQ(NumberOf(Job.WaitFor(true)), 4);
  EXPECT_EQ(Finished, std::vector<int>{4}); // from WaitFor itself
  DeliverPosted();
  EXPECT_EQ(Finished, std::vector<int>{4});
}

// The previous job's completion may be handled from its message while the worker has not yet
// marked that job finished; a WaitFor right after the next Start must still wait for the new job.
TEST_F(JobTest, WaitForNeverReturnsTheResultOfAnEarlierJob) {
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    NextResult = 2 * round;
    Job.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Job.Running(); }));
    NextResult = 2 * round + 1;
    Job.Start();
    ASSERT_EQ(NumberOf(Job.WaitFor(false)), 2 * round + 1);
  }
  DeliverPosted();
  EXPECT_EQ(Job.JobNumber(), 400);
  EXPECT_EQ(Finished.size(), 200U); // only the jobs collected by their message
}

TEST_F(JobTest, FinishedHandlerMayStartTheNextJob) {
  int started = 1;
  Job.SetOnFinished([&](TJob &sender, const TPollResult &result) {
    Finished.push_back(NumberOf(result));
    if (started < 3) {
      ++started;
      NextResult = started;
      sender.Start();
    }
  });
  NextResult = 1;
  Job.Start();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Finished.size() == 3; }));
  EXPECT_EQ(Finished, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Job.JobNumber(), 3);
}

TEST_F(JobTest, EscapingExceptionBecomesAFailedResultAndTheRunnerGoesOn) {
  Job.SetProcedure([]() -> TPollResult { throw std::runtime_error("kaputt"); });
  Job.Start();
  const TPollResult failed = Job.WaitFor(false);
  ASSERT_FALSE(failed.Succeeded());
  EXPECT_EQ(failed.Failure->Kind, pfOther);
  EXPECT_EQ(failed.Failure->Message, QStringLiteral("kaputt")) << "kept for the debug log";
  Job.SetProcedure([] { return ResultOf(5); });
  Job.Start();
  const TPollResult next = Job.WaitFor(false);
  EXPECT_TRUE(next.Succeeded());
  EXPECT_EQ(NumberOf(next), 5);
}

TEST_F(JobTest, SetPriorityReachesTheWorker) {
  // Counted from the priority the test runs at ("nice ctest" included). Lowering is always
  // allowed; raising may be refused without privileges and is not checked.
  const int start = getpriority(PRIO_PROCESS, 0);
  int nice = 0;
  Job.SetProcedure([&] {
    nice = getpriority(PRIO_PROCESS, 0);
    return TPollResult();
  });
  Job.SetPriority(QThread::LowPriority);
  Job.Start();
  Job.WaitFor(false);
  EXPECT_EQ(nice, std::min(start + 5, 19));
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), start) << "the main thread keeps its priority";
}

// Destroyed right after Start, before the worker has even picked the job up: the destructor waits
// for that job, so it runs to its end, and its result is dropped. Without the wait the worker
// would wake to find itself terminating and skip the job; repeated, since the worker only rarely
// gets that far first.
TEST(JobDestruction, RunsTheJobJustStartedToItsEnd) {
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> jobDone = false;
    int finishedCalls = 0;
    {
      TJob job;
      job.SetProcedure([&] {
        jobDone = true;
        return ResultOf(1);
      });
      job.SetOnFinished([&](TJob &, const TPollResult &) { ++finishedCalls; });
      job.Start();
    }
    ASSERT_TRUE(jobDone);
    QCoreApplication::processEvents();
    EXPECT_EQ(finishedCalls, 0);
  }
}

TEST(JobDestruction, WaitsForTheRunningJobAndDropsItsResult) {
  std::binary_semaphore entered{0};
  std::binary_semaphore gate{0};
  std::atomic<bool> jobDone = false;
  int finishedCalls = 0;
  std::thread opener;
  {
    TJob job;
    job.SetProcedure([&] {
      entered.release();
      gate.acquire();
      jobDone = true;
      return ResultOf(1);
    });
    job.SetOnFinished([&](TJob &, const TPollResult &) { ++finishedCalls; });
    job.Start();
    // Opens the gate only once the job runs, so the destructor below really has to wait.
    opener = std::thread([&] {
      entered.acquire();
      gate.release();
    });
  }
  EXPECT_TRUE(jobDone);
  QCoreApplication::processEvents();
  EXPECT_EQ(finishedCalls, 0);
  opener.join();
}

} // namespace
