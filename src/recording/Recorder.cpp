#include "recording/Recorder.h"

#include "acquisition/Acquisition.h"
#include "device/Klimo.h"

#include <vector>

TRecorder::TRecorder(const QString &fileName, TLogFunction log)
    : FRecording(fileName, TRecording::rmAppend), FLog(std::move(log)),
      FContext(std::make_unique<QObject>()) {}

TRecorder::~TRecorder() {
  if (FPending.empty())
    return;
  // A last try for the polls a full disk held back; what cannot be written is said, not dropped
  // silently.
  const std::vector<TRecordedMeasurement> rows(FPending.begin(), FPending.end());
  try {
    FRecording.Append(rows);
  } catch (const ERecordingWrite &) {
    try {
      FLog(LogColorError, QStringLiteral("%1 aufbewahrte Messwerte konnten nicht mehr "
                                         "aufgezeichnet werden.")
                              .arg(rows.size() + static_cast<std::size_t>(FDropped)));
    } catch (...) { // NOLINT(bugprone-empty-catch): a destructor; the log is all there was to do
    }
  }
}

void TRecorder::Attach(TAcquisition &acquisition) {
  // After the charge line was switched: the poll's battery voltage is part of the row. The port
  // is the driver's, which a finished poll leaves alone.
  QObject::connect(&acquisition, &TAcquisition::pollStateKnown, FContext.get(),
                   [this, &acquisition](const TPollState &state) {
                     Record(RecordedMeasurement(state.Measurement, state.BatteryVoltage,
                                                acquisition.Klimo().PortAddress().Name()));
                   });
}

void TRecorder::Record(const TRecordedMeasurement &row) {
  if (FPending.empty()) {
    try {
      FRecording.Append({&row, 1});
      return;
    } catch (const ERecordingWrite &failure) {
      FPending.push_back(row);
      FInterrupted = true;
      FDropped = 0;
      FLog(LogColorError, RecordingInterruptedText(failure));
      return;
    }
  }
  if (static_cast<int>(FPending.size()) >= MaxMeasurements) {
    FPending.pop_front();
    ++FDropped;
  }
  FPending.push_back(row);
  const std::vector<TRecordedMeasurement> rows(FPending.begin(), FPending.end());
  try {
    FRecording.Append(rows);
  } catch (const ERecordingWrite &) {
    // Said once when the interruption began; the log must not fill with one line a poll.
    return;
  }
  const int written = static_cast<int>(FPending.size());
  FPending.clear();
  FInterrupted = false;
  FLog(LogColorInfo, RecordingResumedText(written, FDropped));
  FDropped = 0;
}

std::vector<TMeasurement> TRecorder::LastMeasurements(int count) {
  std::vector<TMeasurement> records;
  for (const TRecordedMeasurement &row : FRecording.Last(count))
    records.push_back(row.Measurement);
  // Polls that wait for a full disk are newer than anything in the file.
  for (const TRecordedMeasurement &row : FPending)
    records.push_back(row.Measurement);
  if (static_cast<int>(records.size()) > count)
    records.erase(records.begin(), records.end() - count);
  return records;
}

QString RecordingInterruptedText(const ERecordingWrite &failure) {
  return failure.Message() +
         QStringLiteral(" Die Aufzeichnung ruht; die Messwerte werden im Speicher aufbewahrt "
                        "(höchstens %1) und nachgetragen, sobald wieder geschrieben werden kann.")
             .arg(MaxMeasurements);
}

QString RecordingResumedText(int written, long long dropped) {
  QString text = QStringLiteral("Die Aufzeichnung läuft wieder; %1 aufbewahrte Messwerte wurden "
                                "nachgetragen.")
                     .arg(written);
  if (dropped > 0)
    text += QStringLiteral(" %1 ältere Messwerte gingen verloren.").arg(dropped);
  return text;
}
