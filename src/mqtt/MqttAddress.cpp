#include "mqtt/MqttAddress.h"

#include <QUrl>

QString TMqttAddress::Display() const {
  const QString host =
      Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
  return host + QLatin1Char(':') + QString::number(Port);
}

TParsedMqttAddress ParseMqttAddress(const QString &url, const QString &environmentPassword) {
  TParsedMqttAddress result;
  const auto fail = [&](const QString &why) {
    result.Error = QStringLiteral("Ungültige MQTT-Adresse: %1 (%2).").arg(url, why);
    return result;
  };
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid())
    return fail(QStringLiteral("erwartet mqtt://[Benutzer[:Passwort]@]Rechner[:Port] oder "
                               "mqtts://…"));
  const QString scheme = parsed.scheme();
  if (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))
    return fail(QStringLiteral("das Schema muss mqtt oder mqtts sein"));
  if (parsed.host().isEmpty())
    return fail(QStringLiteral("der Rechner fehlt"));
  if ((!parsed.path().isEmpty() && parsed.path() != QLatin1String("/")) || parsed.hasQuery() ||
      parsed.hasFragment())
    return fail(QStringLiteral("nach Rechner und Port darf nichts folgen"));
  // QUrl takes an empty port ("host:") as none; a zero is no port either.
  if (parsed.port() == 0 || url.section(QLatin1Char('/'), 2, 2).endsWith(QLatin1Char(':')))
    return fail(QStringLiteral("ungültiger Port"));

  TMqttAddress &address = result.Address;
  address.Tls = scheme == QLatin1String("mqtts");
  address.Host = parsed.host();
  address.Port = parsed.port(address.Tls ? 8883 : 1883);
  address.UserName = parsed.userName(QUrl::FullyDecoded);
  address.Password = parsed.password(QUrl::FullyDecoded);
  if (address.UserName.isEmpty() && !address.Password.isEmpty())
    return fail(QStringLiteral("ein Passwort braucht einen Benutzernamen"));
  if (!address.UserName.isEmpty() && address.Password.isEmpty())
    address.Password = environmentPassword;
  return result;
}
