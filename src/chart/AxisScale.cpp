/*
 * Maps axis values to pixels and prepares each grid line's label, then decides which lines are
 * shown. UpdateScale must run before ValueToPixel or PixelToValue, because both read the Scale it
 * stores in the axis layout. MakeLabelTexts fills the label strings that MeasureLabels then
 * measures. ThinLabels reads each line's Position, so positions must be set first.
 */
#include "chart/AxisScale.h"

#include "chart/ChartCanvas.h"
#include "support/Format.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Well inside the int range, so the clamped value always converts to int.
constexpr double PixelLimit = 1.0e9;

bool InRange(const TChartAxis &axis, double value) {
  return axis.Min() <= value && value <= axis.Max();
}
} // namespace

int RoundPixel(double value) {
  // NaN would pass through clamp and make the int conversion undefined.
  if (std::isnan(value))
    return 0;
  value = std::nearbyint(value); // the default rounding mode: half to even
  return static_cast<int>(std::clamp(value, -PixelLimit, PixelLimit));
}

void UpdateScale(TChartAxis &axis) {
  auto &layout = axis.Layout;
  // Example: pixels 50 to 450 over values 0 to 100 give Scale 4.
  layout.Scale =
      static_cast<double>(layout.PixelEnd - layout.PixelStart) / (axis.Max() - axis.Min());
}

int ValueToPixel(const TChartAxis &axis, double value) {
  // Max returns PixelEnd directly, so rounding can never put the last value one pixel off the end.
  if (value == axis.Max())
    return axis.Layout.PixelEnd;
  // The offset is rounded on its own before it is added. With Scale 4 and PixelStart 50, value
  // 12.5 gives offset 50 and pixel 100; an offset of 2.5 rounds to 2.
  const double offset = RoundPixel((value - axis.Min()) * axis.Layout.Scale);
  return RoundPixel(offset + axis.Layout.PixelStart);
}

double PixelToValue(const TChartAxis &axis, int pixel) {
  // The inverse mapping, without rounding: pixel 100 with the numbers above gives 12.5.
  return (pixel - axis.Layout.PixelStart) / axis.Layout.Scale + axis.Min();
}

QString FormatLabel(TChartLabelKind kind, double value, const QString &numberFormat,
                    const QString &dateTimeFormat, const QString &text) {
  switch (kind) {
  case lkNumber: return FormatFloat(numberFormat, value);
  case lkDateTime: return FormatTime(dateTimeFormat, value);
  case lkText: return text;
  }
  // Reached only for a kind outside the three handled ones; the label is then empty.
  return {};
}

void MakeLabelTexts(TChartAxis &axis) {
  axis.GridLines().ForEach([](TChartGridLine *line) {
    if (!line->Visible())
      return;
    const auto &p = line->Properties();
    line->Layout.LabelString = FormatLabel(p.LabelKind, line->Value(), p.NumberFormat,
                                           p.DateTimeFormat, line->LabelText());
  });
}

void MeasureLabels(TChartAxis &axis, TChartTextMeasurer &measuringCanvas) {
  TChartSize column;
  axis.GridLines().ForEach([&](TChartGridLine *line) {
    if (!line->Visible())
      return;
    const auto &p = line->Properties();
    const TChartSize size =
        measuringCanvas.TextExtent(line->Layout.LabelString, p.LabelFontName, p.LabelFontSize);
    line->Layout.LabelWidth = size.Width;
    line->Layout.LabelHeight = size.Height;
    column.Width = std::max(column.Width, size.Width);
    column.Height = std::max(column.Height, size.Height);
  });
  // Width and height are maxima taken separately, so they can come from different labels.
  axis.Layout.LabelColumn = column;
}

int TickAreaSize(const TChartAxis &axis) {
  int size = 0;
  axis.GridLines().ForEach([&size](TChartGridLine *line) {
    const auto &p = line->Properties();
    // A tick counts only when both the line and its tick are visible.
    if (p.Visible && p.TickVisible)
      size = std::max(size, p.TickLength);
  });
  return size;
}

void ThinLabels(TChartAxis &axis) {
  const TChartGridLines &lines = axis.GridLines();
  if (lines.Count() == 0)
    return;
  // Only the levels that occur matter: a level without lines neither conflicts nor shows.
  std::vector<int> levels;
  lines.ForEach([&levels](TChartGridLine *line) { levels.push_back(line->Level()); });
  // Sorted highest level first, with duplicates removed: levels 0, 2, 1, 2 become 2, 1, 0.
  std::sort(levels.begin(), levels.end(), std::greater<>());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());

  const int maxLevel = levels.front();
  std::vector<int> shown; // positions of the lines shown so far
  lines.ForEach([&](TChartGridLine *line) {
    // Every line's Shown is assigned here, which clears any result from an earlier run.
    line->Layout.Shown =
        line->Visible() && InRange(axis, line->Value()) && line->Level() == maxLevel;
    if (line->Layout.Shown)
      shown.push_back(line->Layout.Position);
  });

  for (std::size_t i = 1; i < levels.size(); ++i) {
    const int level = levels[i];
    bool conflict = false;
    lines.ForEach([&](TChartGridLine *g) {
      if (conflict || !g->Visible() || g->Level() != level)
        return;
      // Kept as long long so that s - d and s + d cannot overflow int.
      const long long p = g->Layout.Position;
      const long long d = g->LabelDistance();
      // The check includes both ends: with a shown line at 100 and d of 20, a line at 115 or at
      // 120 conflicts.
      conflict = std::any_of(shown.begin(), shown.end(),
                             [p, d](long long s) { return s - d <= p && p <= s + d; });
    });
    // Once one level conflicts, no lower level is tried.
    if (conflict)
      break;
    lines.ForEach([&](TChartGridLine *g) {
      // Visible lines outside the range take part in the conflict check above, but only lines
      // inside the range are shown.
      if (g->Level() == level && g->Visible() && InRange(axis, g->Value())) {
        g->Layout.Shown = true;
        shown.push_back(g->Layout.Position);
      }
    });
  }
}
