#include "mqtt/MqttLink.h"

#include "mqtt/Mqtt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>

namespace {

constexpr int QosAtLeastOnce = 1;

// How long a stopping link may take to hand its last messages to a broker that does not read.
constexpr std::chrono::seconds StopDrainLimit{3};

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

bool TMqttLinkFailure::TlsFailed() const { return Error == MOSQ_ERR_TLS; }

QString TMqttLinkFailure::Reason() const {
  if (ConnackCode > 0)
    return QString::fromUtf8(mosquitto_connack_string(ConnackCode));
  if (Error == MOSQ_ERR_ERRNO && SystemError != 0)
    return QString::fromLocal8Bit(std::strerror(SystemError));
  return QString::fromUtf8(mosquitto_strerror(Error));
}

TMqttLink::TMqttLink(const TMqttAddress &address, const QByteArray &willTopic,
                     const QByteArray &willPayload)
    : FAddress(address), FWindow([this](int, int) { DeliverReports(); }) {
  InitLibrary();
  // A clean session with a client id of the library's making: nothing of ours waits at the
  // broker between runs, and two watchers never knock each other off with the same id.
  FClient = mosquitto_new(nullptr, true, this);
  if (!FClient)
    throw EMqttSetup();
  mosquitto_threaded_set(FClient, true);
  mosquitto_connect_callback_set(FClient, &TMqttLink::ConnectCallback);
  mosquitto_publish_callback_set(FClient, &TMqttLink::PublishCallback);
  bool ok = true;
  if (!FAddress.UserName.isEmpty()) {
    const QByteArray user = FAddress.UserName.toUtf8();
    const QByteArray password = FAddress.Password.toUtf8();
    ok = ok &&
         mosquitto_username_pw_set(FClient, user.constData(),
                                   FAddress.Password.isEmpty() ? nullptr : password.constData()) ==
             MOSQ_ERR_SUCCESS;
  }
  if (FAddress.Tls) {
    // The system's certificate store, and the host name checked against the certificate.
    ok = ok && mosquitto_int_option(FClient, MOSQ_OPT_TLS_USE_OS_CERTS, 1) == MOSQ_ERR_SUCCESS;
    ok = ok && mosquitto_tls_set(FClient, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr) ==
                   MOSQ_ERR_SUCCESS;
  }
  ok =
      ok && mosquitto_will_set(FClient, willTopic.constData(), static_cast<int>(willPayload.size()),
                               willPayload.constData(), QosAtLeastOnce, true) == MOSQ_ERR_SUCCESS;
  if (!ok) {
    mosquitto_destroy(FClient);
    throw EMqttSetup();
  }
}

TMqttLink::~TMqttLink() {
  Stop();
  mosquitto_destroy(FClient);
}

void TMqttLink::Start() {
  if (!FThread.joinable())
    FThread = std::thread([this] { Run(); });
}

bool TMqttLink::Publish(const QByteArray &topic, const QByteArray &payload, bool retain,
                        int *messageId) {
  return mosquitto_publish(FClient, messageId, topic.constData(), static_cast<int>(payload.size()),
                           payload.constData(), QosAtLeastOnce, retain) == MOSQ_ERR_SUCCESS;
}

bool TMqttLink::WaitForAcknowledgement(int messageId, std::chrono::milliseconds limit) {
  std::unique_lock lock(FMutex);
  return FWake.wait_for(lock, limit, [&] { return FLastAcknowledged == messageId; });
}

void TMqttLink::PublishCallback(mosquitto *, void *self, int messageId) {
  auto *link = static_cast<TMqttLink *>(self);
  {
    const std::lock_guard lock(link->FMutex);
    link->FLastAcknowledged = messageId;
  }
  link->FWake.notify_all();
}

void TMqttLink::Stop() {
  if (!FThread.joinable())
    return;
  FStopping = true;
  // Queued behind what is already waiting, so those messages go out first. (The library takes
  // an acknowledgement that arrives after this for a protocol error and drops the link before
  // the DISCONNECT is out, so the broker would publish the will: the owner waits for the
  // acknowledgements first.)
  mosquitto_disconnect(FClient);
  {
    const std::lock_guard lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TMqttLink::ConnectCallback(mosquitto *, void *self, int code) {
  auto *link = static_cast<TMqttLink *>(self);
  link->FConnackCode = code;
  if (code == 0)
    link->Report(std::nullopt);
}

void TMqttLink::Report(std::optional<TMqttLinkFailure> failure) {
  {
    const std::lock_guard lock(FMutex);
    FReports.push_back(failure);
  }
  FWindow.Post(0, 0);
}

void TMqttLink::DeliverReports() {
  for (;;) {
    std::optional<TMqttLinkFailure> report;
    {
      const std::lock_guard lock(FMutex);
      if (FReports.empty())
        return;
      report = FReports.front();
      FReports.pop_front();
    }
    if (!report) {
      if (OnUp)
        OnUp();
    } else if (OnDown) {
      OnDown(*report);
    }
  }
}

bool TMqttLink::WaitOrStop(std::chrono::seconds delay) {
  std::unique_lock lock(FMutex);
  return FWake.wait_for(lock, delay, [this] { return FStop; });
}

void TMqttLink::Run() {
  const QByteArray host = FAddress.Host.toUtf8();
  std::chrono::seconds delay{1};
  bool first = true;
  while (!FStopping) {
    FConnackCode = -1;
    errno = 0;
    int result = first
                     ? mosquitto_connect(FClient, host.constData(), FAddress.Port, KeepAliveSeconds)
                     : mosquitto_reconnect(FClient);
    int systemError = errno;
    first = false;
    if (result == MOSQ_ERR_SUCCESS) {
      std::chrono::steady_clock::time_point stopDeadline{};
      while (result == MOSQ_ERR_SUCCESS) {
        result = mosquitto_loop(FClient, 1000, 1);
        systemError = errno;
        if (FStopping) {
          const auto now = std::chrono::steady_clock::now();
          if (stopDeadline == std::chrono::steady_clock::time_point{})
            stopDeadline = now + StopDrainLimit;
          else if (now > stopDeadline)
            break;
        }
      }
    }
    if (FStopping)
      break;
    const TMqttLinkFailure failure{result == MOSQ_ERR_CONN_REFUSED ? 0 : result, FConnackCode,
                                   result == MOSQ_ERR_ERRNO ? systemError : 0};
    Report(failure);
    // After a link that was up, the next attempt comes soon; failed attempts wait longer each
    // time, so a broker that is away for long is not hammered.
    if (FConnackCode == 0)
      delay = std::chrono::seconds{1};
    if (WaitOrStop(delay))
      break;
    if (FConnackCode != 0)
      delay = std::min(delay * 2, MaxReconnectDelay);
  }
}
