/*
 * Moves a rule's editable settings between a TEvent and the TEventProperties the properties dialog
 * edits, and checks the dialog's input before it is kept. EventProperties and SetEventProperties
 * copy the same seven fields in opposite directions, and NewEventProperties fills them for a rule
 * not yet created. CheckEventProperties parses the threshold through ParseThreshold, compares the
 * input with the current values, and returns either an error text or the values to keep.
 */
#include "events/EventProperties.h"

#include "support/Format.h"

#include <cmath>

TEventProperties EventProperties(const TEvent &event) {
  return {event.Name(),         event.Threshold(),   event.Trigger(),   event.Actions(),
          event.OutputAction(), event.Application(), event.Parameters()};
}

// Each text's QString size is measured against its own limit; a 65-character name with short other
// texts gives only the name sentence, without a line break.
QString OverlongTextNote(const TEventProperties &properties) {
  QStringList sentences;
  if (properties.Name.size() > MaxEventNameLength)
    sentences << QStringLiteral("Der Name ist länger als die %1 Zeichen, die eingegeben werden "
                                "können. Er bleibt vollständig erhalten, solange Sie ihn nicht "
                                "ändern; beim Bearbeiten kann er nur kürzer werden.")
                     .arg(MaxEventNameLength);
  if (properties.Application.size() > MaxEventApplicationLength)
    sentences << QStringLiteral("Die Anwendung ist länger als die %1 Zeichen, die eingegeben "
                                "werden können. Sie bleibt vollständig erhalten, solange Sie sie "
                                "nicht ändern; beim Bearbeiten kann sie nur kürzer werden.")
                     .arg(MaxEventApplicationLength);
  if (properties.Parameters.size() > MaxEventParametersLength)
    sentences << QStringLiteral("Die Parameter sind länger als die %1 Zeichen, die eingegeben "
                                "werden können. Sie bleiben vollständig erhalten, solange Sie sie "
                                "nicht ändern; beim Bearbeiten können sie nur kürzer werden.")
                     .arg(MaxEventParametersLength);
  return sentences.join(QLatin1Char('\n'));
}

void SetEventProperties(TEvent &event, const TEventProperties &properties) {
  event.SetName(properties.Name);
  event.SetThreshold(properties.Threshold);
  event.SetTrigger(properties.Trigger);
  event.SetActions(properties.Actions);
  event.SetOutputAction(properties.OutputAction);
  event.SetApplication(properties.Application);
  event.SetParameters(properties.Parameters);
}

TEventProperties NewEventProperties(const TEvents &events, TMeasuredQuantity quantity) {
  TEventProperties properties;
  properties.Name = events.DefaultEventName(quantity);
  properties.Threshold = DefaultThresholds.at(quantity);
  properties.Actions = {eaMessage};
  return properties;
}

std::optional<double> ParseThreshold(const QString &text, const QLocale &locale) {
  // Works on a copy so the caller's locale keeps its options; with a German locale " 1,5e3 " gives
  // 1500 after trimming, while "1.234,5" fails on the group separator.
  QLocale strict(locale);
  strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
  bool ok = false;
  const double value = strict.toDouble(text.trimmed(), &ok);
  // Whichever way the conversion reports an overflowing exponent, a value that is not finite is
  // refused here.
  if (!ok || !std::isfinite(value))
    return std::nullopt;
  return value;
}

QString ThresholdText(double threshold, const QLocale &locale) {
  return FormatFloat(1, threshold, locale);
}

TEventPropertiesCheck CheckEventProperties(TMeasuredQuantity quantity,
                                           const QStringList &otherNames,
                                           const TEventProperties &current,
                                           const TEventPropertiesInput &input,
                                           const QLocale &locale) {
  TEventPropertiesCheck check;
  // The name is checked first and untrimmed, so "Lichtereignis " does not collide with
  // "Lichtereignis".
  if (EventNameCollides(otherNames, input.Name)) {
    check.Error = QString::fromUtf8(EventNameInUseText);
    return check;
  }
  // Changed only decides whether the input replaces current, so an unchanged input returns current
  // exactly.
  bool changed = input.Name != current.Name;

  double threshold = 0.0;
  // For the switch the typed text is ignored and threshold stays 0.0, so its threshold alone never
  // marks a change.
  if (quantity != mqSwitch) {
    const std::optional<double> parsed = ParseThreshold(input.ThresholdText, locale);
    if (!parsed) {
      check.Error = QString::fromUtf8(InvalidThresholdText);
      return check;
    }
    threshold = *parsed;
    changed = changed || threshold != current.Threshold;
  }
  changed = changed || input.Trigger != current.Trigger;
  changed = changed || input.Actions != current.Actions;
  changed = changed || input.OutputAction != current.OutputAction;
  changed = changed || input.Parameters != current.Parameters;

  // An empty application is accepted whenever eaStartApplication is not chosen.
  if (input.Actions.Contains(eaStartApplication) && input.Application.isEmpty()) {
    check.Error = QString::fromUtf8(MissingApplicationText);
    return check;
  }
  changed = changed || input.Application != current.Application;

  check.Changed = changed;
  // Example: a switch rule with threshold 5 whose name is edited gets threshold 0, while an
  // untouched switch rule keeps 5.
  check.Properties =
      changed
          ? TEventProperties{input.Name,         threshold,         input.Trigger,   input.Actions,
                             input.OutputAction, input.Application, input.Parameters}
          : current;
  return check;
}

TEventRename CheckEventRename(const QStringList &otherNames, const QString &caption,
                              const QString &eventName, const QString &newText) {
  // Compared with the caption first, so typing the shown text back is never refused; a text equal
  // to eventName but not to the caption passes the collision check before it returns erUnchanged.
  if (newText == caption)
    return erUnchanged;
  if (EventNameCollides(otherNames, newText))
    return erNameInUse;
  return newText != eventName ? erRename : erUnchanged;
}
