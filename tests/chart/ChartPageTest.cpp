/*
 * Checks the chart page built on a store of measurements and a fixed clock: its widgets and texts,
 * its layout, how choosing a quantity or a time span rewrites the chart's model, the switch
 * read-out and what a poll changes. The fixture fills the store, shows the page and waits for its
 * first render, so every test starts from a drawn bitmap. Helpers turn a record's index into the
 * pixel where its point is drawn and deliver mouse moves straight to the chart, so the tracking
 * cursor follows without a running event loop.
 */
#include "chart_page_ui/ChartPage.h"

#include "chart_ui/Chart.h"
#include "common/TestEventLoop.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// TDateTime counts days, so one second is this fraction of a day.
constexpr double Second = 1.0 / SecsPerDay;
// Day 45000 at 14:23:17.5, the time of the last record the fixture adds.
constexpr TDateTime Newest = 45000 + (14 * 3600 + 23 * 60 + 17.5) / SecsPerDay;
// The clock the page is given, hours before Newest, so a test can tell which one an axis ends at:
// with an empty store the X axis ends here, otherwise at Newest.
constexpr TDateTime Now = 45000 + (9 * 3600 + 5 * 60) / SecsPerDay;

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
  explicit TPaintCounter(QWidget *widget) { widget->installEventFilter(this); }
  int Paints = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      ++Paints;
    // Returning false passes the paint on, so counting does not stop the widget from drawing.
    return false;
  }
};

