#include "Commands.h"

#include <cstdio>

int RunEventsCommand(const QStringList &) { std::fputs("noch nicht verfügbar\n", stderr); return 2; }
