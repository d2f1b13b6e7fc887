#pragma once

#include "support/LogColor.h"

#include <QDateTime>
#include <QString>

// "[06.12.2026/18:03:49] ": fixed separators whatever the locale.
QString LogTimeStamp(const QDateTime &moment);

// The log line for an error that escaped its handler:
// Es ist ein kritischer Fehler aufgetreten: "message".
QString CriticalErrorText(const QString &message);
