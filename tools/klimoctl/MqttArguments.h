#pragma once

#include <QString>
#include <QStringList>

// The MQTT options of the watch command: --mqtt URL, --mqtt-topic BASE, --ha-discovery.
struct TMqttArguments {
  QString Url;       // empty: no publishing
  QString TopicBase; // empty: the default base of the host and port
  bool HomeAssistantDiscovery = false;
};

struct TParsedMqttArguments {
  TMqttArguments Arguments;
  QStringList Rest; // the other arguments, in their order, for the device options' parser
  QString Error;    // empty when the options are fine

  bool Ok() const { return Error.isEmpty(); }
};

// Takes the MQTT options out of the watch command's arguments (values as the next argument or
// after "="; each option once; --mqtt-topic and --ha-discovery only together with --mqtt).
TParsedMqttArguments TakeMqttArguments(const QStringList &args);
