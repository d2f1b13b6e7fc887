/*
 * Connects the rule evaluator to the acquisition. Each stored poll's values go to the evaluator,
 * and its host calls go to the driver (beep, output), to the job runner (waiting for a poll) or to
 * the log and fired-rule callbacks. Action errors are passed to OnActionError when a handler is
 * set.
 */
#include "acquisition/EventMonitor.h"

#include "acquisition/Acquisition.h"
#include "acquisition/Job.h"
#include "device/Klimo.h"
#include "support/Exceptions.h"

#include <exception>

TEventMonitor::TEventMonitor(TAcquisition &acquisition, TEvents &events, TLogFunction log,
                             TApplicationLauncher launcher)
    : FAcquisition(acquisition), FLog(std::move(log)),
      FEvaluator(events, *this, std::move(launcher)) {}

void TEventMonitor::EvaluateEvents(const TMeasuredValues &values, bool firstPollAfterConnect) {
  try {
    FEvaluator.EvaluateEvents(values, firstPollAfterConnect);
  } catch (const EKlimoZazaver &error) {
    // The program's own error type is caught first, so its message is reported rather than what().
    // Without a handler the exception is rethrown unchanged.
    if (!OnActionError)
      throw;
    OnActionError(error.Message());
  } catch (const std::exception &error) {
    if (!OnActionError)
      throw;
    OnActionError(QString::fromLocal8Bit(error.what()));
  }
}

void TEventMonitor::Log(TColor color, const QString &text) { FLog(color, text); }

void TEventMonitor::Beep() { FAcquisition.Klimo().Beep(); }

void TEventMonitor::WaitForPoll() {
  // A running poll ends and its result is handled before the output command goes out.
  if (FAcquisition.Job().Running())
    FAcquisition.Job().WaitFor(true);
}

void TEventMonitor::SetOutput(bool on) { FAcquisition.Klimo().SetOutput(on); }

void TEventMonitor::SendOutput() { FAcquisition.Klimo().SendOutput(); }

void TEventMonitor::UpdateEventItem(const TEvent &event) {
  // Without a handler a fired rule updates nothing here.
  if (OnEventFired)
    OnEventFired(event);
}
