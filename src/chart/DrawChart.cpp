/*
 * Turns the chart data into pixel rectangles and paints them. TDrawChart computes the layout
 * lazily: the data's change events and size changes clear validity flags. Every conversion, search
 * and drawing entry then calls EnsureLayout, which runs CalculateLayout in full or, when only
 * cursors changed, lays out the cursors alone. CalculateLayout carves the chart rectangle from the
 * outside in (titles, labels, ticks, axis lines or frame), then sets scales, grid lines, cursors
 * and curves. Draw paints onto a canvas. Render paints onto a bitmap and keeps the pixels under
 * the cursors, so after a cursor-only change it restores them and repaints only the cursors.
 */
#include "chart/DrawChart.h"

#include "chart/AxisScale.h"
#include "chart/ChartPrimitives.h"
#include "chart/CursorLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// Measures nothing: the layout of a renderer without a measurer treats every text as empty.
class TNoTextMeasurer final : public TChartTextMeasurer {
public:
  // Every size is zero, so titles, labels and read-out boxes all measure as empty.
  TChartSize TextExtent(const QString &, const QString &, int) override { return {}; }
};

// How far an axis line moves in from the edge so that its arrowhead fits beside it.
int ArrowOffset(const TChartData &data, const TChartAxis &axis) {
  const TChartAxisProperties &p = axis.Properties();
  // Only the axes style draws arrowheads, and a line at least as wide as its arrowhead needs no
  // room.
  if (data.Style() != cstAxes || !p.ArrowVisible || p.Width >= p.ArrowSize)
    return 0;
  // d is the part of the arrowhead wider than the line, split around it, with the larger half
  // going to a horizontal axis. Example: ArrowSize 7 and Width 2 give d 5, so 2 for a vertical
  // axis and 3 for a horizontal one.
  const int d = p.ArrowSize - p.Width;
  if (axis.Kind() == axVertical)
    return d / 2;
  return d / 2 + d % 2;
}

// NaN sorts last, so the order stays strict.
bool XLess(const TChartCurvePoint *a, const TChartCurvePoint *b) {
  // Two NaN values compare as equal, since neither counts as less.
  if (std::isnan(a->X()))
    return false;
  return std::isnan(b->X()) || a->X() < b->X();
}

void PrepareCurve(TChartCurve &curve, TChartAxis &xAxis, TChartAxis &yAxis) {
  auto &layout = curve.Layout;
  layout = TChartCurve::TLayout();
  // Inside is cleared on every point first, so FindNearestPoint never finds points of a hidden
  // curve or points outside the drawn span.
  curve.Points().ForEach([](TChartCurvePoint *point) { point->Inside = false; });
  if (!curve.Visible())
    return;

  // Sorted holds pointers into the curve's point collection, in X order.
  auto &sorted = layout.Sorted;
  sorted.reserve(static_cast<std::size_t>(curve.Points().Count()));
  curve.Points().ForEach([&sorted](TChartCurvePoint *point) { sorted.push_back(point); });
  // Points usually arrive in order; a stable sort keeps equal X in collection order.
  if (!std::is_sorted(sorted.begin(), sorted.end(), XLess))
    std::stable_sort(sorted.begin(), sorted.end(), XLess);

  const int count = static_cast<int>(sorted.size());
  const double xMin = xAxis.Min();
  const double xMax = xAxis.Max();
  // One point beyond each end of the range is taken in, so the line leaves the plot area.
  for (int i = 0; i < count; ++i) {
    // Example: X values 0,1,2,3,4 with the range [1.5, 3.5]. The first X >= 1.5 is index 2, so
    // FirstIndex is 1; the last X <= 3.5 is index 3, so LastIndex is 4.
    if (sorted[static_cast<std::size_t>(i)]->X() >= xMin) {
      layout.FirstIndex = std::max(i - 1, 0);
      break;
    }
  }
  for (int i = count - 1; i >= 0; --i) {
    if (sorted[static_cast<std::size_t>(i)]->X() <= xMax) {
      layout.LastIndex = std::min(i + 1, count - 1);
      break;
    }
  }
  // A negative index means no point was found on that side, and a line needs at least two points.
  layout.Drawable =
      layout.FirstIndex >= 0 && layout.LastIndex >= 0 && layout.LastIndex - layout.FirstIndex > 0;
  if (!layout.Drawable)
    return;
  const double yMin = yAxis.Min();
  const double yMax = yAxis.Max();
  // Pixels and Inside are computed only for the drawn span; Inside also needs Y within the Y
  // range.
  for (int i = layout.FirstIndex; i <= layout.LastIndex; ++i) {
    TChartCurvePoint *point = sorted[static_cast<std::size_t>(i)];
    point->PixelX = ValueToPixel(xAxis, point->X());
    point->PixelY = ValueToPixel(yAxis, point->Y());
    point->Inside =
        xMin <= point->X() && point->X() <= xMax && yMin <= point->Y() && point->Y() <= yMax;
  }
}

} // namespace

