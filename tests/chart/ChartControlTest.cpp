/*
 * Drives a TChart widget with real Qt events to test its tracking cursor: snapping to the nearest
 * curve point, Ctrl freeing it to follow the mouse, removal on leave, and Y read-outs asked from
 * OnGetCursorYText. Most tests use the fixture's chart, whose mouse helpers add one pixel for the
 * border so positions can be given in bitmap pixels from DrawChart. RenderCount checks that a
 * change renders within the event that caused it, and only when something changed.
 */
#include "ChartControlFixture.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// A default chart is 100 x 100 with a border, so its inner rectangle starts at 1, 1 and is 98
// pixels wide and high. It has no cursor, and its cursor template equals the data's
// CursorDefaults.
TEST(ChartControl, StartsWithoutCursor) {
  TChart chart;
  EXPECT_EQ(chart.size(), QSize(100, 100));
  EXPECT_TRUE(chart.Border());
  EXPECT_EQ(chart.InnerRect(), QRect(1, 1, 98, 98));
  EXPECT_EQ(chart.CursorMode(), cmNone);
  EXPECT_EQ(chart.Cursor(), nullptr);
  EXPECT_EQ(chart.CursorTemplate(), chart.ChartData().CursorDefaults);
  EXPECT_TRUE(chart.testAttribute(Qt::WA_OpaquePaintEvent));
}

