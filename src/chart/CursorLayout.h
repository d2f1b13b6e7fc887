#pragma once

#include "chart/ChartTypes.h"

class TChartAxis;
class TChartTextMeasurer;
class TChartCursor;

// Places a visible cursor's two lines and its read-out box inside the plot rectangle. The box
// goes to the cursor's BoxCorner; when it does not fit there and AutoCorner is on it flips to
// the opposite side, and otherwise slides along the edge. A box that fits nowhere is not shown.
// Needs the axes' scales.
void LayoutCursor(TChartCursor &cursor, const TChartAxis &xAxis, const TChartAxis &yAxis,
                  const TChartRect &plot, TChartTextMeasurer &measuringCanvas);

// The box of width w and height h at a corner of the crossing of the two line rectangles.
TChartRect CursorBoxAt(TChartCorner corner, int w, int h, const TChartRect &horzLine,
                       const TChartRect &vertLine, int distanceX, int distanceY);