TDrawChart::TDrawChart(TMeasurerFactory measurerFactory)
    : FMeasurerFactory(std::move(measurerFactory)), FChartData(std::make_unique<TChartData>()) {
  // OnChanging is passed on with the chart as sender; OnChanged goes to ChartDataChanged, which is
  // told whether only cursors changed.
  FChartData->OnChanging = [this](TChartData *) {
    if (OnChanging)
      OnChanging(this);
  };
  FChartData->OnChanged = [this](TChartData *data) {
    ChartDataChanged(data->CursorsOnlyChanged());
  };
}

TDrawChart::~TDrawChart() = default;

// A cursor-only change leaves the picture valid, which lets Render restore saved pixels and
// repaint just the cursors. Any other change drops the cached rotated title, the layout and the
// picture.
void TDrawChart::ChartDataChanged(bool cursorsOnly) {
  if (cursorsOnly) {
    FCursorLayoutValid = false;
  } else {
    FTitleBitmap.reset();
    FLayoutValid = false;
    FPictureValid = false;
  }
  if (OnChange)
    OnChange(this);
}

// A size change invalidates layout and picture but keeps the title bitmap, whose content does not
// depend on the size.
void TDrawChart::SetWidth(int value) {
  if (value == FWidth)
    return;
  FWidth = value;
  FLayoutValid = false;
  FPictureValid = false;
}

void TDrawChart::SetHeight(int value) {
  if (value == FHeight)
    return;
  FHeight = value;
  FLayoutValid = false;
  FPictureValid = false;
}

// The cached title bitmap and the picture are dropped here, while the layout stays.
void TDrawChart::SurfaceChanged() {
  FTitleBitmap.reset();
  FPictureValid = false;
}

// The factory is called once, on first need. Without a factory, or when it returns none, a
// measurer reporting zero sizes is kept instead.
TChartTextMeasurer &TDrawChart::Measurer() {
  if (!FMeasurer && FMeasurerFactory)
    FMeasurer = FMeasurerFactory();
  if (!FMeasurer)
    FMeasurer = std::make_unique<TNoTextMeasurer>();
  return *FMeasurer;
}

void TDrawChart::EnsureLayout() {
  // A full layout includes the cursors, so the cursor-only pass runs only when the rest is still
  // valid.
  if (!FLayoutValid) {
    CalculateLayout();
  } else if (!FCursorLayoutValid) {
    FCursorLayoutValid = true;
    LayoutCursors(Measurer());
  }
}

