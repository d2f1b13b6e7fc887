#include "chart_ui/Chart.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>

TChart::TChart(QWidget *parent) : QWidget(parent) {
  resize(100, 100);
  // The bitmap covers the inner rectangle and Paint draws the border: nothing to erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  FDrawChart =
      std::make_unique<TDrawChart>([] { return std::make_unique<TPainterTextMeasurer>(); });
  FBitmap = std::make_unique<TImageBitmap>(0, 0);
  FTemplate = ChartData().CursorDefaults;
  FDrawChart->OnChange = [this](TDrawChart *) { ChartChanged(); };
  UpdateInnerRect();
}

TChart::~TChart() {
  WatchWindowKeys(false);
  FDrawChart->OnChange = nullptr;
}

void TChart::SetCursorMode(TChartCursorMode value) {
  if (value == FCursorMode)
    return;
  FCursorMode = value;
  UpdateCursor();
}

void TChart::SetBorder(bool value) {
  if (value == FBorder)
    return;
  FBorder = value;
  UpdateInnerRect();
  update();
}

void TChart::SetCursorXLabelKind(TChartLabelKind value) {
  FTemplate.XLabelKind = value;
  if (FCursor)
    FCursor->SetXLabelKind(value);
}

void TChart::SetCursorYLabelKind(TChartLabelKind value) {
  FTemplate.YLabelKind = value;
  if (FCursor)
    FCursor->SetYLabelKind(value);
}

void TChart::UpdateInnerRect() {
  FInnerRect = rect();
  if (FBorder)
    FInnerRect.adjust(1, 1, -1, -1);
  if (FBitmap->Width() != FInnerRect.width() || FBitmap->Height() != FInnerRect.height())
    FBitmapValid = false;
  // The renderer answers value/pixel questions for the current size before the next paint.
  FDrawChart->SetWidth(std::max(FInnerRect.width(), 0));
  FDrawChart->SetHeight(std::max(FInnerRect.height(), 0));
}

void TChart::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  UpdateInnerRect();
}

void TChart::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (FBorder) {
    // A sunken outer edge: shadow above and left, highlight below and right. Filled, not
    // stroked: a pen's line is one device pixel thin on a high-resolution screen, and the
    // control paints without a background, so the rest of the edge would keep old pixels.
    const int r = width() - 1;
    const int b = height() - 1;
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    painter.fillRect(0, 0, r, 1, shadow);
    painter.fillRect(0, 0, 1, b, shadow);
    painter.fillRect(0, b, r + 1, 1, light);
    painter.fillRect(r, 0, 1, b + 1, light);
  }
  // Moved to a screen of another resolution: drawn anew at its ratio.
  if (FBitmap->DevicePixelRatio() != ChartPixelRatio(devicePixelRatioF()))
    FBitmapValid = false;
  if (!FBitmapValid)
    RenderBitmap();
  // At a fractional ratio the whole-ratio picture is scaled down by the window's painter.
  painter.setRenderHint(QPainter::SmoothPixmapTransform,
                        FBitmap->DevicePixelRatio() != devicePixelRatioF());
  painter.drawImage(FInnerRect.topLeft(), FBitmap->Image());
}

std::vector<TChartRect> TChart::RenderBitmap() {
  const int w = std::max(FInnerRect.width(), 0);
  const int h = std::max(FInnerRect.height(), 0);
  const int ratio = ChartPixelRatio(devicePixelRatioF());
  if (FBitmap->DevicePixelRatio() != ratio)
    FDrawChart->SurfaceChanged();
  if (FBitmap->Width() != w || FBitmap->Height() != h || FBitmap->DevicePixelRatio() != ratio)
    FBitmap = std::make_unique<TImageBitmap>(w, h, ratio);
  FDrawChart->SetWidth(w);
  FDrawChart->SetHeight(h);
  std::vector<TChartRect> painted;
  // A control too small for its border has nothing to show (and an empty image no painter).
  if (w > 0 && h > 0) {
    // After a cursor move this paints only the cursor's old and new places.
    painted = FDrawChart->Render(*FBitmap);
  }
  // Nothing paints on the bitmap until the next render, so copies of it stay as they are.
  FBitmap->Finish();
  // A box corner flipped by the layout is where the next cursor starts.
  if (FCursor)
    FTemplate.BoxCorner = FCursor->BoxCorner();
  FBitmapValid = true;
  ++FRenderCount;
  return painted;
}

void TChart::ChartChanged() {
  if (FInUpdate) {
    FChangedInUpdate = true;
    return;
  }
  FBitmapValid = false;
  update();
  // The data under the mouse may have changed.
  UpdateCursor();
}

