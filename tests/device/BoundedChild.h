#pragma once

#include <csignal>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a step in a child process that may take at most ten seconds and 512 MiB, so that a step
// that waits for ever or reads without end fails its test instead of hanging the suite or
// exhausting the machine. The child's exit status is the step's result (0 to 125); 126 when it
// raised, -1 when it was killed (by the alarm, or for want of memory). Only for processes
// without threads of their own at that moment.
inline int RunBounded(const std::function<int()> &step) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(10);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of address space of their own.
    const rlimit memory{512UL << 20, 512UL << 20};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    int result = 126;
    try {
      result = step();
    } catch (...) { // NOLINT(bugprone-empty-catch): the status says it
    }
    std::_Exit(result);
  }
  if (child < 0)
    return -2;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
