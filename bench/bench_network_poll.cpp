// What a network port costs: the same five polls of the simulated box paced like the real line
// (9600 bit/s), once directly on its terminal and once through Debian's ser2net on the loopback
// address over RFC 2217, in one run. The network path's mean over the direct one is the ratio.

#include "Ser2NetServer.h"
#include "SimulatorBench.h"
#include "acquisition/PollEngine.h"
#include "device/Klimo.h"
#include "klimobox-sim/KlimoboxSimulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <numeric>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int Polls = 5;

// The mean time of Polls polls on the port, and how many failed.
double MeanPollMs(const TPortAddress &port, int &failed) {
  TKlimo klimo;
  klimo.SetPortAddress(port);
  klimo.Connect();
  TPollEngine engine(klimo);
  std::vector<double> pollMs;
  for (int i = 0; i < Polls; ++i) {
    const auto started = TClock::now();
    if (!engine.PollDevice())
      ++failed;
    pollMs.push_back(std::chrono::duration<double, std::milli>(TClock::now() - started).count());
  }
  klimo.Disconnect();
  return std::accumulate(pollMs.begin(), pollMs.end(), 0.0) / static_cast<double>(pollMs.size());
}

void BM_NetworkPollCost(benchmark::State &state) {
  const TSimulatorOptions options = PacedSimulatorOptions(3);
  TKlimoboxSimulator simulator(options);
  simulator.Start();
  TSer2NetServer server;
  double directMs = 0;
  double networkMs = 0;
  int failed = 0;
  for (auto _ : state) {
    directMs = MeanPollMs(options.Port, failed);
    // ser2net opens the terminal only while a client is connected, so it can wait its turn.
    state.PauseTiming();
    if (!server.Start(QString::fromStdString(simulator.PtyPath()))) {
      state.SkipWithError(server.Log().toStdString().c_str());
      break;
    }
    state.ResumeTiming();
    const std::optional<TPortAddress> address = TPortAddress::ParseNetwork(server.Address());
    networkMs = MeanPollMs(*address, failed);
    server.Stop();
  }
  simulator.Stop();
  state.counters["direct_ms"] = directMs;
  state.counters["network_ms"] = networkMs;
  state.counters["ratio"] = directMs > 0 ? networkMs / directMs : 0;
  state.counters["failed"] = failed;
}
BENCHMARK(BM_NetworkPollCost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return RunSimulatorBenchmarks(argc, argv); }
