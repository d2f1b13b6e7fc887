#pragma once

#include "chart_ui/Chart.h"
#include "common/TestEventLoop.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

// A chart 400 x 300 inside its border: the plot is (11, 11, 389, 289) in bitmap pixels, one more
// in the control's own coordinates; both axes run from 0 to 100.
class ChartControlTest : public testing::Test {
protected:
  ChartControlTest() {
    Chart.resize(402, 302);
    Chart.show();
    ProcessEventsUntil([this] { return Chart.RenderCount() > 0; });
  }

  void Move(int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF local(x, y);
    QMouseEvent event(QEvent::MouseMove, local, Chart.mapToGlobal(local), Qt::NoButton,
                      Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(&Chart, &event);
  }
  // The mouse at a bitmap pixel.
  void MoveToPixel(int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Move(x + 1, y + 1, modifiers);
  }
  void Leave() {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&Chart, &event);
  }
  void Ctrl(bool down) {
    if (down)
      QTest::keyPress(Chart.windowHandle(), Qt::Key_Control);
    else
      QTest::keyRelease(Chart.windowHandle(), Qt::Key_Control);
  }
  TChartCurve *AddCurve(std::initializer_list<std::pair<double, double>> points) {
    TChartData &data = Chart.ChartData();
    data.BeginUpdate();
    TChartCurve *curve = data.Curves().Add();
    for (const auto &[x, y] : points)
      curve->Points().Add(x, y);
    data.EndUpdate();
    return curve;
  }

  TChart Chart;
};
