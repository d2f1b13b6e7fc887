#include "acquisition/Job.h"

#include "support/MessageWindow.h"
#include "support/ThreadPriority.h"

#include <cerrno>
#include <future>
#include <sys/resource.h>
#include <unistd.h>

TJob::TJob()
    : FWindow(std::make_unique<TMessageWindow>(
          [this](int jobNumber, int result) { MessageReceived(jobNumber, result); })) {
  std::promise<int> threadId;
  std::future<int> started = threadId.get_future();
  FThread = std::thread([this, threadId = std::move(threadId)]() mutable {
    threadId.set_value(static_cast<int>(gettid()));
    Execute();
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
  FTerminating = true;
  FStartSignal.Set();
  FThread.join();
}

void TJob::SetPriority(QThread::Priority priority) {
  // On Linux a thread id names one thread for setpriority.
  setpriority(PRIO_PROCESS, static_cast<id_t>(FThreadId), NiceOfPriority(FBaseNice, priority));
}

void TJob::Start() {
  if (FRunning)
    throw EJobRunning();
  if (!FOnExecute)
    throw ENoJobDefined();
  FThreadJobNumber = FJobNumber;
  FRunning = true;
  FStartSignal.Set();
}

void TJob::Execute() {
  for (;;) {
    FStartSignal.Wait();
    if (FTerminating)
      return;
    const int jobNumber = FThreadJobNumber;
    int result = 0;
    try {
      result = FOnExecute(*this);
    } catch (...) {
      result = UnhandledExceptionResult;
    }
    FWindow->Post(jobNumber, result);
    {
      std::lock_guard lock(FFinishedMutex);
      FFinishedNumber = jobNumber;
      FResult = result;
    }
    FFinishedChanged.notify_all();
  }
}

int TJob::WaitFor(bool notify) {
  if (!FRunning)
    throw ENoJobRunning();
  int result = 0;
  {
    std::unique_lock lock(FFinishedMutex);
    FFinishedChanged.wait(lock, [this] { return FFinishedNumber == FJobNumber; });
    result = FResult;
  }
  FRunning = false;
  ++FJobNumber;
  if (notify && FOnFinished)
    FOnFinished(*this, result);
  return result;
}

void TJob::MessageReceived(int jobNumber, int result) {
  if (jobNumber != FJobNumber || !FRunning)
    return;
  FRunning = false;
  ++FJobNumber;
  if (FOnFinished)
    FOnFinished(*this, result);
}
