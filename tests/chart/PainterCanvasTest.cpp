/*
 * Tests of TPainterCanvas painting into a QImage. They cover colour order, rectangles, lines, dash
 * patterns, arrowheads, text extents, rotation of bitmaps, clips with Save and Restore, wide
 * polylines, and copies of the image. They also check bitmap copies against QPainter's own result
 * and drawing at a device scale of 2. The fixture's Painted calls Finish before each read, so
 * reads see everything drawn so far, and later tests show that painting may continue after Finish.
 */
#include "chart_ui/PainterCanvas.h"

#include "chart/ChartPrimitives.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A small white image and a canvas on it; Row and Column read painted pixels as text.
class PainterCanvasTest : public testing::Test {
protected:
  // Image is declared before Canvas, so it is built first and the canvas gets a finished image.
  PainterCanvasTest() : Image(40, 30, ChartImageFormat), Canvas(Image) { Clear(); }
  void Clear() {
    Canvas.Finish();
    Image.fill(Qt::white);
  }
  bool Painted(int x, int y) {
    Canvas.Finish();
    // Any colour other than pure white counts as painted.
    return Image.pixel(x, y) != qRgb(255, 255, 255);
  }
  // Row and Column cover [from, to) and give '#' for painted and '.' for white.
  std::string Row(int y, int from, int to) {
    std::string text;
    for (int x = from; x < to; ++x)
      text += Painted(x, y) ? '#' : '.';
    return text;
  }
  std::string Column(int x, int from, int to) {
    std::string text;
    for (int y = from; y < to; ++y)
      text += Painted(x, y) ? '#' : '.';
    return text;
  }
  int Count() {
    int n = 0;
    for (int y = 0; y < Image.height(); ++y)
      for (int x = 0; x < Image.width(); ++x)
        n += Painted(x, y) ? 1 : 0;
    return n;
  }

  QImage Image;
  TPainterCanvas Canvas;
};

// TColor stores blue, green, red from the high byte down: 0x00332211 is red 0x11, green 0x22, blue
// 0x33. GetPixel gives the same value back, and 0 off the image.
TEST_F(PainterCanvasTest, ColoursAreBlueGreenRed) {
  Canvas.SetPixel(1, 1, 0x00332211);
  Canvas.Finish();
  EXPECT_EQ(Image.pixel(1, 1), qRgb(0x11, 0x22, 0x33));
  EXPECT_EQ(Canvas.GetPixel(1, 1), 0x00332211u);
  EXPECT_EQ(Canvas.GetPixel(-1, 1), 0u);
}

struct TRectCase {
  const char *Name;
  TChartRect Rect;
  int Pixels;
};

class FillRectPrimitiveTest : public PainterCanvasTest,
                              public testing::WithParamInterface<TRectCase> {};

// Every pixel is checked against the half-open rectangle, not just the total.
TEST_P(FillRectPrimitiveTest, PaintsExactlyTheRectangle) {
  const TRectCase &c = GetParam();
  FillRectPrimitive(Canvas, clBlack, c.Rect);
  EXPECT_EQ(Count(), c.Pixels);
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) {
      const bool inside =
          x >= c.Rect.Left && x < c.Rect.Right && y >= c.Rect.Top && y < c.Rect.Bottom;
      ASSERT_EQ(Painted(x, y), inside) << x << ", " << y;
    }
}

// Counts are width times height: Row 17 x 1, Area 7 x 5 = 35. Inverted paints nothing. {-5,-5,2,2}
// keeps only x and y 0..1 on the image, so 4 pixels.
const TRectCase RectCases[] = {
    {"Row", {3, 4, 20, 5}, 17},
    {"Column", {3, 4, 4, 20}, 16},
    {"Area", {3, 4, 10, 9}, 35},
    {"Pixel", {3, 4, 4, 5}, 1},
    {"Empty", {3, 4, 3, 9}, 0},
    {"Inverted", {10, 4, 3, 9}, 0},
    {"ClippedByTheImage", {-5, -5, 2, 2}, 4},
};

