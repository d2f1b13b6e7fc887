/*
 * Wraps a TMqttLink and turns its up and down callbacks into log lines and publishes. Start
 * connects and runs a nested event loop until LinkUp or LinkDown records an outcome, CancelStart
 * ends it, or StartTimeout runs out; a broker that refuses us for good stops the link and makes
 * Start throw. While the broker is away, PublishState keeps only the newest state in FLatestState
 * and events wait in FEvents; LinkUp sends both on each connect. Once Stop has run, FStopped turns
 * every later link callback into a no-op.
 */
#include "mqtt/MqttPublisher.h"

#include "mqtt/Mqtt.h"
#include "mqtt/MqttLink.h"

#include <QEventLoop>
#include <QTimer>

TMqttPublisher::TMqttPublisher(TMqttPublisherSettings settings, TLogFunction log)
    : FSettings(std::move(settings)), FLog(std::move(log)) {
  // The availability topic and "offline" go to the link from the start, so the broker can announce
  // "offline" if the link drops without Stop. The callbacks capture this, which holds because
  // FLink is owned by the publisher and destroyed with it.
  FLink = std::make_unique<TMqttLink>(FSettings.Address, MqttAvailabilityTopic(FSettings.TopicBase),
                                      MqttOffline);
  FLink->OnUp = [this] { LinkUp(); };
  FLink->OnDown = [this](const TMqttLinkFailure &failure) { LinkDown(failure); };
}

TMqttPublisher::~TMqttPublisher() = default;

void TMqttPublisher::Log(TColor color, const QString &text) const {
  if (FLog)
    FLog(color, text);
}

void TMqttPublisher::Start() {
  if (FSettings.Address.SendsPasswordInClear())
    Log(LogColorError, QStringLiteral("Achtung: Das Passwort für den MQTT-Broker %1 wird "
                                      "unverschlüsselt übertragen; mqtts:// verschlüsselt die "
                                      "Verbindung.")
                           .arg(FSettings.Address.Display()));
  // Set before FLink->Start so that the first LinkUp or LinkDown is read as the start's outcome
  // rather than as a later reconnect.
  FStarting = true;
  FStartOutcome = TStartOutcome::None;
  FLink->Start();
  // LinkUp and LinkDown set the outcome and end the loop; the limit ends it for a broker that
  // does not answer at all.
  QEventLoop loop;
  QTimer::singleShot(FSettings.StartTimeout, &loop, &QEventLoop::quit);
  FStartLoop = &loop;
  loop.exec();
  FStartLoop = nullptr;
  FStarting = false;

  // Refusals stop the link before throwing. Unreachable and Cancelled return with the link still
  // retrying. None means only the timer ended the loop.
  switch (FStartOutcome) {
  case TStartOutcome::Up: return;
  case TStartOutcome::Authentication: FLink->Stop(); throw EMqttAuthentication();
  case TStartOutcome::Certificate: FLink->Stop(); throw EMqttCertificate();
  case TStartOutcome::Tls: FLink->Stop(); throw EMqttTls(FStartReason);
  case TStartOutcome::Refused: FLink->Stop(); throw EMqttRefused();
  case TStartOutcome::Unreachable: // logged by LinkDown
  case TStartOutcome::Cancelled: return;
  case TStartOutcome::None:
    Log(LogColorError, QStringLiteral("Der MQTT-Broker %1 antwortet nicht; neue Versuche folgen.")
                           .arg(FSettings.Address.Display()));
    return;
  }
}

void TMqttPublisher::CancelStart() {
  // A cancel that comes after an outcome is set, or outside Start, changes nothing.
  if (FStarting && FStartOutcome == TStartOutcome::None)
    SetStartOutcome(TStartOutcome::Cancelled);
}

void TMqttPublisher::SetStartOutcome(TStartOutcome outcome) {
  FStartOutcome = outcome;
  if (FStartLoop)
    FStartLoop->quit();
}

