#include "support/SaveFile.h"

#include "support/StringUtils.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

ECouldNotSaveFile::ECouldNotSaveFile(const QString &fileName, QString reason)
    : ESaveFile(SaveFileErrorText(fileName, reason)), FReason(std::move(reason)) {}

QString SaveFileErrorText(const QString &fileName, const QString &reason) {
  // A name may hold any character but "/", a line break included; the text goes to a message
  // box, a log line or a terminal.
  QString text = QStringLiteral("Die Datei ") +
                 VisibleControlCharacters(ExtractFileName(fileName)) +
                 QStringLiteral(" konnte nicht gespeichert werden");
  // The reason may be a sentence of its own; the message ends with one full stop.
  QString shown = reason.trimmed();
  while (shown.endsWith(QLatin1Char('.')))
    shown.chop(1);
  if (!shown.isEmpty())
    text += QStringLiteral(": ") + VisibleControlCharacters(shown);
  return text + QLatin1Char('.');
}

namespace {

// Why a write or flush failed. After a short write Qt keeps no reason of its own ("Unknown
// error"): it reports only the bytes written, so errno of the write that failed comes first.
QString FailureReason(const QSaveFile &file, int error) {
  if (error != 0)
    return QString::fromLocal8Bit(std::strerror(error));
  if (file.error() != QFileDevice::NoError)
    return file.errorString();
  return QStringLiteral("Die Daten wurden nicht vollständig geschrieben");
}

} // namespace

void SaveFileAtomically(const QString &fileName, QByteArrayView bytes) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw ECouldNotSaveFile(fileName, file.errorString());
  // QSaveFile buffers what it is given, so write() reports success even on a full disk; the
  // failure shows only in flush(). commit() does not look at that failure and would rename the
  // short file over the old one, so everything is checked here and the temporary file dropped.
  errno = 0;
  const bool written = file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush() &&
                       file.error() == QFileDevice::NoError;
  if (!written) {
    const QString reason = FailureReason(file, errno);
    file.cancelWriting();
    throw ECouldNotSaveFile(fileName, reason);
  }
  // A file system that writes back later (NFS, a quota) may report its failure only here.
  if (::fsync(file.handle()) != 0) {
    const int error = errno;
    file.cancelWriting();
    throw ECouldNotSaveFile(fileName, QString::fromLocal8Bit(std::strerror(error)));
  }
  if (!file.commit())
    throw ECouldNotSaveFile(fileName, file.errorString());
}
