#include "mqtt/MqttMessages.h"

#include "mqtt/MqttAddress.h"
#include "mqtt/MqttEventQueue.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <time.h>

namespace {

TEST(MqttAddressTest, ParsesWhatTheOptionDocuments) {
  struct TCase {
    const char *Url;
    const char *EnvironmentPassword;
    const char *Host;
    const char *User;
    const char *Password;
    int Port;
    bool Tls;
  };
  const TCase cases[] = {
      {"mqtt://broker.local", "", "broker.local", "", "", 1883, false},
      {"mqtts://broker.local", "", "broker.local", "", "", 8883, true},
      {"mqtt://127.0.0.1:1884/", "", "127.0.0.1", "", "", 1884, false},
      {"mqtt://[::1]:1885", "", "::1", "", "", 1885, false},
      {"mqtt://anna:ge%40heim@host", "", "host", "anna", "ge@heim", 1883, false},
      // The environment fills in a missing password only; the address wins.
      {"mqtt://anna@host", "aus-der-umgebung", "host", "anna", "aus-der-umgebung", 1883, false},
      {"mqtt://anna:geheim@host", "aus-der-umgebung", "host", "anna", "geheim", 1883, false},
      {"mqtt://host", "aus-der-umgebung", "host", "", "", 1883, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Url);
    const TParsedMqttAddress parsed =
        ParseMqttAddress(QString::fromUtf8(c.Url), QString::fromUtf8(c.EnvironmentPassword));
    ASSERT_TRUE(parsed.Ok()) << parsed.Error.toStdString();
    EXPECT_EQ(parsed.Address.Tls, c.Tls);
    EXPECT_EQ(parsed.Address.Host, QString::fromUtf8(c.Host));
    EXPECT_EQ(parsed.Address.Port, c.Port);
    EXPECT_EQ(parsed.Address.UserName, QString::fromUtf8(c.User));
    EXPECT_EQ(parsed.Address.Password, QString::fromUtf8(c.Password));
  }
  EXPECT_EQ(ParseMqttAddress(QStringLiteral("mqtt://[::1]:1885")).Address.Display(),
            QStringLiteral("[::1]:1885"));
}

TEST(MqttAddressTest, RejectsWhatIsNotAnAddressWithTheReason) {
  struct TCase {
    const char *Url;
    const char *Reason;
    const char *Shown; // the address as the message repeats it; null: unchanged
  };
  const TCase cases[] = {
      {"http://host", "das Schema muss mqtt oder mqtts sein", nullptr},
      {"host:1883", "das Schema muss mqtt oder mqtts sein", nullptr},
      {"mqtt://", "der Rechner fehlt", nullptr},
      {"mqtt://host/topic", "nach Rechner und Port darf nichts folgen", nullptr},
      {"mqtt://host?x=1", "nach Rechner und Port darf nichts folgen", nullptr},
      {"mqtt://host:", "ungültiger Port", nullptr},
      {"mqtt://host:0", "ungültiger Port", nullptr},
      {"mqtt://:geheim@host", "ein Passwort braucht einen Benutzernamen", "mqtt://:***@host"},
      // No message repeats a password, wherever the address goes wrong.
      {"mqtt://anna:Geheim123@127.0.0.1:0", "ungültiger Port", "mqtt://anna:***@127.0.0.1:0"},
      {"http://anna:Geheim123@host", "das Schema muss mqtt oder mqtts sein",
       "http://anna:***@host"},
      {"mqtt://anna:Ge@h/ei:m@host/x", "nach Rechner und Port darf nichts folgen",
       "mqtt://anna:***@host/x"},
      {"anna:Geheim123@host", "das Schema muss mqtt oder mqtts sein", "anna:***@host"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Url);
    const TParsedMqttAddress parsed = ParseMqttAddress(QString::fromUtf8(c.Url));
    EXPECT_EQ(parsed.Error,
              QStringLiteral("Ungültige MQTT-Adresse: %1 (%2).")
                  .arg(QString::fromUtf8(c.Shown ? c.Shown : c.Url), QString::fromUtf8(c.Reason)));
    EXPECT_FALSE(parsed.Error.contains(QStringLiteral("Geheim123")));
  }
  EXPECT_FALSE(ParseMqttAddress(QStringLiteral("mqtt://host:70000")).Ok());
}

// Only a password over plain mqtt:// to another machine travels readable.
TEST(MqttAddressTest, PasswordInClearOnlyOffTheLoopback) {
  struct TCase {
    const char *Url;
    bool InClear;
  };
  const TCase cases[] = {
      {"mqtt://anna:geheim@broker.local", true},
      {"mqtt://anna:geheim@192.168.1.5", true},
      {"mqtt://anna:geheim@[fe80::1]", true},
      {"mqtt://anna:geheim@128.0.0.1", true},
      {"mqtts://anna:geheim@broker.local", false},
      {"mqtt://anna@broker.local", false}, // no password at all
      {"mqtt://broker.local", false},
      {"mqtt://anna:geheim@127.0.0.1", false},
      {"mqtt://anna:geheim@127.1.2.3", false},
      {"mqtt://anna:geheim@localhost", false},
      {"mqtt://anna:geheim@LOCALHOST", false},
      {"mqtt://anna:geheim@[::1]", false},
      {"mqtt://anna:geheim@[::ffff:127.0.0.1]", false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Url);
    const TParsedMqttAddress parsed = ParseMqttAddress(QString::fromUtf8(c.Url));
    ASSERT_TRUE(parsed.Ok()) << parsed.Error.toStdString();
    EXPECT_EQ(parsed.Address.SendsPasswordInClear(), c.InClear);
  }
}

TMqttState SomeState() {
  TMqttState state;
  state.Time = DateTimeFromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0)));
  state.Temperature = 21.5;
  state.LightExposure = 154.25;
  state.NoiseExposure = 23;
  state.Voltage = 1.66;
  state.Resistance = 4912.5;
  state.SwitchOpen = false;
  state.BatteryVoltage = 3.9;
  state.Charging = true;
  state.Polls = 7;
  return state;
}

