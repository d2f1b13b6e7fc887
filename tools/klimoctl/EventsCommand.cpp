#include "Commands.h"
#include "Console.h"
#include "events/EventFile.h"
#include "support/Json.h"

namespace {

// A threshold read from a file may be infinite or NaN, which JSON has no text for: null.
QByteArray EventJson(const TEvent &event) {
  return TJsonObjectWriter()
      .Integer("quantity", event.Quantity())
      .String("name", event.Name())
      .Number("threshold", event.Threshold())
      .Integer("trigger", event.Trigger())
      .Integer("actions", event.Actions().Mask())
      .Integer("output", event.OutputAction())
      .String("application", event.Application())
      .String("parameters", event.Parameters())
      .Json();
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
  for (int i = 0; i < events.Count(); ++i)
    PrintJsonLine(EventJson(events[i]));
  return 0;
}
