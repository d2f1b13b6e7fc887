/*
 * Checks the chart renderer on its own, drawing onto fake canvases and bitmaps with a measurer of
 * fixed text sizes. Most tests fill the model that ChartData() returns, call EnsureLayout, Draw or
 * Render, and then read the rectangles and flags the layout stores in the model's objects. The
 * cases cover the frame and axis layout, arrowheads and titles, which part of a curve is drawn,
 * the nearest-point search, where the cursor's read-out box goes, and when the renderer lays out
 * or paints again. Rectangles are half-open: Right and Bottom lie one past the last pixel, so a
 * one-pixel line at row 10 has Top 10 and Bottom 11.
 */
#include "chart/DrawChart.h"

#include "FakeCanvas.h"
#include "chart/ChartPrimitives.h"

#include <gtest/gtest.h>

namespace {

// The renderer takes a function that makes its measurer; this one gives fixed text sizes, on which
// the numbers below are built (13 high, 6 pixels a character, so "-20" is 18 wide).
std::unique_ptr<TChartTextMeasurer> FixedMeasurer() { return std::make_unique<TFixedMeasurer>(); }

class DrawChartTest : public testing::Test {
protected:
  // FixedMeasurer is passed as the factory, not called; the renderer calls it when it needs a
  // measurer.
  DrawChartTest() : Chart(FixedMeasurer) { SetSize(400, 300); }
  void SetSize(int width, int height) {
    Chart.SetWidth(width);
    Chart.SetHeight(height);
  }
  TChartData &Data() { return Chart.ChartData(); }

