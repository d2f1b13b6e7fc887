/*
 * Ties one chart curve and the two axes to the measurement store. Two fixed tables give each
 * quantity's value axis, grid and colour, and each time span's window and grid step, in days. The
 * Update methods each run in their own update block; UpdateChart and the other combined updates
 * nest them inside one block of their own. UpdateTimeAxis must run before UpdateCurve, because the
 * curve's first record is taken from the time axis' Min. The curve is kept in step with the store
 * by serial numbers, so a poll trims the front and appends at the end instead of rebuilding.
 */
#include "chart_page/ChartPageBinding.h"

#include <utility>

namespace {

// TDateTime counts in days, so a second is the fraction 1/SecsPerDay of one, and the larger units
// are built from it.
constexpr double Second = 1.0 / SecsPerDay;
constexpr double Minute = 60 * Second;
constexpr double Hour = 60 * Minute;
constexpr double Day = 24 * Hour;

// The value axis' top: where an open circuit is drawn.
constexpr double ResistanceMax = 100000;

// Keeps the chart's update block balanced even when something inside throws.
class TUpdateBlock {
public:
  // BeginUpdate in the constructor and EndUpdate in the destructor pair up on every exit,
  // including an early return such as the one in UpdateValueAxis.
  explicit TUpdateBlock(TChartData &data) : FData(data) { FData.BeginUpdate(); }
  ~TUpdateBlock() { FData.EndUpdate(); }
  TUpdateBlock(const TUpdateBlock &) = delete;
  TUpdateBlock &operator=(const TUpdateBlock &) = delete;

private:
  TChartData &FData;
};

} // namespace

const std::array<TChartQuantityRow, MeasuredQuantityCount> &ChartQuantityTable() {
  // Rows follow TMeasuredQuantity order. The switch row has step 0, no divisors and an empty
  // number format, because UpdateValueAxis gives it two labelled lines instead of a grid.
  static const std::array<TChartQuantityRow, MeasuredQuantityCount> table = {{
      {QStringLiteral("Temperatur (T/°C)"), -20, 60, 1, {5, 10, 20}, QStringLiteral("0"), 255},
      {QStringLiteral("Licht (E/lx)"), 0, 10000, 250, {2, 4, 8}, QStringLiteral("0"), 32896},
      {QStringLiteral("Lärm (L/%)"), 0, 100, 1, {5, 10, 20}, QStringLiteral("0"), 32768},
      {QStringLiteral("Spannung (U/V)"), 0, 4, 0.25, {2, 4, 8}, QStringLiteral("0.00"), 16711935},
      {QStringLiteral("Widerstand (R/Ohm)"),
       0,
       ResistanceMax,
       2500,
       {2, 4, 8},
       QStringLiteral("0"),
       8421376},
      {QStringLiteral("Schalter"), -0.2, 1.2, 0, {}, QString(), 8388608},
  }};
  return table;
}

const std::array<TChartTimeSpanRow, ChartTimeSpanCount> &ChartTimeSpanTable() {
  // Example row: "1 Stunde" spans Hour, that is 1/24 day, with grid steps of 2 minutes 30 seconds.
  static const std::array<TChartTimeSpanRow, ChartTimeSpanCount> table = {{
      {QStringLiteral("1 Minute"), Minute, Second, {5, 10}},
      {QStringLiteral("5 Minuten"), 5 * Minute, 5 * Second, {3, 6, 12}},
      {QStringLiteral("15 Minuten"), 15 * Minute, 30 * Second, {2, 4}},
      {QStringLiteral("30 Minuten"), 30 * Minute, Minute, {2, 4}},
      {QStringLiteral("1 Stunde"), Hour, 2 * Minute + 30 * Second, {2, 4}},
      {QStringLiteral("3 Stunden"), 3 * Hour, 5 * Minute, {3, 6}},
      {QStringLiteral("6 Stunden"), 6 * Hour, 15 * Minute, {2, 4}},
      {QStringLiteral("12 Stunden"), 12 * Hour, 30 * Minute, {2, 4}},
      {QStringLiteral("24 Stunden"), Day, Hour, {2, 4}},
      {QStringLiteral("48 Stunden"), 2 * Day, Hour, {3, 6, 12}},
      {QStringLiteral("60 Stunden"), 2 * Day + 12 * Hour, Hour, {3, 6, 12}},
  }};
  return table;
}

