#pragma once

#include <string>

// A new pseudo-terminal, as the simulator and the tests put one in place of a serial port: its
// master side (close-on-exec, not our controlling terminal) and, in SlavePath, the path of its
// slave side, which may be opened at once. Returns -1 with errno set when the system gives none.
int OpenPseudoTerminal(std::string &slavePath);
