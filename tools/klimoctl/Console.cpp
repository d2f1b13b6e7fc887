/*
 * Writes klimoctl's output one flushed line at a time, with control characters made visible, and
 * escapes JSON so it can be printed the same way.
 */
#include "Console.h"

#include "support/StringUtils.h"

#include <cstdio>

namespace {

void WriteLine(std::FILE *stream, const QByteArray &line) {
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

} // namespace

void PrintError(const QString &text) {
  WriteLine(stderr, VisibleControlCharacters(text).toLocal8Bit());
}

void PrintLine(const QString &text) {
  WriteLine(stdout, VisibleControlCharacters(text).toLocal8Bit());
}

QByteArray TerminalSafeJson(const QByteArray &json) {
  const QString text = QString::fromUtf8(json);
  QString safe;
  safe.reserve(text.size());
  for (const QChar c : text) {
    // A character that VisibleControlCharacters would write out is one to escape here as well.
    if (c.unicode() >= 0x7F && VisibleControlCharacters(QStringView(&c, 1)).size() != 1)
      safe += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    else
      safe += c;
  }
  return safe.toUtf8();
}

void PrintJsonLine(const QByteArray &json) { WriteLine(stdout, TerminalSafeJson(json)); }
