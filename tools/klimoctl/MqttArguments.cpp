/*
 * Splits the watch command's arguments into the MQTT options and the rest, which keeps its order
 * for the device options' parser.
 */
#include "MqttArguments.h"

#include <set>

TParsedMqttArguments TakeMqttArguments(const QStringList &args) {
  TParsedMqttArguments result;
  const auto fail = [&](const QString &error) {
    result.Error = error;
    return result;
  };
  std::set<QString> seen;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString &arg = args[i];
    const qsizetype equals = arg.indexOf(QLatin1Char('='));
    // "--port=3" splits here too, but since its option is not an MQTT one, the argument passes
    // unchanged into Rest.
    const QString option = equals >= 0 ? arg.left(equals) : arg;
    if (option != QLatin1String("--mqtt") && option != QLatin1String("--mqtt-topic") &&
        option != QLatin1String("--ha-discovery")) {
      result.Rest << arg;
      continue;
    }
    if (!seen.insert(option).second)
      return fail(QStringLiteral("Die Option %1 ist mehrfach angegeben.").arg(option));
    if (option == QLatin1String("--ha-discovery")) {
      if (equals >= 0)
        return fail(QStringLiteral("Die Option --ha-discovery hat keinen Wert."));
      result.Arguments.HomeAssistantDiscovery = true;
      continue;
    }
    QString value;
    if (equals >= 0) {
      value = arg.mid(equals + 1);
    } else {
      if (i + 1 >= args.size())
        return fail(QStringLiteral("Die Option %1 braucht einen Wert.").arg(option));
      // The next argument is consumed even when it looks like an option: "--mqtt --port 3" takes
      // "--port" as the URL.
      value = args[++i];
    }
    // An empty value such as "--mqtt=" is refused the same way as a missing one.
    if (value.isEmpty())
      return fail(QStringLiteral("Die Option %1 braucht einen Wert.").arg(option));
    (option == QLatin1String("--mqtt") ? result.Arguments.Url : result.Arguments.TopicBase) = value;
  }
  // Checked after the loop, so the order of the three options does not matter.
  if (result.Arguments.Url.isEmpty() &&
      (!result.Arguments.TopicBase.isEmpty() || result.Arguments.HomeAssistantDiscovery))
    return fail(
        QStringLiteral("Die Optionen --mqtt-topic und --ha-discovery gelten nur mit --mqtt."));
  return result;
}
