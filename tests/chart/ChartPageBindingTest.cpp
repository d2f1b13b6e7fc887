/*
 * Tests TChartPageBinding, which fills a TDrawChart's chart data from a TMeasurements store. It
 * covers the quantity and time-span selections, the axis range, grid and format for each table
 * entry, the curve built from the records in the window plus one leading record, and the cursor
 * label kinds reported through a callback. The fixture fixes the clock at Now and gives the
 * renderer a fixed text measurer. Records are placed relative to Newest. The last tests check that
 * updating the curve in place after a poll draws exactly what a full rebuild draws, comparing both
 * on a fake canvas.
 */
#include "chart_page/ChartPageBinding.h"

#include "chart/AxisScale.h"
#include "chart/DrawChart.h"
#include "chart/FakeCanvas.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// TDateTime counts in days, so one second is this fraction of a day, as the Newest and Now
// constants below show.
constexpr double Second = 1.0 / SecsPerDay;

// 14:23:17.5 on a day: half a second off every grid step, so no line sits on a window edge.
constexpr TDateTime Newest = 45000 + (14 * 3600 + 23 * 60 + 17.5) / SecsPerDay;
// The clock while the store is empty.
constexpr TDateTime Now = 45000 + (9 * 3600 + 5 * 60 + 0.25) / SecsPerDay;

// Each renderer builds its own measurer from this factory.
std::unique_ptr<TChartTextMeasurer> FixedMeasurer() { return std::make_unique<TFixedMeasurer>(); }

// Whole seconds since midnight of a date-time value.
long SecondOfDay(TDateTime value) {
  // For example, 12:00:00 gives 43200. The % 86400 folds a value that rounds up to a full day back
  // to 0.
  return std::lround((value - std::floor(value)) * SecsPerDay) % 86400;
}

// Each quantity is derived from the one value, so whichever quantity is plotted, its value is
// known. SwitchOpen keeps its default.
TMeasurement Record(TDateTime time, double value = 20) {
  TMeasurement m;
  m.Time = time;
  m.Temperature = value;
  m.LightExposure = value * 100;
  m.NoiseExposure = value;
  m.Voltage = value / 10;
  m.Resistance = value * 1000;
  return m;
}

class ChartPageBindingTest : public testing::Test {
protected:
  // Renderer, Store and CursorLabelKinds are declared before Binding, so they are built before the
  // binding is given references to them. The cursor callback stores the two label kinds, and the
  // clock always returns Now.
  ChartPageBindingTest()
      : Renderer(FixedMeasurer), Binding(
                                     Renderer.ChartData(), Store,
                                     [this](TChartLabelKind x, TChartLabelKind y) {
                                       CursorLabelKinds = {x, y};
                                     },
                                     [] { return Now; }) {
    Renderer.SetWidth(800);
    Renderer.SetHeight(400);
  }

  // `count` records `interval` seconds apart, the newest at Newest.
  void Fill(int count, int interval) {
    for (int i = count - 1; i >= 0; --i)
      Store.Add(Record(Newest - i * interval * Second, 20 + i % 7));
  }
  // The selections take effect only when UpdateChart runs.
  void Show(int quantity, int timeSpan) {
    Binding.SetChartQuantity(quantity);
    Binding.SetChartTimeSpan(timeSpan);
    Binding.UpdateChart();
  }

  TChartData &Data() { return Renderer.ChartData(); }
  TChartAxis &X() { return Data().XAxis(); }
  TChartAxis &Y() { return Data().YAxis(); }
  // The binding keeps exactly one curve, as SetsUpTheAxesAndOneCurve checks.
  TChartCurve &Curve() { return *Data().Curves().Items(0); }
  std::vector<TChartGridLine *> Lines(TChartAxis &axis) {
    std::vector<TChartGridLine *> lines;
    axis.GridLines().ForEach([&](TChartGridLine *line) { lines.push_back(line); });
    return lines;
  }