void TDrawChart::CalculateLayout() {
  // Valid first: the value-to-pixel conversions below call EnsureLayout.
  FLayoutValid = true;
  // The cursor flag is set too, because this pass ends with LayoutCursors.
  FCursorLayoutValid = true;
  TChartTextMeasurer &measurer = Measurer();

  TChartData &data = *FChartData;
  TChartAxis &xAxis = data.XAxis();
  TChartAxis &yAxis = data.YAxis();
  const TChartAxisProperties &xp = xAxis.Properties();
  const TChartAxisProperties &yp = yAxis.Properties();
  auto &xl = xAxis.Layout;
  auto &yl = yAxis.Layout;
  xl = TChartAxis::TLayout();
  yl = TChartAxis::TLayout();

  data.Layout = TChartData::TLayout();
  data.Layout.ChartRect = {Left(), Top(), Left() + FWidth, Top() + FHeight};
  // r shrinks as each part takes its strip; o keeps the area inside the margin as the outer bound
  // for titles, labels and the arrow correction.
  TChartRect r = data.Layout.ChartRect.Inflated(-data.Margin());
  const TChartRect o = r;

  // Titles take their strip off the outside first.
  for (TChartAxis *axis : {&xAxis, &yAxis}) {
    const TChartAxisProperties &p = axis->Properties();
    axis->Layout.TitleShown = p.TitleVisible && !axis->Title().isEmpty();
    if (axis->Layout.TitleShown)
      axis->Layout.TitleSize = measurer.TextExtent(axis->Title(), p.TitleFontName, p.TitleFontSize);
  }
  if (xl.TitleShown) {
    const TChartSize s = xl.TitleSize;
    // A title along the X axis takes a strip at the bottom. Otherwise it takes a column at the
    // right, and its vertical position waits until the axis row is known.
    if (xp.TitleAlongAxis) {
      xl.TitleRect.Top = r.Bottom - s.Height;
      xl.TitleRect.Bottom = r.Bottom;
      r.Bottom = xl.TitleRect.Top - xp.TitleGap;
    } else {
      xl.TitleRect.Left = r.Right - s.Width;
      xl.TitleRect.Right = r.Right;
      r.Right = xl.TitleRect.Left - xp.TitleGap;
    }
  }
  if (yl.TitleShown) {
    const TChartSize s = yl.TitleSize;
    // A title along the Y axis is turned upward, so its strip at the left is as wide as the text
    // is tall; otherwise it takes a row at the top.
    if (yp.TitleAlongAxis) {
      yl.TitleRect.Left = r.Left;
      yl.TitleRect.Right = r.Left + s.Height;
      r.Left = yl.TitleRect.Right + yp.TitleGap;
    } else {
      yl.TitleRect.Top = r.Top;
      yl.TitleRect.Bottom = r.Top + s.Height;
      r.Top = yl.TitleRect.Bottom + yp.TitleGap;
    }
  }

  // Labels, then ticks.
  if (xp.LabelsVisible) {
    MakeLabelTexts(xAxis);
    MeasureLabels(xAxis, measurer);
    // Labels and ticks take room below the plot for the X axis and left of it for the Y axis.
    r.Bottom -= xl.LabelColumn.Height + xp.LabelGap;
  }
  if (yp.LabelsVisible) {
    MakeLabelTexts(yAxis);
    MeasureLabels(yAxis, measurer);
    r.Left += yl.LabelColumn.Width + yp.LabelGap;
  }
  xl.TickArea = xp.TicksVisible ? TickAreaSize(xAxis) : 0;
  yl.TickArea = yp.TicksVisible ? TickAreaSize(yAxis) : 0;
  r.Bottom -= xl.TickArea;
  r.Left += yl.TickArea;

  // An arrowhead broader than its axis line reaches back over the space given to the labels.
  const int offX = ArrowOffset(data, xAxis);
  const int offY = ArrowOffset(data, yAxis);
  // The rectangle grows back by the arrow offsets, but never past the margin.
  r.Left = std::max(r.Left - offY, o.Left);
  r.Bottom = std::min(r.Bottom + offX, o.Bottom);

  TChartRect &plot = data.Layout.PlotRect;
  if (data.Style() == cstAxes) {
    // xr is the X axis line along the bottom of r, and yr the Y axis line along its left side.
    TChartRect xr{r.Left, r.Bottom - xp.Width, r.Right, r.Bottom};
    TChartRect yr{r.Left, r.Top, r.Left + yp.Width, r.Bottom};
    if (xp.ArrowVisible) {
      // The arrowhead takes its length off the line's end, and the line moves up by offX. For
      // ArrowSize 7 and Width 2 this leaves 2 rows of arrowhead above the line and 3 below; the Y
      // line then ends where the X line does.
      const int length = ArrowheadLength(xp.ArrowSize, xp.ArrowLength);
      xl.ArrowOrigin = {r.Right - length, r.Bottom - xp.ArrowSize};
      xr.Right -= length;
      xr = xr.Offset(0, -offX);
      yr.Bottom = xr.Bottom;
    }
    if (yp.ArrowVisible) {
      const int length = ArrowheadLength(yp.ArrowSize, yp.ArrowLength);
      yl.ArrowOrigin = {r.Left, r.Top + length - 1};
      yr.Top += length;
      // The Y line moves right by offY, and the X line starts at its left edge so the two meet.
      yr = yr.Offset(offY, 0);
      xr.Left = yr.Left;
    }
    xl.LineRect = xr;
    yl.LineRect = yr;
    // Value pixels start at the middle of the other axis's line and end EndGap short of the line's
    // end; the plot rectangle lies between the two lines up to those ends.
    xl.PixelStart = (yr.Left + yr.Right) / 2;
    xl.PixelEnd = xr.Right - xp.EndGap - 1;
    yl.PixelStart = (xr.Top + yr.Bottom) / 2;
    yl.PixelEnd = yr.Top + yp.EndGap;
    plot = {yr.Right, yl.PixelEnd + 1, xl.PixelEnd + 1, xr.Top};
    // Ticks hang below the X line and stick out left of the Y line.
    xl.TickOrigin = xr.Bottom;
    yl.TickOrigin = yr.Left;
  } else {
    // Value pixels run between the middles of opposite frame edges. Example: f 3 and r.Left 50
    // give FrameLeft 50..53 and PixelStart 51; the plot is the frame's inside.
    const int f = data.FrameWidth();
    auto &layout = data.Layout;
    layout.FrameTop = {r.Left, r.Top, r.Right, r.Top + f};
    layout.FrameRight = {r.Right - f, r.Top + f, r.Right, r.Bottom - f};
    layout.FrameBottom = {r.Left, r.Bottom - f, r.Right, r.Bottom};
    layout.FrameLeft = {r.Left, r.Top + f, r.Left + f, r.Bottom - f};
    xl.PixelStart = (layout.FrameLeft.Left + layout.FrameLeft.Right) / 2;
    xl.PixelEnd = (layout.FrameRight.Left + layout.FrameRight.Right) / 2;
    yl.PixelStart = (layout.FrameBottom.Top + layout.FrameBottom.Bottom) / 2;
    yl.PixelEnd = (layout.FrameTop.Top + layout.FrameTop.Bottom) / 2;
    plot = {layout.FrameLeft.Right, layout.FrameLeft.Top, layout.FrameRight.Left,
            layout.FrameRight.Bottom};
    xl.TickOrigin = r.Bottom;
    yl.TickOrigin = r.Left;
  }

  // Titles: the remaining coordinates.
  if (xl.TitleShown) {
    const TChartSize s = xl.TitleSize;
    if (xp.TitleAlongAxis) {
      xl.TitleRect.Left = plot.Left + (plot.Width() - s.Width) / 2;
      xl.TitleRect.Right = xl.TitleRect.Left + s.Width;
    } else {
      // Beside the axis, the X title is centred on the X axis row and moved up if it would pass
      // the outer bottom.
      xl.TitleRect.Top = yl.PixelStart - s.Height / 2;
      xl.TitleRect.Bottom = xl.TitleRect.Top + s.Height;
      if (xl.TitleRect.Bottom > o.Bottom)
        xl.TitleRect = xl.TitleRect.Offset(0, o.Bottom - xl.TitleRect.Bottom);
    }
  }
  if (yl.TitleShown) {
    const TChartSize s = yl.TitleSize;
    if (yp.TitleAlongAxis) {
      // Turned upward: as wide as the text is tall.
      yl.TitleRect.Top = plot.Top + (plot.Height() - s.Width) / 2;
      yl.TitleRect.Bottom = yl.TitleRect.Top + s.Width;
    } else {
      // Beside the axis, the Y title is centred on the Y axis column with the left half rounded
      // up, but not past the outer left: width 31 puts Left at PixelStart - 16.
      yl.TitleRect.Left = std::max(xl.PixelStart - s.Width + s.Width / 2, o.Left);
      yl.TitleRect.Right = yl.TitleRect.Left + s.Width;
    }
  }

  // X labels start below the ticks; Y labels end left of theirs, so their LabelOrigin is a right
  // edge.
  xl.LabelOrigin = xl.TickOrigin + xl.TickArea + xp.LabelGap;
  yl.LabelOrigin = yl.TickOrigin - yl.TickArea - yp.LabelGap;

  // Scales are updated before the grid line positions that use them; ThinLabels runs once
  // positions are known, and the passes below lay out only lines whose Layout.Shown is set.
  UpdateScale(xAxis);
  UpdateScale(yAxis);
  xAxis.GridLines().ForEach([&xAxis](TChartGridLine *line) {
    line->Layout.Position = ValueToPixel(xAxis, line->Value());
  });
  yAxis.GridLines().ForEach([&yAxis](TChartGridLine *line) {
    line->Layout.Position = ValueToPixel(yAxis, line->Value());
  });
  ThinLabels(xAxis);
  ThinLabels(yAxis);

  xAxis.GridLines().ForEach([&](TChartGridLine *line) {
    auto &l = line->Layout;
    if (!l.Shown)
      return;
    const TChartGridLineProperties &p = line->Properties();
    const int x = l.Position;
    const int lineLeft = x - (p.LineWidth - 1) / 2;
    // Line, tick and label are centred on x, with the extra pixel of an even width to the right.
    l.LineRect = {lineLeft, plot.Top, lineLeft + p.LineWidth, plot.Bottom};
    if (xp.TicksVisible && p.TickVisible) {
      const int tickLeft = x - (p.TickWidth - 1) / 2;
      l.TickRect = {tickLeft, xl.TickOrigin, tickLeft + p.TickWidth, xl.TickOrigin + p.TickLength};
    }
    if (xp.LabelsVisible && p.LabelVisible) {
      const int labelLeft = x - (l.LabelWidth - 1) / 2;
      l.LabelRect = {labelLeft, xl.LabelOrigin, labelLeft + l.LabelWidth,
                     xl.LabelOrigin + l.LabelHeight};
      // A label past the outer bound is shifted back inside: width 40 at x 5 with o.Left 10 starts
      // at -14 and moves right by 24.
      if (l.LabelRect.Left < o.Left)
        l.LabelRect = l.LabelRect.Offset(o.Left - l.LabelRect.Left, 0);
      if (l.LabelRect.Right > o.Right)
        l.LabelRect = l.LabelRect.Offset(o.Right - l.LabelRect.Right, 0);
    }
  });
  yAxis.GridLines().ForEach([&](TChartGridLine *line) {
    auto &l = line->Layout;
    if (!l.Shown)
      return;
    const TChartGridLineProperties &p = line->Properties();
    const int y = l.Position;
    const int lineTop = y - (p.LineWidth - 1) / 2;
    l.LineRect = {plot.Left, lineTop, plot.Right, lineTop + p.LineWidth};
    if (yp.TicksVisible && p.TickVisible) {
      const int tickTop = y - (p.TickWidth - 1) / 2;
      // Y ticks run left from TickOrigin, and labels end at LabelOrigin, shifted back inside the
      // outer top and bottom.
      l.TickRect = {yl.TickOrigin - p.TickLength, tickTop, yl.TickOrigin, tickTop + p.TickWidth};
    }
    if (yp.LabelsVisible && p.LabelVisible) {
      const int labelTop = y - (l.LabelHeight - 1) / 2;
      l.LabelRect = {yl.LabelOrigin - l.LabelWidth, labelTop, yl.LabelOrigin,
                     labelTop + l.LabelHeight};
      if (l.LabelRect.Top < o.Top)
        l.LabelRect = l.LabelRect.Offset(0, o.Top - l.LabelRect.Top);
      if (l.LabelRect.Bottom > o.Bottom)
        l.LabelRect = l.LabelRect.Offset(0, o.Bottom - l.LabelRect.Bottom);
    }
  });

  // Cursors and curves come last, after the scales they convert with are set.
  LayoutCursors(measurer);
  data.Curves().ForEach([&](TChartCurve *curve) { PrepareCurve(*curve, xAxis, yAxis); });
}

