#pragma once

#include "support/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

KZ_BASE_EXCEPTION(EStringUtils, EKlimoZazaver)
// Kept in a namespace of their own: other units have failures of the same name.
namespace StringUtilsErrors {
KZ_EXCEPTION(EInvalidParameters, EStringUtils,
             "Eine Zeichenkettenfunktion wurde mit ungültigen Parameters aufgerufen.")
KZ_EXCEPTION(ENotRepresentable, EStringUtils,
             "Der Text enthält Zeichen, die nicht gespeichert werden können.")
} // namespace StringUtilsErrors

// One line of fixed-position columns: before Texts[i] the line is filled with blanks up to
// Positions[i] - 1 characters (1-based start positions). A text longer than its column pushes
// the next one to the right, directly after it. Raises EInvalidParameters when either list is
// empty or their lengths differ.
QString PadColumns(const QStringList &texts, const QList<int> &positions);

// Windows-1252, the 8-bit code page of the strings in event files. Every byte decodes: the five
// bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of the same number, so any file reads and writes back unchanged.
bool IsWindows1252Char(QChar c);
bool IsWindows1252Text(QStringView text);
QString FromWindows1252(QByteArrayView bytes);
// Raises ENotRepresentable when a character has no byte in the code page; nothing is replaced.
QByteArray ToWindows1252(QStringView text);

// The parts of a path around its last "/": the directory part keeps the "/" ("/opt/x/" for
// "/opt/x/app") and is empty for a bare name; the file-name part is what follows it.
QString ExtractFilePath(const QString &fileName);
QString ExtractFileName(const QString &fileName);

// Text from a file, a rule, a lock file or a network peer, made safe to show on one line of a
// label, a log or a terminal: control characters (C0, DEL, C1), line and paragraph separators
// and the bidirectional overrides that could reorder what a reader sees are written out as
// escapes ("\n", "\r", "\t", "\x1b", "\u202e") instead of being obeyed. Everything else,
// umlauts included, is kept as it is.
QString VisibleControlCharacters(QStringView text);
