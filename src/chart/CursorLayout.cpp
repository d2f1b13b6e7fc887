/*
 * Works out where a cursor's two lines and its read-out box go inside the plot rectangle, and
 * fills the cursor's Layout with them. LayoutCursor converts the cursor's values to pixels,
 * formats and measures the labels, and sizes the box from them. It then hands that size to
 * TBoxPlacement, whose Place runs four edge steps (left, right, top, bottom) that flip or slide
 * the box until it fits. CursorBoxAt gives the box's unmoved position at a corner, both for the
 * start and after each flip. A box that still does not fit leaves both labels hidden.
 */
#include "chart/CursorLayout.h"

#include "chart/AxisScale.h"
#include "chart/ChartCanvas.h"
#include "chart/ChartCursor.h"

#include <algorithm>
#include <optional>

// The box keeps distanceX clear of the vertical line and distanceY clear of the horizontal one.
// Example: a vertical line {100..103}, distanceX 4 and w 50 give Left 107 and Right 157 for a
// right corner, and Right 96 and Left 46 for a left one.
TChartRect CursorBoxAt(TChartCorner corner, int w, int h, const TChartRect &horzLine,
                       const TChartRect &vertLine, int distanceX, int distanceY) {
  TChartRect box;
  if (corner == ccUpperRight || corner == ccLowerRight) {
    box.Left = vertLine.Right + distanceX;
    box.Right = box.Left + w;
  } else {
    box.Right = vertLine.Left - distanceX;
    box.Left = box.Right - w;
  }
  if (corner == ccUpperRight || corner == ccUpperLeft) {
    box.Bottom = horzLine.Top - distanceY;
    box.Top = box.Bottom - h;
  } else {
    box.Top = horzLine.Bottom + distanceY;
    box.Bottom = box.Top + h;
  }
  return box;
}

namespace {

// Where the box sits and whether it stays; the four placement steps below work on it.
class TBoxPlacement {
public:
  // P is kept as a reference to the cursor's properties, so the cursor must outlive the placement;
  // the box starts at the configured BoxCorner.
  TBoxPlacement(const TChartCursor &cursor, const TChartRect &plot, int w, int h)
      : P(cursor.Properties()), Corner(P.BoxCorner), FPlot(plot), FW(w), FH(h),
        FHorz(cursor.Layout.HorzLineRect), FVert(cursor.Layout.VertLineRect) {
    Box = BoxFor(Corner);
  }

  // Each edge test counts the box margin as part of the box, so a box fits only with its margin
  // still inside the plot.
  bool OutLeft() const { return Box.Left - P.BoxMarginX < FPlot.Left; }
  bool OutRight() const { return FPlot.Right < Box.Right + P.BoxMarginX; }
  bool OutTop() const { return Box.Top - P.BoxMarginY < FPlot.Top; }
  bool OutBottom() const { return FPlot.Bottom < Box.Bottom + P.BoxMarginY; }
  bool FitsX() const { return !OutLeft() && !OutRight(); }
  bool FitsY() const { return !OutTop() && !OutBottom(); }

  // One placement step for one edge. `flips` maps a corner to the one on the other side of the
  // line (or to itself); `slides` tells which corners may slide without AutoCorner.
  template <typename TOut, typename TFlip, typename TSlides, typename TSlide, typename TFits>
  void Step(bool vertical, TOut out, TFlip flip, TSlides slides, TSlide slide, TFits fits) {
    // A step acts only while every earlier step left the box fitting and this edge is crossed;
    // once a step fails, Fits stays false and the remaining steps return at once.
    if (!Fits || !out())
      return;
    Fits = false;
    bool flipped = false;
    // With AutoCorner the box flips first and slides only if it still crosses this same edge; a
    // corner with no opposite here, which flip returns unchanged, goes straight to the slide.
    if (P.AutoCorner) {
      const TChartCorner other = flip(Corner);
      if (other != Corner) {
        Corner = other;
        flipped = true;
        // A flip moves the box across one line only: a slide along the other edge stays.
        const TChartRect fresh = BoxFor(Corner);
        if (vertical) {
          Box.Top = fresh.Top;
          Box.Bottom = fresh.Bottom;
        } else {
          Box = fresh;
        }
        // fits checks only this step's axis; the other axis is left to its own steps.
        Fits = fits();
      }
      if (!Fits && out()) {
        slide();
        Fits = fits();
      }
    } else if (slides(Corner)) {
      slide();
      Fits = fits();
    }
    // Settled is set only when a flip was needed and it made the box fit on this axis.
    if (flipped && Fits)
      Settled = Corner;
  }

