#pragma once

#include "events/Event.h"

#include <QString>
#include <QStringView>

// How the program of an "Anwendung starten" rule is found and how a start is shown to the user
// before it is allowed. The window and klimoctl share these, so both start the same program.

// Whether a rule's program is a relative path: it names a folder ("tools/melden.sh",
// "./melden.sh") but does not start at the root. A bare name ("notify-send") holds no "/" and is
// looked up along PATH instead.
bool IsRelativeProgramPath(const QString &application);

// The program a rule starts: a relative path joined to the folder (the event file's folder,
// TEvents::ProgramFolder), an absolute path and a bare name as they are. Nothing is normalised:
// "../x" stays in the path as written, so the user sees what the system will resolve. An empty
// folder leaves relative paths as they are.
QString ResolvedProgram(const QString &application, const QString &folder);

// A text of a rule as a question shows it: in straight double quotes, with a double quote and a
// backslash inside written as \" and \\, and control characters written out ("\n", "\x1b"), so
// where one text ends and the next begins cannot be faked.
QString QuotedText(QStringView text);

// One line of the question before a file's starts run: the rule's name, the program as it will be
// started (ResolvedProgram) and each argument as the launcher splits the parameters, all quoted:
//   "Alarm": "/usr/bin/notify-send" mit den Parametern "-u" "critical" "Zu warm"
//   "Tür": "logger" (ohne Parameter)
QString ProgramStartLine(const TEvent &event, const QString &folder);