double ChartValue(const TMeasurement &measurement, TMeasuredQuantity quantity) {
  // A resistance of -1 is plotted at the top of the value axis instead of below it.
  if (quantity == mqResistance && measurement.Resistance == -1)
    return ResistanceMax;
  return measurement.Value(quantity);
}

QString FormatSwitchValue(double value) {
  // Values from 0.5 up read as closed, matching the two grid lines UpdateValueAxis puts at 0 and
  // 1.
  return value >= 0.5 ? QStringLiteral("geschl.") : QStringLiteral("offen");
}

TChartPageBinding::TChartPageBinding(TChartData &data, const TMeasurements &measurements,
                                     TCursorLabelKinds cursorLabelKinds, TClock clock)
    : FData(data), FMeasurements(measurements), FCursorLabelKinds(std::move(cursorLabelKinds)),
      FClock(std::move(clock)) {
  const TUpdateBlock block(FData);
  TChartAxis &x = FData.XAxis();
  x.SetLabelKind(lkDateTime);
  x.SetTicksVisible(true);
  x.SetLabelsVisible(true);
  x.SetLabelDistance(70);
  TChartAxis &y = FData.YAxis();
  y.SetTicksVisible(true);
  y.SetLabelsVisible(true);
  y.SetLabelDistance(20);
  // The only curve; everything addresses it as curve 0.
  FData.Curves().Clear();
  FData.Curves().Add();
}

void TChartPageBinding::SetChartQuantity(int index) {
  if (index < 0 || index >= MeasuredQuantityCount)
    throw EInvalidIndex();
  // Only stores the choice; nothing is redrawn until UpdateChart.
  FChartQuantity = static_cast<TMeasuredQuantity>(index);
}

void TChartPageBinding::SetChartTimeSpan(int index) {
  if (index < 0 || index >= ChartTimeSpanCount)
    throw EInvalidIndex();
  FChartTimeSpan = index;
}

QStringList TChartPageBinding::QuantityListItems() {
  QStringList items;
  for (const TChartQuantityRow &row : ChartQuantityTable())
    items.append(row.ListItem);
  return items;
}

QStringList TChartPageBinding::TimeSpanListItems() {
  QStringList items;
  for (const TChartTimeSpanRow &row : ChartTimeSpanTable())
    items.append(row.ListItem);
  return items;
}

TChartCurve &TChartPageBinding::Curve() { return *FData.Curves().Items(0); }

void TChartPageBinding::UpdateTimeAxis() {
  const TUpdateBlock block(FData);
  const TChartTimeSpanRow &row = ChartTimeSpanTable()[static_cast<std::size_t>(FChartTimeSpan)];
  TChartAxis &x = FData.XAxis();
  x.GridLines().Clear();
  // An empty store ends the window at the clock's time; otherwise the window ends at the newest
  // record's time.
  const TDateTime max =
      FMeasurements.Empty() ? FClock() : FMeasurements[FMeasurements.Count() - 1].Time;
  x.SetMax(max);
  // Example: with the "1 Stunde" row and the newest record at day 100.5, the window runs from
  // 100.5 - 1/24 to 100.5.
  x.SetMin(max - row.Span);
  x.AddGridLines(row.Divisors, row.Step);
}

void TChartPageBinding::UpdateValueAxis() {
  const TUpdateBlock block(FData);
  const TChartQuantityRow &row = ChartQuantityTable()[FChartQuantity];
  TChartAxis &y = FData.YAxis();
  y.GridLines().Clear();
  y.SetMin(row.Min);
  y.SetMax(row.Max);
  // The switch gets fixed text lines at 0 and 1 and returns early, so SetNumberFormat is not
  // called and the axis keeps its previous format.
  if (FChartQuantity == mqSwitch) {
    const auto addLine = [&y](double value, const QString &text) {
      TChartGridLine *line = y.GridLines().Add();
      line->SetValue(value);
      line->SetLabelKind(lkText);
      line->SetLabelText(text);
    };
    addLine(0, QStringLiteral("offen"));
    addLine(1, QStringLiteral("geschl."));
    return;
  }
  y.GridLines().Clear();
  y.AddGridLines(row.Divisors, row.Step);
  y.SetNumberFormat(row.NumberFormat);
}