void TChart::mouseMoveEvent(QMouseEvent *event) {
  QWidget::mouseMoveEvent(event);
  const QPoint position = event->position().toPoint();
  FMouseX = position.x();
  FMouseY = position.y();
  FShiftState = event->modifiers();
  FMouseInside = true;
  WatchWindowKeys(true);
  UpdateCursor();
}

void TChart::leaveEvent(QEvent *event) {
  QWidget::leaveEvent(event);
  FMouseInside = false;
  WatchWindowKeys(false);
  UpdateCursor();
}

void TChart::keyPressEvent(QKeyEvent *event) {
  KeyChanged(*event);
  QWidget::keyPressEvent(event);
}

void TChart::keyReleaseEvent(QKeyEvent *event) {
  KeyChanged(*event);
  QWidget::keyReleaseEvent(event);
}

bool TChart::eventFilter(QObject *watched, QEvent *event) {
  // Only looks: the key goes on to the focused widget as usual.
  if (watched == FWatchedWindow &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
    KeyChanged(*static_cast<QKeyEvent *>(event));
  return QWidget::eventFilter(watched, event);
}

void TChart::WatchWindowKeys(bool on) {
  QWindow *window = on ? this->window()->windowHandle() : nullptr;
  if (window == FWatchedWindow)
    return;
  if (FWatchedWindow)
    FWatchedWindow->removeEventFilter(this);
  FWatchedWindow = window;
  if (FWatchedWindow)
    FWatchedWindow->installEventFilter(this);
}

void TChart::KeyChanged(const QKeyEvent &event) {
  if (event.key() != Qt::Key_Control)
    return;
  const Qt::KeyboardModifiers old = FShiftState;
  FShiftState.setFlag(Qt::ControlModifier, event.type() == QEvent::KeyPress);
  if (FShiftState != old)
    UpdateCursor();
}

void TChart::MoveCursor() {
  TChartData &data = ChartData();
  if (FCursorMode != cmTracking && FCursor)
    FreeCursor();
  if (FCursorMode == cmTracking) {
    if (FMouseInside) {
      if (!FCursor) {
        FCursor = data.Cursors().Add();
        FCursor->SetLook(FTemplate);
      }
      const int px = FMouseX - FInnerRect.left();
      const int py = FMouseY - FInnerRect.top();
      double x = FDrawChart->PixelToX(px);
      double y = FDrawChart->PixelToY(py);
      if (!FShiftState.testFlag(Qt::ControlModifier)) {
        // No distance limit: the nearest point inside the axes wherever the mouse is.
        TChartCurvePoint *point = nullptr;
        TChartCurve *curve = nullptr;
        if (FDrawChart->FindNearestPoint(px, py, point, curve)) {
          x = point->X();
          y = point->Y();
        }
      }
      FCursor->SetXValue(x);
      FCursor->SetYValue(y);
      const TChartCursorProperties &p = FCursor->Properties();
      if (p.XLabelVisible && p.XLabelKind == lkText) {
        QString text;
        if (OnGetCursorXText)
          OnGetCursorXText(this, text, x);
        FCursor->SetXLabelText(text);
      }
      if (p.YLabelVisible && p.YLabelKind == lkText) {
        QString text;
        if (OnGetCursorYText)
          OnGetCursorYText(this, text, y);
        FCursor->SetYLabelText(text);
      }
    } else if (FCursor) {
      FTemplate.BoxCorner = FCursor->BoxCorner();
      FreeCursor();
    }
  }
}

void TChart::FreeCursor() {
  // Forgotten before the removal is announced: whoever is told of it meets no cursor on its way
  // out through Cursor().
  const int index = FCursor->Index();
  FCursor = nullptr;
  ChartData().Cursors().Delete(index);
}

void TChart::UpdateCursor() {
  TChartData &data = ChartData();
  data.BeginUpdate();
  try {
    MoveCursor();
  } catch (...) {
    // A failing text event must not leave the chart in an update block for good.
    FInUpdate = true;
    data.EndUpdate();
    FInUpdate = false;
    FBitmapValid = false;
    update();
    throw;
  }
  FInUpdate = true;
  FChangedInUpdate = false;
  data.EndUpdate();
  FInUpdate = false;
  if (FChangedInUpdate) {
    FBitmapValid = false;
    // At once, so that the cursor follows the mouse without lag; only what changed.
    if (isVisible()) {
      const std::vector<TChartRect> painted = RenderBitmap();
      QRegion region;
      for (const TChartRect &r : painted)
        region += QRect(r.Left, r.Top, r.Width(), r.Height());
      repaint(region.translated(FInnerRect.topLeft()));
    }
  }
}
