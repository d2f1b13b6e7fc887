#include "mqtt/MqttLink.h"

#include "mqtt/Mqtt.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <utility>

namespace {

constexpr int QosAtLeastOnce = 1;

using TClock = std::chrono::steady_clock;

// The longest the network thread sleeps in the library, so that it sees its deadlines in time.
constexpr std::chrono::milliseconds LoopSlice{250};

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

bool TMqttLinkFailure::TlsFailed() const { return Error == MOSQ_ERR_TLS; }

bool TMqttLinkFailure::CertificateRejected() const {
  // Sorted by OpenSSL's code, not its text: a failed verification covers an unknown issuer, an
  // expired certificate and a host name that does not match.
  return TlsFailed() && ERR_GET_LIB(TlsError) == ERR_LIB_SSL &&
         ERR_GET_REASON(TlsError) == SSL_R_CERTIFICATE_VERIFY_FAILED;
}

QString TMqttLinkFailure::Reason() const {
  if (TimedOut)
    return QStringLiteral("keine Antwort innerhalb von %1 s")
        .arg(TMqttLink::ConnectTimeout.count());
  if (ConnackCode > 0)
    return QString::fromUtf8(mosquitto_connack_string(ConnackCode));
  if (TlsFailed() && !TlsReason.isEmpty())
    return TlsReason;
  if ((Error == MOSQ_ERR_ERRNO || TlsFailed()) && SystemError != 0)
    return QString::fromLocal8Bit(std::strerror(SystemError));
  return QString::fromUtf8(mosquitto_strerror(Error));
}

TMqttLink::TMqttLink(const TMqttAddress &address, const QByteArray &willTopic,
                     const QByteArray &willPayload)
    : FAddress(address) {
  InitLibrary();
  // A clean session with a client id of the library's making: nothing of ours waits at the
  // broker between runs, and two watchers never knock each other off with the same id.
  FClient = mosquitto_new(nullptr, true, this);
  if (!FClient)
    throw EMqttSetup();
  mosquitto_threaded_set(FClient, true);
  mosquitto_connect_callback_set(FClient, &TMqttLink::ConnectCallback);
  mosquitto_publish_callback_set(FClient, &TMqttLink::PublishCallback);
  mosquitto_log_callback_set(FClient, &TMqttLink::LogCallback);
  // Each step names its own failure, so that the user learns which part of the set-up failed.
  const auto fail = [this](auto failure) {
    mosquitto_destroy(FClient);
    throw failure;
  };
  if (!FAddress.UserName.isEmpty()) {
    const QByteArray user = FAddress.UserName.toUtf8();
    const QByteArray password = FAddress.Password.toUtf8();
    if (mosquitto_username_pw_set(FClient, user.constData(),
                                  FAddress.Password.isEmpty() ? nullptr : password.constData()) !=
        MOSQ_ERR_SUCCESS)
      fail(EMqttSetup());
  }
  if (FAddress.Tls) {
    // The system's certificate store, and the host name checked against the certificate.
    if (mosquitto_int_option(FClient, MOSQ_OPT_TLS_USE_OS_CERTS, 1) != MOSQ_ERR_SUCCESS ||
        mosquitto_tls_set(FClient, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr) !=
            MOSQ_ERR_SUCCESS)
      fail(EMqttTlsSetup());
  }
  if (mosquitto_will_set(FClient, willTopic.constData(), static_cast<int>(willPayload.size()),
                         willPayload.constData(), QosAtLeastOnce, true) != MOSQ_ERR_SUCCESS)
    fail(EMqttSetup());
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

void TMqttLink::LogCallback(mosquitto *, void *self, int level, const char *text) {
  // The library tells why a TLS handshake failed only in its log: "OpenSSL Error[0]:
  // error:0A000086:SSL routines::certificate verify failed". The first error of an attempt is
  // the cause; the later ones follow from it.
  if (level != MOSQ_LOG_ERR || !text)
    return;
  auto *link = static_cast<TMqttLink *>(self);
  static const QRegularExpression openSslError(
      QStringLiteral(R"(^OpenSSL Error\[\d+\]: error:([0-9A-Fa-f]+):(.*)$)"));
  const QRegularExpressionMatch match = openSslError.match(QString::fromUtf8(text));
  if (!match.hasMatch() || link->FTlsError != 0)
    return;
  link->FTlsError = match.captured(1).toULong(nullptr, 16);
  // "library:function:reason": the reason is what a reader can act on.
  link->FTlsReason = match.captured(2).section(QLatin1Char(':'), -1).trimmed();
  if (link->FTlsReason.isEmpty())
    link->FTlsReason = match.captured(2);
}

void TMqttLink::Stop(std::chrono::steady_clock::time_point deadline) {
  if (!FThread.joinable())
    return;
  FStopDeadline = deadline;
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
  FReports.Post([this, report = std::move(failure)] { Deliver(report); });
}

void TMqttLink::Deliver(const std::optional<TMqttLinkFailure> &report) {
  if (!report) {
    if (OnUp)
      OnUp();
  } else if (OnDown) {
    OnDown(*report);
  }
}

bool TMqttLink::WaitOrStop(std::chrono::seconds delay) {
  std::unique_lock lock(FMutex);
  return FWake.wait_for(lock, delay, [this] { return FStop; });
}

std::optional<TMqttLinkFailure> TMqttLink::Session(bool first) {
  FConnackCode = -1;
  FTlsError = 0;
  FTlsReason.clear();
  const auto failure = [this](int result, int systemError) {
    TMqttLinkFailure cause;
    cause.Error = result == MOSQ_ERR_CONN_REFUSED ? 0 : result;
    cause.ConnackCode = FConnackCode;
    cause.SystemError = result == MOSQ_ERR_ERRNO || result == MOSQ_ERR_TLS ? systemError : 0;
    cause.TlsError = FTlsError;
    cause.TlsReason = FTlsReason;
    return cause;
  };

  // The connect does not block: the TCP and TLS handshakes go on in the loop below, where the
  // time-out and a Stop can cut them short. (The name lookup still blocks, as the library does
  // it in the call.)
  const QByteArray host = FAddress.Host.toUtf8();
  const TClock::time_point connectDeadline = TClock::now() + ConnectTimeout;
  errno = 0;
  int result =
      first ? mosquitto_connect_async(FClient, host.constData(), FAddress.Port, KeepAliveSeconds)
            : mosquitto_reconnect_async(FClient);
  int systemError = errno;
  while (result == MOSQ_ERR_SUCCESS) {
    const TClock::time_point now = TClock::now();
    if (FStopping && (FConnackCode != 0 || now >= FStopDeadline.load()))
      return std::nullopt;
    if (FConnackCode == -1 && now >= connectDeadline) {
      TMqttLinkFailure timedOut = failure(result, 0);
      timedOut.TimedOut = true;
      return timedOut;
    }
    auto slice = LoopSlice;
    if (FStopping)
      slice =
          std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(FStopDeadline.load() - now));
    errno = 0;
    result = mosquitto_loop(FClient, static_cast<int>(std::max<long long>(slice.count(), 0)), 1);
    systemError = errno;
  }
  if (FStopping)
    return std::nullopt;
  return failure(result, systemError);
}

void TMqttLink::Run() {
  std::chrono::seconds delay{1};
  bool first = true;
  while (!FStopping) {
    const std::optional<TMqttLinkFailure> failure = Session(first);
    first = false;
    if (!failure)
      break;
    Report(*failure);
    // After a link that was up, the next attempt comes soon; failed attempts wait longer each
    // time, so a broker that is away for long is not hammered.
    if (failure->ConnackCode == 0)
      delay = std::chrono::seconds{1};
    if (WaitOrStop(delay))
      break;
    if (failure->ConnackCode != 0)
      delay = std::min(delay * 2, MaxReconnectDelay);
  }
}
