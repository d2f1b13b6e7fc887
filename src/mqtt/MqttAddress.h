#pragma once

#include <QString>

// Where the broker is and who we are to it.
struct TMqttAddress {
  bool Tls = false; // mqtts: TLS, checked against the system's certificate store
  QString Host;
  int Port = 1883;
  QString UserName; // empty: anonymous
  QString Password;

  // "host:port", for log lines (never the password).
  QString Display() const;
  // A password that would cross the network readable by anyone on the way: plain mqtt:// to a
  // host other than this machine's loopback address.
  bool SendsPasswordInClear() const;
};

// The outcome of parsing: the address, or one German line saying what is wrong.
struct TParsedMqttAddress {
  TMqttAddress Address;
  QString Error;

  bool Ok() const { return Error.isEmpty(); }
};

// The environment variable that may hold the password, so it never shows in a process list.
inline constexpr char MqttPasswordVariable[] = "KLIMO_ZAZAVER_MQTT_PASSWORD";

// Parses mqtt://[user[:password]@]host[:port] or mqtts://... (default ports 1883 and 8883; user
// and password percent-encoded where needed). A password in the address wins; without one, a
// non-empty environmentPassword is used when a user is given. The error repeats the address
// with its password replaced by "***".
TParsedMqttAddress ParseMqttAddress(const QString &url, const QString &environmentPassword = {});

// The address as it may be shown: a password in it (the text between the first ":" and the last
// "@" of what follows the scheme) replaced by "***". Works on any text, also on one that is no
// valid address.
QString MqttAddressWithoutPassword(const QString &url);

// localhost, 127.0.0.0/8 or ::1 (also as ::ffff:127.x.y.z).
bool IsLoopbackHost(const QString &host);
