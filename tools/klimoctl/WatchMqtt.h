#pragma once

#include "MqttArguments.h"
#include "device/PortAddress.h"
#include "mqtt/MqttMessages.h"
#include "mqtt/MqttPublisher.h"

#include <memory>

class TAcquisition;
struct TPollState;

// The watch command's MQTT side: builds the publisher from the options, and after every stored
// poll publishes the state and the rules that fired on it.
class TWatchMqtt {
public:
  // Builds the settings and the publisher; returns an empty pointer and sets error (one German
  // line) when the address or topic is wrong or the client library cannot be set up.
  static std::unique_ptr<TWatchMqtt> Create(const TMqttArguments &arguments,
                                            const TPortAddress &port,
                                            TMqttPublisher::TLogFunction log, QString &error);

  // See TMqttPublisher::Start: raises EMqtt when the broker refuses us for good.
  void Start() { FPublisher.Start(); }
  // Follows the acquisition: the state of every stored poll, then the rules that fired on it.
  void Attach(TAcquisition &acquisition);
  // Ends the wait of Start at once.
  void CancelStart() { FPublisher.CancelStart(); }
  // Says "offline" and ends the session; waits at most TMqttPublisher::StopLimit.
  void Stop() { FPublisher.Stop(); }

private:
  explicit TWatchMqtt(TMqttPublisherSettings settings, TMqttPublisher::TLogFunction log);
  // After a poll was stored and the charge line switched (and before its rules are evaluated).
  void PollStored(const TPollState &state);

  TMqttPublisher FPublisher;
  TMqttState FPoll;
  long long FPolls = 0;
};
