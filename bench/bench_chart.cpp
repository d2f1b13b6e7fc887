// Speed of the chart as the "Diagramm" page shows 24 hours of temperature: a full layout and
// render into the bitmap, and one cursor move (snapping plus the control's re-render); and the
// page's refresh after a poll with a full store over "60 Stunden". The cursor move and the
// refresh report their cost as a ratio to a full render of the same chart in the same run
// (counter x_full_render, thread CPU time over thread CPU time), which holds still on a busy
// machine where the milliseconds do not.
//
//   bench_chart [benchmark options]
//   bench_chart --png FILE   writes the rendered chart with a cursor and exits

#include "BenchMain.h"
#include "chart_page/ChartPageBinding.h"
#include "chart_ui/Chart.h"
#include "chart_ui/PainterCanvas.h"
#include "support/DateTime.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <numbers>

namespace {

constexpr int ChartWidth = 1600;
constexpr int ChartHeight = 900;
constexpr int PointCount = 3600;

// The page's setup for "Temperatur (T/°C)" over "24 Stunden", with a full store.
void BuildDayChart(TChart &chart) {
  TChartData &data = chart.ChartData();
  data.BeginUpdate();
  TChartAxis &x = data.XAxis();
  x.SetLabelKind(lkDateTime);
  x.SetTicksVisible(true);
  x.SetLabelsVisible(true);
  x.SetLabelDistance(70);
  TChartAxis &y = data.YAxis();
  y.SetTicksVisible(true);
  y.SetLabelsVisible(true);
  y.SetLabelDistance(20);
  TChartCurve *curve = data.Curves().Add();

  // A record every 24 seconds, the newest at 14:23:17.
  const TDateTime newest = 45000 + (14 * 3600 + 23 * 60 + 17) / SecsPerDay;
  x.GridLines().Clear();
  x.SetMax(newest);
  x.SetMin(newest - 1);
  x.AddGridLines({2, 4}, 1.0 / 24);
  y.GridLines().Clear();
  y.SetMin(-20);
  y.SetMax(60);
  y.AddGridLines({5, 10, 20}, 1);
  y.SetNumberFormat(QStringLiteral("0"));
  curve->Points().Clear();
  curve->SetColor(clRed);
  for (int i = 0; i < PointCount; ++i) {
    const TDateTime t = newest - (PointCount - 1 - i) * 24.0 / SecsPerDay;
    const double hour = (t - std::floor(t)) * 24;
    // A day's swing with some sensor noise.
    const double value = 18 + 7 * std::sin((hour - 9) * std::numbers::pi / 12) +
                         0.15 * std::sin(i * 1.7) + 0.3 * std::sin(i * 0.037);
    curve->Points().Add(t, value);
  }
  data.EndUpdate();
  chart.SetCursorMode(cmTracking);
  chart.SetCursorXLabelKind(lkDateTime);
  chart.SetCursorYLabelKind(lkNumber);
}

std::unique_ptr<TChart> MakeChart() {
  auto chart = std::make_unique<TChart>();
  chart->resize(ChartWidth + 2, ChartHeight + 2); // plus the border
  BuildDayChart(*chart);
  chart->show();
  QCoreApplication::processEvents();
  return chart;
}

void MoveMouse(TChart &chart, int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF local(x, y);
  QMouseEvent event(QEvent::MouseMove, local, chart.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                    modifiers);
  QCoreApplication::sendEvent(&chart, &event);
}

// Where the mouse rests on a point of the curve (client coordinates).
QPoint PointPosition(TChart &chart, int index) {
  const TChartCurvePoint *point = chart.ChartData().Curves().Items(0)->Points().Items(index);
  TDrawChart &renderer = chart.DrawChart();
  return QPoint(renderer.XToPixel(point->X()), renderer.YToPixel(point->Y())) +
         chart.InnerRect().topLeft();
}

// The CPU time this thread has used, in seconds.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU time of one full layout and render of the chart as it is now, into a bitmap of its
// own: the yardstick of the other figures.
double FullRenderSeconds(TChart &chart) {
  constexpr int Renders = 200;
  TDrawChart &renderer = chart.DrawChart();
  TImageBitmap bitmap(renderer.Width(), renderer.Height());
  const double start = ThreadCpuSeconds();
  for (int i = 0; i < Renders; ++i) {
    renderer.ChartData().Changing();
    renderer.ChartData().Changed();
    renderer.Render(bitmap);
    bitmap.Finish();
    benchmark::DoNotOptimize(bitmap.Image().constBits());
  }
  return (ThreadCpuSeconds() - start) / Renders;
}

// Runs the timed loop of a benchmark and reports its CPU time per iteration over a full render
// of the chart, measured right after it.
template <typename F> void RunAgainstFullRender(benchmark::State &state, TChart &chart, F &&step) {
  const double start = ThreadCpuSeconds();
  std::int64_t iterations = 0;
  for (auto _ : state) {
    (void)_;
    step();
    ++iterations;
  }
  const double perIteration = (ThreadCpuSeconds() - start) / static_cast<double>(iterations);
  state.counters["x_full_render"] = perIteration / FullRenderSeconds(chart);
}

void BM_FullRender(benchmark::State &state) {
  auto chart = MakeChart();
  const QPoint at = PointPosition(*chart, PointCount / 2);
  MoveMouse(*chart, at.x(), at.y()); // with the cursor and its read-out
  TDrawChart &renderer = chart->DrawChart();
  // At the screen's device pixel ratio: 1, or 2 on a screen at 200 %.
  TImageBitmap bitmap(ChartWidth, ChartHeight, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    (void)_;
    // Announce a change of the model, as a poll does: the layout and the picture are redone.
    renderer.ChartData().Changing();
    renderer.ChartData().Changed();
    renderer.Render(bitmap);
    bitmap.Finish();
    benchmark::DoNotOptimize(bitmap.Image().constBits());
  }
}
BENCHMARK(BM_FullRender)
    ->ArgName("ratio")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_CursorMove(benchmark::State &state) {
  auto chart = MakeChart();
  // Two places on the curve some points apart: every move snaps to the other point.
  const QPoint places[2] = {PointPosition(*chart, PointCount / 2),
                            PointPosition(*chart, PointCount / 2 + 20)};
  int i = 0;
  const int rendersBefore = chart->RenderCount();
  RunAgainstFullRender(state, *chart, [&] {
    const QPoint &at = places[i++ % 2];
    MoveMouse(*chart, at.x(), at.y());
  });
  // One render per move, or the figure means nothing (the yardstick's renders do not count).
  if (chart->RenderCount() - rendersBefore != i)
    state.SkipWithError("a mouse move did not re-render the cursor");
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
  explicit TPaintCounter(QWidget &widget) { widget.installEventFilter(this); }
  int Paints = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      ++Paints;
    return false;
  }
};

