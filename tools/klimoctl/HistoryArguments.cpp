/*
 * Turns the history command's arguments into a recording file name, an optional time range and an
 * output format, or into one German error line. Each argument is either the one positional file
 * name or one of the options --from, --to and --format. The loop stops at the first problem, and
 * the missing file name is reported only after all arguments are read.
 */
#include "HistoryArguments.h"

#include "recording/RecordingFormats.h"

#include <set>

TParsedHistoryArguments ParseHistoryArguments(const QStringList &args) {
  TParsedHistoryArguments result;
  THistoryArguments &arguments = result.Arguments;
  // The returned copy keeps whatever was filled in so far; callers must check Ok() and not trust
  // the fields.
  const auto fail = [&](const QString &error) {
    result.Error = error;
    return result;
  };
  std::set<QString> seen;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString &arg = args[i];
    if (!arg.startsWith(QLatin1String("--"))) {
      // A second positional argument, or an empty one, is refused: "a b" fails on "b".
      if (!arguments.File.isEmpty() || arg.isEmpty())
        return fail(QStringLiteral("Unerwartetes Argument: %1").arg(arg));
      arguments.File = arg;
      continue;
    }
    QString option = arg;
    std::optional<QString> value;
    // Only the first "=" splits, so "--format=csv" gives option "--format" and value "csv".
    if (const qsizetype equals = arg.indexOf(QLatin1Char('=')); equals >= 0) {
      option = arg.left(equals);
      value = arg.mid(equals + 1);
    }
    if (option != QLatin1String("--from") && option != QLatin1String("--to") &&
        option != QLatin1String("--format"))
      return fail(QStringLiteral("Unbekannte Option: %1").arg(option));
    // The repeat check comes before the value is read, so "--to x --to y" fails as a repeat.
    if (!seen.insert(option).second)
      return fail(QStringLiteral("Die Option %1 ist mehrfach angegeben.").arg(option));
    if (!value) {
      if (i + 1 >= args.size())
        return fail(QStringLiteral("Die Option %1 braucht einen Wert.").arg(option));
      // The next argument is taken as the value even when it starts with "--".
      value = args[++i];
    }
    if (option == QLatin1String("--format")) {
      if (*value == QLatin1String("csv"))
        arguments.Format = THistoryFormat::Csv;
      else if (*value == QLatin1String("json"))
        arguments.Format = THistoryFormat::Json;
      else if (*value == QLatin1String("text"))
        arguments.Format = THistoryFormat::Text;
      else
        return fail(
            QStringLiteral("Ungültiges Format: %1 (erlaubt sind csv, json und text).").arg(*value));
      continue;
    }
    const std::optional<std::int64_t> time = ParseRecordingTime(*value);
    if (!time)
      return fail(QStringLiteral("Ungültiger Zeitpunkt: %1 (erwartet ist ISO 8601, etwa "
                                 "2026-12-13T06:00 oder 2026-12-13T06:00+01:00).")
                      .arg(*value));
    (option == QLatin1String("--from") ? arguments.From : arguments.To) = time;
  }
  if (arguments.File.isEmpty())
    return fail(QStringLiteral("Der Befehl history braucht den Namen einer Aufzeichnung."));
  return result;
}
