#include "Console.h"

#include <cstdio>

void PrintError(const QString &text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}