QString WithoutTime(const QByteArray &json) {
  QString text = QString::fromUtf8(json);
  text.replace(QRegularExpression(QStringLiteral("\"time\":\"[^\"]*\"")),
               QStringLiteral("\"time\":TIME"));
  return text;
}

TEST(MqttMessagesTest, StateHasItsKeysInOrderAndNullForAnOpenCircuit) {
  TMqttState state = SomeState();
  EXPECT_EQ(WithoutTime(MqttStateJson(state)),
            QStringLiteral(R"({"time":TIME,"temperature":21.5,"light":154.25,"noise":23,)"
                           R"("voltage":1.66,"resistance":4912.5,"switch":"geschlossen",)"
                           R"("switch_open":false,"battery":3.9,"charging":true,"polls":7})"));
  state.Resistance = -1;
  state.SwitchOpen = true;
  state.Temperature = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(WithoutTime(MqttStateJson(state)),
            QStringLiteral(R"({"time":TIME,"temperature":null,"light":154.25,"noise":23,)"
                           R"("voltage":1.66,"resistance":null,"switch":"offen",)"
                           R"("switch_open":true,"battery":3.9,"charging":true,"polls":7})"));
}

TEST(MqttMessagesTest, TimeIsLocalWithItsOffset) {
  const QDateTime local(QDate(2024, 5, 1), QTime(12, 34, 56));
  const QString text = MqttTimeText(DateTimeFromQDateTime(local));
  ASSERT_TRUE(QRegularExpression(QStringLiteral(R"(^2024-05-01T12:34:56[+-]\d\d:\d\d$)"))
                  .match(text)
                  .hasMatch())
      << text.toStdString();
  const int offset = local.offsetFromUtc() / 60;
  EXPECT_EQ(text.right(6), QStringLiteral("%1%2:%3")
                               .arg(offset < 0 ? '-' : '+')
                               .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                               .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0')));
}

TEST(MqttMessagesTest, EventNamesTheRuleAndTheValueItFiredOn) {
  TMqttState poll = SomeState();
  poll.SwitchOpen = false;
  poll.Resistance = -1;
  const auto rule = [](TMeasuredQuantity quantity, const char *name, double threshold,
                       TEventTrigger trigger) {
    auto event = std::make_unique<TEvent>();
    event->SetQuantity(quantity);
    event->SetName(QString::fromUtf8(name));
    event->SetThreshold(threshold);
    event->SetTrigger(trigger);
    event->IncrementFireCount();
    event->IncrementFireCount();
    return event;
  };
  struct TCase {
    std::unique_ptr<TEvent> Rule;
    const char *Json;
  };
  const TCase cases[] = {
      {rule(mqTemperature, "Wärme \"innen\"", 20, etAbove),
       R"({"rule":"Wärme \"innen\"","quantity":"temperature","threshold":20,"trigger":"above",)"
       R"("value":21.5,"fire_count":2,"time":TIME})"},
      // The switch compares 1 (closed) or 0 (open) with 0.5, whatever threshold the rule holds.
      {rule(mqSwitch, "Tür zu", 7, etAbove),
       R"({"rule":"Tür zu","quantity":"switch","threshold":0.5,"trigger":"above","value":1,)"
       R"("fire_count":2,"time":TIME})"},
      {rule(mqResistance, "Offen", 2500, etAbove),
       R"({"rule":"Offen","quantity":"resistance","threshold":2500,"trigger":"above",)"
       R"("value":null,"fire_count":2,"time":TIME})"},
      {rule(mqVoltage, "Leer", 2, etBelow),
       R"({"rule":"Leer","quantity":"voltage","threshold":2,"trigger":"below","value":1.66,)"
       R"("fire_count":2,"time":TIME})"},
  };
  for (const TCase &c : cases) {
    const TMqttEvent event = MqttEventFromRule(*c.Rule, poll);
    EXPECT_EQ(event.Time, poll.Time);
    EXPECT_EQ(WithoutTime(MqttEventJson(event)), QString::fromUtf8(c.Json));
  }
}