void TMqttPublisher::LinkUp() {
  if (FStopped)
    return;
  FConnected = true;
  if (FStarting)
    SetStartOutcome(TStartOutcome::Up);
  Log(LogColorInfo,
      (FEverConnected ? QStringLiteral("Die Verbindung zum MQTT-Broker %1 ist wiederhergestellt.")
                      : QStringLiteral("Es wurde eine Verbindung zum MQTT-Broker %1 aufgebaut."))
          .arg(FSettings.Address.Display()));
  // Set after the log line, so the first connect says "aufgebaut" and every later one says
  // "wiederhergestellt".
  FEverConnected = true;

  // A broker that restarted without its store has forgotten every retained message, so all of
  // them go out again on every connect.
  const QString &base = FSettings.TopicBase;
  FLink->Publish(MqttAvailabilityTopic(base), MqttOnline, true);
  if (FSettings.HomeAssistantDiscovery)
    for (const TMqttMessage &message : HomeAssistantDiscoveryMessages(base))
      FLink->Publish(message.Topic, message.Payload, message.Retain);
  if (FLatestState)
    FLink->Publish(MqttStateTopic(base), *FLatestState, true);
  for (const QByteArray &event : FEvents.TakeAll())
    FLink->Publish(MqttEventTopic(base), event, false);
  // Events the bounded queue had to discard are counted and reported once here, then the count
  // starts again.
  if (const int dropped = FEvents.TakeDropped(); dropped > 0)
    Log(LogColorError, QStringLiteral("%1 Ereignismeldungen konnten nicht an den MQTT-Broker "
                                      "gesendet werden und wurden verworfen.")
                           .arg(dropped));
}

void TMqttPublisher::LinkDown(const TMqttLinkFailure &failure) {
  if (FStopped)
    return;
  // Taken before clearing, so only the drop of a live link is logged and failed retries of a dead
  // one are not.
  const bool wasConnected = FConnected;
  FConnected = false;
  const QString broker = FSettings.Address.Display();
  // Only the first failure during a start wait decides the outcome. Authentication, certificate
  // and TLS are tested before the plain refusal, so the most specific exception wins.
  if (FStarting && FStartOutcome == TStartOutcome::None) {
    if (failure.AuthenticationRefused())
      SetStartOutcome(TStartOutcome::Authentication);
    else if (failure.CertificateRejected())
      SetStartOutcome(TStartOutcome::Certificate);
    else if (failure.TlsFailed()) {
      // Kept for the EMqttTls that Start throws once the loop has ended.
      FStartReason = failure.Reason();
      SetStartOutcome(TStartOutcome::Tls);
    } else if (failure.Refused())
      SetStartOutcome(TStartOutcome::Refused);
    else if (failure.TimedOut) {
      // The same line as when the start's own limit runs out first.
      SetStartOutcome(TStartOutcome::Unreachable);
      Log(LogColorError,
          QStringLiteral("Der MQTT-Broker %1 antwortet nicht; neue Versuche folgen.").arg(broker));
    } else {
      SetStartOutcome(TStartOutcome::Unreachable);
      Log(LogColorError,
          QStringLiteral("Der MQTT-Broker %1 ist nicht erreichbar (%2); neue Versuche folgen.")
              .arg(broker, failure.Reason()));
    }
    return;
  }
  // One line when the link drops; the attempts that follow stay quiet until one succeeds.
  if (wasConnected)
    Log(LogColorError,
        QStringLiteral("Die Verbindung zum MQTT-Broker %1 ist unterbrochen (%2); neue Versuche "
                       "folgen.")
            .arg(broker, failure.Reason()));
}

void TMqttPublisher::PublishState(const TMqttState &state) {
  // Cached even while disconnected, so LinkUp re-sends only the newest state and older ones are
  // never sent.
  FLatestState = MqttStateJson(state);
  if (FConnected)
    FLink->Publish(MqttStateTopic(FSettings.TopicBase), *FLatestState, true);
}

void TMqttPublisher::PublishEvent(const TMqttEvent &event) {
  QByteArray payload = MqttEventJson(event);
  // The event is queued when there is no connection or when Publish reports failure. Nothing else
  // re-sends it.
  if (!FConnected || !FLink->Publish(MqttEventTopic(FSettings.TopicBase), payload, false))
    FEvents.Push(std::move(payload));
}

void TMqttPublisher::Stop() {
  if (FStopped)
    return;
  // Set first, so that a LinkDown caused by the stop itself logs nothing.
  FStopped = true;
  // A broker that does not read must not hold up the end: a service manager's stop time-out
  // would kill us before the rest of the clean end.
  const auto deadline = std::chrono::steady_clock::now() + StopLimit;
  const bool wasConnected = FConnected;
  int messageId = 0;
  // "offline" goes out only on a live link. With a StopLimit of 2 s the acknowledgement wait is
  // 1500 ms, and the link's own stop gets whatever remains of the shared deadline.
  if (wasConnected &&
      FLink->Publish(MqttAvailabilityTopic(FSettings.TopicBase), MqttOffline, true, &messageId))
    FLink->WaitForAcknowledgement(
        messageId, std::chrono::duration_cast<std::chrono::milliseconds>(StopLimit) * 3 / 4);
  FLink->Stop(deadline);
  FConnected = false;
  if (wasConnected)
    Log(LogColorInfo, QStringLiteral("Die Verbindung zum MQTT-Broker %1 wurde getrennt.")
                          .arg(FSettings.Address.Display()));
}
