#pragma once

#include "support/Exceptions.h"

#include <QByteArrayView>
#include <QString>

KZ_BASE_EXCEPTION(ESaveFile, EKlimoZazaver)

// A file could not be written; the previous file, if any, is unchanged. The message names the
// file without its directory and gives the system's reason: "Die Datei regeln.kme konnte nicht
// gespeichert werden: No space left on device."
class ECouldNotSaveFile : public ESaveFile {
public:
  ECouldNotSaveFile(const QString &fileName, QString reason);
  const QString &Reason() const noexcept { return FReason; }

private:
  QString FReason;
};

// "Die Datei NAME konnte nicht gespeichert werden." (NAME without its directory), with
// ": REASON." in place of the full stop when a reason is known.
QString SaveFileErrorText(const QString &fileName, const QString &reason = QString());

// Writes Bytes to a temporary file beside FileName and renames it over FileName only once every
// byte is known to have reached the file system. Any failure (no folder, no permission, a full
// disk, a folder of that name) removes the temporary file, leaves FileName as it was and raises
// ECouldNotSaveFile. Every file the program and its tools write goes through here.
void SaveFileAtomically(const QString &fileName, QByteArrayView bytes);
