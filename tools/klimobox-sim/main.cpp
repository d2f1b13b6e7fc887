#include "klimobox-sim/KlimoboxSimulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>

// klimobox-sim: a Klimobox on a pseudo-terminal, for trying the program and klimoctl without the
// hardware. Runs until SIGINT, SIGTERM or SIGHUP and then removes its port entry.
int main(int argc, char **argv) {
  TSimulatorArguments arguments;
  try {
    const char *env = std::getenv("KLIMO_ZAZAVER_PORTS");
    arguments =
        ParseSimulatorArguments(std::vector<std::string>(argv + 1, argv + argc), env ? env : "");
  } catch (const ESimulator &error) {
    std::fprintf(stderr, "klimobox-sim: %s\n", error.what());
    return 2;
  }
  if (arguments.Help) {
    std::fputs(SimulatorUsage(), stdout);
    return 0;
  }

  // The signals are taken by sigwait below; blocked before any thread starts, so that no thread
  // gets them instead.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (const int number : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&stopSignals, number);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TKlimoboxSimulator simulator(arguments.Options);
  try {
    simulator.Start();
  } catch (const ESimulator &error) {
    std::fprintf(stderr, "klimobox-sim: %s\n", error.what());
    return 1;
  }
  std::printf("ready %s %s\n", simulator.PortName().c_str(), simulator.PtyPath().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  simulator.Stop();
  return 0;
}
