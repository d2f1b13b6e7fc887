#include "Commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>

namespace {

const char Usage[] = "Aufruf: klimoctl <Befehl> [Optionen]\n"
                     "  ports\n"
                     "  poll --port N [--count K] [--interval S]\n"
                     "  beep --port N\n"
                     "  output on|off --port N\n"
                     "  events DATEI\n";

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments().mid(1);
  const std::map<QString, std::function<int(const QStringList &)>> commands = {
      {QStringLiteral("ports"), RunPortsCommand},   {QStringLiteral("poll"), RunPollCommand},
      {QStringLiteral("beep"), RunBeepCommand},     {QStringLiteral("output"), RunOutputCommand},
      {QStringLiteral("events"), RunEventsCommand},
  };
  if (args.isEmpty() || !commands.contains(args.first())) {
    std::fputs(Usage, stderr);
    return 2;
  }
  const QString name = args.takeFirst();
  return commands.at(name)(args);
}
