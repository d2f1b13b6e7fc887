#pragma once

#include "chart/ChartTypes.h"

#include <QString>

#include <memory>
#include <optional>
#include <span>

class TChartBitmap;

struct TChartFont {
  QString Name;
  int Size = 8; // points
  TColor Color = clBlack;
};

// Text extents for the layout. Must give the extents the drawing canvas gives.
class TChartTextMeasurer {
public:
  virtual ~TChartTextMeasurer() = default;
  // Width and height the text takes with DrawText in that font.
  virtual TChartSize TextExtent(const QString &text, const QString &fontName, int fontSize) = 0;
};

// The few drawing operations the chart renderer needs, so that it can draw on any 2-D surface.
// Coordinates are whole pixels of the surface; nothing is antialiased except text.
class TChartCanvas : public TChartTextMeasurer {
public:
  // Paints exactly the pixels of the rectangle (right and bottom exclusive).
  virtual void FillRect(const TChartRect &rect, TColor color) = 0;
  // A line one pixel wide; the end point is not painted.
  virtual void Line(TChartPoint from, TChartPoint to, TColor color) = 0;
  // Straight segments through the points with a pen of the given width.
  virtual void Polyline(std::span<const TChartPoint> points, TColor color, int width) = 0;
  virtual void SetPixel(int x, int y, TColor color) = 0;
  virtual TColor GetPixel(int x, int y) const = 0;

  // Text with its top-left corner at (x, y); with a background colour the text's extent is
  // filled first, otherwise the text is drawn on what is there.
  virtual void DrawText(int x, int y, const QString &text, const TChartFont &font,
                        std::optional<TColor> background) = 0;

  // An off-screen bitmap of the same kind as this surface, with its own canvas.
  virtual std::unique_ptr<TChartBitmap> CreateBitmap(int width, int height) = 0;
  // Copies the part `source` of the bitmap (all of it by default) with its top-left at `to`.
  virtual void DrawBitmap(TChartPoint to, const TChartBitmap &bitmap,
                          std::optional<TChartRect> source = std::nullopt) = 0;
  // Parallelogram transfer: maps the bitmap's upper-left, upper-right and lower-left corners to
  // the three points. Returns false when the surface cannot do it.
  virtual bool TransformBitmap(const TChartPoint (&corners)[3], const TChartBitmap &bitmap) = 0;

  // Restricts every following operation to the rectangle until RemoveClip.
  virtual void SetClip(const TChartRect &rect) = 0;
  virtual void RemoveClip() = 0;

  // Saves and restores pen, brush and font (and the clip).
  virtual void Save() = 0;
  virtual void Restore() = 0;
};

class TChartBitmap {
public:
  virtual ~TChartBitmap() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual TChartCanvas &Canvas() = 0;
};