// TColor keeps red in its low byte and blue in bits 16 to 23, while qRgb takes the parts in the
// order red, green, blue.
QRgb Rgb(TColor color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// The page as the window shows it, on a store the test fills: 40 records a second apart, the
// switch closed on every third one.
class ChartPageTest : public testing::Test {
protected:
  ChartPageTest() {
    // Runs i from 39 down to 0, so records are added oldest first: the record at index k has i =
    // 39 - k, making index 39 the newest and index 36 the one with i = 3.
    for (int i = 39; i >= 0; --i) {
      TMeasurement m;
      m.Time = Newest - i * Second;
      // Temperatures cycle through 10 to 14.
      m.Temperature = 10 + i % 5;
      // Only i = 3 (index 36) gets -1, which the resistance chart draws at its axis maximum; the
      // others cycle through 20000 to 23000.
      m.Resistance = i == 3 ? -1 : 20000 + 1000 * (i % 4);
      // Closed where i is a multiple of 3: index 39 (i = 0) is closed, index 38 (i = 1) open.
      m.SwitchOpen = i % 3 != 0;
      Store.Add(m);
    }
    Page.resize(700, 450);
    Page.show();
    Page.UpdateChart();
    // Showing only schedules the paint; waiting for the first render makes sure the bitmap and
    // layout the tests read exist.
    ProcessEventsUntil([this] { return Page.ChartControl->RenderCount() > 0; });
  }

  TChart &Chart() { return *Page.ChartControl; }
  TChartData &Data() { return Chart().ChartData(); }
  TChartCurve &Curve() { return *Data().Curves().Items(0); }

  // Where a record's point is drawn, in the chart's client coordinates.
  QPoint PointAt(int index) {
    // The curve's points keep the store's order, so the index is the record's. XToPixel and
    // YToPixel give pixels in the chart's bitmap, which starts at the inner rectangle's top left;
    // adding that corner gives the widget coordinates mouse events use.
    const TChartCurvePoint *point = Curve().Points().Items(index);
    return QPoint(Chart().DrawChart().XToPixel(point->X()),
                  Chart().DrawChart().YToPixel(point->Y())) +
           Chart().InnerRect().topLeft();
  }
  void MoveMouse(QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, Chart().mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    // sendEvent delivers at once, so the cursor has moved when this returns.
    QCoreApplication::sendEvent(&Chart(), &event);
  }
  void Repaint() {
    // repaint draws now instead of queuing an update, and the check fails the test if no valid
    // bitmap came of it.
    Chart().repaint();
    ASSERT_TRUE(Chart().BitmapValid());
  }

  TMeasurements Store;
  // The page takes the store by reference, so Store must be declared before Page to be built
  // first. The clock always answers Now.
  TChartPage Page{Store, [] { return Now; }};
};

TEST_F(ChartPageTest, HasTheChartTheViewGroupAndBothListsFilled) {
  EXPECT_EQ(Chart().CursorMode(), cmTracking);
  EXPECT_EQ(Chart().statusTip(), QStringLiteral("Stellt die aufgezeichneten Messwerte dar."));
  EXPECT_TRUE(Chart().toolTip().isEmpty());
  EXPECT_EQ(Page.ViewGroup->title(), QStringLiteral("&Ansicht"));

  EXPECT_EQ(Page.QuantityList->count(), 6);
  EXPECT_EQ(Page.QuantityList->currentText(), QStringLiteral("Temperatur (T/°C)"));
  EXPECT_FALSE(Page.QuantityList->isEditable());
  EXPECT_EQ(Page.QuantityLabel->text(), QStringLiteral("&Messgröße:"));
  EXPECT_EQ(Page.QuantityLabel->buddy(), Page.QuantityList);
  EXPECT_EQ(Page.QuantityList->toolTip(), QStringLiteral("Im Diagramm dargestellte Messgröße"));
  EXPECT_EQ(Page.QuantityList->statusTip(),
            QStringLiteral("Dient zur Auswahl der im Diagramm dargestellten Messgröße."));

  EXPECT_EQ(Page.TimeSpanList->count(), 11);
  EXPECT_EQ(Page.TimeSpanList->currentText(), QStringLiteral("1 Minute"));
  EXPECT_FALSE(Page.TimeSpanList->isEditable());
  EXPECT_EQ(Page.TimeSpanLabel->text(), QStringLiteral("&Zeitspanne:"));
  EXPECT_EQ(Page.TimeSpanLabel->buddy(), Page.TimeSpanList);
  EXPECT_EQ(Page.TimeSpanList->toolTip(), QStringLiteral("Im Diagramm dargestellte Zeitspanne"));
  EXPECT_EQ(Page.TimeSpanList->statusTip(),
            QStringLiteral("Dient zur Auswahl der im Diagramm dargestellten Zeitspanne."));
}

TEST_F(ChartPageTest, BeforeTheFirstPollTheAxesEndAtTheClockWithoutCurve) {
  // A page on a store of its own with no record, so the X axis can only take its end from the
  // clock.
  const TMeasurements empty;
  TChartPage page(empty, [] { return Now; });
  TChartData &data = page.ChartControl->ChartData();
  EXPECT_EQ(data.XAxis().Max(), Now);
  // The span in days times SecsPerDay: the default span of one minute is 60 seconds.
  EXPECT_NEAR((data.XAxis().Max() - data.XAxis().Min()) * SecsPerDay, 60, 1e-6);
  EXPECT_EQ(data.YAxis().Max(), 60);
  EXPECT_EQ(data.Curves().Items(0)->Points().Count(), 0);
  EXPECT_EQ(page.ChartControl->CursorTemplate().XLabelKind, lkDateTime);
  EXPECT_EQ(page.ChartControl->CursorTemplate().YLabelKind, lkNumber);
}

TEST_F(ChartPageTest, TheChartFillsThePageAboveTheViewGroup) {
  Page.resize(900, 600);
  // The layout follows the resize only once its events are processed.
  ProcessEventsUntil([this] { return Chart().width() == 900 - 10; });
  const QRect chart = Chart().geometry();
  const QRect group = Page.ViewGroup->geometry();
  EXPECT_EQ(chart.topLeft(), QPoint(5, 5));
  EXPECT_EQ(chart.width(), 900 - 10);
  EXPECT_EQ(group.left(), 5);
  EXPECT_EQ(group.width(), chart.width());
  // QRect's bottom() is the last row inside, hence the + 1 to reach the row after it before the
  // 5-pixel gap.
  EXPECT_EQ(group.top(), chart.bottom() + 1 + 5);
  EXPECT_EQ(group.bottom() + 1, 600 - 5);
  // The separator stays in the middle of the group, the time-span column right of it.
  const int separator = Page.Bevel->mapTo(Page.ViewGroup, QPoint(0, 0)).x();
  // The bevel is centred if twice its left edge plus its width equals the group's width, within 4
  // pixels.
  EXPECT_NEAR(2 * separator + Page.Bevel->width(), group.width(), 4);
  EXPECT_GT(Page.TimeSpanLabel->mapTo(Page.ViewGroup, QPoint(0, 0)).x(),
            separator + Page.Bevel->width());
}

TEST_F(ChartPageTest, ChangingTheQuantityRedrawsAxisAndCurveAtOnceKeepingTheWindowsEnd) {
  Repaint();
  // Counted after a repaint, so only renders caused by the change are counted.
  const int renders = Chart().RenderCount();
  // setCurrentIndex signals synchronously, so the page has rewritten the model before the next
  // line runs.
  Page.QuantityList->setCurrentIndex(mqResistance);
  // The model is the new one at once, and the time window still ends at the newest record.
  EXPECT_EQ(Page.Binding().ChartQuantity(), mqResistance);
  EXPECT_EQ(Data().YAxis().Max(), 100000);
  EXPECT_EQ(Data().XAxis().Max(), Newest);
  EXPECT_EQ(Curve().Color(), 8421376u);
  ASSERT_EQ(Curve().Points().Count(), 40);
  // Index 36 holds the record with resistance -1.
  EXPECT_EQ(Curve().Points()[36]->Y(), 100000); // the open circuit
  // The change only marks the bitmap stale; nothing is rendered until the next paint.
  EXPECT_FALSE(Chart().BitmapValid());

  // One render draws it, the curve in the quantity's teal.
  Repaint();
  EXPECT_EQ(Chart().RenderCount(), renders + 1);
  // Back to bitmap coordinates, which the bitmap's pixel() takes.
  const QPoint at = PointAt(20) - Chart().InnerRect().topLeft();
  EXPECT_EQ(Chart().Bitmap().pixel(at), Rgb(8421376));
}

TEST_F(ChartPageTest, ChangingTheTimeSpanKeepsTheQuantity) {
  Page.QuantityList->setCurrentIndex(mqVoltage);
  // Index 10 is the last of the 11 spans; 60 × 3600 seconds is 60 hours.
  Page.TimeSpanList->setCurrentIndex(10);
  EXPECT_EQ(Page.Binding().ChartTimeSpan(), 10);
  EXPECT_EQ(Data().XAxis().Max(), Newest);
  EXPECT_NEAR((Data().XAxis().Max() - Data().XAxis().Min()) * SecsPerDay, 60 * 3600, 1e-3);
  EXPECT_EQ(Data().YAxis().Max(), 4);
  EXPECT_EQ(Curve().Color(), 16711935u);
}

TEST_F(ChartPageTest, TheSwitchReadOutSaysClosedOrOpen) {
  Page.QuantityList->setCurrentIndex(mqSwitch);
  Repaint();
  // Record 39 is the newest (closed), record 38 is open.
  MoveMouse(PointAt(39));
  // The move landed on a point, so the tracking cursor exists.
  ASSERT_NE(Chart().Cursor(), nullptr);
  EXPECT_EQ(Chart().Cursor()->XValue(), Newest);
  EXPECT_EQ(Chart().Cursor()->Properties().YLabelKind, lkText);
  EXPECT_EQ(Chart().Cursor()->YLabelText(), QStringLiteral("geschl."));
  MoveMouse(PointAt(38));
  // Index 38 lies one second before the newest record.
  EXPECT_EQ(Chart().Cursor()->XValue(), Newest - Second);
  EXPECT_EQ(Chart().Cursor()->YLabelText(), QStringLiteral("offen"));

  // Back to a number for the temperature, with the cursor still there.
  Page.QuantityList->setCurrentIndex(mqTemperature);
  // The cursor's label kind follows the quantity without a new mouse move.
  EXPECT_EQ(Chart().Cursor()->Properties().YLabelKind, lkNumber);
}

TEST_F(ChartPageTest, APollMovesTheWindowAndGrowsTheLine) {
  TMeasurement m;
  // One second after the newest record; the other fields keep their defaults.
  m.Time = Newest + Second;
  m.Temperature = 33;
  Store.Add(m);
  Page.UpdateChartAfterPoll();
  // The X axis now ends at the new record, one second later than before.
  EXPECT_EQ(Data().XAxis().Max(), Newest + Second);
  EXPECT_EQ(Curve().Points().Count(), 41);
  EXPECT_EQ(Curve().Points()[40]->Y(), 33);
}

TEST_F(ChartPageTest, APollUnderTheCursorIsOneRenderAndOnePaint) {
  Repaint();
  MoveMouse(PointAt(30));
  ASSERT_NE(Chart().Cursor(), nullptr);
  // Flushes the paint the move scheduled, so the counter made next sees only the poll's paints.
  QCoreApplication::processEvents();
  const TPaintCounter counter(&Chart());
  const int renders = Chart().RenderCount();

  TMeasurement m;
  m.Time = Newest + Second;
  Store.Add(m);
  // After the poll every point lies one second's width further left, so under the unmoved mouse is
  // now index 31, the point that was right of index 30.
  Page.UpdateChartAfterPoll();
  // The window moved one second to the left under the mouse: the cursor snaps to the record
  // that came there...
  EXPECT_EQ(Chart().Cursor()->XValue(), Curve().Points()[31]->X());
  // ...and is drawn with the new picture in one paint.
  ASSERT_TRUE(ProcessEventsUntil([&] { return counter.Paints > 0; }));
  // A second pass lets any further paint arrive before the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(Chart().RenderCount(), renders + 1);
  EXPECT_EQ(counter.Paints, 1);
}

} // namespace
