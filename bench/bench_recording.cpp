// The recording's costs on a file of one year at one measurement a minute (525 600 rows, made
// once per run): its size per row, one poll's append, filling the store with the last 3600
// records, klimoctl history of one day, and the whole handling of a poll against the simulated
// box paced like the real line, with and without the recorder.

#include "SimulatorBench.h"
#include "acquisition/Acquisition.h"
#include "acquisition/MeasurementExport.h"
#include "klimobox-sim/KlimoboxSimulator.h"
#include "recording/Recorder.h"
#include "recording/RecordingFormats.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int YearRows = 525'600;
constexpr std::int64_t Minute = 60'000;
// 2026-01-01T00:00Z: the year the file covers.
constexpr std::int64_t YearStart = 1'767'225'600'000;

TRecordedMeasurement Row(std::int64_t index) {
  TRecordedMeasurement row;
  row.UtcMSecs = YearStart + index * Minute;
  row.UtcOffsetSecs = 3600;
  // Values that change like real ones, so the file is not smaller than a real one.
  const auto i = static_cast<double>(index);
  TMeasurement &m = row.Measurement;
  m.Temperature = 20 + 5 * std::sin(i / 1440 * 6.283) + static_cast<double>(index % 7) / 10;
  m.LightExposure = index % 1440 < 720 ? 150 + static_cast<double>(index % 97) : 0;
  m.NoiseExposure = static_cast<double>(index % 50);
  m.Voltage = 0.1 * static_cast<double>(index % 50);
  m.Resistance = index % 10 == 0 ? -1 : 1000 + static_cast<double>(index % 500) / 10;
  m.SwitchOpen = index % 3 == 0;
  row.BatteryVoltage = 3.6 + static_cast<double>(index % 20) / 100;
  row.PortName = QStringLiteral("COM3");
  return row;
}

struct TYearFile {
  QTemporaryDir Dir;
  QString FileName = Dir.filePath(QStringLiteral("jahr.sqlite"));
  double BytesPerRow = 0;
  double GenerateSeconds = 0;
};

// Made once: the first benchmark that needs it pays for it.
TYearFile &YearFile() {
  static TYearFile file = [] {
    TYearFile made;
    const auto started = TClock::now();
    {
      TRecording recording(made.FileName, TRecording::rmAppend);
      std::vector<TRecordedMeasurement> rows;
      for (std::int64_t i = 0; i < YearRows; ++i) {
        rows.push_back(Row(i));
        if (rows.size() == 10'000 || i + 1 == YearRows) {
          recording.Append(rows);
          rows.clear();
        }
      }
    }
    made.GenerateSeconds = std::chrono::duration<double>(TClock::now() - started).count();
    // Closed: the journal is in the file and removed.
    made.BytesPerRow = static_cast<double>(QFileInfo(made.FileName).size()) / YearRows;
    return made;
  }();
  return file;
}

void BM_YearFile(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(YearFile().BytesPerRow);
  state.counters["rows"] = YearRows;
  state.counters["bytes_per_row"] = YearFile().BytesPerRow;
  state.counters["MB"] = YearFile().BytesPerRow * YearRows / 1e6;
  state.counters["generate_s"] = YearFile().GenerateSeconds;
}
BENCHMARK(BM_YearFile)->Iterations(1)->Unit(benchmark::kMillisecond);

// One poll's transaction at the end of the year's file; enough of them that the journal's
// checkpoints (every 1000 pages) are among them.
void BM_AppendOnePoll(benchmark::State &state) {
  TRecording recording(YearFile().FileName, TRecording::rmAppend);
  std::int64_t index = YearRows + 1'000'000;
  for (auto _ : state) {
    const TRecordedMeasurement row = Row(index++);
    recording.Append({&row, 1});
  }
}
BENCHMARK(BM_AppendOnePoll)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// What a start with a recording does before the window shows: open the file and fill the store
// with its last 3600 records.
void BM_FillStore(benchmark::State &state) {
  TMeasurements store;
  for (auto _ : state) {
    TRecording recording(YearFile().FileName, TRecording::rmRead);
    store.Clear();
    for (const TRecordedMeasurement &row : recording.Last(MaxMeasurements))
      store.Add(row.Measurement);
  }
  if (store.Count() != MaxMeasurements)
    state.SkipWithError("the store was not filled");
}
BENCHMARK(BM_FillStore)->Iterations(50)->Unit(benchmark::kMillisecond);

