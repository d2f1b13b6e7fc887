#pragma once

#include "MqttArguments.h"
#include "mqtt/MqttMessages.h"
#include "mqtt/MqttPublisher.h"

#include <memory>

class TAcquisition;
class TEventMonitor;

// The watch command's MQTT side: builds the publisher from the options, and after every stored
// poll publishes the state and the rules that fired on it.
class TWatchMqtt {
public:
  // Builds the settings and the publisher; returns an empty pointer and sets error (one German
  // line) when the address or topic is wrong or the client library cannot be set up.
  static std::unique_ptr<TWatchMqtt> Create(const TMqttArguments &arguments, int port,
                                            TMqttPublisher::TLogFunction log, QString &error);

  // See TMqttPublisher::Start: raises EMqtt when the broker refuses us for good.
  void Start() { FPublisher.Start(); }
  // Rule firings reach the broker through the monitor's hook.
  void Attach(TAcquisition &acquisition, TEventMonitor &monitor);
  // After a poll was stored (and before its rules are evaluated).
  void PollStored();
  // Ends the wait of Start at once.
  void CancelStart() { FPublisher.CancelStart(); }
  // Says "offline" and ends the session; waits at most TMqttPublisher::StopLimit.
  void Stop() { FPublisher.Stop(); }

private:
  explicit TWatchMqtt(TMqttPublisherSettings settings, TMqttPublisher::TLogFunction log);

  TMqttPublisher FPublisher;
  TAcquisition *FAcquisition = nullptr;
  TMqttState FPoll;
  long long FPolls = 0;
};
