#pragma once

#include "events/Events.h"
#include "support/SaveFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// An event file: the header (magic, version, count), then one record per event.
inline constexpr char EventFileMagic[] = "KlimoWatch"; // 10 bytes, stored without terminator
inline constexpr int EventFileMagicSize = 10;
inline constexpr int EventFileVersion = 0;
inline constexpr int EventFileHeaderSize = 15;
inline constexpr qint64 EventFileMaxSize = 1048576;

// The outcome of reading an event file; the numbers pick the error message.
enum TEventFileResult : int {
  efOk = 0,
  efCouldNotOpen = 1,
  efInvalidFormat = 2,
  efLaterVersion = 3,
};

// Checks and reads a whole file image into Events (which should be empty). The checks run in
// this order: size 15 to 1 MiB, magic, version, count 0 to 100, then the records; bytes after
// the last record are ignored. On any result but efOk the caller discards Events. Every event
// read comes with its application start suspended (StartSuspended): a file is not trusted to
// start programs until the user confirmed it.
TEventFileResult ParseEventFile(QByteArrayView data, TEvents &events);

// Reads the file and parses it. A file that cannot be opened or read gives efCouldNotOpen; a
// file of the wrong size is refused before its content is read. Only regular files are read,
// so a pipe or a device can never block or feed the reader without end. Image, when given,
// receives the bytes read (the content a confirmation of the file refers to). The events' program
// folder becomes the file's absolute folder.
TEventFileResult ReadEventFile(const QString &fileName, TEvents &events,
                               QByteArray *image = nullptr);

// The file image of the events in list order. Raises ERead with the write message when a text
// cannot be stored.
QByteArray BuildEventFile(const TEvents &events);

// Saves the file image through SaveFileAtomically, so a failure at any point leaves the previous
// file as it was and raises ECouldNotSaveFile with the system's reason (or the write message
// when a text cannot be stored). Image, when given, receives the bytes written.
void WriteEventFile(const QString &fileName, const TEvents &events, QByteArray *image = nullptr);

// The error messages of the open (for results 1 to 3), naming the file without its directory,
// its control characters written out. A failed save is told by ECouldNotSaveFile's message.
QString EventFileOpenErrorText(TEventFileResult result, const QString &fileName);