// One refresh after a poll as the page does it: a full store of records 60 s apart shown over
// "60 Stunden" (every record visible), a new record, the time axis and the curve rebuilt in one
// update block, then layout, render and paint of the control, with the cursor on the curve.
void BM_PollRefresh(benchmark::State &state) {
  TChart chart;
  chart.resize(ChartWidth + 2, ChartHeight + 2);
  TMeasurements store;
  TChartPageBinding binding(chart.ChartData(), store,
                            [&chart](TChartLabelKind x, TChartLabelKind y) {
                              chart.SetCursorXLabelKind(x);
                              chart.SetCursorYLabelKind(y);
                            });
  chart.SetCursorMode(cmTracking);
  TDateTime time = 45000 + (14 * 3600 + 23 * 60 + 17) / SecsPerDay;
  int serial = 0;
  const auto addRecord = [&] {
    TMeasurement m;
    m.Time = time;
    const double hour = (time - std::floor(time)) * 24;
    m.Temperature =
        18 + 7 * std::sin((hour - 9) * std::numbers::pi / 12) + 0.15 * std::sin(serial * 1.7);
    store.Add(m);
    time += 60 / SecsPerDay;
    ++serial;
  };
  for (int i = 0; i < MaxMeasurements; ++i)
    addRecord();
  binding.SetChartTimeSpan(10);
  binding.UpdateChart();
  chart.show();
  QCoreApplication::processEvents();
  if (chart.ChartData().Curves().Items(0)->Points().Count() != MaxMeasurements) {
    state.SkipWithError("the store is not shown whole");
    return;
  }
  const QPoint at = PointPosition(chart, MaxMeasurements / 2);
  MoveMouse(chart, at.x(), at.y());
  QCoreApplication::processEvents();
  const TPaintCounter counter(chart);
  const int rendersBefore = chart.RenderCount();
  int refreshes = 0;
  int renders = 0;
  int paints = 0;
  RunAgainstFullRender(state, chart, [&] {
    addRecord();
    binding.UpdateChartAfterPoll();
    // Whatever paint the refresh left pending, as the event loop would run it.
    QCoreApplication::sendPostedEvents();
    ++refreshes;
    renders = chart.RenderCount() - rendersBefore;
    paints = counter.Paints;
  });
  // One render and one paint per refresh, or the figure means nothing.
  if (renders != refreshes || paints != refreshes)
    state.SkipWithError("a refresh did not render and paint exactly once");
}
BENCHMARK(BM_PollRefresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int WritePng(const char *file) {
  auto chart = MakeChart();
  const QPoint at = PointPosition(*chart, PointCount * 2 / 3);
  MoveMouse(*chart, at.x(), at.y());
  chart->repaint();
  if (!chart->grab().save(QString::fromLocal8Bit(file), "PNG")) {
    std::fprintf(stderr, "Cannot write %s\n", file);
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--png") == 0)
      return WritePng(argv[i + 1]);
  return RunBenchmarks(argc, argv);
}