void TDrawChart::LayoutCursors(TChartTextMeasurer &measurer) {
  TChartData &data = *FChartData;
  data.Cursors().ForEach([&](TChartCursor *cursor) {
    // Each cursor is placed within the plot rectangle.
    LayoutCursor(*cursor, data.XAxis(), data.YAxis(), data.Layout.PlotRect, measurer);
  });
}

int TDrawChart::XToPixel(double value) {
  EnsureLayout();
  return ValueToPixel(FChartData->XAxis(), value);
}

int TDrawChart::YToPixel(double value) {
  EnsureLayout();
  return ValueToPixel(FChartData->YAxis(), value);
}

double TDrawChart::PixelToX(int pixel) {
  EnsureLayout();
  return PixelToValue(FChartData->XAxis(), pixel);
}

double TDrawChart::PixelToY(int pixel) {
  EnsureLayout();
  return PixelToValue(FChartData->YAxis(), pixel);
}

bool TDrawChart::FindNearestPoint(int posX, int posY, TChartCurvePoint *&point,
                                  TChartCurve *&curve) {
  EnsureLayout();
  point = nullptr;
  curve = nullptr;
  // Only points marked Inside by the last curve layout count, compared by squared pixel distance
  // in long long so large offsets cannot overflow. On a tie the first point found is kept; with no
  // candidate both outputs stay null and the result is false.
  long long best = 0;
  FChartData->Curves().ForEach([&](TChartCurve *c) {
    c->Points().ForEach([&](TChartCurvePoint *p) {
      if (!p->Inside)
        return;
      const long long dx = static_cast<long long>(p->PixelX) - posX;
      const long long dy = static_cast<long long>(p->PixelY) - posY;
      const long long d = dx * dx + dy * dy; // same order as the distance itself
      if (!point || d < best) {
        point = p;
        curve = c;
        best = d;
      }
    });
  });
  return point != nullptr;
}

