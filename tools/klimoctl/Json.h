#pragma once

#include <QString>

#include <charconv>
#include <cstdio>
#include <string>

// JSON pieces for klimoctl's line-per-object output.

// The shortest text that reads back to the same double, in the C locale.
inline std::string JsonNumber(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A UTF-8 JSON string with quotes.
inline std::string JsonString(const QString &value) {
  std::string out = "\"";
  for (const char c : value.toStdString()) {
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
  return out + "\"";
}
