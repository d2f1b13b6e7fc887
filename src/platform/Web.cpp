/*
 * Finds the program the desktop associates with a MIME type and starts it, or hands a mailto: URL
 * to xdg-open. DefaultApplication asks xdg-mime for a desktop entry id. DesktopEntryCommand
 * locates that entry, reads its Exec value with ExecValue, splits it with SplitExec and fills in
 * the target with ExpandFieldCodes. LaunchURL runs this chain for HTML. LaunchEmail only checks
 * that a mailto: handler exists. Both start their program through Launch, which joins the
 * arguments with QuoteParameters.
 */
#include "platform/Web.h"

#include "platform/ExecApp.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdint>
#include <optional>

EAssociatedExecutableNotFound::EAssociatedExecutableNotFound(const QString &extension)
    : EWeb(QStringLiteral("Anwendung für Dateien mit der Endung .") + extension +
           QStringLiteral(" konnte nicht ermittelt werden.")) {}

namespace {

// Passed to ReadApplicationOutput for the xdg-mime query: ten seconds.
constexpr std::uint32_t QueryTimeoutMs = 10000;

// Lower-cases first, so "HTML" and "htm" both give text/html, while "CSV" gives
// "application/x-extension-csv".
QString MimeTypeOfExtension(const QString &extension) {
  const QString lower = extension.toLower();
  if (lower == QLatin1String("htm") || lower == QLatin1String("html"))
    return QStringLiteral("text/html");
  return QStringLiteral("application/x-extension-") + lower;
}

// The Exec value of the [Desktop Entry] group, with the general escapes (\s, \n, \t, \r, \\)
// already resolved.
std::optional<QString> ExecValue(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return std::nullopt;
  QTextStream in(&file);
  bool inMainGroup = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    // Every group header decides anew whether the following lines belong to [Desktop Entry]; an
    // Exec line in any other group is skipped.
    if (line.startsWith(QLatin1Char('['))) {
      inMainGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inMainGroup || !line.startsWith(QLatin1String("Exec")))
      continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // The key left of "=" must be exactly Exec after trimming, so "Exec = a" counts and
    // "ExecArgs=a" does not; the first matching line wins.
    if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Exec"))
      continue;
    const QString raw = line.mid(equals + 1).trimmed();
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      // A backslash at the very end has nothing to escape and is kept; an unknown escape such as
      // \a keeps both characters.
      if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
        const QChar next = raw[++i];
        if (next == QLatin1Char('s'))
          value += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
          value += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
          value += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
          value += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
          value += QLatin1Char('\\');
        else
          value += QLatin1Char('\\') + next;
      } else {
        value += raw[i];
      }
    }
    return value;
  }
  return std::nullopt;
}

// Splits an Exec value: blanks separate arguments, double quotes group them, and inside quotes a
// backslash escapes ", `, $ and \. Field codes stay as they are.
QStringList SplitExec(const QString &exec) {
  // Example: the value  "My App" --new %u  gives the three arguments My App, --new and %u.
  QStringList arguments;
  QString current;
  bool hasCurrent = false;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      // Inside quotes a backslash takes whichever character follows, so \" puts a quote into the
      // argument; outside quotes a backslash is an ordinary character.
      if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = true;
      // Set on the opening quote, so "" yields one empty argument rather than none.
      hasCurrent = true;
    } else if (c.isSpace()) {
      if (hasCurrent)
        arguments << current;
      current.clear();
      hasCurrent = false;
    } else {
      current += c;
      hasCurrent = true;
    }
  }
  if (hasCurrent)
    arguments << current;
  return arguments;
}

// Expands the field codes of one argument; sets targetUsed when the target went in.
std::optional<QString> ExpandFieldCodes(const QString &argument, const QString &target,
                                        bool &targetUsed) {
  // A lone %i, %c or %k stands for optional values we do not pass: the argument goes.
  static const QStringList dropped = {QStringLiteral("%i"), QStringLiteral("%c"),
                                      QStringLiteral("%k")};
  // Only the whole argument is compared, so "--icon=%i" is not dropped; it only loses its code
  // below.
  if (dropped.contains(argument))
    return std::nullopt;
  QString result;
  for (qsizetype i = 0; i < argument.size(); ++i) {
    if (argument[i] != QLatin1Char('%') || i + 1 >= argument.size()) {
      result += argument[i];
      continue;
    }
    const QChar code = argument[++i];
    if (code == QLatin1Char('%')) {
      result += QLatin1Char('%');
    } else if (QStringLiteral("uUfF").contains(code)) {
      // targetUsed is shared by all arguments of one line, so only the first %u, %U, %f or %F
      // receives the target and later ones expand to nothing. With an empty target, "%u" becomes
      // an empty argument that is still passed.
      if (!targetUsed)
        result += target;
      targetUsed = true;
    }
    // Every other code (%i, %c, %k inside an argument, the deprecated %d, %D, %n, %N, %v, %m)
    // expands to nothing.
  }
  return result;
}

void Launch(const QString &program, const QStringList &arguments) {
  ExecuteApplication(program, QuoteParameters(arguments), QString(), false, 0);
}

} // namespace

// Only the first line of the output counts, trimmed; no output at all gives an empty id.
QString DefaultApplication(const QString &mimeType) {
  const std::optional<QByteArray> output = ReadApplicationOutput(
      QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType},
      QueryTimeoutMs);
  if (!output)
    return {};
  return QString::fromLocal8Bit(*output).section(QLatin1Char('\n'), 0, 0).trimmed();
}

