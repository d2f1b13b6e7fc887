// The cost of talking to the box: one poll against the simulated box paced like the real line,
// and the free-port scan with the monitor thread that repeats it twice a second.

#include "SimulatorBench.h"
#include "acquisition/PollEngine.h"
#include "device/Klimo.h"
#include "device/Serial.h"
#include "klimobox-sim/KlimoboxSimulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// The line time of one poll: 67 commands and 67 replies of 10 bits at 9600 bit/s, plus the 20 ms
// pause before the noise series.
constexpr double IdealPollMs = 2 * 67 * 10 * 1000.0 / 9600.0 + 20.0;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_PollDevice(benchmark::State &state) {
  TSimulatorOptions options;
  options.Port = 1;
  options.PortsDir = PortsDir().path().toStdString();
  options.Baud = static_cast<int>(state.range(0));
  options.RecordCommands = false;
  TKlimoboxSimulator simulator(options);
  simulator.Start();
  TKlimo klimo;
  klimo.SetPort(options.Port);
  klimo.Connect();
  TPollEngine engine(klimo);
  std::vector<double> pollMs;
  int failed = 0;
  for (auto _ : state) {
    const auto started = TClock::now();
    if (!engine.PollDevice())
      ++failed;
    pollMs.push_back(std::chrono::duration<double, std::milli>(TClock::now() - started).count());
  }
  klimo.Disconnect();
  simulator.Stop();
  // The mean and the median: on a busy machine a few polls that waited for a processor pull the
  // mean up, while the median shows the usual poll.
  const double meanMs =
      std::accumulate(pollMs.begin(), pollMs.end(), 0.0) / static_cast<double>(pollMs.size());
  std::sort(pollMs.begin(), pollMs.end());
  const double medianMs = pollMs[pollMs.size() / 2];
  state.counters["poll_ms"] = meanMs;
  state.counters["median_ms"] = medianMs;
  state.counters["failed"] = failed;
  if (options.Baud == 9600) {
    state.counters["ideal_ms"] = IdealPollMs;
    state.counters["ratio"] = meanMs / IdealPollMs;
    state.counters["median_ratio"] = medianMs / IdealPollMs;
  }
}
// At 9600 bit/s the ratio to the line time is the figure that matters; unpaced (0) shows the
// cost of the terminal and the driver alone.
BENCHMARK(BM_PollDevice)
    ->Arg(9600)
    ->Arg(0)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One scan of COM1 to COM64 with a simulated box on one of them.
void BM_FindFreeComPorts(benchmark::State &state) {
  TSimulatorOptions options;
  options.Port = 2;
  options.PortsDir = PortsDir().path().toStdString();
  TKlimoboxSimulator simulator(options);
  simulator.Start();
  std::size_t found = 0;
  for (auto _ : state)
    found = FindFreeComPorts(1, 64).size();
  state.counters["free_ports"] = static_cast<double>(found);
}
BENCHMARK(BM_FindFreeComPorts)->Unit(benchmark::kMicrosecond);

// The monitor thread left running for a few seconds, as while the device page is shown: the
// process's CPU time over the wall time, in percent. The event loop runs meanwhile so that the
// monitor can hand over changes; nothing else runs in the process.
void BM_PortMonitorCpu(benchmark::State &state) {
  const int seconds = static_cast<int>(state.range(0));
  double cpuPercent = 0;
  for (auto _ : state) {
    TFreeComPorts ports;
    ports.SetLastPort(64);
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = TClock::now();
    ports.SetActive(true);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    ports.SetActive(false);
    const double wall = std::chrono::duration<double>(TClock::now() - wallBefore).count();
    cpuPercent = 100.0 * (ProcessCpuSeconds() - cpuBefore) / wall;
  }
  state.counters["cpu_percent"] = cpuPercent;
}
BENCHMARK(BM_PortMonitorCpu)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return RunSimulatorBenchmarks(argc, argv); }
