#pragma once

#include <QString>

#include <optional>
#include <string>

// Where the box is attached: a local serial port by its number (COM1 is 1), or a serial port that
// a server on the network offers over RFC 2217 (ser2net, a terminal server), written
// "rfc2217://HOST:PORT" with HOST a name, an IPv4 address or an IPv6 address in brackets.
// An int converts to a local port, so code that only knows port numbers keeps working.
class TPortAddress {
public:
  TPortAddress() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a port number is a local port's address
  TPortAddress(int number) : FNumber(number) {}
  static TPortAddress Network(QString host, int tcpPort);

  // A port as the user writes it: a number ("3"), a name ("COM3", any case), or a network
  // address. Nothing for anything else, a number out of range included.
  static std::optional<TPortAddress> Parse(const QString &text);
  // Only the network form; nothing for anything else.
  static std::optional<TPortAddress> ParseNetwork(const QString &text);
  // Whether a host as the user types it is a name, an IPv4 or an IPv6 address (brackets
  // optional for IPv6 here).
  static bool ValidHost(const QString &host);

  bool IsNetwork() const { return !FHost.isEmpty(); }
  // The local port's number; 0 for a network port.
  int Number() const { return IsNetwork() ? 0 : FNumber; }
  // The host without brackets and the TCP port of a network port.
  const QString &Host() const { return FHost; }
  int TcpPort() const { return FTcpPort; }

  // As shown and stored: "COM3", or "rfc2217://HOST:PORT" (an IPv6 host in brackets).
  QString Name() const;
  // What the serial platform opens: the device path of a local port is looked up by number,
  // so this is only the network form.
  std::string NetworkPath() const { return Name().toStdString(); }

  bool operator==(const TPortAddress &) const = default;

private:
  int FNumber = 0;
  QString FHost;
  int FTcpPort = 0;
};

// The scheme that marks a network port, in the form the platform receives it.
inline constexpr char NetworkPortScheme[] = "rfc2217://";