// klimoctl history FILE --from D --to D+1 (1440 rows) in the form of arg 0 (0 csv, 1 text), made
// into the bytes it would print.
void BM_HistoryOneDay(benchmark::State &state) {
  const std::int64_t from = YearStart + 180LL * 1440 * Minute;
  std::size_t rows = 0;
  for (auto _ : state) {
    TRecording recording(YearFile().FileName, TRecording::rmRead);
    QByteArray output;
    rows = 0;
    if (state.range(0) == 0) {
      output += RecordingCsvHeader().toUtf8() + '\n';
      recording.ForEach(from, from + 1440 * Minute, [&](const TRecordedMeasurement &row) {
        output += RecordingCsvLine(row).toUtf8() + '\n';
        ++rows;
      });
    } else {
      const QList<int> positions = MeasurementColumnPositions();
      output += RecordingTextHeader().toLocal8Bit() + "\r\n";
      recording.ForEach(from, from + 1440 * Minute, [&](const TRecordedMeasurement &row) {
        output += RecordingTextLine(row, positions).toLocal8Bit() + "\r\n";
        ++rows;
      });
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_HistoryOneDay)
    ->ArgName("text")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

class TBenchView : public TAcquisitionView {
public:
  void Log(TColor, const QString &) override {}
  void ShowError(const QString &) override {}
  // Long, so that only the benchmark starts polls.
  std::optional<int> SelectedPollInterval() const override { return 60; }
};

// The whole handling of one poll as klimoctl watch runs it (job on the worker, store, rules),
// arg 0 without and 1 with the recorder appending to the year's file; record_us is the main
// thread's time in the recorder alone, and record_share its part of the poll.
void BM_PollCycle(benchmark::State &state) {
  const TSimulatorOptions options = PacedSimulatorOptions(1);
  TKlimoboxSimulator simulator(options);
  simulator.Start();

  TBenchView view;
  TAcquisition acquisition(view);
  std::unique_ptr<TRecorder> recorder;
  double recordUs = 0;
  if (state.range(0) != 0) {
    recorder = std::make_unique<TRecorder>(YearFile().FileName, [](TColor, const QString &) {});
    // Timed around the recorder's own work, which Attach would do in the same place.
    QObject::connect(&acquisition, &TAcquisition::pollStateKnown, [&](const TPollState &poll) {
      const auto started = TClock::now();
      recorder->Record(
          RecordedMeasurement(poll.Measurement, poll.BatteryVoltage, QStringLiteral("COM1")));
      recordUs += std::chrono::duration<double, std::micro>(TClock::now() - started).count();
    });
  }
  QEventLoop loop;
  int failed = 0;
  QObject::connect(&acquisition, &TAcquisition::pollFinished, [&](const TPollResult &result) {
    failed += result.Succeeded() ? 0 : 1;
    loop.quit();
  });
  acquisition.Connect(options.Port); // starts the first poll
  loop.exec();
  recordUs = 0;

  std::vector<double> pollMs;
  for (auto _ : state) {
    const auto started = TClock::now();
    acquisition.PollTimerTick();
    loop.exec();
    pollMs.push_back(std::chrono::duration<double, std::milli>(TClock::now() - started).count());
  }
  acquisition.Disconnect();
  simulator.Stop();
  const double meanMs =
      std::accumulate(pollMs.begin(), pollMs.end(), 0.0) / static_cast<double>(pollMs.size());
  std::sort(pollMs.begin(), pollMs.end());
  state.counters["poll_ms"] = meanMs;
  state.counters["median_ms"] = pollMs[pollMs.size() / 2];
  state.counters["failed"] = failed;
  if (recorder) {
    const double perPollUs = recordUs / static_cast<double>(pollMs.size());
    state.counters["record_us"] = perPollUs;
    state.counters["record_share_percent"] = perPollUs / 1000 / meanMs * 100;
  }
}
BENCHMARK(BM_PollCycle)
    ->ArgName("record")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) { return RunSimulatorBenchmarks(argc, argv); }
