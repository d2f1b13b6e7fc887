#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A JSON object whose keys keep the order they are added in (QJsonObject sorts them), written
// as compact UTF-8: the MQTT messages and klimoctl's lines. Their consumers may rely on the
// order, so it is fixed here.
class TJsonObjectWriter {
public:
  TJsonObjectWriter &String(const char *key, const QString &value);
  // The shortest form that reads back to the same double; not-a-number and infinities, which
  // JSON cannot carry, become null.
  TJsonObjectWriter &Number(const char *key, double value);
  TJsonObjectWriter &Number(const char *key, std::optional<double> value);
  TJsonObjectWriter &Integer(const char *key, long long value);
  TJsonObjectWriter &Boolean(const char *key, bool value);
  TJsonObjectWriter &Null(const char *key);
  // A value that is already JSON (a nested object or array).
  TJsonObjectWriter &Raw(const char *key, const QByteArray &json);

  QByteArray Json() const { return FText + '}'; }

private:
  void Key(const char *key);

  QByteArray FText = "{";
};

// A quoted JSON string.
QByteArray JsonString(const QString &value);
