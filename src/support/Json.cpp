/*
 * Builds compact JSON by appending to one byte buffer: each setter writes its key through Key,
 * then its value. Json closes the object on a copy, so the writer can still take more members
 * afterwards.
 */
#include "support/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

QByteArray JsonString(const QString &value) {
  QByteArray out = "\"";
  // Escapes byte by byte over the UTF-8 form: every byte of a multibyte sequence is 0x80 or above,
  // so it passes unchanged, and only quotes, backslashes and control bytes are escaped.
  for (const char c : value.toUtf8()) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
        out += escaped;
      } else {
        out += c;
      }
    }
  }
  return out + '"';
}

void TJsonObjectWriter::Key(const char *key) {
  // A buffer longer than the opening brace already holds a member, so a comma comes first: the
  // first key gives {"a": and the second ,"b":.
  if (FText.size() > 1)
    FText += ',';
  FText += JsonString(QString::fromUtf8(key));
  FText += ':';
}

TJsonObjectWriter &TJsonObjectWriter::String(const char *key, const QString &value) {
  Key(key);
  FText += JsonString(value);
  return *this;
}

TJsonObjectWriter &TJsonObjectWriter::Number(const char *key, double value) {
  if (!std::isfinite(value))
    return Null(key);
  Key(key);
  char buffer[32];
  // to_chars without a format gives the shortest text that reads back exactly, e.g. 0.1 as 0.1; 32
  // bytes hold any double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  FText.append(buffer, static_cast<qsizetype>(result.ptr - buffer));
  return *this;
}

TJsonObjectWriter &TJsonObjectWriter::Number(const char *key, std::optional<double> value) {
  return value ? Number(key, *value) : Null(key);
}

TJsonObjectWriter &TJsonObjectWriter::Integer(const char *key, long long value) {
  Key(key);
  FText += QByteArray::number(value);
  return *this;
}

TJsonObjectWriter &TJsonObjectWriter::Boolean(const char *key, bool value) {
  Key(key);
  FText += value ? "true" : "false";
  return *this;
}

TJsonObjectWriter &TJsonObjectWriter::Null(const char *key) {
  Key(key);
  FText += "null";
  return *this;
}

TJsonObjectWriter &TJsonObjectWriter::Raw(const char *key, const QByteArray &json) {
  Key(key);
  FText += json;
  return *this;
}
