#include "ChartControlFixture.h"

#include <cmath>
#include <memory>

namespace {

// These run on a normal screen and again on one at 200 % (QT_SCALE_FACTOR=2): the chart's image
// then has the screen's resolution, and the strips kept under the cursor are device pixels too.
// (The layout and the mouse stay in the window's own pixels.)

// The picture a cursor move leaves in the bitmap is the picture a full drawing of the same
// chart gives: a second renderer with the same model draws it afresh for comparison.
class ChartPictureTest : public ChartControlTest {
protected:
  static void Build(TChartData &data) {
    data.BeginUpdate();
    TChartAxis &x = data.XAxis();
    x.SetTicksVisible(true);
    x.SetLabelsVisible(true);
    x.SetLabelDistance(70);
    x.AddGridLines({5, 10}, 1);
    TChartAxis &y = data.YAxis();
    y.SetTicksVisible(true);
    y.SetLabelsVisible(true);
    y.SetLabelDistance(20);
    y.AddGridLines({5, 10, 20}, 1);
    y.SetNumberFormat(QStringLiteral("0"));
    TChartCurve *curve = data.Curves().Add();
    for (int i = 0; i <= 200; ++i)
      curve->Points().Add(i * 0.5, 50 + 40 * std::sin(i / 9.0));
    data.EndUpdate();
  }

  void ExpectFullPicture(const char *step) {
    SCOPED_TRACE(step);
    TDrawChart fresh([] { return std::make_unique<TPainterTextMeasurer>(); });
    Build(fresh.ChartData());
    fresh.ChartData().XAxis().SetMax(Chart.ChartData().XAxis().Max());
    TChartCurvePoints &points = fresh.ChartData().Curves()[0]->Points();
    const TChartCurvePoints &live = Chart.ChartData().Curves()[0]->Points();
    while (points.Count() < live.Count())
      points.Add(live[points.Count()]->X(), live[points.Count()]->Y());
    if (const TChartCursor *cursor = Chart.Cursor()) {
      TChartCursor *copy = fresh.ChartData().Cursors().Add();
      copy->SetLook(cursor->Properties());
      copy->SetXValue(cursor->XValue());
      copy->SetYValue(cursor->YValue());
      copy->SetXLabelText(cursor->XLabelText());
      copy->SetYLabelText(cursor->YLabelText());
    }
    const QSize size = Chart.InnerRect().size();
    fresh.SetWidth(size.width());
    fresh.SetHeight(size.height());
    TImageBitmap expected(size.width(), size.height(), ChartPixelRatio(Chart.devicePixelRatioF()));
    fresh.Draw(expected.Canvas());
    expected.Finish();
    ASSERT_EQ(Chart.Bitmap().size(), expected.Image().size());
    for (int py = 0; py < expected.Image().height(); ++py)
      for (int px = 0; px < expected.Image().width(); ++px)
        ASSERT_EQ(Chart.Bitmap().pixel(px, py), expected.Image().pixel(px, py))
            << "first difference at device pixel " << px << ", " << py;
  }
};

TEST_F(ChartPictureTest, TheImageHasTheScreensResolution) {
  const qreal screen = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                           ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                           : 1.0;
  ASSERT_EQ(Chart.devicePixelRatioF(), screen) << "the suite does not run at the screen's ratio";
  Build(Chart.ChartData());
  Chart.repaint();
  const auto ratio = static_cast<int>(screen);
  EXPECT_EQ(Chart.Bitmap().size(), Chart.InnerRect().size() * ratio);
  EXPECT_EQ(Chart.Bitmap().devicePixelRatio(), screen);
  // Drawn at that resolution, not enlarged: the curve's edges are one device pixel fine.
  if (ratio > 1) {
    int blocksWithTwoColours = 0;
    const QImage &image = Chart.Bitmap();
    for (int y = 0; y + 1 < image.height(); y += 2)
      for (int x = 0; x + 1 < image.width(); x += 2)
        if (image.pixel(x, y) != image.pixel(x + 1, y) ||
            image.pixel(x, y) != image.pixel(x, y + 1))
          ++blocksWithTwoColours;
    EXPECT_GT(blocksWithTwoColours, 100);
  }
}

TEST_F(ChartPictureTest, CursorMovesLeaveTheFullPicture) {
  Build(Chart.ChartData());
  Chart.SetCursorMode(cmTracking);
  Chart.repaint();
  ExpectFullPicture("start");
  const QPoint places[] = {{200, 150}, {205, 152}, {380, 20}, {20, 280},
                           {389, 289}, {11, 11},   {300, 40}, {120, 200}};
  for (const QPoint &p : places) {
    MoveToPixel(p.x(), p.y());
    ExpectFullPicture(QStringLiteral("at %1, %2").arg(p.x()).arg(p.y()).toUtf8().constData());
  }
  Ctrl(true);
  ExpectFullPicture("Ctrl down");
  MoveToPixel(250, 100, Qt::ControlModifier);
  ExpectFullPicture("free move");
  Ctrl(false);
  ExpectFullPicture("Ctrl up");
  Leave();
  ExpectFullPicture("left");
  MoveToPixel(100, 100);
  ExpectFullPicture("back");
}

TEST_F(ChartPictureTest, NewDataUnderAMovedCursorIsDrawn) {
  Build(Chart.ChartData());
  Chart.SetCursorMode(cmTracking);
  MoveToPixel(200, 150);
  MoveToPixel(210, 150);
  // A poll adds a point; the cursor may stay where it is, the curve must not.
  Chart.ChartData().Curves()[0]->Points().Add(100.5, 5);
  Chart.ChartData().XAxis().SetMax(101);
  Chart.repaint();
  ExpectFullPicture("after new data");
  MoveToPixel(220, 150);
  ExpectFullPicture("moved after new data");
}

} // namespace
