#pragma once

#include "support/Exceptions.h"
#include "support/Signal.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TMessageWindow;

KZ_BASE_EXCEPTION(EJob, EKlimoZazaver)
KZ_EXCEPTION(EJobRunning, EJob, "Es wird eine Aufgabe bearbeitet.")
KZ_EXCEPTION(ENoJobRunning, EJob, "Es wird keine Aufgabe bearbeitet.")
KZ_EXCEPTION(ENoJobDefined, EJob, "Es ist keine Aufgabe definiert.")

// Runs one job procedure at a time on a long-lived worker thread and hands its integer result to
// the main thread as a posted message. Every method except the job procedure runs on the main
// thread. A result collected with WaitFor is never delivered a second time by the message.
class TJob {
public:
  // (sender) -> result: runs on the worker; it must not let an exception escape.
  using TExecuteEvent = std::function<int(TJob &)>;
  // (sender, result): runs on the main thread.
  using TFinishedEvent = std::function<void(TJob &, int)>;

  // The result a job gets when its procedure breaks the rule above and lets an exception escape:
  // the runner stays usable and the caller sees a failure instead of a dead worker.
  static constexpr int UnhandledExceptionResult = -1;

  TJob();
  ~TJob();
  TJob(const TJob &) = delete;
  TJob &operator=(const TJob &) = delete;

  // Best effort: the worker's nice value follows the priority, counted from the nice value the
  // worker started with; a refusal (raising it needs privileges) leaves it as it is.
  void SetPriority(QThread::Priority priority);

  void Start();
  int WaitFor(bool notify);
  bool Running() const { return FRunning; }
  int JobNumber() const { return FJobNumber; }

  const TExecuteEvent &OnExecute() const { return FOnExecute; }
  void SetOnExecute(TExecuteEvent handler) { FOnExecute = std::move(handler); }
  const TFinishedEvent &OnFinished() const { return FOnFinished; }
  void SetOnFinished(TFinishedEvent handler) { FOnFinished = std::move(handler); }

private:
  void Execute();
  void MessageReceived(int jobNumber, int result);

  TExecuteEvent FOnExecute;
  TFinishedEvent FOnFinished;
  bool FRunning = false;
  int FJobNumber = 0;

  std::unique_ptr<TMessageWindow> FWindow;
  TSignal FStartSignal{TSignal::TReset::Auto};
  std::atomic<bool> FTerminating = false;
  // The number the worker runs its current job under; written by Start before the start signal.
  std::atomic<int> FThreadJobNumber = 0;
  // The worker's thread id and its nice value at start, for the priority.
  int FThreadId = 0;
  int FBaseNice = 0;

  // The finished signal carries the number of the job that finished, so that WaitFor can tell
  // the job it waits for from one that finished before.
  std::mutex FFinishedMutex;
  std::condition_variable FFinishedChanged;
  int FFinishedNumber = -1;
  int FResult = 0;

  std::thread FThread;
};