TDesktopCommand DesktopEntryCommand(const QString &desktopId, const QString &target,
                                    const QString &extension) {
  // An empty id (no default registered) and any id containing "/" fail at once, so the lookup
  // stays a plain name inside the applications folders.
  if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
    throw EAssociatedExecutableNotFound(extension);
  // Desktop entries in subfolders are named with "-" for the folder separator.
  QString fileName = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
  // Each attempt turns exactly one dash into "/", from left to right: "a-b-c.desktop" is tried as
  // is, then as "a/b-c.desktop", then as "a-b/c.desktop". A dash at position 0 is never replaced,
  // and the first hit ends the loop.
  for (qsizetype dash = desktopId.indexOf(QLatin1Char('-')); fileName.isEmpty() && dash > 0;
       dash = desktopId.indexOf(QLatin1Char('-'), dash + 1)) {
    QString nested = desktopId;
    nested[dash] = QLatin1Char('/');
    fileName = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, nested);
  }
  if (fileName.isEmpty())
    throw EAssociatedExecutableNotFound(extension);
  const std::optional<QString> exec = ExecValue(fileName);
  if (!exec)
    throw EAssociatedExecutableNotFound(extension);
  QStringList words = SplitExec(*exec);
  if (words.isEmpty())
    throw EAssociatedExecutableNotFound(extension);

  TDesktopCommand command;
  const QString program = words.takeFirst();
  // findExecutable gives an empty string when PATH has no such program, which the next check
  // refuses.
  command.Program =
      QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
  if (command.Program.isEmpty() || !QFileInfo(command.Program).isExecutable())
    throw EAssociatedExecutableNotFound(extension);
  bool targetUsed = false;
  for (const QString &word : words)
    if (const std::optional<QString> argument = ExpandFieldCodes(word, target, targetUsed))
      command.Arguments << *argument;
  // An empty target is never appended, so FindAssociatedExecutable gets the bare command.
  if (!targetUsed && !target.isEmpty())
    command.Arguments << target;
  return command;
}

QString FindAssociatedExecutable(const QString &extension) {
  return DesktopEntryCommand(DefaultApplication(MimeTypeOfExtension(extension)), QString(),
                             extension)
      .Program;
}

QString EncodeURLText(const QString &text) {
  static const char hex[] = "0123456789ABCDEF";
  QString result;
  // Works on the UTF-8 bytes: a space becomes %20 and "ä" (bytes C3 A4) becomes %C3%A4.
  for (const char byte : text.toUtf8()) {
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
        c == '.' || c == '@') {
      result += QLatin1Char(static_cast<char>(c));
    } else {
      result += QLatin1Char('%');
      result += QLatin1Char(hex[c >> 4]);
      result += QLatin1Char(hex[c & 0x0F]);
    }
  }
  return result;
}

QString MailtoURL(const QString &emailTo, const QString &emailCC, const QString &emailBCC,
                  const QString &emailSubject, const QString &emailBody) {
  QString url = QStringLiteral("mailto:") + EncodeURLText(emailTo);
  bool first = true;
  const auto append = [&](const char *key, const QString &value) {
    if (value.isEmpty())
      return;
    url += first ? QLatin1Char('?') : QLatin1Char('&');
    url += QLatin1String(key) + EncodeURLText(value);
    first = false;
  };
  append("CC=", emailCC);
  append("BCC=", emailBCC);
  append("Subject=", emailSubject);
  append("Body=", emailBody);
  return url;
}

QString QuoteParameters(const QStringList &arguments) {
  QStringList quoted;
  // Each argument is taken by value, so replace leaves the caller's list alone. Every quote
  // becomes three: say "hi" turns into "say """hi""""; an empty list gives an empty string.
  for (QString argument : arguments)
    quoted << QLatin1Char('"') + argument.replace(QLatin1Char('"'), QStringLiteral("\"\"\"")) +
                  QLatin1Char('"');
  return quoted.join(QLatin1Char(' '));
}

void LaunchURL(const QString &url) {
  TDesktopCommand command;
  try {
    // The URL is the target, so it fills the entry's %u or ends the command line.
    command = DesktopEntryCommand(DefaultApplication(MimeTypeOfExtension(QStringLiteral("htm"))),
                                  url, QStringLiteral("htm"));
  } catch (const EKlimoZazaver &) {
    throw ENoBrowserFound();
  }
  try {
    Launch(command.Program, command.Arguments);
  } catch (const EKlimoZazaver &) {
    throw ECouldNotLaunchBrowser();
  }
}

void LaunchEmail(const QString &emailTo, const QString &emailCC, const QString &emailBCC,
                 const QString &emailSubject, const QString &emailBody) {
  // The registered handler is only checked, not run: the URL itself goes to xdg-open as its single
  // argument.
  if (DefaultApplication(QStringLiteral("x-scheme-handler/mailto")).isEmpty())
    throw ENoEmailClientFound();
  if (emailTo.isEmpty())
    throw ENoToAdressSpecified();
  try {
    Launch(QStringLiteral("xdg-open"),
           {MailtoURL(emailTo, emailCC, emailBCC, emailSubject, emailBody)});
  } catch (const EKlimoZazaver &) {
    throw ECouldNotLaunchEmailClient();
  }
}
