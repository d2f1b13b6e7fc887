#include "recording/RecordingSession.h"

#include "acquisition/Acquisition.h"
#include "support/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A file name is short; anything longer is not ours and is not read.
constexpr qint64 MaxSettingsSize = 16 * 1024LL;

} // namespace

TRecordingSession::TRecordingSession(TAcquisition &acquisition, TRecorder::TLogFunction log,
                                     QString settingsFile)
    : FAcquisition(acquisition), FLog(std::move(log)), FSettingsFile(std::move(settingsFile)) {
  // While a recording runs, a connection starts with its last records, not with an empty store.
  FAcquisition.SetStoreSource([this] {
    std::vector<TMeasurement> records;
    if (!FRecorder)
      return records;
    try {
      records = FRecorder->LastMeasurements();
    } catch (const ERecording &error) {
      FLog(LogColorError, error.Message());
    }
    return records;
  });
}

TRecordingSession::~TRecordingSession() { FAcquisition.SetStoreSource({}); }

QString TRecordingSession::DefaultSettingsFile() {
  // Beside the configuration that the program and klimoctl share.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Klimo Zazaver/Aufzeichnung.txt");
}

void TRecordingSession::Resume(const std::optional<QString> &commandLineFile) {
  const std::optional<QString> fileName = commandLineFile ? commandLineFile : RememberedFile();
  if (!fileName)
    return;
  try {
    Open(*fileName);
  } catch (const ERecording &error) {
    FLog(LogColorError, error.Message() + QStringLiteral(" Es wird nicht aufgezeichnet."));
    return;
  }
  try {
    FAcquisition.ReplaceMeasurements(FRecorder->LastMeasurements());
  } catch (const ERecording &error) {
    FLog(LogColorError, error.Message());
  }
  if (commandLineFile)
    Remember(FRecorder->FileName());
}

void TRecordingSession::Start(const QString &fileName) {
  Open(fileName);
  Remember(FRecorder->FileName());
}

void TRecordingSession::Stop() {
  if (!FRecorder)
    return;
  FRecorder.reset();
  FLog(LogColorInfo, QStringLiteral("Die Aufzeichnung wurde beendet."));
  Remember(QString());
}

void TRecordingSession::Open(const QString &fileName) {
  // The new file first: when it cannot be recorded into, the old recording goes on.
  const QString absolute = QFileInfo(fileName).absoluteFilePath();
  std::unique_ptr<TRecorder> recorder;
  if (FRecorder && QFileInfo(FRecorder->FileName()) == QFileInfo(absolute))
    return;
  recorder = std::make_unique<TRecorder>(absolute, FLog);
  recorder->Attach(FAcquisition);
  FRecorder = std::move(recorder);
  FLog(LogColorInfo, QStringLiteral("Die Messwerte werden in %1 aufgezeichnet.")
                         .arg(QDir::toNativeSeparators(absolute)));
}

QString TRecordingSession::StatusText() const {
  if (!FRecorder)
    return {};
  return FRecorder->Interrupted() ? QStringLiteral("Aufzeichnung: unterbrochen")
                                  : QStringLiteral("Aufzeichnung: ein");
}

std::optional<QString> TRecordingSession::RememberedFile() const {
  QFile file(FSettingsFile);
  if (!file.open(QIODevice::ReadOnly) || file.size() > MaxSettingsSize)
    return std::nullopt;
  const QString name =
      QString::fromUtf8(file.read(MaxSettingsSize)).section(QLatin1Char('\n'), 0, 0);
  if (name.isEmpty())
    return std::nullopt;
  return name;
}

void TRecordingSession::Remember(const QString &fileName) {
  // Not remembering is no reason to stop recording: the user learns that the next start will not
  // know the file.
  try {
    QDir().mkpath(QFileInfo(FSettingsFile).absolutePath());
    SaveFileAtomically(FSettingsFile, fileName.isEmpty() ? QByteArray() : fileName.toUtf8() + '\n');
  } catch (const ECouldNotSaveFile &error) {
    FLog(LogColorError,
         error.Message() + QStringLiteral(" Beim nächsten Start ist die Aufzeichnung nicht "
                                          "bekannt."));
  }
}
