#include "Commands.h"

#include <cstdio>

int RunPortsCommand(const QStringList &) { std::fputs("noch nicht verfügbar\n", stderr); return 2; }
int RunPollCommand(const QStringList &) { std::fputs("noch nicht verfügbar\n", stderr); return 2; }
int RunBeepCommand(const QStringList &) { std::fputs("noch nicht verfügbar\n", stderr); return 2; }
int RunOutputCommand(const QStringList &) { std::fputs("noch nicht verfügbar\n", stderr); return 2; }