// On its page the chart never has the focus: Ctrl reaches the focused field, and the chart
// still follows it while the mouse rests over it.
TEST(ChartControl, CtrlReachesTheChartWhileAnotherWidgetHasTheFocus) {
  // A line edit above the chart takes the focus, so key events go to the page's window rather than
  // to the chart.
  QWidget page;
  auto *layout = new QVBoxLayout(&page);
  auto *field = new QLineEdit(&page);
  auto *chart = new TChart(&page);
  layout->addWidget(field);
  layout->addWidget(chart);
  page.resize(402, 402);
  page.show();
  // Waiting for the first render gives DrawChart a layout before any pixels are computed from it.
  ASSERT_TRUE(ProcessEventsUntil([&] { return chart->RenderCount() > 0; }));
  field->setFocus();
  ASSERT_TRUE(ProcessEventsUntil([&] { return page.focusWidget() == field; }));

  TChartData &data = chart->ChartData();
  data.BeginUpdate();
  TChartCurve *curve = data.Curves().Add();
  for (const double x : {10, 50, 90})
    curve->Points().Add(x, 50);
  data.EndUpdate();
  chart->SetCursorMode(cmTracking);
  // Near the middle point, one pixel inside the border.
  const int pixel = chart->DrawChart().XToPixel(45);
  // This is the X value the cursor takes when it follows the mouse instead of snapping to a point.
  const double free = chart->DrawChart().PixelToX(pixel);
  const auto move = [&](Qt::KeyboardModifiers modifiers) {
    const QPointF local(pixel + 1, chart->DrawChart().YToPixel(45) + 1);
    QMouseEvent event(QEvent::MouseMove, local, chart->mapToGlobal(local), Qt::NoButton,
                      Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(chart, &event);
  };
  move(Qt::NoModifier);
  ASSERT_NE(chart->Cursor(), nullptr);
  EXPECT_EQ(chart->Cursor()->XValue(), 50);

  // Pressing Ctrl frees the cursor at once, with no mouse move, and releasing it snaps the cursor
  // back to 50.
  QTest::keyPress(page.windowHandle(), Qt::Key_Control);
  EXPECT_EQ(chart->Cursor()->XValue(), free);
  QTest::keyRelease(page.windowHandle(), Qt::Key_Control);
  EXPECT_EQ(chart->Cursor()->XValue(), 50);

  // Held while the mouse came in, let go over the chart.
  QEvent leave(QEvent::Leave);
  // After the leave, the next move arrives with Ctrl already held and frees the cursor; the
  // release that follows still snaps it back.
  QCoreApplication::sendEvent(chart, &leave);
  move(Qt::ControlModifier);
  EXPECT_EQ(chart->Cursor()->XValue(), free);
  QTest::keyRelease(page.windowHandle(), Qt::Key_Control);
  EXPECT_EQ(chart->Cursor()->XValue(), 50);
}

// The mouse position is remembered while tracking is off, so turning tracking on creates the
// cursor at once. Move(200, 150) is bitmap pixel 199, 149, where the cursor lines sit.
TEST_F(ChartControlTest, WithoutPointsTheCursorSitsUnderTheMouse) {
  Chart.SetCursorMode(cmTracking);
  EXPECT_EQ(Chart.Cursor(), nullptr); // the mouse has not been seen yet
  Chart.SetCursorMode(cmNone);
  Move(200, 150);
  EXPECT_EQ(Chart.Cursor(), nullptr); // tracking is off
  Chart.SetCursorMode(cmTracking);    // the mouse is known to be over the chart
  ASSERT_NE(Chart.Cursor(), nullptr);
  EXPECT_EQ(Chart.Cursor()->XValue(), Chart.DrawChart().PixelToX(199));
  EXPECT_EQ(Chart.Cursor()->YValue(), Chart.DrawChart().PixelToY(149));
  EXPECT_EQ(Chart.Cursor()->Layout.VertLineRect.Left, 199);
  EXPECT_EQ(Chart.Cursor()->Layout.HorzLineRect.Top, 149);
}

// Of the four points, (50, 50) is nearest to the mouse at (48, 60). Each move that changes the
// cursor renders exactly once during the move and leaves the bitmap valid.
TEST_F(ChartControlTest, SnapsToTheNearestPointAndRepaintsAtOnce) {
  AddCurve({{10, 10}, {20, 80}, {50, 50}, {90, 20}});
  Chart.SetCursorMode(cmTracking);
  const int renders = Chart.RenderCount();
  MoveToPixel(Chart.DrawChart().XToPixel(48), Chart.DrawChart().YToPixel(60));
  ASSERT_NE(Chart.Cursor(), nullptr);
  EXPECT_EQ(Chart.Cursor()->XValue(), 50);
  EXPECT_EQ(Chart.Cursor()->YValue(), 50);
  // Rendered within the mouse move, once.
  EXPECT_EQ(Chart.RenderCount(), renders + 1);
  EXPECT_TRUE(Chart.BitmapValid());
  // Far off in a corner: still the nearest point.
  MoveToPixel(395, 295);
  EXPECT_EQ(Chart.Cursor()->XValue(), 90);
  EXPECT_EQ(Chart.RenderCount(), renders + 2);
  // A move that lands on the same point changes nothing and renders nothing.
  MoveToPixel(394, 295);
  EXPECT_EQ(Chart.RenderCount(), renders + 2);
}

// Ctrl pressed while the mouse rests at pixel 150, 150 moves the cursor to that pixel's values,
// and releasing it returns the cursor to (50, 50). A key other than Ctrl causes no render.
TEST_F(ChartControlTest, CtrlFreesTheCursorWhileTheMouseRests) {
  AddCurve({{10, 10}, {50, 50}, {90, 20}});
  Chart.SetCursorMode(cmTracking);
  MoveToPixel(150, 150);
  ASSERT_NE(Chart.Cursor(), nullptr);
  EXPECT_EQ(Chart.Cursor()->XValue(), 50);

  Ctrl(true);
  EXPECT_EQ(Chart.Cursor()->XValue(), Chart.DrawChart().PixelToX(150));
  EXPECT_EQ(Chart.Cursor()->YValue(), Chart.DrawChart().PixelToY(150));
  Ctrl(false);
  EXPECT_EQ(Chart.Cursor()->XValue(), 50);
  EXPECT_EQ(Chart.Cursor()->YValue(), 50);

  // Moving with Ctrl held follows the mouse as well; other keys change nothing.
  MoveToPixel(160, 150, Qt::ControlModifier);
  EXPECT_EQ(Chart.Cursor()->XValue(), Chart.DrawChart().PixelToX(160));
  const int renders = Chart.RenderCount();
  QTest::keyClick(Chart.windowHandle(), Qt::Key_A);
  EXPECT_EQ(Chart.RenderCount(), renders);
}

// At x 380 the box goes to the lower left, and the template keeps that corner. Leaving deletes the
// cursor from the data and renders once. The next cursor starts from the template's corner, so its
// X label lies left of x 200.
TEST_F(ChartControlTest, LeavingRemovesTheCursorAndTheNextKeepsItsCorner) {
  Chart.SetCursorMode(cmTracking);
  MoveToPixel(380, 100); // near the right edge: the box goes to the left
  ASSERT_NE(Chart.Cursor(), nullptr);
  EXPECT_EQ(Chart.Cursor()->BoxCorner(), ccLowerLeft);
  EXPECT_EQ(Chart.CursorTemplate().BoxCorner, ccLowerLeft);
  const int renders = Chart.RenderCount();
  Leave();
  EXPECT_EQ(Chart.Cursor(), nullptr);
  EXPECT_EQ(Chart.ChartData().Cursors().Count(), 0);
  EXPECT_EQ(Chart.RenderCount(), renders + 1);

  MoveToPixel(200, 100);
  ASSERT_NE(Chart.Cursor(), nullptr);
  EXPECT_EQ(Chart.Cursor()->BoxCorner(), ccLowerLeft);
  ASSERT_TRUE(Chart.Cursor()->Layout.XLabelShown);
  EXPECT_LT(Chart.Cursor()->Layout.XLabelRect.Right, 200);

  Chart.SetCursorMode(cmNone);
  EXPECT_EQ(Chart.Cursor(), nullptr);
}

// Resizing to the current size neither invalidates the bitmap nor renders. One pixel wider
// invalidates it, and the next paint renders once at 401 x 300, the size inside the border, which
// also becomes ChartRect.
TEST_F(ChartControlTest, OnlyARealSizeChangeRendersAgain) {
  Chart.repaint();
  const int renders = Chart.RenderCount();
  Chart.resize(402, 302);
  Chart.repaint();
  EXPECT_EQ(Chart.RenderCount(), renders);
  Chart.resize(403, 302);
  EXPECT_FALSE(Chart.BitmapValid());
  Chart.repaint();
  EXPECT_EQ(Chart.RenderCount(), renders + 1);
  EXPECT_EQ(Chart.Bitmap().size(), QSize(401, 300));
  EXPECT_EQ(Chart.ChartData().Layout.ChartRect, (TChartRect{0, 0, 401, 300}));
}

// SetCursorYLabelKind changes both the live cursor and the template. With an empty text the Y
// read-out is hidden while the X read-out stays; EnsureLayout brings Layout up to date first. Once
// the event is set, moving to (80, 0) asks it once, for 0, and shows its answer.
TEST_F(ChartControlTest, TextReadOutsAskTheEvents) {
  AddCurve({{20, 1}, {80, 0}});
  Chart.SetCursorMode(cmTracking);
  MoveToPixel(Chart.DrawChart().XToPixel(20), Chart.DrawChart().YToPixel(1));
  ASSERT_NE(Chart.Cursor(), nullptr);
  Chart.SetCursorYLabelKind(lkText);
  EXPECT_EQ(Chart.Cursor()->Properties().YLabelKind, lkText);
  EXPECT_EQ(Chart.CursorTemplate().YLabelKind, lkText);
  // No event: an empty text, so no Y read-out.
  EXPECT_TRUE(Chart.Cursor()->YLabelText().isEmpty());
  Chart.DrawChart().EnsureLayout();
  EXPECT_FALSE(Chart.Cursor()->Layout.YLabelShown);
  EXPECT_TRUE(Chart.Cursor()->Layout.XLabelShown);

  std::vector<double> asked;
  Chart.OnGetCursorYText = [&asked](TChart *, QString &text, double value) {
    asked.push_back(value);
    text = value >= 0.5 ? QStringLiteral("geschl.") : QStringLiteral("offen");
  };
  MoveToPixel(Chart.DrawChart().XToPixel(80), Chart.DrawChart().YToPixel(0));
  EXPECT_EQ(asked, std::vector<double>{0});
  EXPECT_EQ(Chart.Cursor()->YLabelText(), QStringLiteral("offen"));
  EXPECT_EQ(Chart.Cursor()->Layout.YLabelString, QStringLiteral("offen"));
}

// The event throws while SetCursorMode creates the cursor at the known mouse position. Afterwards
// the update count must be back at 0, and with the event cleared the next move must follow the
// mouse and render once.
TEST_F(ChartControlTest, AFailingTextEventLeavesNoUpdateBlockOpen) {
  Chart.SetCursorYLabelKind(lkText);
  Move(200, 150);
  Chart.OnGetCursorYText = [](TChart *, QString &, double) { throw std::runtime_error("no text"); };
  EXPECT_THROW(Chart.SetCursorMode(cmTracking), std::runtime_error);
  EXPECT_EQ(Chart.ChartData().UpdateCount(), 0);
  Chart.OnGetCursorYText = nullptr;
  const int renders = Chart.RenderCount();
  MoveToPixel(100, 100);
  EXPECT_EQ(Chart.Cursor()->XValue(), Chart.DrawChart().PixelToX(100));
  EXPECT_EQ(Chart.RenderCount(), renders + 1);
}

// At 2 x 2 the border leaves no room inside, so the bitmap is null yet counts as valid; growing to
// 50 x 40 gives a 48 x 38 bitmap again.
TEST_F(ChartControlTest, AChartWithoutRoomInsideItsBorderShowsNothing) {
  AddCurve({{10, 10}, {50, 50}});
  Chart.SetCursorMode(cmTracking);
  Chart.resize(2, 2);
  Move(1, 1);
  Chart.repaint();
  EXPECT_TRUE(Chart.Bitmap().isNull());
  EXPECT_TRUE(Chart.BitmapValid());
  Chart.resize(50, 40);
  Chart.repaint();
  EXPECT_EQ(Chart.Bitmap().size(), QSize(48, 38));
}

} // namespace