INSTANTIATE_TEST_SUITE_P(Shapes, FillRectPrimitiveTest, testing::ValuesIn(RectCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// The start is included and the end left out, whatever the direction: (2,1) to (8,1) fills x 2..7,
// and (8,3) to (2,3) fills x 3..8. The diagonal's end (8,9) stays white while (4,5) and (7,8) are
// painted.
TEST_F(PainterCanvasTest, LinesLeaveOutTheirEndPoint) {
  Canvas.Line({2, 1}, {8, 1}, clBlack);
  Canvas.Line({8, 3}, {2, 3}, clBlack);
  Canvas.Line({1, 5}, {1, 9}, clBlack);
  Canvas.Line({4, 5}, {8, 9}, clBlack); // diagonal
  EXPECT_EQ(Row(1, 0, 10), "..######..");
  EXPECT_EQ(Row(3, 0, 10), "...######.");
  EXPECT_EQ(Column(1, 4, 10), ".####.");
  EXPECT_EQ(Column(8, 9, 10), ".");
  EXPECT_TRUE(Painted(4, 5));
  EXPECT_TRUE(Painted(7, 8));
}

struct TStyleCase {
  const char *Name;
  TChartLineStyle Style;
  int Thickness;
  const char *Pattern; // along the line, from its start
};

class StyledLineTest : public PainterCanvasTest, public testing::WithParamInterface<TStyleCase> {};

// The rectangle is a band Thickness pixels deep. Every row or column of it must show the pattern,
// and the next one must stay empty.
TEST_P(StyledLineTest, BreaksTheLineIntoDashesAndDots) {
  const TStyleCase &c = GetParam();
  const int length = static_cast<int>(std::string(c.Pattern).size());
  // Horizontal from x = 2, then the same vertically from y = 2.
  DrawStyledLine(Canvas, {2, 1, 2 + length, 1 + c.Thickness}, clBlack, c.Style,
                 TLineDirection::Horizontal);
  for (int t = 0; t < c.Thickness; ++t)
    EXPECT_EQ(Row(1 + t, 2, 2 + length), c.Pattern) << "row " << t;
  EXPECT_EQ(Row(1 + c.Thickness, 0, 40), std::string(40, '.'));
  Clear();
  DrawStyledLine(Canvas, {1, 2, 1 + c.Thickness, 2 + length}, clBlack, c.Style,
                 TLineDirection::Vertical);
  for (int t = 0; t < c.Thickness; ++t)
    EXPECT_EQ(Column(1 + t, 2, 2 + length), c.Pattern) << "column " << t;
  EXPECT_EQ(Column(1 + c.Thickness, 0, 30), std::string(30, '.'));
}

// At width 1, a dot is 2 on and 2 off, a dash is 6 on and 2 off, and dash-dot is 6, 2, 2, 2. At
// width 2 the dot grows to 3 and 3, and dash-dot to 9, 3, 3, 3. A line ending mid-pattern is cut
// there, as in "##..##..#".
const TStyleCase StyleCases[] = {
    {"Solid", lsSolid, 1, "#############"},
    {"Dot", lsDot, 1, "##..##..##..#"},
    {"Dash", lsDash, 1, "######..######..###"},
    {"DashDot", lsDashDot, 1, "######..##..######..##"},
    {"DotCutAtTheEnd", lsDot, 1, "##..##..#"},
    {"ThickDot", lsDot, 2, "###...###...##"},
    {"ThickDashDot", lsDashDot, 2, "#########...###...#########."},
};

INSTANTIATE_TEST_SUITE_P(Styles, StyledLineTest, testing::ValuesIn(StyleCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(PainterCanvasTest, ArrowheadsAreTriangles) {
  // Pointing right: 11 broad, 18 long.
  DrawXArrowhead(Canvas, {2, 2}, 11, arLong, clBlack);
  // The base column 2 spans rows 2..12. Each pair of columns after it loses one row at the top and
  // bottom, narrowing to the tip at column 19, row 7. Each breadth 11, 9, ... 1 holds for three
  // columns, hence 108 pixels.
  EXPECT_EQ(Column(2, 0, 15), "..###########..");
  EXPECT_EQ(Column(5, 0, 15), "...#########...");
  EXPECT_EQ(Column(19, 0, 15), ".......#.......");
  EXPECT_EQ(Row(7, 0, 22), "..##################..");
  EXPECT_EQ(Count(), 3 * (11 + 9 + 7 + 5 + 3 + 1));
  Clear();
  // Pointing up from its base row, short: 11 broad, 6 long.
  DrawYArrowhead(Canvas, {2, 10}, 11, arShort, clBlack);
  // The base row 10 spans x 2..12 and the tip is row 5 at x 7. Column 7 is therefore painted in
  // rows 5..10, six pixels.
  EXPECT_EQ(Row(10, 0, 15), "..###########..");
  EXPECT_EQ(Row(5, 0, 15), ".......#.......");
  EXPECT_EQ(Column(7, 0, 12), ".....######.");
}

// TextExtent must equal QFontMetrics's horizontal advance and height for the same font on this
// image, and TPainterTextMeasurer must agree.
TEST_F(PainterCanvasTest, TextIsMeasuredAsItIsDrawn) {
  const QString text = QStringLiteral("12:34:56");
  const TChartSize size = Canvas.TextExtent(text, QStringLiteral("Sans Serif"), 8);
  QFont font(QStringLiteral("Sans Serif"));
  font.setPointSize(8);
  const QFontMetrics metrics(font, &Image);
  EXPECT_EQ(size, (TChartSize{metrics.horizontalAdvance(text), metrics.height()}));
  TPainterTextMeasurer measurer;
  EXPECT_EQ(measurer.TextExtent(text, QStringLiteral("Sans Serif"), 8), size);

  // An opaque background covers exactly the extent; the glyphs stay inside it here.
  QImage wide(200, 40, ChartImageFormat);
  wide.fill(Qt::white);
  TPainterCanvas canvas(wide);
  canvas.DrawText(5, 6, text, {QStringLiteral("Sans Serif"), 8, clBlack}, 0x0000FF00);
  canvas.Finish();
  // The green background fills the extent exactly: its first and last pixels are green and the
  // pixels just past it are white. More than 20 pixels with little green show that glyphs were
  // drawn on top.
  EXPECT_EQ(wide.pixel(5, 6), qRgb(0, 255, 0));
  EXPECT_EQ(wide.pixel(5 + size.Width - 1, 6 + size.Height - 1), qRgb(0, 255, 0));
  EXPECT_EQ(wide.pixel(5 + size.Width, 6), qRgb(255, 255, 255));
  EXPECT_EQ(wide.pixel(5, 6 + size.Height), qRgb(255, 255, 255));
  int dark = 0;
  for (int y = 6; y < 6 + size.Height; ++y)
    for (int x = 5; x < 5 + size.Width; ++x)
      dark += qGreen(wide.pixel(x, y)) < 128 ? 1 : 0;
  EXPECT_GT(dark, 20);
}

TEST_F(PainterCanvasTest, TurnsATitleUpward) {
  TImageBitmap source(7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x)
      source.Canvas().SetPixel(x, y, static_cast<TColor>(0x010101 * (10 * y + x)));
  // A counter-clockwise turn makes 7 x 3 into 3 x 7, with rotated (x,y) taken from source (6 - y,
  // x); rotated (0,0) is source (6,0).
  const auto rotated = RotateCounterClockwise(Canvas, source);
  ASSERT_EQ(rotated->Width(), 3);
  ASSERT_EQ(rotated->Height(), 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 3; ++x)
      ASSERT_EQ(rotated->Canvas().GetPixel(x, y), source.Canvas().GetPixel(7 - 1 - y, x))
          << x << ", " << y;
}

// The same swap of width and height must hold for a real drawn title.
TEST_F(PainterCanvasTest, TurnedTextKeepsItsSize) {
  const QString title = QStringLiteral("Temperatur");
  const TChartSize size = Canvas.TextExtent(title, QStringLiteral("Sans Serif"), 8);
  TImageBitmap flat(size.Width, size.Height);
  FillRectPrimitive(flat.Canvas(), clWhite, {0, 0, size.Width, size.Height});
  flat.Canvas().DrawText(0, 0, title, {QStringLiteral("Sans Serif"), 8, clBlack}, std::nullopt);
  const auto rotated = RotateCounterClockwise(Canvas, flat);
  EXPECT_EQ(rotated->Width(), size.Height);
  EXPECT_EQ(rotated->Height(), size.Width);
}

// Save before the clip lets Restore remove it: the clip passes 5 x 5 = 25 pixels, and the
// unclipped 2 x 1 fill brings the count to 27. A clip set without Save then still applies after
// Finish: 3 x 3 = 9.
TEST_F(PainterCanvasTest, ClipAndSavedState) {
  Canvas.Save();
  Canvas.SetClip({5, 5, 10, 10});
  Canvas.FillRect({0, 0, 40, 30}, clBlack);
  EXPECT_EQ(Count(), 25);
  Canvas.Restore(); // no clip again
  Canvas.FillRect({0, 0, 2, 1}, clBlack);
  EXPECT_EQ(Count(), 27);
  // The clip outlives a pause in painting.
  Clear();
  Canvas.SetClip({0, 0, 3, 3});
  Canvas.Finish();
  Canvas.FillRect({0, 0, 40, 30}, clBlack);
  EXPECT_EQ(Count(), 9);
  Canvas.RemoveClip();
}

// A 3-pixel pen from (5,10) to (20,10) fills rows 9..11. Its round ends reach one pixel past each
// end point, x 4..21, 18 pixels.
TEST_F(PainterCanvasTest, WideLinesAreRoundAndCentred) {
  const TChartPoint line[] = {{5, 10}, {20, 10}};
  Canvas.Polyline(line, clBlack, 3);
  EXPECT_EQ(Row(9, 0, 25), "....##################...");
  EXPECT_EQ(Row(10, 0, 25), "....##################...");
  EXPECT_EQ(Row(11, 0, 25), "....##################...");
  EXPECT_EQ(Row(8, 0, 25), std::string(25, '.'));
  EXPECT_EQ(Row(12, 0, 25), std::string(25, '.'));
  Clear();
  // A five-pixel pen: the round end leaves the corners out.
  const TChartPoint dot[] = {{10, 10}, {10, 10}, {10, 10}};
  Canvas.Polyline(dot, clBlack, 5); // repeated points: nothing to draw
  EXPECT_EQ(Count(), 0);
  // With a 5-pixel pen over (10,10)-(11,10), row 10 covers x 8..13, row 8 only 9..12 because the
  // corners stay out, and column 10 covers rows 8..12.
  const TChartPoint stub[] = {{10, 10}, {11, 10}};
  Canvas.Polyline(stub, clBlack, 5);
  EXPECT_EQ(Row(8, 5, 17), "....####....");
  EXPECT_EQ(Row(10, 5, 17), "...######...");
  EXPECT_EQ(Column(10, 5, 16), "...#####...");
}

// End points a million pixels away must neither escape the clip at x 10 nor make the line vanish.
TEST_F(PainterCanvasTest, WideLinesStayInsideTheClip) {
  Canvas.SetClip({0, 0, 10, 30});
  const TChartPoint line[] = {{-1000000, 5}, {1000000, 25}};
  Canvas.Polyline(line, clBlack, 3);
  for (int y = 0; y < 30; ++y)
    EXPECT_EQ(Row(y, 10, 40), std::string(30, '.'));
  EXPECT_GT(Count(), 0);
}

// A copy taken after Finish keeps its white pixels while the canvas goes on painting the original.
TEST_F(PainterCanvasTest, PaintingDoesNotChangeACopyOfTheImage) {
  Canvas.FillRect({0, 0, 2, 2}, clBlack);
  Canvas.Finish();
  const QImage copy = Image;
  Canvas.FillRect({5, 5, 8, 8}, clBlack);
  const TChartPoint line[] = {{0, 20}, {30, 20}};
  Canvas.Polyline(line, clBlack, 3);
  Canvas.Finish();
  EXPECT_EQ(copy.pixel(6, 6), qRgb(255, 255, 255));
  EXPECT_EQ(copy.pixel(10, 20), qRgb(255, 255, 255));
  EXPECT_EQ(Image.pixel(10, 20), qRgb(0, 0, 0));
  EXPECT_EQ(Image.pixel(6, 6), qRgb(0, 0, 0));
}

// Bitmaps are copied past QPainter: the result must be QPainter's own, wherever the source
// rectangle and the target lie against the image, the source and the clip; and a copy of the
// image taken before must not change.
TEST(PainterCanvasBitmapTest, DrawsABitmapAsQPainterDoes) {
  // Cases place the source and target against every edge of the image, the bitmap and the clip,
  // including a copy that lands wholly outside.
  const struct {
    const char *Name;
    TChartPoint To;
    std::optional<TChartRect> Source;
    std::optional<TChartRect> Clip;
  } cases[] = {
      {"whole", {3, 4}, std::nullopt, std::nullopt},
      {"part", {0, 0}, TChartRect{2, 1, 9, 7}, std::nullopt},
      {"over the left and top edges", {-3, -2}, std::nullopt, std::nullopt},
      {"over the right and bottom edges", {36, 27}, std::nullopt, std::nullopt},
      {"source beyond its bitmap", {5, 5}, TChartRect{8, 6, 20, 20}, std::nullopt},
      {"clipped", {1, 1}, std::nullopt, TChartRect{4, 3, 8, 9}},
      {"outside the clip", {1, 1}, std::nullopt, TChartRect{30, 20, 35, 25}},
      {"nowhere", {50, 50}, std::nullopt, std::nullopt},
  };
  TImageBitmap bitmap(12, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x)
      bitmap.Canvas().SetPixel(x, y, static_cast<TColor>(x * 20 | (y * 25) << 8 | 7 << 16));
  // The source is finished before it is drawn, so its image holds the pixels set above.
  bitmap.Finish();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    QImage expected(40, 30, ChartImageFormat);
    expected.fill(Qt::white);
    {
      QPainter painter(&expected);
      if (c.Clip)
        painter.setClipRect(QRect(c.Clip->Left, c.Clip->Top, c.Clip->Width(), c.Clip->Height()));
      const QRect source =
          c.Source ? QRect(c.Source->Left, c.Source->Top, c.Source->Width(), c.Source->Height())
                   : bitmap.Image().rect();
      painter.drawImage(QPoint(c.To.X, c.To.Y), bitmap.Image(), source);
    }
    QImage image(40, 30, ChartImageFormat);
    image.fill(Qt::white);
    // before shares the image's data at this point. It must stay white after the canvas paints.
    const QImage before = image;
    TPainterCanvas canvas(image);
    canvas.FillRect({0, 0, 1, 1}, clWhite); // a painter is active when the bitmap comes
    if (c.Clip)
      canvas.SetClip(*c.Clip);
    canvas.DrawBitmap(c.To, bitmap, c.Source);
    canvas.Finish();
    // The whole result must equal what QPainter::drawImage produced with the same clip and source.
    EXPECT_EQ(image, expected);
    EXPECT_EQ(before.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(before.pixel(38, 28), qRgb(255, 255, 255));
  }
}

} // namespace

namespace {

// On an image at 200 % every layout pixel is a block of 2 x 2 device pixels: rectangles, lines,
// single pixels and copied bitmaps cover exactly the blocks of the pixels they cover at 100 %.
TEST(PainterCanvasHighResolutionTest, AxisAlignedDrawingCoversWholeBlocks) {
  // Each case draws the same layout at scale 1 and scale 2. Device pixel (x,y) at scale 2 must
  // equal layout pixel (x/2, y/2): device (7,9) matches layout (3,4).
  const struct {
    const char *Name;
    void (*Draw)(TImageBitmap &bitmap);
  } cases[] = {
      {"rectangle",
       [](TImageBitmap &b) {
         b.Canvas().FillRect({3, 4, 17, 9}, clBlack);
       }},
      {"row and column",
       [](TImageBitmap &b) {
         b.Canvas().Line({2, 5}, {30, 5}, clRed);
         b.Canvas().Line({7, 1}, {7, 25}, clSilver);
       }},
      {"pixels",
       [](TImageBitmap &b) {
         TChartCanvas &c = b.Canvas();
         c.SetPixel(0, 0, clRed);
         c.SetPixel(39, 29, clBlack);
         // GetPixel reads in layout coordinates at either scale.
         c.SetPixel(11, 12, c.GetPixel(39, 29));
       }},
      {"clipped",
       [](TImageBitmap &b) {
         b.Canvas().SetClip({5, 6, 12, 14});
         b.Canvas().FillRect({0, 0, 40, 30}, clBlack);
         b.Canvas().RemoveClip();
       }},
      {"copied bitmap and part of one",
       [](TImageBitmap &b) {
         TChartCanvas &c = b.Canvas();
         const auto bitmap = c.CreateBitmap(9, 7);
         for (int y = 0; y < 7; ++y)
           for (int x = 0; x < 9; ++x)
             bitmap->Canvas().SetPixel(x, y, static_cast<TColor>(x * 25 | (y * 30) << 8));
         c.DrawBitmap({2, 3}, *bitmap, std::nullopt);
         c.DrawBitmap({20, 15}, *bitmap, TChartRect{3, 2, 8, 6});
         c.DrawBitmap({36, -2}, *bitmap, std::nullopt); // over the edges
       }},
      {"a strip kept and put back",
       [](TImageBitmap &b) {
         TChartCanvas &c = b.Canvas();
         c.FillRect({10, 10, 12, 20}, clRed);
         const auto strip = c.CreateBitmap(6, 20);
         // The strip is copied out of b itself. After the silver fill it is put back at the same
         // place, which restores the red bars in x 10..11.
         strip->Canvas().DrawBitmap({0, 0}, b, TChartRect{8, 5, 14, 25});
         c.FillRect({0, 0, 40, 30}, clSilver);
         c.DrawBitmap({8, 5}, *strip, std::nullopt);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TImageBitmap normal(40, 30);
    // The third argument is the device scale, hence an 80 x 60 image.
    TImageBitmap sharp(40, 30, 2);
    ASSERT_EQ(sharp.Image().size(), QSize(80, 60));
    for (TImageBitmap *bitmap : {&normal, &sharp}) {
      bitmap->Canvas().FillRect({0, 0, 40, 30}, clWhite);
      c.Draw(*bitmap);
      bitmap->Finish();
    }
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x)
        ASSERT_EQ(sharp.Image().pixel(x, y), normal.Image().pixel(x / 2, y / 2))
            << "device pixel " << x << ", " << y;
  }
}

// Curves are traced at the device's resolution, as thick as every other line of the picture.
TEST(PainterCanvasHighResolutionTest, CurvesKeepTheirWidthInLayoutPixels) {
  // Returns device column 30, inside the line, for device rows 12..29. Width 1 covers rows 20 and
  // 21, and width 3 covers rows 18..23.
  const auto thickness = [](int width) {
    TImageBitmap sharp(40, 30, 2);
    sharp.Canvas().FillRect({0, 0, 40, 30}, clWhite);
    const TChartPoint line[] = {{5, 10}, {30, 10}};
    sharp.Canvas().Polyline(line, clBlack, width);
    sharp.Finish();
    std::string column;
    for (int y = 12; y < 30; ++y)
      column += sharp.Image().pixel(30, y) == qRgb(0, 0, 0) ? '#' : '.';
    return column;
  };
  // Layout row 10 is device rows 20 and 21.
  EXPECT_EQ(thickness(1), "........##........");
  EXPECT_EQ(thickness(3), "......######......");
}

} // namespace
