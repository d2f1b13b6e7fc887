#pragma once

#include "chart/ChartCanvas.h"
#include "chart/ChartData.h"

#include <functional>
#include <memory>
#include <vector>

// The parts Draw paints; the control always asks for all of them.
enum TChartPart : unsigned {
  cpBackground = 1,
  cpXAxisLine = 2,
  cpYAxisLine = 4,
  cpFrame = 8,
  cpAll = 15,
};

// Turns a chart model into pixels: owns the TChartData, lays it out for a size (positions of
// titles, axes, ticks, labels, grid lines, cursors and curve points, stored in the model
// objects) and keeps that layout until the model or the size changes.
//
// A change of the cursors alone keeps the rest of the layout. Render, for a bitmap the renderer
// keeps up to date, then puts back the pixels it saved from under the old cursors and draws the
// new ones: the result is the very picture a full drawing gives, at a fraction of the cost.
class TDrawChart {
public:
  using TNotifyEvent = std::function<void(TDrawChart *sender)>;
  // Gives the text measurer of every layout pass; it must measure like the drawing canvas. It is
  // called once, at the first layout, and the measurer kept: a measurer may keep what it
  // measured, and labels repeat from one layout to the next.
  using TMeasurerFactory = std::function<std::unique_ptr<TChartTextMeasurer>()>;

  TNotifyEvent OnChanging; // the chart data announced OnChanging
  TNotifyEvent OnChange;   // the chart data announced OnChanged; the layout is invalid

  explicit TDrawChart(TMeasurerFactory measurerFactory);
  ~TDrawChart();
  TDrawChart(const TDrawChart &) = delete;
  TDrawChart &operator=(const TDrawChart &) = delete;

  TChartData &ChartData() { return *FChartData; }
  const TChartData &ChartData() const { return *FChartData; }

  int Left() const { return 0; }
  int Top() const { return 0; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int value);
  void SetHeight(int value);
  // The drawing surface changed its resolution: pictures kept from drawing on the old one (the
  // turned axis title) are made anew, and the next Render draws everything.
  void SurfaceChanged();

  bool LayoutValid() const { return FLayoutValid && FCursorLayoutValid; }
  void EnsureLayout();
  void CalculateLayout();

  // Draws the whole chart with its top-left corner at the canvas origin.
  void Draw(TChartCanvas &canvas, unsigned parts = cpAll);
  // Brings the bitmap up to date and returns the rectangles of it that were painted. When the
  // renderer's last drawing went into this bitmap and only the cursors changed since, only the
  // cursors' old and new places are painted; otherwise the whole chart is drawn.
  std::vector<TChartRect> Render(TChartBitmap &bitmap, unsigned parts = cpAll);

  int XToPixel(double value);
  int YToPixel(double value);
  double PixelToX(int pixel);
  double PixelToY(int pixel);

  // The point inside both axis ranges nearest to the pixel, in curve and point order (ties keep
  // the earlier one); false if there is none.
  bool FindNearestPoint(int posX, int posY, TChartCurvePoint *&point, TChartCurve *&curve);

private:
  void ChartDataChanged(bool cursorsOnly);
  void LayoutCursors(TChartTextMeasurer &measurer);
  // Everything but the cursors.
  void DrawBelowCursors(TChartCanvas &canvas, unsigned parts);
  void DrawTitles(TChartCanvas &canvas);
  void DrawAxisMarks(TChartCanvas &canvas, TChartAxis &axis);
  void DrawCursors(TChartCanvas &canvas);
  // Where the cursors paint, inside the plot area.
  std::vector<TChartRect> CursorAreas() const;
  void SaveUnderCursors(TChartBitmap &bitmap);
  TChartTextMeasurer &Measurer();

  TMeasurerFactory FMeasurerFactory;
  std::unique_ptr<TChartTextMeasurer> FMeasurer;
  std::unique_ptr<TChartData> FChartData;
  int FWidth = 0;
  int FHeight = 0;
  std::unique_ptr<TChartBitmap> FTitleBitmap;
  bool FLayoutValid = false;       // everything but the cursors
  bool FCursorLayoutValid = false; // the cursors
  // The bitmap of the last Render and what it holds; a Draw elsewhere since makes it unknown.
  const TChartBitmap *FRenderTarget = nullptr;
  unsigned FRenderParts = 0;
  bool FPictureValid = false; // nothing but the cursors changed since the last Render
  unsigned FDrawSerial = 0;
  unsigned FRenderSerial = 0;
  struct TSavedArea {
    TChartRect Area;
    std::unique_ptr<TChartBitmap> Pixels;
  };
  std::vector<TSavedArea> FUnderCursors; // the picture beneath the cursors of the last Render
};
