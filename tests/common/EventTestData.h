#pragma once

#include "events/EventFile.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>

// File images and events for the tests of the events subsystem.

// A header with the given parts.
inline QByteArray EventFileHeader(qint32 count, char version = 0,
                                  const QByteArray &magic = QByteArrayLiteral("KlimoWatch")) {
  QByteArray header = magic;
  header.append(version);
  for (int i = 0; i < 4; ++i)
    header.append(static_cast<char>((static_cast<quint32>(count) >> (8 * i)) & 0xFF));
  return header;
}

// The stored settings of one event; brace lists give them in record order.
struct TEventSettings {
  TEventSettings(TMeasuredQuantity quantity = mqTemperature, QString name = {},
                 double threshold = 0, TEventTrigger trigger = etAbove, TEventActions actions = {},
                 TOutputAction outputAction = oaSwitchOn, QString application = {},
                 QString parameters = {})
      : Quantity(quantity), Name(std::move(name)), Threshold(threshold), Trigger(trigger),
        Actions(actions), OutputAction(outputAction), Application(std::move(application)),
        Parameters(std::move(parameters)) {}

  TMeasuredQuantity Quantity;
  QString Name;
  double Threshold;
  TEventTrigger Trigger;
  TEventActions Actions;
  TOutputAction OutputAction;
  QString Application;
  QString Parameters;
};

inline TEvent &AddEvent(TEvents &events, const TEventSettings &settings) {
  auto event = std::make_unique<TEvent>();
  event->SetQuantity(settings.Quantity);
  event->SetName(settings.Name);
  event->SetThreshold(settings.Threshold);
  event->SetTrigger(settings.Trigger);
  event->SetActions(settings.Actions);
  event->SetOutputAction(settings.OutputAction);
  event->SetApplication(settings.Application);
  event->SetParameters(settings.Parameters);
  return events.Add(std::move(event));
}

// One stored record of an event with these settings.
inline QByteArray EventRecord(const TEventSettings &settings) {
  TEvents events;
  AddEvent(events, settings);
  return BuildEventFile(events).mid(EventFileHeaderSize);
}

// Whether two lists hold the same stored settings in the same order.
inline bool SameSettings(const TEvents &a, const TEvents &b) {
  return BuildEventFile(a) == BuildEventFile(b);
}