void TDrawChart::Draw(TChartCanvas &canvas, unsigned parts) {
  EnsureLayout();
  // Cursors are drawn last, clipped to the plot.
  canvas.Save();
  DrawBelowCursors(canvas, parts);
  canvas.SetClip(FChartData->Layout.PlotRect);
  DrawCursors(canvas);
  canvas.RemoveClip();
  canvas.Restore();
  // Bumping FDrawSerial makes it differ from FRenderSerial, so the next Render paints in full.
  ++FDrawSerial;
}

std::vector<TChartRect> TDrawChart::Render(TChartBitmap &bitmap, unsigned parts) {
  // Whether the bitmap holds our last drawing with everything but the cursors still current.
  const bool cursorsOnly = FRenderTarget == &bitmap && FRenderSerial == FDrawSerial &&
                           FRenderParts == parts && FPictureValid && bitmap.Width() == FWidth &&
                           bitmap.Height() == FHeight;
  // FUnderCursors still holds the areas of the cursors as last rendered, so copying those pixels
  // back erases the old cursors before the new ones are saved and drawn.
  EnsureLayout();
  TChartCanvas &canvas = bitmap.Canvas();
  std::vector<TChartRect> painted;
  canvas.Save();
  if (cursorsOnly) {
    for (const TSavedArea &saved : FUnderCursors) {
      canvas.DrawBitmap({saved.Area.Left, saved.Area.Top}, *saved.Pixels);
      painted.push_back(saved.Area);
    }
  } else {
    DrawBelowCursors(canvas, parts);
    painted.push_back(FChartData->Layout.ChartRect);
  }
  // The clean pixels under the new cursor areas are saved before the cursors are drawn over them.
  SaveUnderCursors(bitmap);
  canvas.SetClip(FChartData->Layout.PlotRect);
  DrawCursors(canvas);
  canvas.RemoveClip();
  canvas.Restore();
  // A cursor-only render returns the old and new cursor areas; a full one returns the chart
  // rectangle.
  if (cursorsOnly)
    for (const TSavedArea &saved : FUnderCursors)
      painted.push_back(saved.Area);
  ++FDrawSerial;
  // FRenderSerial equals FDrawSerial only until the next Draw or Render.
  FRenderSerial = FDrawSerial;
  FRenderTarget = &bitmap;
  FRenderParts = parts;
  FPictureValid = true;
  return painted;
}

