/*
 * Dispatches the klimoctl command line by taking the first argument as a command name, looking it
 * up in a table of handlers and passing it the remaining arguments, whose return value becomes the
 * exit status. A first argument of help or --help prints the usage text to standard output with
 * status 0. A missing or unknown name prints it to standard error with status 2. An exception that
 * escapes a handler ends as one error line and status 2.
 */
#include "Commands.h"
#include "Console.h"
#include "support/Exceptions.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// The same text answers both a help request and a bad call, so it must stay in step with the
// command table in main.
const char Usage[] =
    "Aufruf: klimoctl <Befehl> [Optionen]\n"
    "  ports                     freie Schnittstellen auflisten, eine je Zeile (COM1 bis COM64)\n"
    "  poll --port N [--count K] [--interval S]\n"
    "                            K Abfragen (Vorgabe 1) im Abstand von S Sekunden (1 bis 60,\n"
    "                            Vorgabe 1); je Abfrage eine JSON-Zeile auf der Standardausgabe\n"
    "  beep --port N             Signalton des Klimobox auslösen\n"
    "  output on|off --port N    Ausgang des Klimobox ein- oder ausschalten\n"
    "  events DATEI              Ereignisse einer Datei als JSON-Zeilen ausgeben\n"
    "  watch --port N [--events DATEI] [--interval S] [--count K] [--export DATEI]\n"
    "        [--allow-programs]  überwachen wie das Programm: abfragen, Ereignisse auswerten,\n"
    "                            Meldungen auf der Standardausgabe; Ende nach K Abfragen oder\n"
    "                            mit SIGINT/SIGTERM, danach optional Messwerte exportieren;\n"
    "                            Anwendungen starten nur aus bestätigten Dateien oder mit\n"
    "                            --allow-programs\n"
    "        [--record DATEI]    jede gespeicherte Abfrage an die Aufzeichnung DATEI anfügen\n"
    "                            (SQLite; wird angelegt, wenn sie fehlt)\n"
    "        [--reconnect]       nach Verlust des Klimobox auf seine Rückkehr warten, statt zu\n"
    "                            enden\n"
    "        [--mqtt URL [--mqtt-topic BASIS] [--ha-discovery]]\n"
    "                            Messwerte und Ereignisse an einen MQTT-Broker senden\n"
    "                            (mqtt://[Benutzer[:Passwort]@]Rechner[:Port] oder mqtts://...;\n"
    "                            Passwort auch aus KLIMO_ZAZAVER_MQTT_PASSWORD)\n"
    "  history DATEI [--from T] [--to T] [--format csv|json|text]\n"
    "                            die aufgezeichneten Messwerte in zeitlicher Reihenfolge, von T\n"
    "                            (einschließlich) bis T (ausschließlich); T nach ISO 8601, etwa\n"
    "                            2026-12-13T06:00, Ortszeit, wenn kein Versatz angegeben ist;\n"
    "                            text ist das Format des Exports im Programm (Vorgabe: csv)\n"
    "N ist eine Schnittstellennummer (1 bis 64) oder eine Netzwerkschnittstelle\n"
    "rfc2217://RECHNER:PORT (ser2net; RECHNER ein Name, IPv4 oder [IPv6])\n"
    "Rückgabewert der Gerätebefehle: 0 Erfolg, 1 eine Abfrage ist fehlgeschlagen oder der\n"
    "Klimobox ging verloren,\n"
    "2 falsche Argumente oder keine Verbindung zum Klimobox.\n"
    "Rückgabewert von history: 0 Erfolg, 1 die Ausgabe ließ sich nicht schreiben, 2 falsche\n"
    "Argumente oder eine Aufzeichnung, die sich nicht lesen lässt.\n";

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // mid(1) drops the program name, so "klimoctl poll --port 3" yields ["poll", "--port", "3"].
  QStringList args = QCoreApplication::arguments().mid(1);
  const std::map<QString, std::function<int(const QStringList &)>> commands = {
      {QStringLiteral("ports"), RunPortsCommand},     {QStringLiteral("poll"), RunPollCommand},
      {QStringLiteral("beep"), RunBeepCommand},       {QStringLiteral("output"), RunOutputCommand},
      {QStringLiteral("events"), RunEventsCommand},   {QStringLiteral("watch"), RunWatchCommand},
      {QStringLiteral("history"), RunHistoryCommand},
  };
  // Help is tested before the table lookup, so it needs no entry there; only the first argument is
  // checked, so "poll --help" still goes to the poll handler.
  if (!args.isEmpty() &&
      (args.first() == QLatin1String("help") || args.first() == QLatin1String("--help"))) {
    std::fputs(Usage, stdout);
    return 0;
  }
  // Matching is exact and case-sensitive: "Poll" or an empty call both get the usage text on
  // standard error.
  if (args.isEmpty() || !commands.contains(args.first())) {
    std::fputs(Usage, stderr);
    return 2;
  }
  // takeFirst removes the name, so the handler sees only its own options, for example ["--port",
  // "3"].
  const QString name = args.takeFirst();
  // The commands handle their failures themselves; this is the last resort, so that nothing a
  // command missed ends in an abort with a core dump instead of one line and status 2.
  try {
    // at() cannot miss here because contains() was checked above.
    return commands.at(name)(args);
  } catch (const EKlimoZazaver &error) {
    PrintError(error.Message());
  } catch (const std::exception &error) {
    // what() is read as local 8-bit text before it is wrapped.
    PrintError(QStringLiteral("Interner Fehler: %1").arg(QString::fromLocal8Bit(error.what())));
  }
  // Reached only after one of the two handlers above printed its line.
  return 2;
}
