/*
 * Checks the arguments of klimoctl's device commands and fills TDeviceArguments, reporting the
 * first problem as a message in Error instead of throwing. ParseDeviceArguments walks the list
 * once. A bare word is accepted only as output's on or off. Every other item must be an option
 * that Accepts allows for the command, given at most once, either as --name value or as
 * --name=value. Values not set here keep the defaults of TDeviceArguments.
 */
#include "DeviceArguments.h"

#include <optional>
#include <set>

namespace {

QString CommandName(TDeviceCommand command) {
  switch (command) {
  case TDeviceCommand::Ports: return QStringLiteral("ports");
  case TDeviceCommand::Poll: return QStringLiteral("poll");
  case TDeviceCommand::Beep: return QStringLiteral("beep");
  case TDeviceCommand::Output: return QStringLiteral("output");
  case TDeviceCommand::Watch: return QStringLiteral("watch");
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// Plain decimal digits, at most nine of them (so the value fits an int); nothing else.
std::optional<int> ParseNumber(const QString &text) {
  // Nine digits bound the value at 999999999, below the int limit, so the loop cannot overflow;
  // signs, spaces and empty text are refused.
  if (text.isEmpty() || text.size() > 9)
    return std::nullopt;
  int value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  return value;
}

// The ports command takes no options at all, since every branch here excludes it.
bool Accepts(TDeviceCommand command, const QString &option) {
  if (option == QLatin1String("--port"))
    return command != TDeviceCommand::Ports;
  if (option == QLatin1String("--count") || option == QLatin1String("--interval"))
    return command == TDeviceCommand::Poll || command == TDeviceCommand::Watch;
  if (option == QLatin1String("--events") || option == QLatin1String("--export") ||
      option == QLatin1String("--record") || option == QLatin1String("--allow-programs") ||
      option == QLatin1String("--reconnect"))
    return command == TDeviceCommand::Watch;
  return false;
}

} // namespace

TParsedDeviceArguments ParseDeviceArguments(TDeviceCommand command, const QStringList &args) {
  TParsedDeviceArguments result;
  TDeviceArguments &arguments = result.Arguments;
  if (command == TDeviceCommand::Watch)
    arguments.Count = 0;
  // Each error returns a copy of the partly filled result with Error set, so Arguments may hold
  // values set before the error.
  const auto fail = [&](const QString &error) {
    result.Error = error;
    return result;
  };
  std::set<QString> seen;
  bool havePort = false;
  bool haveState = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString &arg = args[i];
    if (!arg.startsWith(QLatin1String("--"))) {
      // Only the first on or off is taken; a second one, as in "output on off", falls through to
      // the unexpected-argument error.
      if (command == TDeviceCommand::Output && !haveState &&
          (arg == QLatin1String("on") || arg == QLatin1String("off"))) {
        arguments.On = arg == QLatin1String("on");
        haveState = true;
        continue;
      }
      return fail(QStringLiteral("Unerwartetes Argument: %1").arg(arg));
    }
    QString option = arg;
    std::optional<QString> value;
    // Splits at the first '=', so --events=a=b names the file "a=b"; an empty value after '='
    // still counts as given and is checked like any other.
    if (const qsizetype equals = arg.indexOf(QLatin1Char('=')); equals >= 0) {
      option = arg.left(equals);
      value = arg.mid(equals + 1);
    }
    if (!Accepts(command, option)) {
      // Known options that this command does not take get their own message; this list has to
      // match the names in Accepts.
      if (option == QLatin1String("--port") || option == QLatin1String("--count") ||
          option == QLatin1String("--interval") || option == QLatin1String("--events") ||
          option == QLatin1String("--export") || option == QLatin1String("--record") ||
          option == QLatin1String("--allow-programs") || option == QLatin1String("--reconnect"))
        return fail(QStringLiteral("Die Option %1 gilt nicht für den Befehl %2.")
                        .arg(option, CommandName(command)));
      return fail(QStringLiteral("Unbekannte Option: %1").arg(option));
    }
    // Duplicates are found by option name, so --count 2 together with --count=3 is refused.
    if (!seen.insert(option).second)
      return fail(QStringLiteral("Die Option %1 ist mehrfach angegeben.").arg(option));
    if (option == QLatin1String("--allow-programs") || option == QLatin1String("--reconnect")) {
      // Even an empty value, as in --reconnect=, is refused for these switches.
      if (value)
        return fail(QStringLiteral("Die Option %1 hat keinen Wert.").arg(option));
      (option == QLatin1String("--reconnect") ? arguments.Reconnect : arguments.AllowPrograms) =
          true;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size())
        return fail(QStringLiteral("Die Option %1 braucht einen Wert.").arg(option));
      // The next argument is taken whatever it looks like, so --events --count uses "--count" as
      // the file name.
      value = args[++i];
    }
    if (option == QLatin1String("--events") || option == QLatin1String("--export") ||
        option == QLatin1String("--record")) {
      if (value->isEmpty())
        return fail(QStringLiteral("Die Option %1 braucht einen Dateinamen.").arg(option));
      (option == QLatin1String("--events")   ? arguments.EventsFile
       : option == QLatin1String("--export") ? arguments.ExportFile
                                             : arguments.RecordFile) = *value;
      continue;
    }
    // A port value that begins with the network scheme, in any letter case, is parsed as a network
    // address instead of a number.
    if (option == QLatin1String("--port") &&
        value->startsWith(QLatin1String(NetworkPortScheme), Qt::CaseInsensitive)) {
      const std::optional<TPortAddress> address = TPortAddress::ParseNetwork(*value);
      if (!address)
        return fail(QStringLiteral("Ungültige Netzwerkschnittstelle: %1 (erwartet ist "
                                   "rfc2217://RECHNER:PORT mit einem Port von 1 bis 65535).")
                        .arg(*value));
      arguments.Port = *address;
      havePort = true;
      continue;
    }
    // Only --port, --count and --interval can reach this point, since every other option was
    // handled above.
    const std::optional<int> number = ParseNumber(*value);
    if (option == QLatin1String("--port")) {
      if (!number || *number < 1 || *number > 64)
        return fail(QStringLiteral("Ungültige Schnittstellennummer: %1 (erlaubt sind 1 bis 64).")
                        .arg(*value));
      arguments.Port = *number;
      havePort = true;
    } else if (option == QLatin1String("--count")) {
      if (!number || *number < 1)
        return fail(
            QStringLiteral("Ungültige Anzahl: %1 (erlaubt ist eine ganze Zahl ab 1).").arg(*value));
      arguments.Count = *number;
    } else {
      // The remaining case is --interval, limited to 1 to 60 seconds.
      if (!number || *number < 1 || *number > 60)
        return fail(QStringLiteral("Ungültiges Intervall: %1 (erlaubt sind 1 bis 60 Sekunden).")
                        .arg(*value));
      arguments.Interval = *number;
    }
  }
  if (command == TDeviceCommand::Output && !haveState)
    return fail(QStringLiteral("Der Befehl output braucht on oder off."));
  // Checked after the loop so that --port may appear anywhere; ports is the only command that
  // works without it.
  if (command != TDeviceCommand::Ports && !havePort)
    return fail(QStringLiteral("Die Option --port fehlt."));
  return result;
}