void TDrawChart::SaveUnderCursors(TChartBitmap &bitmap) {
  FUnderCursors.clear();
  TChartCanvas &canvas = bitmap.Canvas();
  for (const TChartRect &area : CursorAreas()) {
    // Each area gets its own bitmap from the canvas, holding a copy of the bitmap's pixels there.
    TSavedArea saved{area, canvas.CreateBitmap(area.Width(), area.Height())};
    saved.Pixels->Canvas().DrawBitmap({0, 0}, bitmap, area);
    FUnderCursors.push_back(std::move(saved));
  }
}

void TDrawChart::DrawBelowCursors(TChartCanvas &canvas, unsigned parts) {
  TChartData &data = *FChartData;
  const auto &layout = data.Layout;
  // parts gates only the background, the axis lines with their arrowheads, and the frame; titles
  // and axis marks are always drawn.
  if (parts & cpBackground)
    FillRectPrimitive(canvas, data.BackgroundColor(), layout.ChartRect);

  DrawTitles(canvas);

  TChartAxis &xAxis = data.XAxis();
  TChartAxis &yAxis = data.YAxis();
  if (data.Style() == cstAxes) {
    for (TChartAxis *axis : {&xAxis, &yAxis}) {
      const bool horizontal = axis->Kind() == axHorizontal;
      if (!(parts & (horizontal ? cpXAxisLine : cpYAxisLine)))
        continue;
      const TChartAxisProperties &p = axis->Properties();
      FillRectPrimitive(canvas, p.Color, axis->Layout.LineRect);
      if (!p.ArrowVisible)
        continue;
      if (horizontal)
        DrawXArrowhead(canvas, axis->Layout.ArrowOrigin, p.ArrowSize, p.ArrowLength, p.Color);
      else
        DrawYArrowhead(canvas, axis->Layout.ArrowOrigin, p.ArrowSize, p.ArrowLength, p.Color);
    }
  } else if (parts & cpFrame) {
    for (const TChartRect &edge :
         {layout.FrameTop, layout.FrameRight, layout.FrameBottom, layout.FrameLeft})
      FillRectPrimitive(canvas, data.FrameColor(), edge);
  }

  DrawAxisMarks(canvas, xAxis);
  DrawAxisMarks(canvas, yAxis);

  // Grid lines and curves are clipped to the plot, so segments reaching the points beyond the
  // range stop at its edge.
  canvas.SetClip(layout.PlotRect);
  for (TChartAxis *axis : {&xAxis, &yAxis}) {
    // A grid line of the X axis is a vertical line.
    const TLineDirection direction =
        axis->Kind() == axHorizontal ? TLineDirection::Vertical : TLineDirection::Horizontal;
    axis->GridLines().ForEach([&](TChartGridLine *line) {
      if (line->Layout.Shown)
        DrawStyledLine(canvas, line->Layout.LineRect, line->Properties().LineColor,
                       line->Properties().LineStyle, direction);
    });
  }

  std::vector<TChartPoint> points;
  data.Curves().ForEach([&](TChartCurve *curve) {
    const auto &l = curve->Layout;
    if (!l.Drawable)
      return;
    points.clear();
    for (int i = l.FirstIndex; i <= l.LastIndex; ++i) {
      const TChartCurvePoint *p = l.Sorted[static_cast<std::size_t>(i)];
      points.push_back({p->PixelX, p->PixelY});
    }
    canvas.Polyline(points, curve->Color(), curve->Width());
  });
  canvas.RemoveClip();
}

