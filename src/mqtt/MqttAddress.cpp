#include "mqtt/MqttAddress.h"

#include "platform/ExecApp.h"

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string_view>

// Programs started by rules must not inherit the password: the launcher drops this variable.
static_assert(std::string_view(SecretEnvironmentVariables[0]) == MqttPasswordVariable);

QString TMqttAddress::Display() const {
  // An IPv6 literal comes back from QUrl without brackets, so it gets them again here, e.g. "::1"
  // with port 1883 gives "[::1]:1883" rather than an ambiguous "::1:1883".
  const QString host =
      Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
  return host + QLatin1Char(':') + QString::number(Port);
}

bool TMqttAddress::SendsPasswordInClear() const {
  return !Tls && !Password.isEmpty() && !IsLoopbackHost(Host);
}

// Only literal addresses and the name localhost count; any other name is not looked up, so it is
// treated as remote.
bool IsLoopbackHost(const QString &host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  const QByteArray text = host.toLatin1();
  in_addr v4{};
  if (inet_pton(AF_INET, text.constData(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
  return false;
}

QString MqttAddressWithoutPassword(const QString &url) {
  const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
  const qsizetype start = schemeEnd < 0 ? 0 : schemeEnd + 3;
  // The last "@": a password may hold "@", "/" or ":" typed without percent-encoding.
  const qsizetype at = url.lastIndexOf(QLatin1Char('@'));
  if (at < start)
    return url;
  const qsizetype colon = url.indexOf(QLatin1Char(':'), start);
  if (colon < 0 || colon > at)
    return url;
  return url.left(colon + 1) + QStringLiteral("***") + url.mid(at);
}

TParsedMqttAddress ParseMqttAddress(const QString &url, const QString &environmentPassword) {
  TParsedMqttAddress result;
  const auto fail = [&](const QString &why) {
    result.Error = QStringLiteral("Ungültige MQTT-Adresse: %1 (%2).")
                       .arg(MqttAddressWithoutPassword(url), why);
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
  // The default applies only when the URL names no port: 8883 for mqtts, 1883 for mqtt.
  address.Port = parsed.port(address.Tls ? 8883 : 1883);
  address.UserName = parsed.userName(QUrl::FullyDecoded);
  address.Password = parsed.password(QUrl::FullyDecoded);
  if (address.UserName.isEmpty() && !address.Password.isEmpty())
    return fail(QStringLiteral("ein Passwort braucht einen Benutzernamen"));
  // The environment password fills in only when a user is named and the URL itself carries no
  // password; without a user it is ignored.
  if (!address.UserName.isEmpty() && address.Password.isEmpty())
    address.Password = environmentPassword;
  return result;
}