  TDrawChart Renderer;
  TMeasurements Store;
  std::pair<TChartLabelKind, TChartLabelKind> CursorLabelKinds{lkNumber, lkNumber};
  TChartPageBinding Binding;
};

// The constructor alone sets the grid-line defaults of both axes and adds the curve. The selection
// starts at temperature and span index 0.
TEST_F(ChartPageBindingTest, SetsUpTheAxesAndOneCurve) {
  EXPECT_EQ(X().Properties().GridLine.LabelKind, lkDateTime);
  EXPECT_TRUE(X().TicksVisible());
  EXPECT_TRUE(X().LabelsVisible());
  EXPECT_EQ(X().Properties().GridLine.LabelDistance, 70);
  EXPECT_EQ(Y().Properties().GridLine.LabelKind, lkNumber);
  EXPECT_TRUE(Y().TicksVisible());
  EXPECT_TRUE(Y().LabelsVisible());
  EXPECT_EQ(Y().Properties().GridLine.LabelDistance, 20);
  ASSERT_EQ(Data().Curves().Count(), 1);
  EXPECT_EQ(Curve().Properties(), TChartCurveProperties{});
  EXPECT_EQ(Binding.ChartQuantity(), mqTemperature);
  EXPECT_EQ(Binding.ChartTimeSpan(), 0);
}

// The position of each entry is the index that SetChartQuantity and SetChartTimeSpan take: 6
// quantities and 11 spans.
TEST_F(ChartPageBindingTest, TheListsHoldTheTablesInOrder) {
  EXPECT_EQ(TChartPageBinding::QuantityListItems(),
            QStringList({QStringLiteral("Temperatur (T/°C)"), QStringLiteral("Licht (E/lx)"),
                         QStringLiteral("Lärm (L/%)"), QStringLiteral("Spannung (U/V)"),
                         QStringLiteral("Widerstand (R/Ohm)"), QStringLiteral("Schalter")}));
  EXPECT_EQ(TChartPageBinding::TimeSpanListItems(),
            QStringList({QStringLiteral("1 Minute"), QStringLiteral("5 Minuten"),
                         QStringLiteral("15 Minuten"), QStringLiteral("30 Minuten"),
                         QStringLiteral("1 Stunde"), QStringLiteral("3 Stunden"),
                         QStringLiteral("6 Stunden"), QStringLiteral("12 Stunden"),
                         QStringLiteral("24 Stunden"), QStringLiteral("48 Stunden"),
                         QStringLiteral("60 Stunden")}));
}

// Out-of-range indexes throw and leave the previous selection in place.
TEST_F(ChartPageBindingTest, ASelectionOutsideTheTablesIsRefused) {
  EXPECT_THROW(Binding.SetChartQuantity(-1), EInvalidIndex);
  EXPECT_THROW(Binding.SetChartQuantity(6), EInvalidIndex);
  EXPECT_THROW(Binding.SetChartTimeSpan(-1), EInvalidIndex);
  EXPECT_THROW(Binding.SetChartTimeSpan(11), EInvalidIndex);
  EXPECT_EQ(Binding.ChartQuantity(), mqTemperature);
  EXPECT_EQ(Binding.ChartTimeSpan(), 0);
}

// With an empty store, the axis ends at the clock's time and spans the 60 s of index 0 with one
// line per second. The curve stays empty, and the whole update is one renderer change.
TEST_F(ChartPageBindingTest, AtStartTheAxesEndNowAndThereIsNoCurve) {
  int changes = 0;
  Renderer.OnChange = [&](TDrawChart *) { ++changes; };
  Binding.UpdateChartAtStart();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(X().Max(), Now);
  EXPECT_NEAR((X().Max() - X().Min()) * SecsPerDay, 60, 1e-6);
  EXPECT_EQ(X().GridLines().Count(), 60);
  EXPECT_EQ(Y().Min(), -20);
  EXPECT_EQ(Y().Max(), 60);
  EXPECT_EQ(Curve().Points().Count(), 0);
  EXPECT_EQ(CursorLabelKinds, std::make_pair(lkDateTime, lkNumber));
}

