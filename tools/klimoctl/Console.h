#pragma once

#include <QString>

// A message for the user on standard error, one line, in the terminal's encoding, written at
// once so it keeps its place among the lines on standard output.
void PrintError(const QString &text);