void TChartPageBinding::UpdateCurve() {
  const TUpdateBlock block(FData);
  TChartCurvePoints &points = Curve().Points();
  if (FMeasurements.Empty()) {
    RebuildCurve(0);
    return;
  }
  // One record before the window as well, so that the line enters the plot at its left edge.
  const double min = FData.XAxis().Min();
  int first = FMeasurements.Count() - 1;
  // Walks back from the newest record to the last one not later than min, or to record 0. Example:
  // times 1 to 10 at indexes 0 to 9 with min 4.5 stop at index 3, time 4.
  while (first > 0 && FMeasurements[first].Time > min)
    --first;
  // After a poll the window has moved on: the records that left it go from the front, the new
  // ones are added at the end, the thousands in between stay as they are. Anything else (an
  // emptied store, a clock set back, another quantity) builds the curve anew.
  const std::uint64_t firstSerial = FMeasurements.Serial(first);
  const std::uint64_t shownEnd = FCurveFirstSerial + static_cast<std::uint64_t>(FCurveCount);
  // A point count that differs from FCurveCount means the points were changed elsewhere. A
  // firstSerial beyond shownEnd would leave a gap between the kept points and the new records.
  if (!FCurveFollowsStore || FCurveQuantity != FChartQuantity || points.Count() != FCurveCount ||
      firstSerial < FCurveFirstSerial || firstSerial > shownEnd) {
    RebuildCurve(first);
    return;
  }
  points.DeleteFirst(static_cast<int>(firstSerial - FCurveFirstSerial));
  const int count = FMeasurements.Count();
  // The first record not yet shown sits at index shownEnd - Serial(0). Example: the curve shows
  // serials 100 to 149 (shownEnd 150), and the store holds 90 to 150 with first at index 12,
  // serial 102. DeleteFirst(2) drops two points and i runs from 60 to 60, adding serial 150, which
  // leaves 49 points starting at 102.
  for (int i = static_cast<int>(shownEnd - FMeasurements.Serial(0)); i < count; ++i) {
    const TMeasurement &measurement = FMeasurements[i];
    points.Add(measurement.Time, ChartValue(measurement, FChartQuantity));
  }
  FCurveFirstSerial = firstSerial;
  FCurveCount = points.Count();
}

void TChartPageBinding::RebuildCurve(int first) {
  const TUpdateBlock block(FData);
  TChartCurve &curve = Curve();
  curve.Points().Clear();
  // The colour is only set here, so it changes with the quantity when the curve is rebuilt.
  curve.SetColor(ChartQuantityTable()[FChartQuantity].CurveColor);
  for (int i = first; i < FMeasurements.Count(); ++i) {
    const TMeasurement &measurement = FMeasurements[i];
    curve.Points().Add(measurement.Time, ChartValue(measurement, FChartQuantity));
  }
  FCurveFollowsStore = true;
  FCurveQuantity = FChartQuantity;
  // For an empty store, the number the next record will get.
  FCurveFirstSerial = FMeasurements.Serial(first);
  FCurveCount = curve.Points().Count();
}

void TChartPageBinding::UpdateCursorLabels() {
  if (!FCursorLabelKinds)
    return;
  const TUpdateBlock block(FData);
  // The switch's Y read-out is text, which ChartPage fills through FormatSwitchValue; every other
  // quantity reads out as a number.
  FCursorLabelKinds(lkDateTime, FChartQuantity == mqSwitch ? lkText : lkNumber);
}

void TChartPageBinding::UpdateChart() {
  const TUpdateBlock block(FData);
  // A new selection, or a store that was emptied or filled anew: the curve starts over.
  FCurveFollowsStore = false;
  UpdateTimeAxis();
  UpdateValueAxis();
  UpdateCurve();
  UpdateCursorLabels();
}

void TChartPageBinding::UpdateChartAfterPoll() {
  const TUpdateBlock block(FData);
  // The value axis and the cursor read-outs stay as they are, and the curve is only trimmed and
  // extended.
  UpdateTimeAxis();
  UpdateCurve();
}

void TChartPageBinding::UpdateChartAtStart() {
  const TUpdateBlock block(FData);
  UpdateTimeAxis();
  UpdateValueAxis();
  UpdateCursorLabels();
}
