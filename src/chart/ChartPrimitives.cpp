/*
 * Low-level drawing helpers for the chart renderer, each built only from TChartCanvas calls.
 * DrawStyledLine cuts its rectangle into pieces and paints each through FillRectPrimitive. The
 * arrowhead routines stack one-pixel lines into a stepped triangle as long as ArrowheadLength.
 * RotateCounterClockwise turns a bitmap for upward text.
 */
#include "chart/ChartPrimitives.h"

#include "chart/ChartCanvas.h"

void FillRectPrimitive(TChartCanvas &canvas, TColor color, const TChartRect &rect) {
  const int w = rect.Width();
  const int h = rect.Height();
  // Line leaves out its end point, so using Right or Bottom as the end paints exactly w or h
  // pixels of the exclusive rectangle.
  if (h == 1 && w > 1)
    canvas.Line({rect.Left, rect.Top}, {rect.Right, rect.Top}, color);
  else if (w == 1 && h >= 2)
    canvas.Line({rect.Left, rect.Top}, {rect.Left, rect.Bottom}, color);
  else if (w > 1 && h > 1)
    canvas.FillRect(rect, color);
  else if (w == 1 && h == 1)
    canvas.SetPixel(rect.Left, rect.Top, color);
}

void DrawStyledLine(TChartCanvas &canvas, const TChartRect &rect, TColor color,
                    TChartLineStyle style, TLineDirection direction) {
  if (style == lsSolid) {
    FillRectPrimitive(canvas, color, rect);
    return;
  }
  const bool horizontal = direction == TLineDirection::Horizontal;
  const int t = (horizontal ? rect.Height() : rect.Width()) + 1;
  // Segment k runs along the line from `start` to `start + length(k)`.
  const auto length = [style, t](int k) {
    switch (style) {
    case lsDash: return 3 * t;
    case lsDot: return t;
    default: return k % 2 == 0 ? 3 * t : t;
    }
  };
  const int begin = horizontal ? rect.Left : rect.Top;
  const int end = horizontal ? rect.Right : rect.Bottom;
  const auto paint = [&](int from, int to) {
    if (horizontal)
      FillRectPrimitive(canvas, color, {from, rect.Top, to, rect.Bottom});
    else
      FillRectPrimitive(canvas, color, {rect.Left, from, rect.Right, to});
  };

  int start = begin;
  // Every segment but the first is preceded by a gap of t, and a segment running past the end is
  // cut there. Example: dashes on a rect 20 wide and 1 high give t = 2 and paint 0..6, 8..14 and
  // 16..20.
  for (int k = 0;; ++k) {
    if (k > 0) {
      start += t;
      if (start >= end)
        break;
    }
    int stop = start + length(k);
    const bool last = stop > end;
    if (last)
      stop = end;
    paint(start, stop);
    if (last)
      break;
    start = stop;
  }
}

int ArrowFactor(TChartArrowLength length) {
  switch (length) {
  case arShort: return 1;
  case arMedium: return 2;
  case arLong: return 3;
  }
  // Reached only for a value outside the three lengths.
  return 1;
}

int ArrowheadLength(int size, TChartArrowLength length) {
  return (size + 1) / 2 * ArrowFactor(length);
}

void DrawXArrowhead(TChartCanvas &canvas, TChartPoint origin, int size, TChartArrowLength length,
                    TColor color) {
  const int k = ArrowFactor(length);
  int x = origin.X;
  int y = origin.Y;
  // Each step narrows the column by one pixel at the top and one at the bottom, repeated k times.
  // Size 11 with arLong gives 6 steps of 3 columns, which is 18, the same as ArrowheadLength.
  for (int n = size; n > 0; n -= 2) {
    for (int i = 0; i < k; ++i)
      canvas.Line({x + i, y}, {x + i, y + n}, color);
    x += k;
    y += 1;
  }
}

void DrawYArrowhead(TChartCanvas &canvas, TChartPoint origin, int size, TChartArrowLength length,
                    TColor color) {
  const int k = ArrowFactor(length);
  int x = origin.X;
  int row = origin.Y;
  // The same stepped shape pointing up: each step draws k rows, and the next step starts one pixel
  // further right.
  for (int n = size; n > 0; n -= 2) {
    for (int i = 0; i < k; ++i) {
      canvas.Line({x, row}, {x + n, row}, color);
      --row;
    }
    x += 1;
  }
}

std::unique_ptr<TChartBitmap> RotateCounterClockwise(TChartCanvas &canvas, TChartBitmap &source) {
  const int w = source.Width();
  const int h = source.Height();
  std::unique_ptr<TChartBitmap> rotated = canvas.CreateBitmap(h, w);
  const TChartPoint corners[3] = {{0, w}, {0, 0}, {h, w}};
  // When the canvas cannot do the transfer, the pixels are copied one by one instead.
  if (!rotated->Canvas().TransformBitmap(corners, source)) {
    TChartCanvas &from = source.Canvas();
    TChartCanvas &to = rotated->Canvas();
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < h; ++x)
        to.SetPixel(x, y, from.GetPixel(w - 1 - y, x));
  }
  return rotated;
}
