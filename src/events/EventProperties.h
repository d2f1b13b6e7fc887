#pragma once

#include "events/Event.h"
#include "events/Events.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// The longest texts the properties dialog lets the user type. Renaming in the list sets no
// length limit, and a file may hold longer texts: the dialog shows those whole and keeps them
// unless the user edits them (see OverlongTextNote).
inline constexpr int MaxEventNameLength = 64;
inline constexpr int MaxEventApplicationLength = 1024;
inline constexpr int MaxEventParametersLength = 1024;

inline constexpr char EventNameInUseText[] =
    "Der angegebene Name wird bereits von einem anderen Ereignis verwendet.";
inline constexpr char InvalidThresholdText[] =
    "Es wurde kein gültiger Wert den Grenzwert angegeben.";
inline constexpr char MissingApplicationText[] =
    "Die Aktion \"Anwendung starten\" wurde ausgewählt, jedoch keine Anwendung angegeben.";
inline constexpr char RenameNameInUseText[] =
    "Das Ereignis kann nicht umbenannt werden, da der angegebene Name bereits von einem anderen "
    "Ereignis verwendet wird.";

// The settings of a rule that the properties dialog edits: everything stored but the quantity,
// which never changes once the rule exists.
struct TEventProperties {
  QString Name;
  double Threshold = 0.0;
  TEventTrigger Trigger = etAbove;
  TEventActions Actions;
  TOutputAction OutputAction = oaSwitchOn;
  QString Application;
  QString Parameters;

  bool operator==(const TEventProperties &) const = default;
};

TEventProperties EventProperties(const TEvent &event);

// The note of the properties dialog when a stored text is longer than the user may type: one
// sentence for each such text, saying that it is kept whole and can only get shorter while it is
// edited. Empty when every text is within its limit.
QString OverlongTextNote(const TEventProperties &properties);
void SetEventProperties(TEvent &event, const TEventProperties &properties);

// What a new rule for the quantity starts with: the proposed free name, the quantity's default
// threshold, etAbove, only the message, oaSwitchOn, no application.
TEventProperties NewEventProperties(const TEvents &events, TMeasuredQuantity quantity);

// A threshold as the user types it: a decimal number with the locale's decimal separator,
// blanks around it and an exponent allowed, no group separators. Values that are not finite
// (an overflowing exponent, "inf", "nan") are refused too: such a rule could never fire.
std::optional<double> ParseThreshold(const QString &text, const QLocale &locale = QLocale());
// The threshold as the dialog shows it: one decimal, rounded.
QString ThresholdText(double threshold, const QLocale &locale = QLocale());

// The dialog's input as the user left it: texts untrimmed, the threshold as typed.
struct TEventPropertiesInput {
  QString Name;
  QString ThresholdText; // not looked at for the switch
  TEventTrigger Trigger = etAbove;
  TEventActions Actions;
  TOutputAction OutputAction = oaSwitchOn;
  QString Application;
  QString Parameters;
};

// The outcome of confirming the properties dialog.
struct TEventPropertiesCheck {
  // The message of the first failing check; empty when the input is accepted.
  QString Error;
  // Accepted: at least one value differs from the current ones.
  bool Changed = false;
  // Accepted: the values to keep (the current ones when nothing changed; the switch's threshold
  // is 0 whenever something changed).
  TEventProperties Properties;
};

// The checks of the dialog's OK, in their order: the name against the other rules' names
// (without regard to case), the threshold (not for the switch), the application while
// "Anwendung starten" is chosen. Only the first failure is reported.
TEventPropertiesCheck CheckEventProperties(TMeasuredQuantity quantity,
                                           const QStringList &otherNames,
                                           const TEventProperties &current,
                                           const TEventPropertiesInput &input,
                                           const QLocale &locale = QLocale());

// What renaming a rule in place to a new text means.
enum TEventRename {
  // The text is the caption already: nothing happens.
  erUnchanged,
  // Another rule carries the name in some letter case: refused, the old caption returns.
  erNameInUse,
  // The rule takes the new name.
  erRename,
};
TEventRename CheckEventRename(const QStringList &otherNames, const QString &caption,
                              const QString &eventName, const QString &newText);
