/*
 * Builds cursors from the chart's cursor defaults and replaces a cursor's look while keeping its
 * visibility.
 */
#include "chart/ChartCursor.h"

#include "chart/ChartData.h"

TChartCursor::TChartCursor(const TChartCursors *collection)
    : F(collection->Owner()->CursorDefaults) {}

void TChartCursor::SetLook(const TChartCursorProperties &value) {
  TChartCursorProperties look = value;
  look.Visible = F.Visible;
  Assign(F, look);
}
