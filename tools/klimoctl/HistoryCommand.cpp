#include "Commands.h"
#include "Console.h"
#include "HistoryArguments.h"
#include "acquisition/MeasurementExport.h"
#include "recording/Recording.h"
#include "recording/RecordingFormats.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Standard output in large pieces: a year of rows is half a million lines. Every write is
// checked; a failure (a full disk behind a redirection) ends the run.
class TOutput {
public:
  void Add(const QByteArray &bytes) {
    FBuffer += bytes;
    if (FBuffer.size() >= 64 * 1024LL)
      Flush();
  }
  void Flush() {
    if (FFailed == 0 && !FBuffer.isEmpty() &&
        std::fwrite(FBuffer.constData(), 1, static_cast<std::size_t>(FBuffer.size()), stdout) !=
            static_cast<std::size_t>(FBuffer.size()))
      FFailed = errno != 0 ? errno : EIO;
    FBuffer.clear();
    if (FFailed == 0 && std::fflush(stdout) != 0)
      FFailed = errno != 0 ? errno : EIO;
  }
  int Failed() const { return FFailed; }

private:
  QByteArray FBuffer;
  int FFailed = 0;
};

} // namespace

int RunHistoryCommand(const QStringList &args) {
  const TParsedHistoryArguments parsed = ParseHistoryArguments(args);
  if (!parsed.Ok()) {
    PrintError(parsed.Error);
    return 2;
  }
  const THistoryArguments &arguments = parsed.Arguments;
  TOutput output;
  try {
    TRecording recording(arguments.File, TRecording::rmRead);
    switch (arguments.Format) {
    case THistoryFormat::Csv:
      output.Add(RecordingCsvHeader().toUtf8() + '\n');
      recording.ForEach(arguments.From, arguments.To, [&](const TRecordedMeasurement &row) {
        output.Add(RecordingCsvLine(row).toUtf8() + '\n');
      });
      break;
    case THistoryFormat::Json:
      recording.ForEach(arguments.From, arguments.To, [&](const TRecordedMeasurement &row) {
        output.Add(TerminalSafeJson(RecordingJsonLine(row)) + '\n');
      });
      break;
    case THistoryFormat::Text: {
      // Byte for byte what the window's export writes: the locale's encoding, CR LF.
      const QList<int> positions = MeasurementColumnPositions();
      output.Add(RecordingTextHeader().toLocal8Bit() + "\r\n");
      recording.ForEach(arguments.From, arguments.To, [&](const TRecordedMeasurement &row) {
        output.Add(RecordingTextLine(row, positions).toLocal8Bit() + "\r\n");
      });
      break;
    }
    }
  } catch (const ERecording &error) {
    output.Flush();
    PrintError(error.Message());
    return 2;
  }
  output.Flush();
  if (output.Failed() != 0) {
    PrintError(QStringLiteral("Die Ausgabe konnte nicht geschrieben werden: %1.")
                   .arg(QString::fromLocal8Bit(std::strerror(output.Failed()))));
    return 1;
  }
  return 0;
}
