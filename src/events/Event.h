#pragma once

#include "support/Exceptions.h"
#include "support/MeasuredQuantity.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <initializer_list>

class QDataStream;

// When a rule fires: for the measured channels when the value rises above (etAbove) or falls
// below (etBelow) the threshold; for the switch when it closes (etAbove) or opens (etBelow).
enum TEventTrigger : std::uint8_t { etAbove = 0, etBelow = 1 };

enum TEventAction : std::uint8_t {
  eaMessage = 0,
  eaBeep = 1,
  eaSwitchOutput = 2,
  eaStartApplication = 3,
};

// A set of TEventAction; bit n is member n, as in the stored byte.
class TEventActions {
public:
  constexpr TEventActions() = default;
  constexpr TEventActions(std::initializer_list<TEventAction> actions) {
    for (const TEventAction action : actions)
      Include(action);
  }
  // Bits 4 to 7 are dropped.
  static constexpr TEventActions FromMask(std::uint8_t mask) {
    TEventActions actions;
    actions.FMask = static_cast<std::uint8_t>(mask & AllMask);
    return actions;
  }

  constexpr bool Contains(TEventAction action) const { return (FMask & Bit(action)) != 0; }
  constexpr void Include(TEventAction action) {
    FMask = static_cast<std::uint8_t>(FMask | Bit(action));
  }
  constexpr void Exclude(TEventAction action) {
    FMask = static_cast<std::uint8_t>(FMask & ~Bit(action));
  }
  constexpr bool Empty() const { return FMask == 0; }
  constexpr std::uint8_t Mask() const { return FMask; }
  constexpr bool operator==(const TEventActions &) const = default;

private:
  static constexpr std::uint8_t AllMask = 0x0F;
  static constexpr std::uint8_t Bit(TEventAction action) {
    return static_cast<std::uint8_t>(1U << action);
  }
  std::uint8_t FMask = 0;
};

enum TOutputAction : std::uint8_t { oaSwitchOn = 0, oaSwitchOff = 1 };

KZ_BASE_EXCEPTION(EEvent, EKlimoZazaver)
// Raised for a record that cannot be read and for one that cannot be written, each with its own
// message.
KZ_BASE_EXCEPTION(ERead, EEvent)

inline constexpr char EventReadErrorText[] =
    "Bei dem Lesen eines Ereignisses aus einem Stream ist ein Fehler aufgetreten.";
inline constexpr char EventWriteErrorText[] =
    "Bei dem Schreiben eines Ereignisses in einen Stream ist ein Fehler aufgetreten.";

// Whether a name, application or parameters text can be stored in an event file: every
// character has a Windows-1252 byte and none is the string terminator. Input fields refuse
// everything else, so nothing is lost on save.
bool IsStorableEventText(QStringView text);
bool IsStorableEventChar(QChar c);

// One monitoring rule (an "Ereignis" in the window and the event files): its stored settings, the
// runtime state the evaluation needs to fire only on crossings, and the texts the event list
// shows. Not a relative of Qt's QEvent: "event" means a rule everywhere in this program.
class TEvent {
public:
  // Every field zero or empty: temperature, no name, threshold 0, etAbove, no actions,
  // oaSwitchOn, no application, no parameters, never fired, no last value.
  TEvent() = default;

  TMeasuredQuantity Quantity() const { return FQuantity; }
  void SetQuantity(TMeasuredQuantity value) { FQuantity = value; }
  const QString &Name() const { return FName; }
  void SetName(const QString &value) { FName = value; }
  // Not used for the switch, whose threshold is fixed.
  double Threshold() const { return FThreshold; }
  void SetThreshold(double value) { FThreshold = value; }
  TEventTrigger Trigger() const { return FTrigger; }
  void SetTrigger(TEventTrigger value) { FTrigger = value; }
  TEventActions Actions() const { return FActions; }
  void SetActions(TEventActions value) { FActions = value; }
  // Kept while eaSwitchOutput is not among the actions.
  TOutputAction OutputAction() const { return FOutputAction; }
  void SetOutputAction(TOutputAction value) { FOutputAction = value; }
  const QString &Application() const { return FApplication; }
  void SetApplication(const QString &value) { FApplication = value; }
  const QString &Parameters() const { return FParameters; }
  void SetParameters(const QString &value) { FParameters = value; }

  // How often the rule fired since the last connect; never stored.
  int FireCount() const { return FFireCount; }
  void IncrementFireCount() { ++FFireCount; }
  void ResetFireCount() { FFireCount = 0; }
  // The value of the previous evaluation; valid once HasLastValue holds.
  double LastValue() const { return FLastValue; }
  bool HasLastValue() const { return FHasLastValue; }
  void SetLastValue(double value) {
    FLastValue = value;
    FHasLastValue = true;
  }

  // Whether the rule's application start is held back because nobody accepted it: the rule was
  // read from a file whose program starts the user has not confirmed. A suspended start is only
  // logged when the rule fires. Never stored. A new event starts accepted (false); the event
  // file reader suspends every event it reads, and the event document lifts that when the user
  // confirms the file's starts or creates or edits the rule (TEventDocument::AcceptEvent).
  bool StartSuspended() const { return FStartSuspended; }
  void SetStartSuspended(bool value) { FStartSuspended = value; }
  // The rule would start an application and may not.
  bool HasSuspendedStart() const {
    return FStartSuspended && FActions.Contains(eaStartApplication);
  }

  // The columns of the event list.
  QString QuantityText() const;
  QString TriggerText(const QLocale &locale = QLocale()) const;
  QString FireCountText() const;
  QString ActionsText() const;

  // Reads one record into the stored fields; the runtime state stays as it is. Raises ERead with
  // the read message when the stream ends inside the record or a byte is out of range; the
  // fields read until then keep their new values.
  void ReadFromStream(QDataStream &stream);
  // Appends one record. Raises ERead with the write message when the stream fails or a text
  // cannot be stored (IsStorableEventText); in that case nothing is written.
  void WriteToStream(QDataStream &stream) const;

private:
  TMeasuredQuantity FQuantity = mqTemperature;
  QString FName;
  double FThreshold = 0.0;
  TEventTrigger FTrigger = etAbove;
  TEventActions FActions;
  TOutputAction FOutputAction = oaSwitchOn;
  QString FApplication;
  QString FParameters;
  int FFireCount = 0;
  double FLastValue = 0.0;
  bool FHasLastValue = false;
  bool FStartSuspended = false;
};
