#pragma once

#include "events/EventEvaluator.h"
#include "support/LogColor.h"

#include <functional>

class TAcquisition;

// The rules' link to the box, owned by the acquisition: it evaluates the rules on the values of a
// stored poll, and their actions reach the driver, the job runner and the log through it.
class TEventMonitor : public TEventEvaluatorHost {
public:
  using TLogFunction = std::function<void(TColor, const QString &)>;

  TEventMonitor(TAcquisition &acquisition, TEvents &events, TLogFunction log,
                TApplicationLauncher launcher = {});

  // One pass over all rules with the values of the poll just stored. An error of a rule's action
  // (a box that does not answer the beep) ends the pass and goes to OnActionError, so the rest of
  // the poll's handling runs as after any successful poll: the first-poll flag is cleared, and
  // the rule that fired keeps its value and does not fire again at the next poll. Without
  // OnActionError the error travels on to the caller.
  void EvaluateEvents(const TMeasuredValues &values, bool firstPollAfterConnect);

  // Called for every rule that fired, after its count went up (the rule list shows the count).
  std::function<void(const TEvent &)> OnEventFired;
  // Receives the message of an error that ended a pass; the program logs it as a critical error.
  std::function<void(const QString &message)> OnActionError;

  void Log(TColor color, const QString &text) override;
  void Beep() override;
  void WaitForPoll() override;
  void SetOutput(bool on) override;
  void SendOutput() override;
  void UpdateEventItem(const TEvent &event) override;

private:
  TAcquisition &FAcquisition;
  TLogFunction FLog;
  TEventEvaluator FEvaluator;
};
