#pragma once

#include "chart/DrawChart.h"
#include "chart_ui/PainterCanvas.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QKeyEvent;
class QWindow;

enum TChartCursorMode : std::uint8_t {
  cmNone = 0,     // no cursor
  cmTracking = 1, // a cursor follows the mouse
};

// The window control that shows a chart. It paints from an off-screen bitmap of its size, so
// the screen never flickers, and with tracking on keeps one cursor under the mouse: its lines
// cross at the data point nearest to the mouse, or exactly under the mouse while Ctrl is held.
// Configure axes, curves and grid lines through ChartData().
class TChart : public QWidget {
  Q_OBJECT
public:
  // Asked for a read-out text when the cursor's X or Y read-out is of kind lkText.
  using TGetTextEvent = std::function<void(TChart *sender, QString &text, double value)>;

  TGetTextEvent OnGetCursorXText;
  TGetTextEvent OnGetCursorYText;

  explicit TChart(QWidget *parent = nullptr);
  ~TChart() override;

  TChartData &ChartData() { return FDrawChart->ChartData(); }
  TDrawChart &DrawChart() { return *FDrawChart; }

  TChartCursorMode CursorMode() const { return FCursorMode; }
  void SetCursorMode(TChartCursorMode value);
  // A one-pixel sunken border around the chart.
  bool Border() const { return FBorder; }
  void SetBorder(bool value);

  // What the next cursor starts with; its BoxCorner follows the live cursor's.
  const TChartCursorProperties &CursorTemplate() const { return FTemplate; }
  void SetCursorXLabelKind(TChartLabelKind value);
  void SetCursorYLabelKind(TChartLabelKind value);

  // The live cursor, or null. The chart data's cursors own it.
  TChartCursor *Cursor() const { return FCursor; }

  const QImage &Bitmap() const { return FBitmap->Image(); }
  bool BitmapValid() const { return FBitmapValid; }
  // The client rectangle less the border.
  QRect InnerRect() const { return FInnerRect; }
  // How often the bitmap has been rendered; it shows that a repaint reused it.
  int RenderCount() const { return FRenderCount; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  // Sees the key events of the chart's window while the mouse is over the chart.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Follows Ctrl from a key event of the chart or of its window.
  void KeyChanged(const QKeyEvent &event);
  // Watches the keys of the chart's window from now on, or no longer.
  void WatchWindowKeys(bool on);
  void ChartChanged();
  void UpdateCursor();
  // The part of UpdateCursor inside the update block.
  void MoveCursor();
  // Takes the live cursor out of the chart data, which frees it.
  void FreeCursor();
  // Renders the bitmap and returns the rectangles of it that changed (bitmap coordinates).
  std::vector<TChartRect> RenderBitmap();
  void UpdateInnerRect();

  TChartCursorMode FCursorMode = cmNone;
  bool FBorder = true;
  TChartCursorProperties FTemplate;
  std::unique_ptr<TDrawChart> FDrawChart;
  TChartCursor *FCursor = nullptr; // owned by the chart data's cursors
  std::unique_ptr<TImageBitmap> FBitmap;
  bool FBitmapValid = false;
  QRect FInnerRect;
  int FMouseX = 0;
  int FMouseY = 0;
  Qt::KeyboardModifiers FShiftState;
  // The window whose keys we watch: the chart rarely has the focus itself, but Ctrl must reach it
  // while the mouse rests over it.
  QPointer<QWindow> FWatchedWindow;
  bool FMouseInside = false;
  bool FInUpdate = false;
  bool FChangedInUpdate = false;
  int FRenderCount = 0;
};