TEST(MqttMessagesTest, TopicBases) {
  EXPECT_EQ(DefaultMqttTopicBase(QStringLiteral("werkbank"), 3),
            QStringLiteral("klimo-zazaver/werkbank-COM3"));
  EXPECT_EQ(DefaultMqttTopicBase(QStringLiteral("a/b+c#"), 12),
            QStringLiteral("klimo-zazaver/a_b_c_-COM12"));
  EXPECT_EQ(DefaultMqttTopicBase(QString(), 1), QStringLiteral("klimo-zazaver/localhost-COM1"));
  EXPECT_EQ(DefaultMqttTopicBase(QStringLiteral("a\tb\x1b"), 2),
            QStringLiteral("klimo-zazaver/a_b_-COM2"));
  // A network port by its shown name: its slashes would open levels of their own.
  const QString networkBase =
      DefaultMqttTopicBase(QStringLiteral("werkbank"), QStringLiteral("rfc2217://pi.local:3001"));
  EXPECT_EQ(networkBase, QStringLiteral("klimo-zazaver/werkbank-rfc2217:__pi.local:3001"));
  EXPECT_TRUE(IsValidMqttTopicBase(networkBase));
  for (const char *base : {"labor/box", "a", "haus/keller/klimobox 2", "küche/😀"})
    EXPECT_TRUE(IsValidMqttTopicBase(QString::fromUtf8(base))) << base;
  // The broker drops a client whose topic holds a control character, and the library refuses to
  // send it: such a base is refused before.
  for (const char *base : {"", "labor/", "labor/+", "#", "a/#/b", "lab\tbox", "lab\nbox",
                           "lab\x1b]0;x\x07", "lab\x7f", "lab\u0085box", "lab\uffffbox"})
    EXPECT_FALSE(IsValidMqttTopicBase(QString::fromUtf8(base))) << base;
  EXPECT_FALSE(IsValidMqttTopicBase(QStringLiteral("lab") + QChar(0) + QStringLiteral("box")));
  EXPECT_FALSE(IsValidMqttTopicBase(QStringLiteral("lab") + QChar(0xD800) + QStringLiteral("box")));
}

