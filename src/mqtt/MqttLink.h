#pragma once

#include "mqtt/MqttAddress.h"
#include "support/QueuedCalls.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct mosquitto;

// Why a connection attempt failed or an open link went down.
struct TMqttLinkFailure {
  int Error = 0;              // the client library's error code (0: none, e.g. a refused CONNACK)
  int ConnackCode = -1;       // the broker's answer to our CONNECT; -1 when none came
  int SystemError = 0;        // errno of a failed system call
  bool TimedOut = false;      // no CONNACK within ConnectTimeout (a broker that never completes the
                              // TCP or TLS handshake, or never answers)
  unsigned long TlsError = 0; // OpenSSL's first error code of a failed TLS handshake
  QString TlsReason;          // and its text, as OpenSSL gives it

  // Wrong user name or password, or not authorised.
  bool AuthenticationRefused() const { return ConnackCode == 4 || ConnackCode == 5; }
  // The broker does not accept our protocol version or client id: retrying will not help.
  bool Refused() const { return ConnackCode == 1 || ConnackCode == 2; }
  // The TLS handshake failed, for whatever reason: retrying the same will not help.
  bool TlsFailed() const;
  // Of those: the broker's certificate was not accepted (unknown issuer, expired, wrong host).
  bool CertificateRejected() const;
  // A short reason for the log: ours in German for a time-out, else the client library's,
  // OpenSSL's or the system's text.
  QString Reason() const;
};

// One MQTT session with the broker, kept alive on a network thread of its own: it connects,
// reconnects with growing delays (1 s, doubling, at most MaxReconnectDelay) whenever the link
// drops or an attempt fails, and carries a last will. Each report travels as a value in a queued
// call, so OnUp and OnDown run on the thread that created the link (the main thread), in order.
class TMqttLink {
public:
  static constexpr std::chrono::seconds MaxReconnectDelay{30};
  static constexpr int KeepAliveSeconds = 30;
  // How long one attempt may take from the start of the TCP connect to the broker's CONNACK. The
  // kernel alone would wait about two minutes for a host that drops our SYNs.
  static constexpr std::chrono::seconds ConnectTimeout{10};

  // The will is published by the broker (retained) when the link ends without our DISCONNECT.
  // Raises EMqttSetup when the client library cannot be set up (a will topic it refuses), and
  // EMqttTlsSetup when its TLS cannot.
  TMqttLink(const TMqttAddress &address, const QByteArray &willTopic,
            const QByteArray &willPayload);
  // Stops the network thread.
  ~TMqttLink();
  TMqttLink(const TMqttLink &) = delete;
  TMqttLink &operator=(const TMqttLink &) = delete;

  // Starts the network thread, which makes the first attempt at once.
  void Start();
  // Queues one message (QoS 1: the broker confirms it, and the library sends it again after a
  // reconnect until it does). False when the library refuses it, e.g. without a connection. The
  // message id goes to *messageId.
  bool Publish(const QByteArray &topic, const QByteArray &payload, bool retain,
               int *messageId = nullptr);
  // Waits until the broker confirmed the message (and so the ones before it); false after the
  // limit.
  bool WaitForAcknowledgement(int messageId, std::chrono::milliseconds limit);
  // Sends what is queued, then a clean DISCONNECT (so the broker keeps the will to itself), and
  // stops the network thread. Gives a broker that does not read until the deadline; an attempt
  // still connecting is dropped at once.
  void Stop(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                             std::chrono::seconds(1));

  // CONNACK accepted: the link is up.
  std::function<void()> OnUp;
  // An attempt failed or the link went down; the network thread tries again after its delay.
  std::function<void(const TMqttLinkFailure &)> OnDown;

private:
  static void ConnectCallback(mosquitto *, void *self, int code);
  static void PublishCallback(mosquitto *, void *self, int messageId);
  static void LogCallback(mosquitto *, void *self, int level, const char *text);
  void Run();
  // Network thread: hands a report (none: the link is up) to the main thread.
  void Report(std::optional<TMqttLinkFailure> failure);
  // Main thread: hands one report to OnUp or OnDown.
  void Deliver(const std::optional<TMqttLinkFailure> &report);
  // Waits for the delay or until Stop; true when stopping.
  bool WaitOrStop(std::chrono::seconds delay);
  // Network thread: one attempt and, once it is up, the link until it drops or Stop; the failure
  // when it ended for any other reason than Stop.
  std::optional<TMqttLinkFailure> Session(bool first);

  TMqttAddress FAddress;
  mosquitto *FClient = nullptr;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;        // guarded by FMutex
  int FLastAcknowledged = 0; // guarded by FMutex
  std::atomic<bool> FStopping{false};
  // Until then a stopping link may hand its last messages to the broker.
  std::atomic<std::chrono::steady_clock::time_point> FStopDeadline{};
  int FConnackCode = -1;       // network thread only (the library calls back on it)
  unsigned long FTlsError = 0; // network thread only: OpenSSL's first error of this attempt
  QString FTlsReason;          // network thread only
  // Lives on the creating thread; reports not yet delivered when the link dies go with it.
  TQueuedCalls FReports;
};
