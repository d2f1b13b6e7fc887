#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

// A real mosquitto broker for one test, on 127.0.0.1 only, with a configuration of its own in a
// temporary folder (no persistence). Stopped by the destructor, also when a test fails.
class TMosquittoBroker {
public:
  // The broker's program, or an empty text when it is not installed.
  static QString Program();
  // A port on 127.0.0.1 that nobody listens on at the moment.
  static int FreePort();

  TMosquittoBroker();
  ~TMosquittoBroker();

  // Only this user with this password may log in (the password file is made with
  // mosquitto_passwd); without, anyone may.
  void RequireLogin(const QString &user, const QString &password);
  // TLS with a self-signed certificate made with openssl; false when openssl is missing.
  bool UseSelfSignedCertificate();

  // Starts on the given port (0: a free one) and waits until it accepts connections.
  bool Start(int port = 0);
  void Stop();
  int Port() const { return FPort; }
  QString Log() const { return QString::fromUtf8(FLog); }

private:
  QTemporaryDir FDir;
  std::unique_ptr<QProcess> FProcess;
  int FPort = 0;
  QString FExtraConfig;
  QByteArray FLog;
};

// One message as a subscriber saw it.
struct TReceivedMessage {
  bool Retained = false;
  QString Topic;
  QString Payload;
};

// mosquitto_sub as a subscriber on the broker: collects every message of a topic filter.
class TMqttSubscriber {
public:
  // Starts and waits until the broker confirmed the subscription.
  TMqttSubscriber(int port, const QString &filter);
  ~TMqttSubscriber();
  bool Subscribed() const { return FSubscribed; }

  // Waits until a message satisfies the predicate; returns its index, or -1 after the limit.
  template <typename TPredicate>
  int WaitFor(TPredicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(60),
              int from = 0);
  int WaitForTopic(const QString &topic, std::chrono::milliseconds limit = std::chrono::seconds(60),
                   int from = 0) {
    return WaitFor([&](const TReceivedMessage &m) { return m.Topic == topic; }, limit, from);
  }
  const std::vector<TReceivedMessage> &Messages() const { return FMessages; }

private:
  bool ReadSome(std::chrono::milliseconds limit);

  QProcess FProcess;
  QByteArray FPending;
  bool FSubscribed = false;
  std::vector<TReceivedMessage> FMessages;
};

template <typename TPredicate>
int TMqttSubscriber::WaitFor(TPredicate predicate, std::chrono::milliseconds limit, int from) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t checked = static_cast<std::size_t>(from);
  for (;;) {
    for (; checked < FMessages.size(); ++checked)
      if (predicate(FMessages[checked]))
        return static_cast<int>(checked);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(left))
      return -1;
  }
}

// Publishes one message with mosquitto_pub and waits for it to be sent.
bool PublishWithMosquittoPub(int port, const QString &topic, const QString &payload);
