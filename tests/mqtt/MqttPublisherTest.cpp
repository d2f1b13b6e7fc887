#include "mqtt/MqttPublisher.h"

#include "MosquittoBroker.h"
#include "common/TestEventLoop.h"

#include <QStringList>

#include <gtest/gtest.h>

// The broker and its clients are started while the publisher's network thread runs; the children
// only exec.
extern "C" const char *__tsan_default_options() { // NOLINT(bugprone-reserved-identifier)
  return "die_after_fork=0";
}

namespace {

using namespace std::chrono_literals;

class MqttPublisherTest : public testing::Test {
protected:
  void SetUp() override {
    if (TMosquittoBroker::Program().isEmpty())
      GTEST_SKIP() << "mosquitto is not installed (Debian package mosquitto)";
  }

  std::unique_ptr<TMqttPublisher> MakePublisher(int port) {
    TMqttPublisherSettings settings;
    settings.Address.Host = QStringLiteral("127.0.0.1");
    settings.Address.Port = port;
    settings.TopicBase = QStringLiteral("test/box");
    return std::make_unique<TMqttPublisher>(settings, [this](TColor color, const QString &text) {
      Lines << QString::number(color) + QLatin1Char(' ') + text;
    });
  }

  static TMqttState State(long long polls) {
    TMqttState state;
    state.Polls = polls;
    return state;
  }

  TMosquittoBroker Broker;
  QStringList Lines;
};

// While the broker is away the newest events wait, up to the bound; when it is reached the
// latest state and the waiting events go out, and the log says how many were dropped.
TEST_F(MqttPublisherTest, EventsWaitUpToTheBoundAndGoOutWithTheLatestStateOnConnect) {
  const int port = TMosquittoBroker::FreePort();
  auto publisher = MakePublisher(port);
  publisher->Start();
  ASSERT_FALSE(publisher->Connected());
  ASSERT_EQ(Lines.size(), 1);
  EXPECT_TRUE(Lines[0].startsWith(
      QStringLiteral("255 Der MQTT-Broker 127.0.0.1:%1 ist nicht erreichbar (").arg(port)))
      << Lines[0].toStdString();

  publisher->PublishState(State(1));
  const int total = MaxQueuedMqttEvents + 5;
  for (int i = 0; i < total; ++i) {
    TMqttEvent event;
    event.Rule = QStringLiteral("R%1").arg(i);
    publisher->PublishEvent(event);
  }
  publisher->PublishState(State(2));

  // The publisher learns of the broker only through the event loop, which runs once the
  // subscriber is in place: nothing goes out before it listens.
  ASSERT_TRUE(Broker.Start(port));
  TMqttSubscriber subscriber(port, QStringLiteral("test/box/#"));
  ASSERT_TRUE(subscriber.Subscribed());
  ASSERT_TRUE(ProcessEventsUntil([&] { return publisher->Connected(); }, 60s));
  const QString lastRule = QStringLiteral("\"rule\":\"R%1\"").arg(total - 1);
  ASSERT_GE(
      subscriber.WaitFor([&](const TReceivedMessage &m) { return m.Payload.contains(lastRule); }),
      0);

  QStringList states;
  QStringList rules;
  for (const TReceivedMessage &message : subscriber.Messages()) {
    if (message.Topic == QLatin1String("test/box/state"))
      states << message.Payload.section(QStringLiteral("\"polls\":"), 1);
    if (message.Topic == QLatin1String("test/box/event"))
      rules << message.Payload.section(QLatin1Char('"'), 3, 3);
  }
  EXPECT_EQ(states, QStringList{QStringLiteral("2}")});
  ASSERT_EQ(rules.size(), MaxQueuedMqttEvents);
  EXPECT_EQ(rules.first(), QStringLiteral("R5"));
  EXPECT_EQ(rules.last(), QStringLiteral("R%1").arg(total - 1));
  EXPECT_EQ(subscriber.Messages()[0].Topic, QStringLiteral("test/box/availability"));
  EXPECT_EQ(subscriber.Messages()[0].Payload, QStringLiteral("online"));
  EXPECT_EQ(Lines.mid(1),
            (QStringList{
                QStringLiteral("0 Es wurde eine Verbindung zum MQTT-Broker 127.0.0.1:%1 aufgebaut.")
                    .arg(port),
                QStringLiteral("255 5 Ereignismeldungen konnten nicht an den MQTT-Broker gesendet "
                               "werden und wurden verworfen."),
            }));

  // A clean end says offline and logs it.
  publisher->Stop();
  EXPECT_GE(subscriber.WaitFor([](const TReceivedMessage &m) { return m.Payload == "offline"; }),
            0);
  EXPECT_EQ(
      Lines.last(),
      QStringLiteral("0 Die Verbindung zum MQTT-Broker 127.0.0.1:%1 wurde getrennt.").arg(port));
}

// Connected, messages go out at once, in the order they were handed over.
TEST_F(MqttPublisherTest, ConnectedPublisherSendsAtOnce) {
  ASSERT_TRUE(Broker.Start());
  TMqttSubscriber subscriber(Broker.Port(), QStringLiteral("test/box/#"));
  ASSERT_TRUE(subscriber.Subscribed());
  auto publisher = MakePublisher(Broker.Port());
  publisher->Start();
  ASSERT_TRUE(publisher->Connected());
  for (int polls = 1; polls <= 20; ++polls)
    publisher->PublishState(State(polls));
  ASSERT_GE(subscriber.WaitFor(
                [](const TReceivedMessage &m) { return m.Payload.endsWith("\"polls\":20}"); }),
            0);
  int expected = 1;
  for (const TReceivedMessage &message : subscriber.Messages())
    if (message.Topic == QLatin1String("test/box/state")) {
      EXPECT_TRUE(message.Payload.endsWith(QStringLiteral("\"polls\":%1}").arg(expected)));
      ++expected;
    }
  EXPECT_EQ(expected, 21);
}

} // namespace