void TDrawChart::DrawTitles(TChartCanvas &canvas) {
  TChartData &data = *FChartData;
  const TChartAxis &xAxis = data.XAxis();
  const TChartAxis &yAxis = data.YAxis();
  if (xAxis.Layout.TitleShown) {
    const TChartAxisProperties &p = xAxis.Properties();
    canvas.DrawText(xAxis.Layout.TitleRect.Left, xAxis.Layout.TitleRect.Top, xAxis.Title(),
                    {p.TitleFontName, p.TitleFontSize, p.TitleColor}, data.BackgroundColor());
  }
  if (yAxis.Layout.TitleShown) {
    const TChartAxisProperties &p = yAxis.Properties();
    const TChartFont font{p.TitleFontName, p.TitleFontSize, p.TitleColor};
    const TChartRect &rect = yAxis.Layout.TitleRect;
    if (!p.TitleAlongAxis) {
      canvas.DrawText(rect.Left, rect.Top, yAxis.Title(), font, data.BackgroundColor());
    } else {
      // The upward Y title is drawn flat onto the background colour once, then rotated. The result
      // is cached until a data change or SurfaceChanged drops it.
      if (!FTitleBitmap) {
        const TChartSize s = yAxis.Layout.TitleSize;
        auto flat = canvas.CreateBitmap(s.Width, s.Height);
        FillRectPrimitive(flat->Canvas(), data.BackgroundColor(), {0, 0, s.Width, s.Height});
        flat->Canvas().DrawText(0, 0, yAxis.Title(), font, std::nullopt);
        FTitleBitmap = RotateCounterClockwise(canvas, *flat);
      }
      canvas.DrawBitmap({rect.Left, rect.Top}, *FTitleBitmap);
    }
  }
}

