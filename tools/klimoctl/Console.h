#pragma once

#include <QByteArray>
#include <QString>

// Everything klimoctl prints goes through these, so that text from a file, a rule or a peer can
// neither break a message into two lines nor steer the terminal: control characters are written
// out (support/StringUtils.h, VisibleControlCharacters). Each call writes one line and flushes,
// so it keeps its place among the lines of the other stream.

// A message for the user on standard error, in the terminal's encoding.
void PrintError(const QString &text);
// A line of text on standard output, in the terminal's encoding.
void PrintLine(const QString &text);
// One line of UTF-8 JSON on standard output. The JSON writer escapes C0 controls; what a
// terminal might still obey inside a string (DEL, C1 controls, line separators, bidirectional
// overrides) is written as \uXXXX too, which reads back as the same string.
void PrintJsonLine(const QByteArray &json);

// The same for JSON without printing it.
QByteArray TerminalSafeJson(const QByteArray &json);
