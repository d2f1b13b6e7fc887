/*
 * Opens a pseudo-terminal master, grants and unlocks its slave and returns the slave's path; any
 * failure closes the master again.
 */
#include "platform/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int OpenPseudoTerminal(std::string &slavePath) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0)
    return -1;
  char name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(master);
    errno = error;
    return -1;
  }
  slavePath = name;
  return master;
}
