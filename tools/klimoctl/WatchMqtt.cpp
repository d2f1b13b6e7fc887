/*
 * Builds the watch command's MQTT publisher and feeds it from the acquisition's signals. Create
 * checks the URL and topic base and returns null with the error text instead of throwing. Attach
 * then connects each stored poll to PollStored and each fired rule to an event report. FPoll holds
 * the last poll between the two, so a rule's report carries the poll it fired on.
 */
#include "WatchMqtt.h"

#include "acquisition/Acquisition.h"
#include "mqtt/Mqtt.h"
#include "mqtt/MqttAddress.h"

#include <QSysInfo>

std::unique_ptr<TWatchMqtt> TWatchMqtt::Create(const TMqttArguments &arguments,
                                               const TPortAddress &port,
                                               TMqttPublisher::TLogFunction log, QString &error) {
  // The password is not part of the URL argument; it is read from the environment variable named
  // by MqttPasswordVariable.
  const TParsedMqttAddress address =
      ParseMqttAddress(arguments.Url, qEnvironmentVariable(MqttPasswordVariable));
  if (!address.Ok()) {
    error = address.Error;
    return nullptr;
  }
  TMqttPublisherSettings settings;
  settings.Address = address.Address;
  // An empty base falls back to one built from the host name and the port's name.
  settings.TopicBase = arguments.TopicBase.isEmpty()
                           ? DefaultMqttTopicBase(QSysInfo::machineHostName(), port.Name())
                           : arguments.TopicBase;
  // The default base is validated too, since this check runs after it is chosen.
  if (!IsValidMqttTopicBase(settings.TopicBase)) {
    error = QStringLiteral("Ungültiges MQTT-Thema: %1 (nicht leer, ohne + und #, ohne "
                           "Steuerzeichen, ohne / am Ende).")
                .arg(settings.TopicBase);
    return nullptr;
  }
  settings.HomeAssistantDiscovery = arguments.HomeAssistantDiscovery;
  try {
    // The publisher's constructor may throw EMqtt; that becomes error text and a null result, as
    // for the other failures.
    return std::unique_ptr<TWatchMqtt>(new TWatchMqtt(std::move(settings), std::move(log)));
  } catch (const EMqtt &failure) {
    error = failure.Message();
    return nullptr;
  }
}

TWatchMqtt::TWatchMqtt(TMqttPublisherSettings settings, TMqttPublisher::TLogFunction log)
    : FPublisher(std::move(settings), std::move(log)) {}

void TWatchMqtt::Attach(TAcquisition &acquisition) {
  // The acquisition is the context object, so both connections end when it is destroyed.
  QObject::connect(&acquisition, &TAcquisition::pollStateKnown, &acquisition,
                   [this](const TPollState &state) { PollStored(state); });
  // A rule is reported right after its count went up, in the pass over the poll that PollStored
  // has just recorded.
  QObject::connect(
      &acquisition, &TAcquisition::ruleFired, &acquisition,
      [this](const TEvent &rule) { FPublisher.PublishEvent(MqttEventFromRule(rule, FPoll)); });
}

void TWatchMqtt::PollStored(const TPollState &state) {
  const TMeasurement &record = state.Measurement;
  FPoll.Time = record.Time;
  FPoll.Temperature = record.Temperature;
  FPoll.LightExposure = record.LightExposure;
  FPoll.NoiseExposure = record.NoiseExposure;
  FPoll.Voltage = record.Voltage;
  FPoll.Resistance = record.Resistance;
  FPoll.SwitchOpen = record.SwitchOpen;
  FPoll.BatteryVoltage = state.BatteryVoltage;
  FPoll.Charging = state.Charging;
  // FPolls counts the stored polls since this object was built: the first report says 1.
  FPoll.Polls = ++FPolls;
  FPublisher.PublishState(FPoll);
}
