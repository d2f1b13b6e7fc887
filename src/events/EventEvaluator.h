#pragma once

#include "events/Events.h"
#include "support/LogColor.h"
#include "support/MeasuredQuantity.h"

#include <QString>

#include <functional>

// What the evaluation needs from its owner: the message log, the box and the job runner. The
// acquisition's event monitor implements it, for the window and klimoctl alike. Errors of the box
// (not connected, no reply) are raised as exceptions and end the pass.
class TEventEvaluatorHost {
public:
  virtual ~TEventEvaluatorHost() = default;

  // One line of the message log, LogColorInfo or LogColorError.
  virtual void Log(TColor color, const QString &text) = 0;
  // The box's acoustic signal.
  virtual void Beep() = 0;
  // If a poll job is running: wait until it ends and let its result be delivered first, so that
  // an output command never meets a poll on the line. The delivery may run a pass of its own
  // (nested); the interrupted pass then goes on with its own values.
  virtual void WaitForPoll() = 0;
  // The wanted state of the output line, then sending it.
  virtual void SetOutput(bool on) = 0;
  virtual void SendOutput() = 0;
  // The event fired and its count changed: the event list shows the new count.
  virtual void UpdateEventItem(const TEvent &) {}
};

// Starts one application candidate without waiting; raises when it cannot be started.
using TApplicationLauncher =
    std::function<void(const QString &fileName, const QString &parameters)>;

// Runs the rules after each completed poll: fires each event when its value has just crossed
// into its condition, and runs the actions of fired events. Main thread only; the list must not
// change while a pass runs.
class TEventEvaluator {
public:
  // The launcher defaults to ExecuteApplication with the application's own folder as working
  // directory.
  TEventEvaluator(TEvents &events, TEventEvaluatorHost &host, TApplicationLauncher launcher = {});

  // One pass over all events in list order with the values of the poll just completed. Right
  // after a connect (firstPollAfterConnect) every event whose condition holds fires. An error of
  // an action ends the pass there and propagates: the rest of that event's actions and all later
  // events are skipped, but the failing event keeps the value it saw, so it does not fire again
  // while the value stays.
  void EvaluateEvents(const TMeasuredValues &values, bool firstPollAfterConnect);
  // The actions of one fired event: message, beep, output line, application. The application is
  // the rule's program resolved against the list's program folder (ResolvedProgram). A suspended
  // start (StartSuspended) is not made; a red line says so instead. Names and programs in the
  // log lines have their control characters written out: a rule's name must not make lines.
  void ExecuteEventActions(const TEvent &event);
  // Starts the application (a path, or a bare name looked up along PATH). Never raises: when no
  // attempt succeeds, one red line goes to the log.
  void StartEventApplication(const QString &application, const QString &parameters);

  // The value an event compares (the switch as 1 closed / 0 open, an open circuit as 1E100) and
  // the threshold it compares with.
  static double EventValue(TMeasuredQuantity quantity, const TMeasuredValues &values);
  static double EventThreshold(const TEvent &event);
  // The red line in place of a suspended start.
  static QString SuspendedStartText(const TEvent &event);

private:
  TEvents &FEvents;
  TEventEvaluatorHost &FHost;
  TApplicationLauncher FLauncher;
};