  void Place() {
    // Example: plot {0,0,400,300}, margin 2, vertical line {10..11}, distanceX 4, w 60 at
    // ccUpperLeft. Left -54 crosses the left edge, and the flip to ccUpperRight gives Left 15 and
    // Right 75. Since 13 >= 0 and 77 <= 400 the box fits, and ccUpperRight is settled.
    Step(
        false, [this] { return OutLeft(); },
        [](TChartCorner c) {
          return c == ccUpperLeft ? ccUpperRight : c == ccLowerLeft ? ccLowerRight : c;
        },
        [](TChartCorner c) { return c == ccUpperRight || c == ccLowerRight; },
        [this] { MoveTo(FPlot.Left + P.BoxMarginX, Box.Top); }, [this] { return FitsX(); });
    Step(
        false, [this] { return OutRight(); },
        [](TChartCorner c) {
          return c == ccUpperRight ? ccUpperLeft : c == ccLowerRight ? ccLowerLeft : c;
        },
        [](TChartCorner c) { return c == ccUpperLeft || c == ccLowerLeft; },
        [this] { MoveTo(FPlot.Right - P.BoxMarginX - FW, Box.Top); }, [this] { return FitsX(); });
    Step(
        true, [this] { return OutTop(); },
        [](TChartCorner c) {
          return c == ccUpperRight ? ccLowerRight : c == ccUpperLeft ? ccLowerLeft : c;
        },
        [](TChartCorner c) { return c == ccLowerLeft || c == ccLowerRight; },
        [this] { MoveTo(Box.Left, FPlot.Top + P.BoxMarginY); }, [this] { return FitsY(); });
    Step(
        true, [this] { return OutBottom(); },
        [](TChartCorner c) {
          return c == ccLowerLeft ? ccUpperLeft : c == ccLowerRight ? ccUpperRight : c;
        },
        [](TChartCorner c) { return c == ccUpperRight || c == ccUpperLeft; },
        [this] { MoveTo(Box.Left, FPlot.Bottom - P.BoxMarginY - FH); }, [this] { return FitsY(); });
  }

  // Corner, Box, Fits and Settled are read after Place: Corner decides the text alignment and Fits
  // whether the box is shown.
  const TChartCursorProperties &P;
  TChartCorner Corner;
  TChartRect Box;
  bool Fits = true;
  std::optional<TChartCorner> Settled; // a flipped corner to keep

private:
  TChartRect BoxFor(TChartCorner corner) const {
    return CursorBoxAt(corner, FW, FH, FHorz, FVert, P.BoxDistanceX, P.BoxDistanceY);
  }
  // Only the position changes; the measured size is kept.
  void MoveTo(int left, int top) { Box = {left, top, left + FW, top + FH}; }

  TChartRect FPlot;
  int FW;
  int FH;
  TChartRect FHorz;
  TChartRect FVert;
};

} // namespace

