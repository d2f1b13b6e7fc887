// What publishing to a broker costs a poll: the whole handling of one poll as klimoctl watch runs
// it (job on the worker, store, rules) against the simulated box paced like the real line, with
// and without a publisher on a real mosquitto of 127.0.0.1, in one run; and the main thread's
// share of publishing alone.

#include "SimulatorBench.h"
#include "acquisition/Acquisition.h"
#include "klimobox-sim/KlimoboxSimulator.h"
#include "mqtt/MosquittoBroker.h"
#include "mqtt/MqttPublisher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// One broker for the whole run; an empty pointer when mosquitto is not installed.
TMosquittoBroker *Broker() {
  static std::unique_ptr<TMosquittoBroker> broker = [] {
    auto started = std::make_unique<TMosquittoBroker>();
    if (TMosquittoBroker::Program().isEmpty() || !started->Start())
      started.reset();
    return started;
  }();
  return broker.get();
}

std::unique_ptr<TMqttPublisher> ConnectedPublisher() {
  TMqttPublisherSettings settings;
  settings.Address.Host = QStringLiteral("127.0.0.1");
  settings.Address.Port = Broker()->Port();
  settings.TopicBase = QStringLiteral("bench/box");
  settings.HomeAssistantDiscovery = true;
  auto publisher = std::make_unique<TMqttPublisher>(settings, nullptr);
  publisher->Start();
  return publisher->Connected() ? std::move(publisher) : nullptr;
}

// The watch command's view, reduced to what the timing needs.
class TBenchView : public TAcquisitionView {
public:
  void Log(TColor, const QString &) override {}
  void ShowError(const QString &) override {}
  // Long, so that only the benchmark starts polls.
  std::optional<int> SelectedPollInterval() const override { return 60; }
};

TMqttState StateOf(const TPollState &poll, long long polls) {
  const TMeasurement &record = poll.Measurement;
  TMqttState state;
  state.Time = record.Time;
  state.Temperature = record.Temperature;
  state.LightExposure = record.LightExposure;
  state.NoiseExposure = record.NoiseExposure;
  state.Voltage = record.Voltage;
  state.Resistance = record.Resistance;
  state.SwitchOpen = record.SwitchOpen;
  state.BatteryVoltage = poll.BatteryVoltage;
  state.Charging = poll.Charging;
  state.Polls = polls;
  return state;
}

// Arg 0: without a publisher; 1: with one, which publishes the state and one event per poll.
void BM_PollCycle(benchmark::State &state) {
  const bool withMqtt = state.range(0) != 0;
  std::unique_ptr<TMqttPublisher> publisher;
  if (withMqtt) {
    if (!Broker() || !(publisher = ConnectedPublisher())) {
      state.SkipWithError("mosquitto is not installed or does not answer");
      return;
    }
  }
  const TSimulatorOptions options = PacedSimulatorOptions(1);
  TKlimoboxSimulator simulator(options);
  simulator.Start();

  TBenchView view;
  TAcquisition acquisition(view);
  long long polls = 0;
  if (publisher)
    QObject::connect(&acquisition, &TAcquisition::pollStateKnown, [&](const TPollState &stored) {
      const TMqttState poll = StateOf(stored, ++polls);
      publisher->PublishState(poll);
      TMqttEvent event;
      event.Rule = QStringLiteral("Warm");
      event.Value = poll.Temperature;
      event.FireCount = static_cast<int>(polls);
      event.Time = poll.Time;
      publisher->PublishEvent(event);
    });
  QEventLoop loop;
  int failed = 0;
  QObject::connect(&acquisition, &TAcquisition::pollFinished, [&](const TPollResult &result) {
    failed += result.Succeeded() ? 0 : 1;
    loop.quit();
  });
  acquisition.Connect(options.Port); // starts the first poll
  loop.exec();

  std::vector<double> pollMs;
  for (auto _ : state) {
    const auto started = TClock::now();
    acquisition.PollTimerTick();
    loop.exec();
    pollMs.push_back(std::chrono::duration<double, std::milli>(TClock::now() - started).count());
  }
  acquisition.Disconnect();
  if (publisher)
    publisher->Stop();
  simulator.Stop();
  std::sort(pollMs.begin(), pollMs.end());
  state.counters["poll_ms"] =
      std::accumulate(pollMs.begin(), pollMs.end(), 0.0) / static_cast<double>(pollMs.size());
  state.counters["median_ms"] = pollMs[pollMs.size() / 2];
  state.counters["failed"] = failed;
}
BENCHMARK(BM_PollCycle)
    ->ArgName("mqtt")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The main thread's part of publishing one poll: the state and one event, made and handed to the
// library (its network thread sends them).
void BM_PublishStateAndEvent(benchmark::State &state) {
  std::unique_ptr<TMqttPublisher> publisher = Broker() ? ConnectedPublisher() : nullptr;
  if (!publisher) {
    state.SkipWithError("mosquitto is not installed or does not answer");
    return;
  }
  TMqttState poll;
  poll.Temperature = 21.53;
  poll.Resistance = 4912.2807017543855;
  TMqttEvent event;
  event.Rule = QStringLiteral("Warm");
  for (auto _ : state) {
    poll.Polls += 1;
    publisher->PublishState(poll);
    publisher->PublishEvent(event);
  }
  publisher->Stop();
}
BENCHMARK(BM_PublishStateAndEvent)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return RunSimulatorBenchmarks(argc, argv); }
