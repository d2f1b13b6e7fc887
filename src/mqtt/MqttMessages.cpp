/*
 * Turns poll results and fired rules into the JSON payloads and UTF-8 topics published to the
 * broker, and builds the retained Home Assistant discovery configs that point at those topics.
 * MqttStateJson writes the keys that the discovery value templates read, so the two must stay in
 * step. Topic bases come either from DefaultMqttTopicBase, which replaces characters a topic level
 * cannot hold, or from the user, checked by IsValidMqttTopicBase; the state, event and
 * availability topics append a suffix to that base.
 */
#include "mqtt/MqttMessages.h"

#include "support/Json.h"
#include "support/MeasuredQuantity.h"

#include <cstdlib>

// Local time with its UTC offset: an offset of 3600 s gives 60 minutes and "+01:00", -16200 s
// gives 270 minutes and "-04:30", and UTC gives "+00:00".
QString MqttTimeText(TDateTime time) {
  const QDateTime local = QDateTimeFromDateTime(time);
  const int offset = local.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
         (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
         QStringLiteral("%1:%2")
             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

const char *MqttQuantityKey(TMeasuredQuantity quantity) {
  switch (quantity) {
  case mqTemperature: return "temperature";
  case mqLightExposure: return "light";
  case mqNoiseExposure: return "noise";
  case mqVoltage: return "voltage";
  case mqResistance: return "resistance";
  case mqSwitch: return "switch";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

namespace {

// A negative resistance becomes no value for the writer instead of a number.
std::optional<double> ResistanceValue(double resistance) {
  if (resistance < 0)
    return std::nullopt;
  return resistance;
}

} // namespace

// The key names are what the discovery value templates read (value_json.temperature,
// value_json.switch_open, …); renaming one here leaves its Home Assistant entity without data.
QByteArray MqttStateJson(const TMqttState &state) {
  return TJsonObjectWriter()
      .String("time", MqttTimeText(state.Time))
      .Number("temperature", state.Temperature)
      .Number("light", state.LightExposure)
      .Number("noise", state.NoiseExposure)
      .Number("voltage", state.Voltage)
      .Number("resistance", ResistanceValue(state.Resistance))
      .String("switch", SwitchText(state.SwitchOpen))
      .Boolean("switch_open", state.SwitchOpen)
      .Number("battery", state.BatteryVoltage)
      .Boolean("charging", state.Charging)
      .Integer("polls", state.Polls)
      .Json();
}

QByteArray MqttEventJson(const TMqttEvent &event) {
  const std::optional<double> value =
      event.Quantity == mqResistance ? ResistanceValue(event.Value) : event.Value;
  return TJsonObjectWriter()
      .String("rule", event.Rule)
      .String("quantity", QString::fromLatin1(MqttQuantityKey(event.Quantity)))
      .Number("threshold", event.Threshold)
      .String("trigger",
              event.Trigger == etAbove ? QStringLiteral("above") : QStringLiteral("below"))
      .Number("value", value)
      .Integer("fire_count", event.FireCount)
      .String("time", MqttTimeText(event.Time))
      .Json();
}

TMqttEvent MqttEventFromRule(const TEvent &rule, const TMqttState &poll) {
  TMqttEvent event;
  event.Rule = rule.Name();
  event.Quantity = rule.Quantity();
  // A switch rule is reported like a numeric one: threshold 0.5 and value 1.0 for closed or 0.0
  // for open, so a closed switch is "above" and an open one "below".
  event.Threshold = rule.Quantity() == mqSwitch ? 0.5 : rule.Threshold();
  event.Trigger = rule.Trigger();
  switch (rule.Quantity()) {
  case mqTemperature: event.Value = poll.Temperature; break;
  case mqLightExposure: event.Value = poll.LightExposure; break;
  case mqNoiseExposure: event.Value = poll.NoiseExposure; break;
  case mqVoltage: event.Value = poll.Voltage; break;
  case mqResistance: event.Value = poll.Resistance; break;
  case mqSwitch: event.Value = poll.SwitchOpen ? 0.0 : 1.0; break;
  }
  event.FireCount = rule.FireCount();
  event.Time = poll.Time;
  return event;
}

namespace {

// Control characters (C0, DEL, C1) and non-characters: the broker drops a client whose topic
// holds one, and the library refuses to send it.
bool IsForbiddenTopicCodePoint(char32_t c) {
  // The last test catches U+FFFE and U+FFFF and the last two code points of every other plane too,
  // e.g. U+1FFFE.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) ||
         (c & 0xFFFE) == 0xFFFE;
}

bool IsTopicLevelChar(QChar c) {
  // Tests single UTF-16 units, so a character outside the Basic Multilingual Plane counts as two
  // surrogates and becomes "__" in a default base.
  return c != u'/' && c != u'+' && c != u'#' && !c.isSurrogate() &&
         !IsForbiddenTopicCodePoint(c.unicode());
}

// Home Assistant's node and object ids allow letters, digits, "_" and "-" only.
QString DiscoveryId(const QString &text) {
  QString id;
  for (const QChar c : text)
    id += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
  return id;
}

} // namespace

QString DefaultMqttTopicBase(const QString &hostName, int port) {
  // Port 3 gives the port name "COM3".
  return DefaultMqttTopicBase(hostName, QStringLiteral("COM") + QString::number(port));
}

QString DefaultMqttTopicBase(const QString &hostName, const QString &portName) {
  const auto topicLevel = [](const QString &text) {
    QString level;
    for (const QChar c : text)
      level += IsTopicLevelChar(c) ? c : QLatin1Char('_');
    return level;
  };
  QString host = topicLevel(hostName);
  // Only an empty host name is replaced; one made only of forbidden characters stays as
  // underscores.
  if (host.isEmpty())
    host = QStringLiteral("localhost");
  // Example: host "lab" and port name "/dev/ttyUSB0" give "klimo-zazaver/lab-_dev_ttyUSB0".
  return QStringLiteral("klimo-zazaver/%1-%2").arg(host, topicLevel(portName));
}

bool IsValidMqttTopicBase(const QString &base) {
  // A trailing "/" would leave an empty level before the appended "/state", "/event" or
  // "/availability".
  if (base.isEmpty() || base.endsWith(QLatin1Char('/')))
    return false;
  for (qsizetype i = 0; i < base.size(); ++i) {
    char32_t c = base[i].unicode();
    // A surrogate pair is joined into one code point before the checks, so non-characters beyond
    // the Basic Multilingual Plane are found as well.
    if (base[i].isHighSurrogate() && i + 1 < base.size() && base[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(base[i], base[i + 1]);
      ++i;
    } else if (base[i].isSurrogate()) {
      return false; // a lone surrogate has no UTF-8
    }
    // "/" passes, as it separates levels; the wildcards are refused anywhere in the base.
    if (c == U'+' || c == U'#' || IsForbiddenTopicCodePoint(c))
      return false;
  }
  // A topic is at most 65535 bytes; leave room for the suffixes.
  return base.toUtf8().size() < 60000;
}

// The suffix topics are UTF-8, the form in which the topic is given to the client library.
QByteArray MqttStateTopic(const QString &base) {
  return (base + QStringLiteral("/state")).toUtf8();
}
QByteArray MqttEventTopic(const QString &base) {
  return (base + QStringLiteral("/event")).toUtf8();
}
QByteArray MqttAvailabilityTopic(const QString &base) {
  return (base + QStringLiteral("/availability")).toUtf8();
}

// One discovery message per entry of Entities, each under the topic
// "<HomeAssistantDiscoveryPrefix>/<component>/<node>/<key>/config", all reading the same state
// topic.
std::vector<TMqttMessage> HomeAssistantDiscoveryMessages(const QString &base) {
  struct TEntity {
    const char *Component;
    const char *Key;
    const char *Name;
    const char *ValueTemplate;
    const char *DeviceClass; // empty: none
    const char *Unit;        // empty: none (binary sensors)
    bool Diagnostic;
  };
  static const TEntity Entities[] = {
      {"sensor", "temperature", "Temperatur", "{{ value_json.temperature }}", "temperature", "°C",
       false},
      {"sensor", "light", "Licht", "{{ value_json.light }}", "illuminance", "lx", false},
      {"sensor", "noise", "Lärm", "{{ value_json.noise }}", "", "%", false},
      {"sensor", "voltage", "Spannung", "{{ value_json.voltage }}", "voltage", "V", false},
      {"sensor", "resistance", "Widerstand", "{{ value_json.resistance }}", "", "Ohm", false},
      {"binary_sensor", "switch", "Schalter", "{{ 'ON' if value_json.switch_open else 'OFF' }}",
       "opening", "", false},
      {"sensor", "battery", "Batteriespannung", "{{ value_json.battery }}", "voltage", "V", true},
      {"binary_sensor", "charging", "Laden", "{{ 'ON' if value_json.charging else 'OFF' }}",
       "battery_charging", "", true},
  };

  // The node comes from the whole base, so two bases give different unique ids; the device name
  // uses only the last level, e.g. "klimo-zazaver/lab-COM3" gives "Klimobox lab-COM3".
  const QString node = DiscoveryId(base);
  const QString deviceName = QStringLiteral("Klimobox ") + base.section(QLatin1Char('/'), -1);
  // Built once and embedded unchanged in every config, so all entities join the same device;
  // identifiers is a one-element array.
  const QByteArray device = TJsonObjectWriter()
                                .Raw("identifiers", '[' + JsonString(node) + ']')
                                .String("name", deviceName)
                                .String("manufacturer", QStringLiteral("Klimo Zazaver"))
                                .String("model", QStringLiteral("Klimobox"))
                                .Json();
  std::vector<TMqttMessage> messages;
  for (const TEntity &entity : Entities) {
    TJsonObjectWriter config;
    config.String("name", QString::fromUtf8(entity.Name))
        .String("unique_id", node + QLatin1Char('_') + QLatin1String(entity.Key))
        .String("state_topic", QString::fromUtf8(MqttStateTopic(base)))
        .String("value_template", QString::fromUtf8(entity.ValueTemplate));
    // An empty string ends at its first character, so this test skips the field.
    if (*entity.DeviceClass)
      config.String("device_class", QString::fromUtf8(entity.DeviceClass));
    // State class measurement goes only with a unit, so the binary sensors get neither.
    if (*entity.Unit) {
      config.String("unit_of_measurement", QString::fromUtf8(entity.Unit))
          .String("state_class", QStringLiteral("measurement"));
    }
    if (entity.Diagnostic)
      config.String("entity_category", QStringLiteral("diagnostic"));
    config.String("availability_topic", QString::fromUtf8(MqttAvailabilityTopic(base)))
        .Raw("device", device);
    const QString topic =
        QStringLiteral("%1/%2/%3/%4/config")
            .arg(QLatin1String(HomeAssistantDiscoveryPrefix), QLatin1String(entity.Component), node,
                 QLatin1String(entity.Key));
    messages.push_back({topic.toUtf8(), config.Json(), true});
  }
  return messages;
}
