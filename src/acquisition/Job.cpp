#include "acquisition/Job.h"

#include "support/ThreadPriority.h"

#include <cerrno>
#include <exception>
#include <future>
#include <sys/resource.h>
#include <unistd.h>

TJob::TJob() {
  std::promise<int> threadId;
  std::future<int> started = threadId.get_future();
  FThread =
      std::jthread([this, threadId = std::move(threadId)](const std::stop_token &stop) mutable {
        threadId.set_value(static_cast<int>(gettid()));
        Execute(stop);
      });
  FThreadId = started.get();
  // The worker starts with the nice value of the thread that created it (Linux keeps one per
  // thread); -1 is a valid value, so errno tells a failure.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(FThreadId));
  FBaseNice = errno == 0 ? nice : 0;
}

TJob::~TJob() {
  if (FRunning)
    WaitFor(false);
  FThread.request_stop();
  FThread.join();
}

void TJob::SetPriority(QThread::Priority priority) {
  // The poll reads the box with time-outs and 1 ms pauses; a worker above the window's drawing
  // keeps those from stretching while the chart repaints. QThread::setPriority would not do:
  // under Linux's normal scheduling policy it changes nothing, while the nice value of one thread
  // (a thread id names one thread for setpriority) does.
  setpriority(PRIO_PROCESS, static_cast<id_t>(FThreadId), NiceOfPriority(FBaseNice, priority));
}

void TJob::Start() {
  if (FRunning)
    throw EJobRunning();
  if (!FProcedure)
    throw ENoJobDefined();
  {
    std::lock_guard lock(FMutex);
    FStartRequested = true;
    FStartedNumber = FJobNumber;
    FStartedProcedure = FProcedure;
  }
  FRunning = true;
  FChanged.notify_all();
}

void TJob::Execute(const std::stop_token &stop) {
  for (;;) {
    int jobNumber = 0;
    TProcedure procedure;
    {
      std::unique_lock lock(FMutex);
      // False only when the runner is being destroyed: it has collected every started job first.
      if (!FChanged.wait(lock, stop, [this] { return FStartRequested; }))
        return;
      FStartRequested = false;
      jobNumber = FStartedNumber;
      procedure = FStartedProcedure;
    }
    TPollResult result;
    try {
      result = procedure();
    } catch (const EKlimoZazaver &error) {
      result = TPollResult::Failed({pfOther, 0, error.Message()});
    } catch (const std::exception &error) {
      result = TPollResult::Failed({pfOther, 0, QString::fromLocal8Bit(error.what())});
    } catch (...) {
      result = TPollResult::Failed({pfOther, 0, {}});
    }
    // Queued before the job counts as finished, so that a WaitFor which returns has the delivery
    // behind it in the queue, where its old number drops it.
    FDeliveries.Post([this, jobNumber, result] { Delivered(jobNumber, result); });
    {
      std::lock_guard lock(FMutex);
      FFinishedNumber = jobNumber;
      FResult = std::move(result);
    }
    FChanged.notify_all();
  }
}

TPollResult TJob::WaitFor(bool notify) {
  if (!FRunning)
    throw ENoJobRunning();
  TPollResult result;
  {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FFinishedNumber == FJobNumber; });
    result = FResult;
  }
  FRunning = false;
  ++FJobNumber;
  if (notify && FOnFinished)
    FOnFinished(*this, result);
  return result;
}

void TJob::Delivered(int jobNumber, const TPollResult &result) {
  if (jobNumber != FJobNumber || !FRunning)
    return;
  FRunning = false;
  ++FJobNumber;
  if (FOnFinished)
    FOnFinished(*this, result);
}
