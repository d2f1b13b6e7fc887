#pragma once

#include "mqtt/MqttAddress.h"
#include "mqtt/MqttEventQueue.h"
#include "mqtt/MqttMessages.h"
#include "support/LogColor.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;
class TMqttLink;
struct TMqttLinkFailure;

struct TMqttPublisherSettings {
  TMqttAddress Address;
  QString TopicBase; // BASE of BASE/state, BASE/event, BASE/availability
  bool HomeAssistantDiscovery = false;
  // How long Start waits for the broker's first answer before going on without it.
  std::chrono::milliseconds StartTimeout{10000};
};

// Publishes the box's measurements and rule firings to an MQTT broker: BASE/state (retained)
// after every stored poll, BASE/event for every rule that fires, BASE/availability ("online",
// and "offline" as the last will and on a clean end), and optionally Home Assistant discovery
// configs. A broker that is away never holds up the caller: the link reconnects on its own
// thread, the latest state and the discovery configs go out again when it is back, and event
// messages wait in a bounded queue. Main thread only; knows nothing of windows, so the program
// and klimoctl can both use it.
class TMqttPublisher {
public:
  using TLogFunction = std::function<void(TColor, const QString &)>;

  TMqttPublisher(TMqttPublisherSettings settings, TLogFunction log);
  ~TMqttPublisher();
  TMqttPublisher(const TMqttPublisher &) = delete;
  TMqttPublisher &operator=(const TMqttPublisher &) = delete;

  // Connects and waits (running the event loop) for the broker's first answer. Raises
  // EMqttAuthentication, EMqttCertificate, EMqttTls or EMqttRefused when the broker refuses us
  // for good; a broker that cannot be reached is logged and tried again in the background. A
  // password that would travel unencrypted to another machine is warned of once.
  void Start();
  // Ends a wait in Start at once (a quit signal arrived); Start returns without an outcome and
  // the link goes on trying until Stop.
  void CancelStart();
  // The state of a stored poll: sent now, or when the broker is back.
  void PublishState(const TMqttState &state);
  // A rule that fired: sent now, or queued while the broker is away.
  void PublishEvent(const TMqttEvent &event);
  // Publishes "offline" and ends the session cleanly. Waits at most StopLimit for the broker.
  void Stop();
  static constexpr std::chrono::seconds StopLimit{2};

  bool Connected() const { return FConnected; }
  const TMqttPublisherSettings &Settings() const { return FSettings; }

private:
  void LinkUp();
  void LinkDown(const TMqttLinkFailure &failure);
  void Log(TColor color, const QString &text) const;

  enum class TStartOutcome {
    None,
    Up,
    Unreachable,
    Authentication,
    Certificate,
    Tls,
    Refused,
    Cancelled
  };
  void SetStartOutcome(TStartOutcome outcome);

  TMqttPublisherSettings FSettings;
  TLogFunction FLog;
  std::unique_ptr<TMqttLink> FLink;
  bool FStarting = false;
  QEventLoop *FStartLoop = nullptr;
  TStartOutcome FStartOutcome = TStartOutcome::None;
  QString FStartReason; // the reason of a failed TLS handshake at start
  bool FConnected = false;
  bool FEverConnected = false;
  bool FStopped = false;
  std::optional<QByteArray> FLatestState;
  TMqttEventQueue FEvents;
};
