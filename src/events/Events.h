#pragma once

#include "events/Event.h"
#include "support/MeasuredQuantity.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

// The most events one list (and one event file) holds.
inline constexpr int MaxEvents = 100;

// The threshold proposed for a new event, by quantity.
inline constexpr std::array<double, MeasuredQuantityCount> DefaultThresholds = {20.0, 50.0,   70.0,
                                                                                2.0,  2500.0, 0.0};

KZ_EXCEPTION(ETooManyEvents, EEvent, "Es können höchstens 100 Ereignisse eingerichtet werden.")

// Whether two event names collide: equal when compared without regard to case in the user's
// locale. Names are not trimmed.
bool SameEventName(const QString &a, const QString &b);
// Whether a name collides with any of the names (OtherEventNames of the event being edited).
bool EventNameCollides(const QStringList &otherNames, const QString &name);

// The rules of the open event file, in the order they were added (the file's order after an
// open). This order is the evaluation order and the order of the file; the event list page
// sorts by name on its own. The list owns its events: an event lives from Add until it is
// removed or the list is cleared, at the same address.
class TEvents {
public:
  TEvents() = default;
  TEvents(const TEvents &) = delete;
  TEvents &operator=(const TEvents &) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Full() const { return Count() >= MaxEvents; }
  TEvent &operator[](int index) { return *FItems.at(static_cast<std::size_t>(index)); }
  const TEvent &operator[](int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // The position of an event, or -1.
  int IndexOf(const TEvent *event) const;

  // Appends at the end; raises ETooManyEvents when the list is full (the new-event command
  // refuses before that).
  TEvent &Add(std::unique_ptr<TEvent> event);
  // Removes and frees the event; false when it is not in the list.
  bool Remove(const TEvent *event);
  void Clear() { FItems.clear(); }
  // Takes over the events of the other list (a freshly read file) and its program folder, and
  // frees the own ones. LastNewEventQuantity stays.
  void ReplaceEvents(TEvents &&other);

  // The names of all events in list order except the given one (none: all names).
  QStringList OtherEventNames(const TEvent *except = nullptr) const;
  // Whether an event carries exactly this name (case-sensitive).
  bool EventNameExists(const QString &name) const;
  // "Temperaturereignis", or with " (2)", " (3)" ... the first name no event carries exactly.
  QString DefaultEventName(TMeasuredQuantity quantity) const;
  // Every event's fire count back to 0 (after a new connection).
  void ResetFireCounts();

  // The folder that a rule's relative program path ("tools/melden.sh") is taken from: the
  // absolute folder of the event file the rules belong to. The program's current folder differs
  // from start to start, so it never counts. Empty (a list of no file) leaves such paths as they
  // are. See ResolvedProgram.
  const QString &ProgramFolder() const { return FProgramFolder; }
  void SetProgramFolder(const QString &folder) { FProgramFolder = folder; }

  // The quantity of the event last made by the new-event command; preselected next time.
  TMeasuredQuantity LastNewEventQuantity() const { return FLastNewEventQuantity; }
  void SetLastNewEventQuantity(TMeasuredQuantity value) { FLastNewEventQuantity = value; }

private:
  std::vector<std::unique_ptr<TEvent>> FItems;
  TMeasuredQuantity FLastNewEventQuantity = mqTemperature;
  QString FProgramFolder;
};
