#pragma once

#include "events/Event.h"
#include "support/DateTime.h"
#include "support/MeasuredQuantity.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The messages the box's topics carry: fixed key order, UTF-8 JSON, one object per message.

// One stored poll.
struct TMqttState {
  TDateTime Time = 0; // local time of the stored record
  double Temperature = 0;
  double LightExposure = 0;
  double NoiseExposure = 0;
  double Voltage = 0;
  double Resistance = 0; // -1: open circuit, published as null
  bool SwitchOpen = false;
  double BatteryVoltage = 0;
  bool Charging = false;
  long long Polls = 0; // stored polls since connecting
};

// One rule that fired.
struct TMqttEvent {
  QString Rule;
  TMeasuredQuantity Quantity = mqTemperature;
  double Threshold = 0; // the compared threshold: 0.5 for the switch
  TEventTrigger Trigger = etAbove;
  double Value = 0; // the value of the poll: the switch as 1 closed / 0 open, -1 open circuit
  int FireCount = 0;
  TDateTime Time = 0;
};

// One message to send.
struct TMqttMessage {
  QByteArray Topic;
  QByteArray Payload;
  bool Retain = false;
};

// ISO 8601 with the offset of the local time zone, to the second: 2024-05-01T12:00:00+02:00.
QString MqttTimeText(TDateTime time);

// The key of a quantity in the messages: temperature, light, noise, voltage, resistance, switch.
const char *MqttQuantityKey(TMeasuredQuantity quantity);

QByteArray MqttStateJson(const TMqttState &state);
QByteArray MqttEventJson(const TMqttEvent &event);
// The event message of a rule that just fired, with the values of the poll it fired on.
TMqttEvent MqttEventFromRule(const TEvent &rule, const TMqttState &poll);

// "klimo-zazaver/<host name>-COM<n>"; characters a topic level cannot hold (/, +, #, control
// characters) become "_".
QString DefaultMqttTopicBase(const QString &hostName, int port);
// The same for a port by its shown name ("COM3" or a network port's address):
// "klimo-zazaver/<host name>-<port name>", with the same replacements.
QString DefaultMqttTopicBase(const QString &hostName, const QString &portName);
// A base must be non-empty, hold no wildcard (+, #), no control character (C0, DEL, C1), no
// non-character and no lone surrogate, and not end with "/".
bool IsValidMqttTopicBase(const QString &base);

// The topics below the base.
QByteArray MqttStateTopic(const QString &base);
QByteArray MqttEventTopic(const QString &base);
QByteArray MqttAvailabilityTopic(const QString &base);
inline constexpr char MqttOnline[] = "online";
inline constexpr char MqttOffline[] = "offline";

// The prefix Home Assistant listens on for discovery configs by default.
inline constexpr char HomeAssistantDiscoveryPrefix[] = "homeassistant";
// Retained discovery configs for the six values, the battery voltage and the charge line, so that
// the box shows up in Home Assistant as one device with eight entities.
std::vector<TMqttMessage> HomeAssistantDiscoveryMessages(const QString &base);