// The time axis of every span, 14:23:17.5 being the newest record's time.
struct TTimeSpanCase {
  const char *Name;
  double SpanSeconds;
  long TopStepSeconds; // the lines of the highest level fall on these whole multiples
  int Index;
  int Lines;
  int TopLines;
  // The lines of each lower level fall on these whole multiples and not on the next level's.
  std::vector<long> LowerStepSeconds;
};
void PrintTo(const TTimeSpanCase &c, std::ostream *out) { *out << c.Name; }

class TimeAxisTest : public ChartPageBindingTest,
                     public testing::WithParamInterface<TTimeSpanCase> {};

// Levels are numbered from 0, and the top level's number equals the count of divisors. For
// OneMinute the window runs from 14:22:17.5 to 14:23:17.5. That gives lines on the 60 whole
// seconds from 14:22:18 to 14:23:17, 6 of them on 10 s steps (14:22:20 to 14:23:10). A line at
// 14:23:15 is level 1, because it is on a 5 s step but not a 10 s one.
TEST_P(TimeAxisTest, EndsAtTheNewestRecordWithTheSpansGrid) {
  const TTimeSpanCase &c = GetParam();
  Fill(3, 1);
  Show(mqTemperature, c.Index);
  EXPECT_EQ(X().Max(), Newest);
  EXPECT_NEAR((X().Max() - X().Min()) * SecsPerDay, c.SpanSeconds, 1e-3);

  const std::vector<TChartGridLine *> lines = Lines(X());
  ASSERT_EQ(static_cast<int>(lines.size()), c.Lines);
  EXPECT_GE(lines.front()->Value(), X().Min());
  EXPECT_LE(lines.back()->Value(), X().Max());
  // The level count comes from the binding's own table, so a table with a different number of
  // divisors fails the ASSERT instead of indexing past LowerStepSeconds.
  const std::size_t levels =
      ChartTimeSpanTable()[static_cast<std::size_t>(c.Index)].Divisors.size();
  ASSERT_EQ(c.LowerStepSeconds.size(), levels);
  int topLines = 0;
  for (const TChartGridLine *line : lines) {
    EXPECT_EQ(line->LabelKind(), lkDateTime);
    const auto level = static_cast<std::size_t>(line->Level());
    if (level == levels) {
      ++topLines;
      EXPECT_EQ(SecondOfDay(line->Value()) % c.TopStepSeconds, 0) << line->Value();
    } else {
      // The step of the last lower level is checked against the top step.
      const long next = level + 1 < levels ? c.LowerStepSeconds[level + 1] : c.TopStepSeconds;
      EXPECT_EQ(SecondOfDay(line->Value()) % c.LowerStepSeconds[level], 0) << level;
      EXPECT_NE(SecondOfDay(line->Value()) % next, 0) << level;
    }
  }
  EXPECT_EQ(topLines, c.TopLines);
}

