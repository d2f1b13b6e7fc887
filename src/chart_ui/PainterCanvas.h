#pragma once

#include "chart/ChartCanvas.h"
#include "support_ui/QtColor.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

// Fonts by name and point size, with their metrics on one paint device.
class TChartFontCache {
public:
  explicit TChartFontCache(QPaintDevice *device) : FDevice(device) {}

  struct TEntry {
    QFont Font;
    QFontMetrics Metrics;
  };
  const TEntry &Get(const QString &name, int size);

private:
  QPaintDevice *FDevice;
  QHash<QString, std::shared_ptr<TEntry>> FEntries;
};

// The chart canvas on a QImage, drawn with a QPainter without antialiasing (text excepted), so
// that every rectangle, line and dash lands on exactly the pixels the layout gives it.
// Coordinates are the layout's pixels. An image with a whole device pixel ratio k (a screen at
// 200 %) holds k x k device pixels for each of them: rectangles and lines cover whole blocks,
// curves and text are drawn at the device's resolution.
class TPainterCanvas final : public TChartCanvas {
public:
  // The image must outlive the canvas and must not be resized while it lives. Its device pixel
  // ratio must be whole (see ChartPixelRatio).
  explicit TPainterCanvas(QImage &image);
  ~TPainterCanvas() override;

  void FillRect(const TChartRect &rect, TColor color) override;
  void Line(TChartPoint from, TChartPoint to, TColor color) override;
  void Polyline(std::span<const TChartPoint> points, TColor color, int width) override;
  void SetPixel(int x, int y, TColor color) override;
  TColor GetPixel(int x, int y) const override;
  void DrawText(int x, int y, const QString &text, const TChartFont &font,
                std::optional<TColor> background) override;
  TChartSize TextExtent(const QString &text, const QString &fontName, int fontSize) override;
  std::unique_ptr<TChartBitmap> CreateBitmap(int width, int height) override;
  void DrawBitmap(TChartPoint to, const TChartBitmap &bitmap,
                  std::optional<TChartRect> source) override;
  bool TransformBitmap(const TChartPoint (&corners)[3], const TChartBitmap &bitmap) override;
  void SetClip(const TChartRect &rect) override;
  void RemoveClip() override;
  void Save() override;
  void Restore() override;

  // Ends painting so that the image can be used elsewhere; the next operation starts again.
  void Finish();

private:
  QPainter &Painter();
  void FillSpan(int x0, int y0, int x1, int y1, TColor color);
  void StrokeWide(TColor color, int width);
  // Copies the source rectangle of an image of the canvas's own format to `to`, inside the
  // image and the clip, row by row.
  void CopyPixels(QPoint to, const QImage &image, const QRect &source);

  // The device pixels of a layout rectangle.
  QRect DeviceRect(const QRect &rect) const;

  QImage &FImage;
  int FScale; // device pixels per layout pixel, each way
  QPainter FPainter;
  TChartFontCache FFonts;
  std::vector<QPoint> FPoints; // reused for polylines
  // The clip is the only state the canvas keeps (pens, brushes and fonts come with each call);
  // it is kept here so that it outlives the painter between Finish and the next operation.
  std::optional<QRect> FClip;
  std::vector<std::optional<QRect>> FSavedClips;
};

// An off-screen chart bitmap: a QImage with its own canvas. Width and height are layout pixels;
// the image holds devicePixelRatio times as many each way.
class TImageBitmap final : public TChartBitmap {
public:
  TImageBitmap(int width, int height, int devicePixelRatio = 1);
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  int DevicePixelRatio() const { return FScale; }
  TChartCanvas &Canvas() override;
  const QImage &Image() const { return FImage; }
  // Ends painting: a copy of the image taken now keeps its pixels.
  void Finish();

private:
  int FWidth;
  int FHeight;
  int FScale;
  QImage FImage;
  std::unique_ptr<TPainterCanvas> FCanvas;
};

// Measures text as TPainterCanvas draws it on an image made now.
class TPainterTextMeasurer final : public TChartTextMeasurer {
public:
  TPainterTextMeasurer();
  TChartSize TextExtent(const QString &text, const QString &fontName, int fontSize) override;

private:
  QImage FDevice;
  TChartFontCache FFonts;
  // The axes' labels repeat from one layout to the next (the same hours, the same values), and
  // shaping their text is most of a layout's cost: each extent is measured once. The key is
  // font name, size and text; the cache is emptied when it grows past a bound, so a chart
  // that runs for months does not collect every time stamp it ever showed.
  QHash<QString, TChartSize> FExtents;
};

// The image format the chart draws into.
inline constexpr QImage::Format ChartImageFormat = QImage::Format_RGB32;

// The device pixel ratio the chart draws at on a screen of the given ratio: the nearest whole
// one, at least 1. The strips kept under a cursor and the wide curves are copied and filled in
// whole device pixels; at 150 % the window scales the 2x picture down smoothly.
int ChartPixelRatio(qreal screenRatio);
