#pragma once

#include "recording/Recording.h"
#include "support/LogColor.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class TAcquisition;

// Records every stored poll of an acquisition into a recording file, beside the measurement
// store: the window and klimoctl watch alike. A poll is appended in a transaction of its own as
// soon as its state is known. When appending fails (a full disk, a file that went away), the
// failure is logged once, the polls are kept in memory (at most MaxMeasurements of them, the
// oldest dropped) and every later poll tries again, so the recording resumes on its own when
// space returns, with the kept polls first. Main thread only.
class TRecorder {
public:
  using TLogFunction = std::function<void(TColor, const QString &)>;

  // Opens or creates the file for appending; raises what TRecording raises.
  TRecorder(const QString &fileName, TLogFunction log);
  ~TRecorder();
  TRecorder(const TRecorder &) = delete;
  TRecorder &operator=(const TRecorder &) = delete;

  // Records the polls the acquisition stores from now on, until this object goes.
  void Attach(TAcquisition &acquisition);
  // Appends one poll (or keeps it while appending fails).
  void Record(const TRecordedMeasurement &row);
  // The recording's last count records, oldest first, to fill the measurement store. Raises
  // ERecording when the file cannot be read.
  std::vector<TMeasurement> LastMeasurements(int count = MaxMeasurements);

  const QString &FileName() const { return FRecording.FileName(); }
  // Appending fails at present; Pending polls wait in memory.
  bool Interrupted() const { return FInterrupted; }
  int Pending() const { return static_cast<int>(FPending.size()); }

private:
  TRecording FRecording;
  TLogFunction FLog;
  std::deque<TRecordedMeasurement> FPending;
  bool FInterrupted = false;
  long long FDropped = 0; // polls dropped from a full backlog during this interruption
  // Ends the subscription when the recorder goes before the acquisition.
  std::unique_ptr<QObject> FContext;
};

// The log lines of an interrupted recording (the failure's message and what follows from it),
// and of its resumption.
QString RecordingInterruptedText(const ERecordingWrite &failure);
QString RecordingResumedText(int written, long long dropped);
