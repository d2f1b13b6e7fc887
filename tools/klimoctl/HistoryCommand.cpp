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
  // The header waits for the first row (or the end): a recording that cannot be read leaves
  // nothing on standard output but the rows it gave before.
  QByteArray header;
  bool rowSeen = false;
  const auto addRow = [&](const QByteArray &line) {
    if (!rowSeen) {
      output.Add(header);
      rowSeen = true;
    }
    output.Add(line);
  };
  try {
    TRecording recording(arguments.File, TRecording::rmRead);
    switch (arguments.Format) {
    case THistoryFormat::Csv:
      header = RecordingCsvHeader().toUtf8() + '\n';
      recording.ForEach(arguments.From, arguments.To, [&](const TRecordedMeasurement &row) {
        addRow(RecordingCsvLine(row).toUtf8() + '\n');
      });
      break;
    case THistoryFormat::Json:
      recording.ForEach(arguments.From, arguments.To, [&](const TRecordedMeasurement &row) {
        addRow(TerminalSafeJson(RecordingJsonLine(row)) + '\n');
      });
      break;
    case THistoryFormat::Text: {
      // Byte for byte what the window's export writes: the locale's encoding, CR LF.
      const QList<int> positions = MeasurementColumnPositions();
      header = RecordingTextHeader().toLocal8Bit() + "\r\n";
      recording.ForEach(arguments.From, arguments.To, [&](const TRecordedMeasurement &row) {
        addRow(RecordingTextLine(row, positions).toLocal8Bit() + "\r\n");
      });
      break;
    }
    }
    // An empty history is the header alone.
    if (!rowSeen)
      output.Add(header);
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