// Name, span, top-level step (both in seconds), list index, lines, lines of the highest level,
// the steps of the lower levels in seconds.
const TTimeSpanCase TimeSpanCases[] = {
    {"OneMinute", 60, 10, 0, 60, 6, {1, 5}},
    {"FiveMinutes", 300, 60, 1, 60, 5, {5, 15, 30}},
    {"FifteenMinutes", 900, 120, 2, 30, 7, {30, 60}},
    {"ThirtyMinutes", 1800, 240, 3, 30, 7, {60, 120}},
    {"OneHour", 3600, 600, 4, 24, 6, {150, 300}},
    {"ThreeHours", 10800, 1800, 5, 36, 6, {300, 900}},
    {"SixHours", 21600, 3600, 6, 24, 6, {900, 1800}},
    {"TwelveHours", 43200, 7200, 7, 24, 6, {1800, 3600}},
    {"TwentyFourHours", 86400, 14400, 8, 24, 6, {3600, 7200}},
    {"FortyEightHours", 172800, 43200, 9, 48, 4, {3600, 10800, 21600}},
    {"SixtyHours", 216000, 43200, 10, 60, 5, {3600, 10800, 21600}},
};
INSTANTIATE_TEST_SUITE_P(Spans, TimeAxisTest, testing::ValuesIn(TimeSpanCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// Spans 8, 9 and 10 are the 24, 48 and 60 hour entries. MakeLabelTexts fills Layout.LabelString,
// and every label must be a bare H:MM:SS time with no date, even where the window covers more than
// one day.
TEST_F(ChartPageBindingTest, TimeLabelsShowOnlyTheTimeOfDayAlsoOverSeveralDays) {
  Fill(3, 1);
  const QRegularExpression timeOfDay(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d$"));
  for (const int span : {8, 9, 10}) {
    Show(mqTemperature, span);
    MakeLabelTexts(X());
    QStringList labels;
    for (const TChartGridLine *line : Lines(X())) {
      EXPECT_TRUE(timeOfDay.match(line->Layout.LabelString).hasMatch())
          << line->Layout.LabelString.toStdString();
      labels.append(line->Layout.LabelString);
    }
    EXPECT_TRUE(labels.contains(QStringLiteral("12:00:00")));
    // Over more than a day the same clock time comes again, with the same label.
    if (span > 8) {
      EXPECT_GE(labels.count(QStringLiteral("12:00:00")), 2) << span;
    }
  }
}

// The value axis of every quantity.
struct TValueAxisCase {
  const char *Name;
  TMeasuredQuantity Quantity;
  int Lines;
  double Min;
  double Max;
  std::vector<double> TopValues; // the lines of the highest level
  QString NumberFormat;
  // The lines of each lower level fall on whole multiples of its step and not on the next's.
  std::vector<double> LowerSteps;
};
void PrintTo(const TValueAxisCase &c, std::ostream *out) { *out << c.Name; }

class ValueAxisTest : public ChartPageBindingTest,
                      public testing::WithParamInterface<TValueAxisCase> {};

// Level 3 is the top level, and LowerSteps covers levels 0 to 2. Level 2 is checked against the
// spacing of the top values. For Temperature, 15 is level 1 (a multiple of 5 but not of 10), and
// 30 is level 2 (a multiple of 10 but not of 20).
TEST_P(ValueAxisTest, TakesTheQuantitysRangeGridAndFormat) {
  const TValueAxisCase &c = GetParam();
  // From the switch's text lines, so that nothing of them may stay behind.
  Show(mqSwitch, 0);
  Show(c.Quantity, 0);
  EXPECT_EQ(Y().Min(), c.Min);
  EXPECT_EQ(Y().Max(), c.Max);
  const std::vector<TChartGridLine *> lines = Lines(Y());
  ASSERT_EQ(static_cast<int>(lines.size()), c.Lines);
  EXPECT_EQ(lines.front()->Value(), c.Min);
  // The first line must match the minimum exactly, while the last is compared within a few units
  // in the last place.
  EXPECT_DOUBLE_EQ(lines.back()->Value(), c.Max);
  ASSERT_EQ(c.LowerSteps.size(), 3U);
  // The test compares the ratio to the nearest whole number within 1e-9 instead of using fmod,
  // which would misjudge values such as 0.75 on a 0.25 step.
  const auto onMultipleOf = [](double value, double step) {
    return std::fabs(value / step - std::round(value / step)) < 1e-9;
  };
  std::vector<double> top;
  for (const TChartGridLine *line : lines) {
    EXPECT_EQ(line->LabelKind(), lkNumber);
    EXPECT_EQ(line->NumberFormat(), c.NumberFormat);
    const auto level = static_cast<std::size_t>(line->Level());
    if (level == 3) {
      top.push_back(line->Value());
    } else {
      const double next = level < 2 ? c.LowerSteps[level + 1] : c.TopValues[1] - c.TopValues[0];
      EXPECT_TRUE(onMultipleOf(line->Value(), c.LowerSteps[level])) << line->Value();
      EXPECT_FALSE(onMultipleOf(line->Value(), next)) << line->Value();
    }
  }
  EXPECT_EQ(top, c.TopValues);
}

// Lines equals (Max - Min) / LowerSteps[0] + 1. For example, Voltage gives 4 / 0.25 + 1 = 17 and
// Light gives 10000 / 250 + 1 = 41.
const TValueAxisCase ValueAxisCases[] = {
    {"Temperature",
     mqTemperature,
     81,
     -20,
     60,
     {-20, 0, 20, 40, 60},
     QStringLiteral("0"),
     {1, 5, 10}},
    {"LightExposure",
     mqLightExposure,
     41,
     0,
     10000,
     {0, 2000, 4000, 6000, 8000, 10000},
     QStringLiteral("0"),
     {250, 500, 1000}},
    {"NoiseExposure",
     mqNoiseExposure,
     101,
     0,
     100,
     {0, 20, 40, 60, 80, 100},
     QStringLiteral("0"),
     {1, 5, 10}},
    {"Voltage", mqVoltage, 17, 0, 4, {0, 2, 4}, QStringLiteral("0.00"), {0.25, 0.5, 1}},
    {"Resistance",
     mqResistance,
     41,
     0,
     100000,
     {0, 20000, 40000, 60000, 80000, 100000},
     QStringLiteral("0"),
     {2500, 5000, 10000}},
};
INSTANTIATE_TEST_SUITE_P(Quantities, ValueAxisTest, testing::ValuesIn(ValueAxisCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// The switch axis runs from -0.2 to 1.2 and has only the two text lines at 0 and 1. The "0.00"
// checked at the end is the format left by the Voltage axis shown first, so the switch does not
// overwrite it.
TEST_F(ChartPageBindingTest, TheSwitchAxisHasOnlyItsTwoTextLines) {
  Show(mqVoltage, 0);
  Show(mqSwitch, 0);
  EXPECT_EQ(Y().Min(), -0.2);
  EXPECT_EQ(Y().Max(), 1.2);
  const std::vector<TChartGridLine *> lines = Lines(Y());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->Value(), 0);
  EXPECT_EQ(lines[0]->LabelKind(), lkText);
  EXPECT_EQ(lines[0]->LabelText(), QStringLiteral("offen"));
  EXPECT_EQ(lines[1]->Value(), 1);
  EXPECT_EQ(lines[1]->LabelKind(), lkText);
  EXPECT_EQ(lines[1]->LabelText(), QStringLiteral("geschl."));
  MakeLabelTexts(Y());
  EXPECT_EQ(lines[0]->Layout.LabelString, QStringLiteral("offen"));
  EXPECT_EQ(lines[1]->Layout.LabelString, QStringLiteral("geschl."));
  // The axis keeps the format it had.
  EXPECT_EQ(Y().Properties().GridLine.NumberFormat, QStringLiteral("0.00"));
}

// What one record puts on the curve of each quantity, and in which colour.
struct TPlottedValueCase {
  const char *Name;
  TMeasuredQuantity Quantity;
  TColor Color;
  TMeasurement Record;
  double Y;
};
void PrintTo(const TPlottedValueCase &c, std::ostream *out) { *out << c.Name; }

class PlottedValueTest : public ChartPageBindingTest,
                         public testing::WithParamInterface<TPlottedValueCase> {};

// Only the record's time is overridden, so the single point lies at Newest, and its Y comes from
// the case's quantity.
TEST_P(PlottedValueTest, PlotsTheQuantitysValueInItsColour) {
  const TPlottedValueCase &c = GetParam();
  TMeasurement record = c.Record;
  record.Time = Newest;
  Store.Add(record);
  Show(c.Quantity, 0);
  ASSERT_EQ(Curve().Points().Count(), 1);
  EXPECT_EQ(Curve().Points()[0]->X(), Newest);
  EXPECT_EQ(Curve().Points()[0]->Y(), c.Y);
  EXPECT_EQ(Curve().Color(), c.Color);
}

TMeasurement Values(double temperature, double light, double noise, double voltage,
                    double resistance, bool switchOpen) {
  TMeasurement m;
  m.Temperature = temperature;
  m.LightExposure = light;
  m.NoiseExposure = noise;
  m.Voltage = voltage;
  m.Resistance = resistance;
  m.SwitchOpen = switchOpen;
  return m;
}

// OpenCircuitAtTheTop shows that a resistance of -1 is plotted at 100000, the top of the
// resistance axis. The switch is plotted as 1 when closed and 0 when open.
const TPlottedValueCase PlottedValueCases[] = {
    {"Temperature", mqTemperature, 255, Values(-3.5, 1, 2, 3, 4, false), -3.5},
    {"LightExposure", mqLightExposure, 32896, Values(1, 812.5, 2, 3, 4, false), 812.5},
    {"NoiseExposure", mqNoiseExposure, 32768, Values(1, 2, 47.5, 3, 4, false), 47.5},
    {"Voltage", mqVoltage, 16711935, Values(1, 2, 3, 3.75, 4, false), 3.75},
    {"Resistance", mqResistance, 8421376, Values(1, 2, 3, 4, 4711.5, false), 4711.5},
    {"OpenCircuitAtTheTop", mqResistance, 8421376, Values(1, 2, 3, 4, -1, false), 100000},
    {"SwitchClosedIsOne", mqSwitch, 8388608, Values(1, 2, 3, 4, 5, false), 1},
    {"SwitchOpenIsZero", mqSwitch, 8388608, Values(1, 2, 3, 4, 5, true), 0},
};
INSTANTIATE_TEST_SUITE_P(Quantities, PlottedValueTest, testing::ValuesIn(PlottedValueCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// The records are 0, 7, ..., 56 s older than Newest, which is 9 records inside the 60 s window.
// The 63 s record, at store index 20 since index = 29 - i and age = 7 i with i = 9, leads in and
// makes 10 points.
TEST_F(ChartPageBindingTest, TheCurveStartsOneRecordBeforeTheWindow) {
  Fill(30, 7); // 203 seconds
  Show(mqTemperature, 0);
  // The window starts 60 s before the newest record; the record 63 s before it leads in.
  ASSERT_EQ(Curve().Points().Count(), 10);
  EXPECT_NEAR((Newest - Curve().Points()[0]->X()) * SecsPerDay, 63, 1e-3);
  EXPECT_EQ(Curve().Points()[9]->X(), Newest);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Curve().Points()[i]->Y(), Store[20 + i].Temperature);
}

// Span index 1 is 300 s, and the five records cover only 28 s. With no record before the window,
// the curve starts at the oldest record.
TEST_F(ChartPageBindingTest, AStoreShorterThanTheWindowIsDrawnFromItsOldestRecord) {
  Fill(5, 7);
  Show(mqTemperature, 1);
  ASSERT_EQ(Curve().Points().Count(), 5);
  EXPECT_EQ(Curve().Points()[0]->X(), Store[0].Time);
}

// A single point gives a curve that cannot be drawn and no polyline. A second record arriving
// through a poll makes it one polyline.
TEST_F(ChartPageBindingTest, OneRecordGivesOnePointAndNoLine) {
  Fill(1, 1);
  Show(mqTemperature, 0);
  ASSERT_EQ(Curve().Points().Count(), 1);
  TFakeCanvas canvas(800, 400);
  Renderer.Draw(canvas);
  EXPECT_FALSE(Curve().Layout.Drawable);
  EXPECT_TRUE(canvas.Polylines.empty());

  Store.Add(Record(Newest + 1 * Second));
  Binding.UpdateChartAfterPoll();
  TFakeCanvas again(800, 400);
  Renderer.Draw(again);
  EXPECT_TRUE(Curve().Layout.Drawable);
  EXPECT_EQ(again.Polylines.size(), 1u);
}

// 3600 records 60 s apart cover 3599 × 60 = 215940 s, just inside the 216000 s of span 10. So
// every record is a point inside the window, and the layout's indexes run 0 to 3599.
TEST_F(ChartPageBindingTest, AFullStoreAtSixtySecondsIsVisibleWholeOverSixtyHours) {
  Fill(MaxMeasurements, 60);
  ASSERT_EQ(Store.Count(), 3600);
  Show(mqTemperature, 10);
  ASSERT_EQ(Curve().Points().Count(), 3600);
  EXPECT_EQ(Curve().Points()[0]->X(), Store[0].Time);
  Renderer.EnsureLayout();
  EXPECT_TRUE(Curve().Layout.Drawable);
  EXPECT_EQ(Curve().Layout.FirstIndex, 0);
  EXPECT_EQ(Curve().Layout.LastIndex, 3599);
  for (const TChartCurvePoint *point : Curve().Layout.Sorted)
    ASSERT_TRUE(point->Inside) << point->X();
}

// A poll moves the time axis and appends the new record. It does not apply the pending quantity
// change, so the value axis keeps the temperature range and grid.
TEST_F(ChartPageBindingTest, APollMovesTheWindowAndTheCurveButNotTheValueAxis) {
  Fill(60, 1);
  Show(mqTemperature, 0);
  const int lines = Y().GridLines().Count();
  // A changed selection without UpdateChart, as nothing but the lists would change it.
  Binding.SetChartQuantity(mqVoltage);
  Store.Add(Record(Newest + 1 * Second, 30));
  int changes = 0;
  Renderer.OnChange = [&](TDrawChart *) { ++changes; };
  Binding.UpdateChartAfterPoll();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(X().Max(), Newest + 1 * Second);
  EXPECT_EQ(Curve().Points()[Curve().Points().Count() - 1]->X(), Newest + 1 * Second);
  EXPECT_EQ(Y().Max(), 60);
  EXPECT_EQ(Y().GridLines().Count(), lines);
}

// Show makes three calls, but the renderer reports a single change.
TEST_F(ChartPageBindingTest, UpdateChartIsOneChangeOfTheChart) {
  Fill(100, 1);
  int changes = 0;
  Renderer.OnChange = [&](TDrawChart *) { ++changes; };
  Show(mqResistance, 2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Y().Max(), 100000);
  EXPECT_EQ(Curve().Color(), 8421376u);
}

// The kinds are reset to lkText before each Show, so a callback that is not called leaves a wrong
// pair.
TEST_F(ChartPageBindingTest, TheCursorReadsTheSwitchAsTextAndEverythingElseAsANumber) {
  for (const TMeasuredQuantity quantity : AllMeasuredQuantities) {
    CursorLabelKinds = {lkText, lkText};
    Show(quantity, 0);
    EXPECT_EQ(CursorLabelKinds,
              std::make_pair(lkDateTime, quantity == mqSwitch ? lkText : lkNumber))
        << int(quantity);
  }
}

// What the renderer draws, as far as the fake canvas tells pictures apart.
struct TPicture {
  std::vector<TColor> Pixels;
  std::vector<std::vector<TChartPoint>> Polylines;
  std::vector<QString> Texts;
  bool operator==(const TPicture &) const = default;
};

// Draws on a new canvas of the renderer's size and collects the pixels row by row, so two pictures
// compare equal only when every pixel, polyline and text matches.
TPicture Draw(TDrawChart &renderer) {
  TFakeCanvas canvas(renderer.Width(), renderer.Height());
  renderer.Draw(canvas);
  TPicture picture{{}, canvas.Polylines, canvas.Texts};
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      picture.Pixels.push_back(canvas.GetPixel(x, y));
  return picture;
}

// Reads the points straight from the data, so mismatched points are reported apart from any
// difference in the pixels.
std::vector<std::pair<double, double>> CurvePoints(TDrawChart &renderer) {
  std::vector<std::pair<double, double>> points;
  renderer.ChartData().Curves().Items(0)->Points().ForEach(
      [&](const TChartCurvePoint *point) { points.emplace_back(point->X(), point->Y()); });
  return points;
}

// After a poll the curve is brought up to date in place (the new record added, the records
// that left the window or the store dropped from the front). Whatever the span, the picture
// must be the one a full rebuild draws: while the store fills, when it starts to drop its
// oldest records at 3600, after the clock was set back and after the store was emptied.
TEST(ChartAfterPollTest, TheCurveFollowsThePollsAsAFullRebuildDrawsIt) {
  const struct {
    int Interval; // seconds between records
    int Span;
  } cases[] = {{1, 0}, {1, 2}, {1, 4}, {1, 10}, {61, 8}, {61, 10}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "interval " << c.Interval << " s, span " << c.Span);
    TMeasurements store;
    TDrawChart following(FixedMeasurer);
    TDrawChart rebuilt(FixedMeasurer);
    // Both bindings share one store. Neither has a cursor callback, and both read the same fixed
    // clock.
    TChartPageBinding followingBinding(following.ChartData(), store, {}, [] { return Now; });
    TChartPageBinding rebuiltBinding(rebuilt.ChartData(), store, {}, [] { return Now; });
    for (TDrawChart *renderer : {&following, &rebuilt}) {
      renderer->SetWidth(240);
      renderer->SetHeight(120);
    }
    followingBinding.SetChartTimeSpan(c.Span);
    rebuiltBinding.SetChartTimeSpan(c.Span);
    TDateTime time = Newest;
    int serial = 0;
    // Each poll adds one record, updates one chart in place and rebuilds the other. Points and
    // pictures must then match exactly.
    const auto poll = [&](TDateTime at) {
      // Values follow a sine so that consecutive points differ and a point out of place changes
      // the picture.
      store.Add(Record(at, 20 + 15 * std::sin(serial++ * 0.05)));
      followingBinding.UpdateChartAfterPoll();
      rebuiltBinding.UpdateChart();
      ASSERT_EQ(CurvePoints(following), CurvePoints(rebuilt)) << store.Count() << " records";
      ASSERT_TRUE(Draw(following) == Draw(rebuilt)) << store.Count() << " records";
    };
    // This stops 3 records short of the store's limit, so the first three polls fill it and the
    // last three make it drop its oldest records.
    for (int i = 0; i < MaxMeasurements - 3; ++i) {
      store.Add(Record(time, 20 + 15 * std::sin(serial++ * 0.05)));
      time += c.Interval * Second;
    }
    // Only the following chart is built here. The rebuilt one is first built by the first poll.
    followingBinding.UpdateChart();
    for (int i = 0; i < 6; ++i, time += c.Interval * Second)
      poll(time);
    // The clock set back by a few records, then on again.
    time -= 5 * c.Interval * Second;
    for (int i = 0; i < 3; ++i, time += c.Interval * Second)
      poll(time);
    // After the store is emptied, the following chart must start again from a single record.
    store.Clear();
    for (int i = 0; i < 3; ++i, time += c.Interval * Second)
      poll(time);
  }
}

// Any value below 0.5 reads as open, including the axis minimum of -0.2. A value of 0.5 or more
// reads as closed.
TEST(ChartPageFormat, TheSwitchReadsClosedFromOneHalfUp) {
  const std::pair<double, const char *> cases[] = {
      {0, "offen"}, {0.4999, "offen"}, {-0.2, "offen"}, {0.5, "geschl."}, {1, "geschl."}};
  for (const auto &[value, text] : cases)
    EXPECT_EQ(FormatSwitchValue(value), QString::fromUtf8(text)) << value;
}

} // namespace
