#include "device/PortAddress.h"

#include "device/Serial.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// Accepts one to nine ASCII digits with no leading zero, so "", "0" and "080" fail. Nine digits
// always fit in an int.
bool PlainDecimal(QStringView digits) {
  if (digits.isEmpty() || digits.size() > 9 || digits.front() == u'0')
    return false;
  for (const QChar digit : digits)
    if (digit < u'0' || digit > u'9')
      return false;
  return true;
}

bool ValidIpv6(const QString &host) {
  in6_addr address{};
  return ::inet_pton(AF_INET6, host.toLatin1().constData(), &address) == 1;
}

// A DNS name or a dotted IPv4 address: labels of letters, digits and hyphens.
bool ValidName(const QString &host) {
  if (host.isEmpty() || host.size() > 253)
    return false;
  const QStringList labels = host.split(u'.');
  for (qsizetype i = 0; i < labels.size(); ++i) {
    const QString &label = labels[i];
    // A fully qualified name may end in a dot.
    if (label.isEmpty() && i == labels.size() - 1 && i > 0)
      continue;
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
      return false;
    for (const QChar c : label)
      if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            c == u'-'))
        return false;
  }
  return true;
}

} // namespace

TPortAddress TPortAddress::Network(QString host, int tcpPort) {
  TPortAddress address;
  address.FHost = std::move(host);
  address.FTcpPort = tcpPort;
  return address;
}

bool TPortAddress::ValidHost(const QString &host) {
  if (host.startsWith(u'[') && host.endsWith(u']'))
    return ValidIpv6(host.mid(1, host.size() - 2));
  return host.contains(u':') ? ValidIpv6(host) : ValidName(host);
}

std::optional<TPortAddress> TPortAddress::ParseNetwork(const QString &text) {
  const QLatin1String scheme(NetworkPortScheme);
  if (!text.startsWith(scheme, Qt::CaseInsensitive))
    return std::nullopt;
  const QString rest = text.mid(scheme.size());
  const qsizetype colon = rest.lastIndexOf(u':');
  if (colon <= 0)
    return std::nullopt;
  QString host = rest.left(colon);
  const QStringView portText = QStringView(rest).mid(colon + 1);
  if (!PlainDecimal(portText))
    return std::nullopt;
  const int tcpPort = portText.toInt();
  // Port 0 never gets here, since PlainDecimal rejects it, so the range is 1 to 65535.
  if (tcpPort > 65535)
    return std::nullopt;
  // An IPv6 address has colons of its own: only in brackets is its end clear.
  if (host.startsWith(u'[')) {
    if (!host.endsWith(u']') || !ValidIpv6(host.mid(1, host.size() - 2)))
      return std::nullopt;
    host = host.mid(1, host.size() - 2);
  } else if (!ValidName(host)) {
    return std::nullopt;
  }
  return Network(host, tcpPort);
}

std::optional<TPortAddress> TPortAddress::Parse(const QString &text) {
  if (std::optional<TPortAddress> network = ParseNetwork(text))
    return network;
  std::optional<int> number = ComPortNumber(text);
  if (!number && PlainDecimal(text))
    number = text.toInt();
  if (!number || *number < 1)
    return std::nullopt;
  return TPortAddress(*number);
}

QString TPortAddress::Name() const {
  if (!IsNetwork())
    return ComPortName(FNumber);
  // Brackets go back around an IPv6 host so that parsing the name again splits at the right colon.
  const QString host = FHost.contains(u':') ? u'[' + FHost + u']' : FHost;
  return QLatin1String(NetworkPortScheme) + host + u':' + QString::number(FTcpPort);
}