void TDrawChart::DrawAxisMarks(TChartCanvas &canvas, TChartAxis &axis) {
  const TChartAxisProperties &ap = axis.Properties();
  if (ap.TicksVisible) {
    axis.GridLines().ForEach([&](TChartGridLine *line) {
      if (line->Layout.Shown && line->Properties().TickVisible)
        FillRectPrimitive(canvas, line->Properties().TickColor, line->Layout.TickRect);
    });
  }
  if (ap.LabelsVisible) {
    const TColor background = FChartData->BackgroundColor();
    axis.GridLines().ForEach([&](TChartGridLine *line) {
      const TChartGridLineProperties &p = line->Properties();
      if (line->Layout.Shown && p.LabelVisible)
        canvas.DrawText(line->Layout.LabelRect.Left, line->Layout.LabelRect.Top,
                        line->Layout.LabelString, {p.LabelFontName, p.LabelFontSize, p.LabelColor},
                        background);
    });
  }
}

void TDrawChart::DrawCursors(TChartCanvas &canvas) {
  FChartData->Cursors().ForEach([&](TChartCursor *cursor) {
    if (!cursor->Visible())
      return;
    const TChartCursorProperties &p = cursor->Properties();
    const auto &l = cursor->Layout;
    DrawStyledLine(canvas, l.HorzLineRect, p.LineColor, p.LineStyle, TLineDirection::Horizontal);
    DrawStyledLine(canvas, l.VertLineRect, p.LineColor, p.LineStyle, TLineDirection::Vertical);
    // When the box did not fit, FillShown, FrameShown and both label flags are false, so only the
    // lines are drawn.
    if (l.FillShown)
      FillRectPrimitive(canvas, p.BoxColor, l.BoxRect);
    if (l.FrameShown) {
      for (const TChartRect &edge : {l.FrameTop, l.FrameBottom, l.FrameLeft, l.FrameRight})
        FillRectPrimitive(canvas, p.BoxFrameColor, edge);
    }
    // Labels get no background colour and lie over the box fill, if any.
    if (l.XLabelShown)
      canvas.DrawText(l.XLabelRect.Left, l.XLabelRect.Top, l.XLabelString,
                      {p.XLabelFontName, p.XLabelFontSize, p.XLabelColor}, std::nullopt);
    if (l.YLabelShown)
      canvas.DrawText(l.YLabelRect.Left, l.YLabelRect.Top, l.YLabelString,
                      {p.YLabelFontName, p.YLabelFontSize, p.YLabelColor}, std::nullopt);
  });
}

std::vector<TChartRect> TDrawChart::CursorAreas() const {
  std::vector<TChartRect> areas;
  // Areas are clipped to the plot, as the cursors are when drawn, and empty ones are dropped.
  const TChartRect plot = FChartData->Layout.PlotRect;
  const auto add = [&](const TChartRect &rect) {
    const TChartRect area = rect.Intersected(plot);
    if (!area.IsEmpty())
      areas.push_back(area);
  };
  FChartData->Cursors().ForEach([&](TChartCursor *cursor) {
    if (!cursor->Visible())
      return;
    const auto &l = cursor->Layout;
    add(l.HorzLineRect);
    add(l.VertLineRect);
    if (!l.XLabelShown && !l.YLabelShown)
      return;
    TChartRect box = l.BoxRect;
    // BoxRect was shrunk inside the frame, so it grows back by the frame width to take the frame
    // in.
    if (l.FrameShown)
      box = box.Inflated(cursor->Properties().BoxFrameWidth);
    int glyphMargin = 0;
    for (const auto &[shown, text] :
         {std::pair{l.XLabelShown, l.XLabelRect}, std::pair{l.YLabelShown, l.YLabelRect}}) {
      if (!shown)
        continue;
      box = {std::min(box.Left, text.Left), std::min(box.Top, text.Top),
             std::max(box.Right, text.Right), std::max(box.Bottom, text.Bottom)};
      // Example: a label height of 12 makes the area 12 pixels larger than the box on each side.
      glyphMargin = std::max(glyphMargin, text.Height());
    }
    // Glyphs may reach a little beyond their measured extent: a text height around the box
    // keeps every pixel a read-out paints inside its area.
    add(box.Inflated(glyphMargin));
  });
  return areas;
}
