#include "events/EventEvaluator.h"

#include "events/ProgramStart.h"
#include "platform/ExecApp.h"
#include "support/Path.h"
#include "support/StringUtils.h"

#include <QScopeGuard>

#include <exception>

namespace {

// The driver reads an open circuit as -1; as a resistance it is "very large".
constexpr double OpenCircuitValue = -1.0;
constexpr double OpenCircuitResistance = 1.0E100;
// The switch counts as 1 closed and 0 open; it crosses this in the middle.
constexpr double SwitchThreshold = 0.5;

void LaunchWithoutWaiting(const QString &fileName, const QString &parameters) {
  ExecuteApplication(fileName, parameters, QString(), false, 0);
}

} // namespace

TEventEvaluator::TEventEvaluator(TEvents &events, TEventEvaluatorHost &host,
                                 TApplicationLauncher launcher)
    : FEvents(events), FHost(host),
      FLauncher(launcher ? std::move(launcher) : TApplicationLauncher(LaunchWithoutWaiting)) {}

double TEventEvaluator::EventValue(TMeasuredQuantity quantity, const TMeasuredValues &values) {
  if (quantity == mqResistance && values.Resistance == OpenCircuitValue)
    return OpenCircuitResistance;
  return values.Value(quantity);
}

double TEventEvaluator::EventThreshold(const TEvent &event) {
  return event.Quantity() == mqSwitch ? SwitchThreshold : event.Threshold();
}

void TEventEvaluator::EvaluateEvents(const TMeasuredValues &values, bool firstPollAfterConnect) {
  for (int i = 0; i < FEvents.Count(); ++i) {
    TEvent &event = FEvents[i];
    const double value = EventValue(event.Quantity(), values);
    const double threshold = EventThreshold(event);
    const bool above = event.Trigger() == etAbove;
    // Strict on both sides: a value on the threshold satisfies neither condition and so re-arms
    // the rule.
    const bool holds = above ? value > threshold : value < threshold;
    // Whatever the actions do, the rule has seen this value. An action that fails (a box that
    // does not answer the beep) still ends the pass, but without the value the rule would fire
    // again at every following poll and start its applications every interval.
    const auto remember = qScopeGuard([&event, value] { event.SetLastValue(value); });
    if (holds) {
      const bool crossed =
          firstPollAfterConnect || !event.HasLastValue() ||
          (above ? event.LastValue() <= threshold : event.LastValue() >= threshold);
      if (crossed) {
        event.IncrementFireCount();
        FHost.UpdateEventItem(event);
        ExecuteEventActions(event);
      }
    }
  }
}

void TEventEvaluator::ExecuteEventActions(const TEvent &event) {
  const TEventActions actions = event.Actions();
  if (actions.Contains(eaMessage))
    FHost.Log(LogColorInfo, QStringLiteral("Das Ereignis \"") +
                                VisibleControlCharacters(event.Name()) +
                                QStringLiteral("\" wurde ausgelöst."));
  if (actions.Contains(eaBeep))
    FHost.Beep();
  if (actions.Contains(eaSwitchOutput)) {
    FHost.WaitForPoll();
    FHost.SetOutput(event.OutputAction() == oaSwitchOn);
    FHost.SendOutput();
  }
  if (actions.Contains(eaStartApplication)) {
    if (event.StartSuspended())
      FHost.Log(LogColorError, SuspendedStartText(event));
    else
      StartEventApplication(ResolvedProgram(event.Application(), FEvents.ProgramFolder()),
                            event.Parameters());
  }
}

QString TEventEvaluator::SuspendedStartText(const TEvent &event) {
  return QStringLiteral("Das Ereignis \"") + VisibleControlCharacters(event.Name()) +
         QStringLiteral("\" hat die Anwendung \"") + VisibleControlCharacters(event.Application()) +
         QStringLiteral("\" nicht gestartet, weil dieser Start nicht bestätigt wurde.");
}

void TEventEvaluator::StartEventApplication(const QString &application, const QString &parameters) {
  // One attempt: whatever goes wrong only means this candidate did not start.
  const auto attempt = [&](const QString &fileName) {
    try {
      FLauncher(fileName, parameters);
      return true;
    } catch (const std::exception &) {
      return false;
    }
  };

  bool started = false;
  if (!ExtractFilePath(application).isEmpty()) {
    started = attempt(application);
  } else {
    // Only the PATH directories: neither the current nor the program's own directory.
    TPaths &paths = Paths();
    paths.Refresh();
    for (int i = 0; i < paths.Count() && !started; ++i)
      started = attempt(paths[i] + PathDelimiter + application);
  }
  if (!started)
    FHost.Log(LogColorError, QStringLiteral("Die Anwendung \"") +
                                 VisibleControlCharacters(ExtractFileName(application)) +
                                 QStringLiteral("\" konnte nicht gestartet werden!"));
}
