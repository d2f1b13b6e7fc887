#pragma once

#include "acquisition/MeasurementStore.h"
#include "chart/ChartData.h"
#include "support/DateTime.h"
#include "support/Exceptions.h"
#include "support/MeasuredQuantity.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// How the chart shows one quantity: the value axis, its grid and the curve's colour.
struct TChartQuantityRow {
  QString ListItem;
  double Min = 0;
  double Max = 0;
  double Step = 0; // 0: no regular grid (the switch has its two fixed lines)
  std::vector<int> Divisors;
  QString NumberFormat; // empty: the axis keeps its format
  TColor CurveColor = clRed;
};

// One choice of the time-span list; span and step in days.
struct TChartTimeSpanRow {
  QString ListItem;
  double Span = 0;
  double Step = 0;
  std::vector<int> Divisors;
};

inline constexpr int ChartTimeSpanCount = 11;

// Both indexed by the list's item index (the quantity table by TMeasuredQuantity).
const std::array<TChartQuantityRow, MeasuredQuantityCount> &ChartQuantityTable();
const std::array<TChartTimeSpanRow, ChartTimeSpanCount> &ChartTimeSpanTable();

// The plotted value of a record: an open circuit (-1) at the top of the resistance axis, the
// switch as 1 when closed and 0 when open, every other quantity as measured.
double ChartValue(const TMeasurement &measurement, TMeasuredQuantity quantity);
// The cursor's read-out of the switch: "geschl." from 0.5 up, "offen" below.
QString FormatSwitchValue(double value);

// Binds a chart model to the measurement store: one quantity over one time span that ends at
// the newest record. It needs no window; the "Diagramm" page owns one for its chart control
// and forwards the list changes and the refreshes to it.
class TChartPageBinding {
public:
  // Hands the cursor read-out kinds (X, Y) to the chart control, which keeps them for its
  // tracking cursor.
  using TCursorLabelKinds = std::function<void(TChartLabelKind x, TChartLabelKind y)>;
  using TClock = std::function<TDateTime()>;

  // Sets up the axes and adds the one curve. The clock gives the end of the time axis while
  // the store is empty.
  TChartPageBinding(TChartData &data, const TMeasurements &measurements,
                    TCursorLabelKinds cursorLabelKinds, TClock clock = NowDateTime);

  TMeasuredQuantity ChartQuantity() const { return FChartQuantity; }
  int ChartTimeSpan() const { return FChartTimeSpan; }
  // Only the selection; UpdateChart shows it. Both raise EInvalidIndex outside their table.
  void SetChartQuantity(int index);
  void SetChartTimeSpan(int index);

  // The list items in table order.
  static QStringList QuantityListItems();
  static QStringList TimeSpanListItems();

  // Each in an update block of its own.
  void UpdateTimeAxis();
  void UpdateValueAxis();
  void UpdateCurve();
  void UpdateCursorLabels();

  // Everything for the current selection, in one update block.
  void UpdateChart();
  // After a stored poll: the time window moves to the newest record and the curve follows; the
  // value axis stays. One update block, so the chart lays out and repaints once.
  void UpdateChartAfterPoll();
  // When the window is built: the axes and read-outs, no curve (the store is empty then).
  void UpdateChartAtStart();

private:
  TChartCurve &Curve();
  // Rebuilds the curve from the store's records from first on.
  void RebuildCurve(int first);

  TChartData &FData;
  const TMeasurements &FMeasurements;
  TCursorLabelKinds FCursorLabelKinds;
  TClock FClock;
  TMeasuredQuantity FChartQuantity = mqTemperature;
  int FChartTimeSpan = 0;
  // Which records the curve shows, by their serial numbers in the store, so that a poll only
  // adds the new record and drops those that left the window. Valid while FCurveFollowsStore.
  bool FCurveFollowsStore = false;
  TMeasuredQuantity FCurveQuantity = mqTemperature;
  std::uint64_t FCurveFirstSerial = 0;
  int FCurveCount = 0;
};