void LayoutCursor(TChartCursor &cursor, const TChartAxis &xAxis, const TChartAxis &yAxis,
                  const TChartRect &plot, TChartTextMeasurer &measuringCanvas) {
  auto &layout = cursor.Layout;
  // Resetting first means an invisible cursor, or one whose box does not fit, keeps no rectangles
  // from an earlier pass.
  layout = TChartCursor::TLayout();
  if (!cursor.Visible())
    return;
  const TChartCursorProperties &p = cursor.Properties();

  const int px = ValueToPixel(xAxis, cursor.XValue());
  const int py = ValueToPixel(yAxis, cursor.YValue());
  // b centres a line of LineWidth on the value's pixel, with the extra pixel of an even width
  // after it. Width 3 gives b 1 and rows py-1..py+1; width 4 gives rows py-1..py+2.
  const int b = (p.LineWidth - 1) / 2;
  layout.HorzLineRect = {plot.Left, py - b, plot.Right, py - b + p.LineWidth};
  layout.VertLineRect = {px - b, plot.Top, px - b + p.LineWidth, plot.Bottom};

  TChartSize xSize;
  TChartSize ySize;
  if (p.XLabelVisible) {
    layout.XLabelString = FormatLabel(p.XLabelKind, cursor.XValue(), p.XNumberFormat,
                                      p.XDateTimeFormat, cursor.XLabelText());
    // A label whose formatted text is empty counts as not shown and adds nothing to the box size.
    layout.XLabelShown = !layout.XLabelString.isEmpty();
    if (layout.XLabelShown)
      xSize = measuringCanvas.TextExtent(layout.XLabelString, p.XLabelFontName, p.XLabelFontSize);
  }
  if (p.YLabelVisible) {
    layout.YLabelString = FormatLabel(p.YLabelKind, cursor.YValue(), p.YNumberFormat,
                                      p.YDateTimeFormat, cursor.YLabelText());
    layout.YLabelShown = !layout.YLabelString.isEmpty();
    if (layout.YLabelShown)
      ySize = measuringCanvas.TextExtent(layout.YLabelString, p.YLabelFontName, p.YLabelFontSize);
  }
  // With no shown label there is no box, only the two lines.
  if (!layout.XLabelShown && !layout.YLabelShown)
    return;

  // The labels stack: the box is as wide as the wider one and as tall as both plus LineSpacing.
  // Example: labels 40x12 and 30x12, spacing 2, padding 3 and frame 1 give w 48, h 34 and inset 4.
  int w = std::max(layout.XLabelShown ? xSize.Width : 0, layout.YLabelShown ? ySize.Width : 0);
  int h = (layout.XLabelShown ? xSize.Height : 0) + (layout.YLabelShown ? ySize.Height : 0);
  if (layout.XLabelShown && layout.YLabelShown)
    h += p.LineSpacing;
  int inset = 0;
  if (p.BoxFilled || p.BoxFramed) {
    w += 2 * p.BoxPadding;
    h += 2 * p.BoxPadding;
    inset = p.BoxPadding;
  }
  if (p.BoxFramed) {
    w += 2 * p.BoxFrameWidth;
    h += 2 * p.BoxFrameWidth;
    inset += p.BoxFrameWidth;
  }

  TBoxPlacement placement(cursor, plot, w, h);
  placement.Place();
  if (placement.Settled)
    cursor.SettleBoxCorner(*placement.Settled);
  // FillShown and FrameShown keep their reset value false here, so nothing of the box is drawn.
  if (!placement.Fits) {
    layout.XLabelShown = false;
    layout.YLabelShown = false;
    return;
  }

  const TChartRect box = placement.Box;
  layout.FillShown = p.BoxFilled;
  layout.FrameShown = p.BoxFramed;
  layout.BoxRect = box;
  // Top and bottom edges span the full width and the side edges lie between them, so the four
  // never overlap; BoxRect then shrinks to the frame's inside, where the fill goes.
  if (layout.FrameShown) {
    const int f = p.BoxFrameWidth;
    layout.FrameTop = {box.Left, box.Top, box.Right, box.Top + f};
    layout.FrameBottom = {box.Left, box.Bottom - f, box.Right, box.Bottom};
    layout.FrameLeft = {box.Left, box.Top + f, box.Left + f, box.Bottom - f};
    layout.FrameRight = {box.Right - f, box.Top + f, box.Right, box.Bottom - f};
    layout.BoxRect = box.Inflated(-f);
  }

  // A box left of the vertical line aligns its text to its right edge, the side nearest the line.
  const bool rightAligned = placement.Corner == ccUpperLeft || placement.Corner == ccLowerLeft;
  const auto place = [&](const TChartSize &size, int y) -> TChartRect {
    if (rightAligned)
      return {box.Right - inset - size.Width, y, box.Right - inset, y + size.Height};
    return {box.Left + inset, y, box.Left + inset + size.Width, y + size.Height};
  };
  // The X label comes first and the Y label below it, LineSpacing apart.
  int y = box.Top + inset;
  if (layout.XLabelShown) {
    layout.XLabelRect = place(xSize, y);
    y += xSize.Height + p.LineSpacing;
  }
  if (layout.YLabelShown)
    layout.YLabelRect = place(ySize, y);
}
