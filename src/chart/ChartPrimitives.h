#pragma once

#include "chart/ChartTypes.h"

#include <memory>

class TChartBitmap;
class TChartCanvas;

// Paints exactly the pixels of the rectangle: a one-pixel row or column as a line, a larger
// area as a fill, a single pixel as a pixel, an empty rectangle not at all.
void FillRectPrimitive(TChartCanvas &canvas, TColor color, const TChartRect &rect);

enum class TLineDirection { Horizontal, Vertical };

// A line filling the rectangle, solid or broken into dashes and dots. With T the line's
// thickness + 1, a dash is 3T long, a dot T, every gap T; dash-dot starts with a dash.
void DrawStyledLine(TChartCanvas &canvas, const TChartRect &rect, TColor color,
                    TChartLineStyle style, TLineDirection direction);

// Arrowhead length factor of the three arrow lengths: 1, 2, 3.
int ArrowFactor(TChartArrowLength length);
// Length of an arrowhead along its axis: (size + 1) div 2 times the factor.
int ArrowheadLength(int size, TChartArrowLength length);
// Arrowhead of the X axis pointing right, from its origin (the upper-left corner of its base).
void DrawXArrowhead(TChartCanvas &canvas, TChartPoint origin, int size, TChartArrowLength length,
                    TColor color);
// Arrowhead of the Y axis pointing up, from its origin (the left end of its base).
void DrawYArrowhead(TChartCanvas &canvas, TChartPoint origin, int size, TChartArrowLength length,
                    TColor color);

// The bitmap turned by 90 degrees counter-clockwise (text reading upward): w x h becomes h x w,
// destination pixel (x, y) taking source pixel (w - 1 - y, x). Uses the canvas' parallelogram
// transfer, pixel by pixel where the canvas cannot do that.
std::unique_ptr<TChartBitmap> RotateCounterClockwise(TChartCanvas &canvas, TChartBitmap &source);
