#include "Commands.h"
#include "Json.h"
#include "events/EventFile.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

void PrintError(const QString &text) {
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  std::fflush(stderr);
}

// JSON has no text for infinities and NaN, which a threshold read from a file may be.
std::string ThresholdJson(double value) {
  return std::isfinite(value) ? JsonNumber(value) : std::string("null");
}

std::string EventJson(const TKlimoZazaverEvent &event) {
  return "{\"quantity\":" + std::to_string(event.Quantity()) +
         ",\"name\":" + JsonString(event.Name()) +
         ",\"threshold\":" + ThresholdJson(event.Threshold()) +
         ",\"trigger\":" + std::to_string(event.Trigger()) +
         ",\"actions\":" + std::to_string(event.Actions().Mask()) +
         ",\"output\":" + std::to_string(event.OutputAction()) +
         ",\"application\":" + JsonString(event.Application()) +
         ",\"parameters\":" + JsonString(event.Parameters()) + "}";
}

} // namespace

// klimoctl events FILE: reads the event file as the program opens it and prints one JSON object
// per event in file order. A file the program would refuse gives its message and the result
// code of the open (1, 2 or 3) as exit status; a wrong call gives the usage and status 2.
int RunEventsCommand(const QStringList &args) {
  if (args.size() != 1) {
    PrintError(QStringLiteral("Aufruf: klimoctl events DATEI"));
    return 2;
  }
  const QString &fileName = args.first();
  TEvents events;
  const TEventFileResult result = ReadEventFile(fileName, events);
  if (result != efOk) {
    PrintError(EventFileOpenErrorText(result, fileName));
    return result;
  }
  for (int i = 0; i < events.Count(); ++i) {
    const std::string line = EventJson(events[i]) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  std::fflush(stdout);
  return 0;
}