TEST(MqttMessagesTest, DiscoveryHasOneRetainedConfigPerEntity) {
  const std::vector<TMqttMessage> messages =
      HomeAssistantDiscoveryMessages(QStringLiteral("haus/keller"));
  ASSERT_EQ(messages.size(), 8U);
  for (const TMqttMessage &message : messages) {
    EXPECT_TRUE(message.Retain);
    EXPECT_TRUE(message.Topic.startsWith("homeassistant/")) << message.Topic.toStdString();
    EXPECT_TRUE(message.Topic.contains("/haus_keller/")) << message.Topic.toStdString();
    EXPECT_TRUE(message.Payload.contains(R"("state_topic":"haus/keller/state")"));
    EXPECT_TRUE(message.Payload.contains(R"("availability_topic":"haus/keller/availability")"));
  }
  EXPECT_EQ(messages[5].Topic, "homeassistant/binary_sensor/haus_keller/switch/config");
  EXPECT_EQ(
      QString::fromUtf8(messages[5].Payload),
      QStringLiteral(R"({"name":"Schalter","unique_id":"haus_keller_switch",)"
                     R"("state_topic":"haus/keller/state",)"
                     R"("value_template":"{{ 'ON' if value_json.switch_open else 'OFF' }}",)"
                     R"("device_class":"opening","availability_topic":"haus/keller/availability",)"
                     R"("device":{"identifiers":["haus_keller"],"name":"Klimobox keller",)"
                     R"("manufacturer":"Klimo Zazaver","model":"Klimobox"}})"));
}

TEST(MqttEventQueueTest, KeepsTheNewestUpToItsBoundAndCountsTheDropped) {
  TMqttEventQueue queue(3);
  for (const char *payload : {"1", "2", "3", "4", "5"})
    queue.Push(payload);
  EXPECT_EQ(queue.Count(), 3);
  EXPECT_EQ(queue.TakeAll(), (std::deque<QByteArray>{"3", "4", "5"}));
  EXPECT_EQ(queue.TakeDropped(), 2);
  EXPECT_EQ(queue.TakeDropped(), 0);
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(TMqttEventQueue().TakeAll().size(), 0U);
}

// The offset of fixed zones, whatever zone the machine runs in: at UTC the offset is "+00:00"
// ("-00:00" would mean "offset unknown"), west of Greenwich it is negative, and half hours count.
TEST(MqttMessagesTest, TimeOffsetInFixedZones) {
  const QByteArray previous = qgetenv("TZ");
  const bool hadZone = qEnvironmentVariableIsSet("TZ");
  const auto restore = qScopeGuard([&] {
    if (hadZone)
      qputenv("TZ", previous);
    else
      qunsetenv("TZ");
    tzset();
  });
  const struct {
    const char *Zone; // POSIX form: no time zone database needed
    const char *Text;
  } rows[] = {
      {"UTC0", "2024-05-01T12:34:56+00:00"},
      {"EST5", "2024-05-01T12:34:56-05:00"},
      {"IST-5:30", "2024-05-01T12:34:56+05:30"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Zone);
    qputenv("TZ", row.Zone);
    tzset();
    const QDateTime local(QDate(2024, 5, 1), QTime(12, 34, 56));
    EXPECT_EQ(MqttTimeText(DateTimeFromQDateTime(local)), QString::fromLatin1(row.Text));
  }
}

} // namespace
