#pragma once

#include "recording/Recorder.h"

#include <QString>

#include <memory>
#include <optional>

class TAcquisition;

// The window's recording: which file is recorded into, the store filled from it, and the choice
// remembered for the next start. Knows nothing of widgets; the window asks for the file and shows
// the texts. Main thread only.
class TRecordingSession {
public:
  TRecordingSession(TAcquisition &acquisition, TRecorder::TLogFunction log,
                    QString settingsFile = DefaultSettingsFile());
  ~TRecordingSession();
  TRecordingSession(const TRecordingSession &) = delete;
  TRecordingSession &operator=(const TRecordingSession &) = delete;

  // The file that holds the remembered recording's name, beside the program's configuration.
  static QString DefaultSettingsFile();

  // At the start: records into the file of the command line or, without one, into the remembered
  // one, and fills the store with its last records at once. A file that cannot be recorded into
  // is logged in red; the program goes on without a recording.
  void Resume(const std::optional<QString> &commandLineFile);
  // Records into fileName from now on, in place of any recording before, and remembers it. The
  // store keeps what it holds. Raises ERecording, and nothing changes then.
  void Start(const QString &fileName);
  // Ends the recording and forgets it: the next start records nothing.
  void Stop();

  bool Running() const { return FRecorder != nullptr; }
  QString FileName() const { return FRecorder ? FRecorder->FileName() : QString(); }
  // The status bar's text: "Aufzeichnung: ein", "Aufzeichnung: unterbrochen" while appending
  // fails, nothing without a recording.
  QString StatusText() const;
  // The remembered file; nothing when none is remembered or the settings cannot be read.
  std::optional<QString> RememberedFile() const;

private:
  void Open(const QString &fileName);
  void Remember(const QString &fileName);

  TAcquisition &FAcquisition;
  TRecorder::TLogFunction FLog;
  QString FSettingsFile;
  std::unique_ptr<TRecorder> FRecorder;
};
