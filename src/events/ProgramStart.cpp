/*
 * Turns a rule's application and parameters into the program that is started and into one quoted
 * line of the confirmation question. ResolvedProgram joins relative paths to the event file's
 * folder. QuotedText escapes quotes and backslashes before VisibleControlCharacters writes out
 * control characters.
 */
#include "events/ProgramStart.h"

#include "platform/ExecApp.h"
#include "support/StringUtils.h"

#include <QStringList>

bool IsRelativeProgramPath(const QString &application) {
  return application.contains(QLatin1Char('/')) && !application.startsWith(QLatin1Char('/'));
}

QString ResolvedProgram(const QString &application, const QString &folder) {
  if (folder.isEmpty() || !IsRelativeProgramPath(application))
    return application;
  // A folder "/home/a/" and "tools/x" give "/home/a/tools/x", with no doubled slash.
  return folder.endsWith(QLatin1Char('/')) ? folder + application
                                           : folder + QLatin1Char('/') + application;
}

QString QuotedText(QStringView text) {
  QString escaped;
  escaped.reserve(text.size() + 2);
  // Escaping runs before control characters are written out, so a backslash that
  // VisibleControlCharacters adds is not doubled.
  for (const QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
      escaped.append(QLatin1Char('\\'));
    escaped.append(c);
  }
  return QLatin1Char('"') + VisibleControlCharacters(escaped) + QLatin1Char('"');
}

QString ProgramStartLine(const TEvent &event, const QString &folder) {
  QString line = QuotedText(event.Name()) + QStringLiteral(": ") +
                 QuotedText(ResolvedProgram(event.Application(), folder));
  // Exactly the arguments the program gets: blanks only between them, none from the text.
  const QStringList arguments = SplitParameters(event.Parameters());
  if (arguments.isEmpty())
    return line + QStringLiteral(" (ohne Parameter)");
  line += QStringLiteral(" mit den Parametern");
  for (const QString &argument : arguments)
    line += QLatin1Char(' ') + QuotedText(argument);
  return line;
}