  TDrawChart Chart;
};

TEST_F(DrawChartTest, FrameLayoutOfAPlainChart) {
  Chart.EnsureLayout();
  const auto &l = Data().Layout;
  // With nothing but the frame, a 10-pixel margin surrounds a frame of one-pixel lines, and the
  // plot is what lies inside them.
  EXPECT_EQ(l.ChartRect, (TChartRect{0, 0, 400, 300}));
  EXPECT_EQ(l.FrameTop, (TChartRect{10, 10, 390, 11}));
  EXPECT_EQ(l.FrameRight, (TChartRect{389, 11, 390, 289}));
  EXPECT_EQ(l.FrameBottom, (TChartRect{10, 289, 390, 290}));
  EXPECT_EQ(l.FrameLeft, (TChartRect{10, 11, 11, 289}));
  // The X axis maps its minimum to the left frame column 10 and its maximum to the right one, 389;
  // Y runs upward, from row 289 to row 10.
  EXPECT_EQ(Data().XAxis().Layout.PixelStart, 10);
  EXPECT_EQ(Data().XAxis().Layout.PixelEnd, 389);
  EXPECT_EQ(Data().YAxis().Layout.PixelStart, 289);
  EXPECT_EQ(Data().YAxis().Layout.PixelEnd, 10);
  EXPECT_EQ(l.PlotRect, (TChartRect{11, 11, 389, 289}));
}

TEST_F(DrawChartTest, LabelsAndTicksTakeTheirRoomBelowAndLeft) {
  TChartAxis &x = Data().XAxis();
  TChartAxis &y = Data().YAxis();
  x.SetMax(60);
  x.SetTicksVisible(true);
  x.SetLabelsVisible(true);
  x.AddGridLines({5, 10, 20}, 1);
  y.SetMin(-20);
  y.SetMax(60);
  y.SetTicksVisible(true);
  y.SetLabelsVisible(true);
  y.AddGridLines({5, 10, 20}, 1);
  y.SetNumberFormat(QStringLiteral("0"));
  Chart.EnsureLayout();

  // Labels 13 high and at most 18 wide ("-20"), a gap of 5 and ticks of 5 on each axis.
  const auto &l = Data().Layout;
  // The left frame column moves right from 10 by 18 + 5 + 5 = 28 to 38, the bottom frame row up
  // from 289 by 13 + 5 + 5 = 23 to 266.
  EXPECT_EQ(l.FrameLeft, (TChartRect{38, 11, 39, 266}));
  EXPECT_EQ(l.FrameBottom, (TChartRect{38, 266, 390, 267}));
  EXPECT_EQ(l.PlotRect, (TChartRect{39, 11, 389, 266}));
  EXPECT_EQ(x.Layout.PixelStart, 38);
  EXPECT_EQ(y.Layout.PixelStart, 266);

  // Grid lines come in steps of 1 from -20, so index 80 is the line at 60.
  TChartGridLine *top = y.GridLines()[80]; // 60, at the top row
  EXPECT_EQ(top->Layout.Position, 10);
  EXPECT_EQ(top->Layout.LineRect, (TChartRect{39, 10, 389, 11}));
  // The tick is 5 wide, left of the frame column 38; the label, "60" being 12 wide, ends at 28,
  // the gap of 5 left of the tick.
  EXPECT_EQ(top->Layout.TickRect, (TChartRect{33, 10, 38, 11}));
  EXPECT_EQ(top->Layout.LabelRect, (TChartRect{16, 10, 28, 23})); // pushed down into the margin
  TChartGridLine *left = x.GridLines()[0];
  // "0.0" is 18 wide; its top 277 is the tick's bottom 272 plus the gap of 5, and 277 + 13 = 290,
  // the bottom margin's edge.
  EXPECT_EQ(left->Layout.LabelRect, (TChartRect{30, 277, 48, 290}));
  EXPECT_EQ(left->Layout.TickRect, (TChartRect{38, 267, 39, 272}));
  TChartGridLine *right = x.GridLines()[60]; // "60.0" would stick out at the right
  // "60.0", 24 wide, ends at 390, the right frame edge, instead of being centred on its line.
  EXPECT_EQ(right->Layout.LabelRect, (TChartRect{366, 277, 390, 290}));

  // 3.2 pixels a degree: every fifth degree is shown, the single degrees are too close.
  int shown = 0;
  // 256 rows (266 - 10) for 80 degrees make 3.2 a degree; every fifth from -20 to 60 gives 80 / 5
  // + 1 = 17 lines.
  y.GridLines().ForEach([&shown](TChartGridLine *g) { shown += g->Layout.Shown ? 1 : 0; });
  EXPECT_EQ(shown, 17);
}

TEST_F(DrawChartTest, AxesLayoutWithArrowheads) {
  Data().SetStyle(cstAxes);
  Chart.EnsureLayout();
  const TChartAxis &x = Data().XAxis();
  const TChartAxis &y = Data().YAxis();
  // The X axis runs along row 284 and Y along column 15; X's values end at 370, while its line
  // runs on to 372, where the arrowhead's base starts.
  EXPECT_EQ(x.Layout.LineRect, (TChartRect{15, 284, 372, 285}));
  EXPECT_EQ(y.Layout.LineRect, (TChartRect{15, 28, 16, 285}));
  EXPECT_EQ(x.Layout.ArrowOrigin, (TChartPoint{372, 279}));
  EXPECT_EQ(y.Layout.ArrowOrigin, (TChartPoint{10, 27}));
  EXPECT_EQ(x.Layout.PixelStart, 15);
  EXPECT_EQ(x.Layout.PixelEnd, 370);
  EXPECT_EQ(y.Layout.PixelStart, 284);
  EXPECT_EQ(y.Layout.PixelEnd, 29);
  EXPECT_EQ(Data().Layout.PlotRect, (TChartRect{16, 30, 371, 284}));

  // The arrowheads are triangles 11 pixels broad and 18 long, centred on their axis.
  TFakeCanvas canvas(400, 300);
  Chart.Draw(canvas);
  // Counts the black pixels in one column over rows 270 to 299, which take in the whole X
  // arrowhead.
  const auto columnHeight = [&canvas](int x) {
    int n = 0;
    for (int row = 270; row < 300; ++row)
      n += canvas.GetPixel(x, row) == clBlack ? 1 : 0;
    return n;
  };
  // At its base, column 372, the head covers rows 279 to 289, 11 high and centred on row 284; it
  // narrows to one pixel at 389, 18 columns from the base, and ends before 390.
  EXPECT_EQ(columnHeight(372), 11);
  EXPECT_EQ(columnHeight(375), 9);
  EXPECT_EQ(columnHeight(389), 1);
  EXPECT_EQ(columnHeight(390), 0);
  EXPECT_EQ(canvas.GetPixel(389, 284), clBlack); // the tip on the axis row
  // The Y head's base is row 27, columns 10 to 20, centred on column 15, and its tip reaches row
  // 10.
  EXPECT_EQ(canvas.GetPixel(15, 10), clBlack);   // the Y tip on the axis column
  EXPECT_EQ(canvas.GetPixel(14, 10), clWhite);
  EXPECT_EQ(canvas.GetPixel(10, 27), clBlack);
  EXPECT_EQ(canvas.GetPixel(20, 27), clBlack);
  EXPECT_EQ(canvas.GetPixel(21, 27), clWhite);
}

TEST_F(DrawChartTest, TitlesAlongTheAxes) {
  TChartAxis &x = Data().XAxis();
  TChartAxis &y = Data().YAxis();
  for (TChartAxis *axis : {&x, &y}) {
    TChartAxisProperties p = axis->Properties();
    p.TitleVisible = true;
    p.TitleGap = 2;
    axis->SetProperties(p);
  }
  x.SetTitle(QStringLiteral("Zeit"));  // 24 x 13
  y.SetTitle(QStringLiteral("Werte")); // 30 x 13, turned: 13 x 30
  Chart.EnsureLayout();
  const TChartRect plot = Data().Layout.PlotRect;
  // "Zeit" fills rows 277 to 289, and with the gap of 2 the bottom frame row is 274; the turned
  // "Werte" fills columns 10 to 22, the frame is column 25 and the plot starts at 26.
  EXPECT_EQ(plot, (TChartRect{26, 11, 389, 274}));
  // The X title is centred on the plot's 363 columns, the Y title on its 263 rows.
  EXPECT_EQ(x.Layout.TitleRect,
            (TChartRect{26 + (363 - 24) / 2, 277, 26 + (363 - 24) / 2 + 24, 290}));
  EXPECT_EQ(y.Layout.TitleRect,
            (TChartRect{10, 11 + (263 - 30) / 2, 23, 11 + (263 - 30) / 2 + 30}));

  TFakeCanvas canvas(400, 300);
  Chart.Draw(canvas);
  // The turned title is drawn as a bitmap 13 wide and 30 tall.
  const TChartRect r = y.Layout.TitleRect;
  // Both far corners inside the rectangle are drawn and the pixels just past Right and Bottom are
  // not, so the drawing covers exactly the turned size.
  EXPECT_EQ(canvas.GetPixel(r.Left, r.Top), clBlack);
  EXPECT_EQ(canvas.GetPixel(r.Right - 1, r.Bottom - 1), clBlack);
  EXPECT_EQ(canvas.GetPixel(r.Left, r.Bottom), clWhite);
  EXPECT_EQ(canvas.GetPixel(r.Right, r.Top), clWhite);
}

TEST(RotateCounterClockwise, TurnsTheBitmapOnTheCanvasThatCannotTransform) {
  TFakeCanvas canvas(1, 1);
  TFakeBitmap source(5, 3);
  // Each pixel gets its own nonzero colour, 1 + x + 10 y, so every moved pixel can be traced back.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      source.Canvas().SetPixel(x, y, static_cast<TColor>(1 + x + 10 * y));
  const auto rotated = RotateCounterClockwise(canvas, source);
  ASSERT_EQ(rotated->Width(), 3);
  ASSERT_EQ(rotated->Height(), 5);
  // Turning counterclockwise sends source pixel (x, y) of the 5 by 3 bitmap to (y, 4 - x): rotated
  // (0, 4) takes source (0, 0).
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(rotated->Canvas().GetPixel(x, y), source.Canvas().GetPixel(5 - 1 - y, x))
          << x << ", " << y;
  // The text's first column (reading upward) ends at the bottom.
  EXPECT_EQ(rotated->Canvas().GetPixel(0, 4), 1u);
}

// One curve case: its points in the order added, whether the curve is visible, the expected first
// and last indexes of the drawn range in the layout's sorted points (some cases expect -1), and
// the X values drawn.
struct TCurveCase {
  const char *Name;
  std::vector<std::pair<double, double>> Points;
  bool Visible;
  int First;
  int Last;
  std::vector<double> Drawn; // X of the polyline's points, empty when not drawn
};

class CurvePreparationTest : public testing::TestWithParam<TCurveCase> {};

// The drawn range is read from the layout's sorted points and must match both the expected X
// values and the one polyline the canvas received, in pixels from XToPixel.
TEST_P(CurvePreparationTest, DrawsTheVisibleRangeInOrderOfX) {
  const TCurveCase &c = GetParam();
  TDrawChart chart(FixedMeasurer);
  chart.SetWidth(400);
  chart.SetHeight(300);
  TChartCurve *curve = chart.ChartData().Curves().Add();
  curve->SetVisible(c.Visible);
  for (const auto &[x, y] : c.Points)
    curve->Points().Add(x, y);
  TFakeCanvas canvas(400, 300);
  chart.Draw(canvas);

  EXPECT_EQ(curve->Layout.FirstIndex, c.First);
  EXPECT_EQ(curve->Layout.LastIndex, c.Last);
  // Drawable holds exactly when the case expects a line.
  EXPECT_EQ(curve->Layout.Drawable, !c.Drawn.empty());
  std::vector<double> drawn;
  if (curve->Layout.Drawable)
    for (int i = curve->Layout.FirstIndex; i <= curve->Layout.LastIndex; ++i)
      drawn.push_back(curve->Layout.Sorted[static_cast<std::size_t>(i)]->X());
  EXPECT_EQ(drawn, c.Drawn);
  ASSERT_EQ(canvas.Polylines.size(), c.Drawn.empty() ? 0u : 1u);
  if (!c.Drawn.empty()) {
    ASSERT_EQ(canvas.Polylines[0].size(), c.Drawn.size());
    for (std::size_t i = 0; i < c.Drawn.size(); ++i)
      EXPECT_EQ(canvas.Polylines[0][i].X, chart.XToPixel(c.Drawn[i]));
  }
}

// The X axis keeps its default range of 0 to 100. Points with equal X keep the order they were
// added in; of the points outside the range only the one next to each end is drawn; two points on
// either side of the range still give a line; one point or an invisible curve gives none.
const TCurveCase CurveCases[] = {
    {"SinglePoint", {{50, 50}}, true, 0, 0, {}},
    {"AllLeftOfMin", {{-20, 1}, {-10, 2}}, true, -1, 1, {}},
    {"AllRightOfMax", {{110, 1}, {120, 2}}, true, 0, -1, {}},
    {"DescendingX", {{80, 1}, {60, 2}, {40, 3}, {20, 4}}, true, 0, 3, {20, 40, 60, 80}},
    {"EqualXKeepTheirOrder", {{50, 1}, {10, 0}, {50, 2}}, true, 0, 2, {10, 50, 50}},
    {"OnePointBeyondEachEnd",
     {{-20, 1}, {-10, 1}, {10, 1}, {90, 1}, {110, 1}, {120, 1}},
     true,
     1,
     4,
     {-10, 10, 90, 110}},
    {"OnlyPointsAroundTheRange", {{-50, 1}, {150, 1}}, true, 0, 1, {-50, 150}},
    {"Invisible", {{10, 1}, {20, 1}}, false, -1, -1, {}},
};

INSTANTIATE_TEST_SUITE_P(Curves, CurvePreparationTest, testing::ValuesIn(CurveCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DrawChartTest, PointsOutsideTheAxesAreNotInside) {
  TChartCurve *curve = Data().Curves().Add();
  TChartCurvePoint *left = curve->Points().Add(-5, 50);
  TChartCurvePoint *in = curve->Points().Add(50, 50);
  TChartCurvePoint *high = curve->Points().Add(60, 150);
  TChartCurvePoint *edge = curve->Points().Add(100, 0);
  Chart.EnsureLayout();
  // Inside means within both axes' ranges with the ends included: (100, 0) lies on the plot's
  // lower right corner pixel, 389, 289.
  EXPECT_FALSE(left->Inside);
  EXPECT_TRUE(in->Inside);
  EXPECT_FALSE(high->Inside);
  EXPECT_TRUE(edge->Inside);
  EXPECT_EQ(edge->PixelX, 389);
  EXPECT_EQ(edge->PixelY, 289);
}

TEST_F(DrawChartTest, NearestPointTiesKeepTheEarlierPoint) {
  TChartCurve *first = Data().Curves().Add();
  TChartCurve *second = Data().Curves().Add();
  // 3.79 pixels a unit across, 2.79 down.
  first->Points().Add(0, 50);
  TChartCurvePoint *a = first->Points().Add(20, 50);
  first->Points().Add(40, 50);
  TChartCurvePoint *b = second->Points().Add(20, 50); // the same pixel as a
  second->Points().Add(30, 50);
  const int px = Chart.XToPixel(20);
  const int py = Chart.YToPixel(50);

  TChartCurvePoint *point = nullptr;
  TChartCurve *curve = nullptr;
  // a and b lie at the same distance; the search keeps the one it met first, a in the earlier
  // curve.
  ASSERT_TRUE(Chart.FindNearestPoint(px, py, point, curve));
  EXPECT_EQ(point, a);
  EXPECT_EQ(curve, first);
  // Far away, there is still a nearest point: no distance limit.
  ASSERT_TRUE(Chart.FindNearestPoint(px, 5000, point, curve));
  EXPECT_EQ(point, a);

  // Without a, b at X 20 is nearer than a's neighbours at 0 and 40, about 76 pixels away.
  first->Points().Delete(a->Index());
  ASSERT_TRUE(Chart.FindNearestPoint(px, py, point, curve));
  EXPECT_EQ(point, b);
  EXPECT_EQ(curve, second);
}

TEST_F(DrawChartTest, NoNearestPointOutsideOrOnAnUndrawnCurve) {
  TChartCurve *curve = Data().Curves().Add();
  curve->Points().Add(50, 50); // one point only: not drawn
  TChartCurve *outside = Data().Curves().Add();
  outside->Points().Add(-20, 50);
  outside->Points().Add(-10, 50);
  TChartCurvePoint *point = nullptr;
  TChartCurve *found = nullptr;
  // Neither curve is drawn, one having a single point and the other lying left of the X range, so
  // nothing counts as nearest and the outputs stay null.
  EXPECT_FALSE(Chart.FindNearestPoint(200, 150, point, found));
  EXPECT_EQ(point, nullptr);
  EXPECT_EQ(found, nullptr);
}

// Box is the read-out box with its frame, in chart pixels; an empty one means nothing of the box
// is shown.
struct TBoxCase {
  const char *Name;
  double X;
  double Y;
  TChartCorner Corner;
  bool AutoCorner;
  TChartCorner ExpectedCorner;
  TChartRect Box; // placed box with its frame, empty when hidden
};

class CursorBoxTest : public testing::TestWithParam<TBoxCase> {};

// On the plain 400 x 300 chart (plot 11, 11, 389, 289; 3.79 pixels a unit across, 2.79 up)
// with read-outs 13 high and 6 pixels a character, the default box is 12 wider than its widest
// text and 43 tall.
TEST_P(CursorBoxTest, PlacesTheReadOutInsideThePlot) {
  const TBoxCase &c = GetParam();
  TDrawChart chart(FixedMeasurer);
  chart.SetWidth(400);
  chart.SetHeight(300);
  TChartCursor *cursor = chart.ChartData().Cursors().Add();
  cursor->SetXValue(c.X);
  cursor->SetYValue(c.Y);
  cursor->SetBoxCorner(c.Corner);
  cursor->SetAutoCorner(c.AutoCorner);
  chart.EnsureLayout();

  const auto &l = cursor->Layout;
  // The layout writes the corner it placed the box at back into BoxCorner, so a flip shows up
  // here.
  EXPECT_EQ(cursor->BoxCorner(), c.ExpectedCorner);
  if (c.Box.IsEmpty()) {
    EXPECT_FALSE(l.XLabelShown);
    EXPECT_FALSE(l.YLabelShown);
    EXPECT_FALSE(l.FillShown);
    EXPECT_FALSE(l.FrameShown);
  } else {
    EXPECT_TRUE(l.FillShown);
    EXPECT_TRUE(l.FrameShown);
    // BoxRect is the fill, one pixel inside the frame on each side.
    EXPECT_EQ(l.BoxRect, c.Box.Inflated(-1)); // the fill goes inside the frame
    EXPECT_EQ(l.FrameTop, (TChartRect{c.Box.Left, c.Box.Top, c.Box.Right, c.Box.Top + 1}));
    EXPECT_EQ(l.FrameRight,
              (TChartRect{c.Box.Right - 1, c.Box.Top + 1, c.Box.Right, c.Box.Bottom - 1}));
  }
  // The lines are there in any case.
  EXPECT_EQ(l.VertLineRect.Top, 11);
  EXPECT_EQ(l.VertLineRect.Bottom, 289);
  EXPECT_EQ(l.HorzLineRect.Left, 11);
  EXPECT_EQ(l.HorzLineRect.Right, 389);
}

// At X 50 the box is 36 wide for "50.0" (24 + 12) and 43 tall; flipped left at X 95 it ends at
// 360. Without auto-corner a box that does not fit beside the line is hidden, while a cursor
// outside the plot slides its box to 5 pixels inside the plot's edge (16 = 11 + 5, 284 = 289 - 5),
// 42 wide for "-10.0".
const TBoxCase BoxCases[] = {
    {"LowerRightOfTheCrossing", 50, 50, ccLowerRight, true, ccLowerRight, {211, 160, 247, 203}},
    {"FlipsLeftAtTheRightEdge", 95, 50, ccLowerRight, true, ccLowerLeft, {324, 160, 360, 203}},
    {"HiddenAtTheRightEdgeWithoutAutoCorner", 95, 50, ccLowerRight, false, ccLowerRight, {}},
    {"FlipsDownAtTheTop", 50, 95, ccUpperRight, true, ccLowerRight, {211, 35, 247, 78}},
    {"FlipsRightAtTheLeftEdge", 2, 50, ccUpperLeft, true, ccUpperRight, {29, 96, 65, 139}},
    {"SlidesInWhenTheCursorIsLeftOfThePlot",
     -10,
     50,
     ccLowerRight,
     true,
     ccLowerRight,
     {16, 160, 58, 203}},
    {"SlidesUpWhenTheCursorIsBelowThePlot",
     50,
     -10,
     ccUpperRight,
     false,
     ccUpperRight,
     {211, 241, 253, 284}},
};

INSTANTIATE_TEST_SUITE_P(Corners, CursorBoxTest, testing::ValuesIn(BoxCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DrawChartTest, TextsAreRightAlignedInABoxLeftOfTheCursor) {
  TChartCursor *cursor = Data().Cursors().Add();
  cursor->SetXValue(95);
  cursor->SetYValue(50);
  cursor->SetYNumberFormat(QStringLiteral("0"));
  Chart.EnsureLayout();
  ASSERT_EQ(cursor->BoxCorner(), ccLowerLeft);
  const auto &l = cursor->Layout;
  // "95.0" and "50": both end 6 pixels inside the box's right edge.
  EXPECT_EQ(l.XLabelString, QStringLiteral("95.0"));
  EXPECT_EQ(l.YLabelString, QStringLiteral("50"));
  // Both texts end at 354, 6 inside the box's right edge 360: "95.0", 24 wide, starts at 330 and
  // "50", 12 wide, at 342; the first starts 6 below the box's top 160.
  EXPECT_EQ(l.XLabelRect, (TChartRect{330, 166, 354, 179}));
  EXPECT_EQ(l.YLabelRect, (TChartRect{342, 184, 354, 197}));
}

TEST_F(DrawChartTest, ABoxLargerThanThePlotIsNotShown) {
  // Margins of 11 on each side leave the plot, and a box taller than it is hidden.
  SetSize(100, 60); // plot 78 x 38, the box is 43 tall
  TChartCursor *cursor = Data().Cursors().Add();
  cursor->SetXValue(50);
  cursor->SetYValue(50);
  TFakeCanvas canvas(100, 60);
  Chart.Draw(canvas);
  EXPECT_FALSE(cursor->Layout.XLabelShown);
  EXPECT_FALSE(cursor->Layout.FillShown);
  // No text reaches the canvas at all.
  EXPECT_TRUE(canvas.Texts.empty());
  // Only the two lines: black across the plot's middle.
  EXPECT_EQ(canvas.GetPixel(cursor->Layout.VertLineRect.Left, 20), clBlack);
}

TEST_F(DrawChartTest, AnEmptyTextReadOutIsNotShown) {
  TChartCursor *cursor = Data().Cursors().Add();
  cursor->SetXValue(50);
  cursor->SetYValue(50);
  cursor->SetYLabelKind(lkText);
  Chart.EnsureLayout();
  EXPECT_TRUE(cursor->Layout.XLabelShown);
  // An empty text read-out drops its line, and the box shrinks to hold one line of text.
  EXPECT_FALSE(cursor->Layout.YLabelShown);
  // Only one line of text: 13 + 2 * (5 + 1) tall.
  EXPECT_EQ(cursor->Layout.BoxRect.Height() + 2, 25);
}

TEST_F(DrawChartTest, DrawsTheFrameAndKeepsTheCursorInsideThePlot) {
  Data().SetBackgroundColor(0x00DDDDDD);
  TChartCursor *cursor = Data().Cursors().Add();
  cursor->SetXValue(-50); // its vertical line lies left of the plot
  cursor->SetYValue(50);
  cursor->SetLineColor(0x000000FF);
  // The canvas starts in a colour the chart does not use, so each pixel checked was drawn by the
  // chart.
  TFakeCanvas canvas(400, 300, 0x00123456);
  Chart.Draw(canvas);
  EXPECT_EQ(canvas.GetPixel(0, 0), 0x00DDDDDDu);
  EXPECT_EQ(canvas.GetPixel(10, 10), clBlack);
  EXPECT_EQ(canvas.GetPixel(389, 288), clBlack);
  EXPECT_EQ(canvas.GetPixel(11, 11), 0x00DDDDDDu);
  // At X -50 the vertical line is outside the plot; the horizontal one still runs from column 11
  // to 388 in the cursor's colour and stops at the frame.
  const int row = cursor->Layout.HorzLineRect.Top;
  EXPECT_EQ(canvas.GetPixel(11, row), 0x000000FFu);
  EXPECT_EQ(canvas.GetPixel(388, row), 0x000000FFu);
  EXPECT_EQ(canvas.GetPixel(10, row), clBlack);    // the frame, not the cursor
  EXPECT_EQ(canvas.GetPixel(5, row), 0x00DDDDDDu); // outside the plot: nothing
  EXPECT_EQ(canvas.GetPixel(5, 150), 0x00DDDDDDu);
}

TEST_F(DrawChartTest, LayoutIsKeptUntilTheModelOrTheSizeChanges) {
  int changes = 0;
  int changings = 0;
  Chart.OnChange = [&changes](TDrawChart *) { ++changes; };
  Chart.OnChanging = [&changings](TDrawChart *) { ++changings; };
  // A new renderer has no layout until one is asked for.
  EXPECT_FALSE(Chart.LayoutValid());
  Chart.EnsureLayout();
  EXPECT_TRUE(Chart.LayoutValid());
  Chart.SetWidth(400);
  // Setting the width it already has keeps the layout.
  EXPECT_TRUE(Chart.LayoutValid());
  Chart.SetWidth(401);
  EXPECT_FALSE(Chart.LayoutValid());
  EXPECT_EQ(changes, 0); // a size change is no event
  Chart.EnsureLayout();
  // A model change fires OnChanging and OnChange once each and drops the layout.
  Data().XAxis().SetMax(50);
  EXPECT_FALSE(Chart.LayoutValid());
  EXPECT_EQ(changings, 1);
  EXPECT_EQ(changes, 1);
  // Conversions lay out first.
  EXPECT_EQ(Chart.XToPixel(50), Data().XAxis().Layout.PixelEnd);
  EXPECT_TRUE(Chart.LayoutValid());
}

// The same chart in two renderers: one keeps a bitmap up to date with Render, the other draws
// afresh each time.
void BuildBusyChart(TDrawChart &chart) {
  // Grid lines every 10 with labels, 26 points with scattered Y from (i * 37) % 100, and one
  // cursor at its default place.
  chart.SetWidth(400);
  chart.SetHeight(300);
  TChartData &data = chart.ChartData();
  data.YAxis().SetTicksVisible(true);
  data.YAxis().SetLabelsVisible(true);
  data.YAxis().AddGridLines({5}, 10);
  TChartCurve *curve = data.Curves().Add();
  for (int i = 0; i <= 100; i += 4)
    curve->Points().Add(i, (i * 37) % 100);
  data.Cursors().Add();
}

TEST(RenderTest, RenderAfterCursorMovesGivesTheFullPicture) {
  TDrawChart kept(FixedMeasurer);
  TDrawChart fresh(FixedMeasurer);
  BuildBusyChart(kept);
  BuildBusyChart(fresh);
  TFakeBitmap bitmap(400, 300);
  // The first render draws everything; the later ones start from this bitmap.
  kept.Render(bitmap);

  const std::pair<double, double> places[] = {{50, 50}, {52, 48}, {97, 5}, {3, 97}, {60, 60}};
  for (const auto &[x, y] : places) {
    for (TDrawChart *chart : {&kept, &fresh}) {
      TChartData &data = chart->ChartData();
      // BeginUpdate and EndUpdate bundle both setters, so each move reaches the renderer as one
      // change.
      data.BeginUpdate();
      data.Cursors()[0]->SetXValue(x);
      data.Cursors()[0]->SetYValue(y);
      data.EndUpdate();
    }
    const std::vector<TChartRect> painted = kept.Render(bitmap);
    // A full-size first rectangle would mean everything was drawn again, and the comparison would
    // prove nothing about partial drawing.
    ASSERT_NE(painted.front(), (TChartRect{0, 0, 400, 300})) << "not a cursor-only render";
    // The corner the kept cursor settled on is where the fresh one starts.
    fresh.ChartData().Cursors()[0]->SetBoxCorner(kept.ChartData().Cursors()[0]->BoxCorner());
    TFakeCanvas expected(400, 300, clBlack);
    fresh.Draw(expected);
    for (int py = 0; py < 300; ++py)
      for (int px = 0; px < 400; ++px)
        ASSERT_EQ(bitmap.Pixels().GetPixel(px, py), expected.GetPixel(px, py))
            << "at " << px << ", " << py << " with the cursor at " << x << ", " << y;
  }
}

TEST_F(DrawChartTest, RenderPaintsOnlyTheCursorsOldAndNewPlaces) {
  TChartCursor *cursor = Data().Cursors().Add();
  cursor->SetXValue(50);
  cursor->SetYValue(50);
  TFakeBitmap kept(400, 300);
  // The first render reports the whole chart as its one painted rectangle.
  EXPECT_EQ(Chart.Render(kept), (std::vector<TChartRect>{{0, 0, 400, 300}}));
  const TChartRect oldLine = cursor->Layout.VertLineRect;
  cursor->SetXValue(60);
  const std::vector<TChartRect> painted = Chart.Render(kept);
  // The painted parts take in the old line, to erase it, as well as the new one.
  EXPECT_NE(std::find(painted.begin(), painted.end(), oldLine), painted.end());
  EXPECT_NE(std::find(painted.begin(), painted.end(), cursor->Layout.VertLineRect), painted.end());
  // Each painted rectangle stays under a quarter of the chart's area.
  for (const TChartRect &r : painted)
    EXPECT_LT(r.Width() * r.Height(), 400 * 300 / 4) << r;

  // Any other change draws everything again.
  Data().SetBackgroundColor(clSilver);
  // A model change other than the cursor's reports the whole chart again, and the bitmap shows the
  // new background.
  EXPECT_EQ(Chart.Render(kept), (std::vector<TChartRect>{{0, 0, 400, 300}}));
  EXPECT_EQ(kept.Pixels().GetPixel(0, 0), clSilver);
}

// A measurer keeps what it measured, so the renderer asks for one once and keeps it.
TEST_F(DrawChartTest, TheMeasurerIsMadeOnceForEveryLayout) {
  // Counts how often the renderer calls the factory.
  int made = 0;
  TDrawChart chart([&made] {
    ++made;
    return FixedMeasurer();
  });
  chart.SetWidth(400);
  chart.SetHeight(300);
  chart.ChartData().YAxis().SetLabelsVisible(true);
  chart.ChartData().YAxis().AddGridLines({}, 10);
  // Three heights give three layouts.
  for (int height : {300, 200, 100}) {
    chart.SetHeight(height);
    chart.EnsureLayout();
  }
  EXPECT_EQ(made, 1);
  // 16 is the left edge with labels of no width, as the next test shows, so anything more proves
  // texts were measured.
  EXPECT_GT(chart.ChartData().Layout.PlotRect.Left, 16); // the labels were measured
}

TEST_F(DrawChartTest, ARendererWithoutMeasurerTreatsTextsAsEmpty) {
  TDrawChart chart(nullptr);
  chart.SetWidth(400);
  chart.SetHeight(300);
  chart.ChartData().YAxis().SetLabelsVisible(true);
  chart.ChartData().YAxis().AddGridLines({}, 10);
  chart.EnsureLayout();
  // Margin 10 plus the label gap of 5 puts the frame at column 15 and the plot at 16: the labels
  // took no width.
  EXPECT_EQ(chart.ChartData().Layout.PlotRect.Left, 16); // only the label gap
}

} // namespace
