#pragma once

#include "acquisition/PollResult.h"
#include "support/Exceptions.h"
#include "support/QueuedCalls.h"

#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

KZ_BASE_EXCEPTION(EJob, EKlimoZazaver)
KZ_EXCEPTION(EJobRunning, EJob, "Es wird eine Aufgabe bearbeitet.")
KZ_EXCEPTION(ENoJobRunning, EJob, "Es wird keine Aufgabe bearbeitet.")
KZ_EXCEPTION(ENoJobDefined, EJob, "Es ist keine Aufgabe definiert.")

// Runs one poll at a time on a long-lived worker thread and hands its result to the main thread
// through the main thread's event queue. Every method except the procedure runs on the main
// thread, which creates the runner. A result collected with WaitFor is never delivered a second
// time by the queue: every job has a number, and a delivery whose number is no longer the
// current one is dropped.
class TJob {
public:
  // Runs on the worker; it must not let an exception escape (one that does becomes a failed
  // result of kind pfOther).
  using TProcedure = std::function<TPollResult()>;
  // (sender, result): runs on the main thread.
  using TFinishedHandler = std::function<void(TJob &, const TPollResult &)>;

  TJob();
  ~TJob();
  TJob(const TJob &) = delete;
  TJob &operator=(const TJob &) = delete;

  // Best effort: the worker's nice value follows the priority, counted from the nice value the
  // worker started with; a refusal (raising it needs privileges) leaves it as it is.
  void SetPriority(QThread::Priority priority);

  void Start();
  // Waits for the running job and takes its result; with notify the finished handler gets it
  // first. The queued delivery of that job is dropped when it arrives.
  TPollResult WaitFor(bool notify);
  bool Running() const { return FRunning; }
  int JobNumber() const { return FJobNumber; }

  // Set only while no job runs.
  const TProcedure &Procedure() const { return FProcedure; }
  void SetProcedure(TProcedure procedure) { FProcedure = std::move(procedure); }
  const TFinishedHandler &OnFinished() const { return FOnFinished; }
  void SetOnFinished(TFinishedHandler handler) { FOnFinished = std::move(handler); }

private:
  void Execute(const std::stop_token &stop);
  void Delivered(int jobNumber, const TPollResult &result);

  // Main thread only.
  TProcedure FProcedure;
  TFinishedHandler FOnFinished;
  bool FRunning = false;
  int FJobNumber = 0;
  // Lives on the main thread: the deliveries posted to it run there. Destroyed after the worker
  // has ended, which drops a delivery still queued.
  TQueuedCalls FDeliveries;

  // Shared with the worker, under FMutex: the start request with the number and procedure it
  // runs under, and the number and result of the job that finished last, so that WaitFor can
  // tell the job it waits for from one that finished before.
  std::mutex FMutex;
  std::condition_variable_any FChanged;
  bool FStartRequested = false;
  int FStartedNumber = 0;
  TProcedure FStartedProcedure;
  int FFinishedNumber = -1;
  TPollResult FResult;

  // The worker's thread id and its nice value at start, for the priority.
  int FThreadId = 0;
  int FBaseNice = 0;
  std::jthread FThread;
};
