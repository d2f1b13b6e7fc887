/*
 * Test doubles for the chart canvas interface. TFakeCanvas keeps its pixels in a row-major vector
 * and records polylines and drawn strings rather than rasterising them. TFakeBitmap owns a
 * TFakeCanvas of its own, and CreateBitmap and DrawBitmap move pixels between such bitmaps and a
 * canvas. Every write goes through Put, which drops pixels outside the array or outside the
 * current clip. Save and Restore keep a stack of clips, so each Restore needs an earlier Save.
 */
#pragma once

#include "chart/ChartCanvas.h"

#include <map>
#include <memory>
#include <vector>

// Text extents of a simple fixed-pitch font: 6 pixels a character, 13 high, whatever the font.
class TFixedMeasurer final : public TChartTextMeasurer {
public:
  static constexpr int CharWidth = 6;
  static constexpr int TextHeight = 13;
  TChartSize TextExtent(const QString &text, const QString &, int) override {
    // Empty text has no height as well as no width, so it paints nothing; "12:30" measures 5 * 6 =
    // 30 wide and 13 high.
    return {static_cast<int>(text.size()) * CharWidth, text.isEmpty() ? 0 : TextHeight};
  }
};

// A canvas that is a plain array of pixels and knows no parallelogram transfer, so that the
// renderer's fallbacks run. Text paints its extent in the text colour.
class TFakeCanvas final : public TChartCanvas {
public:
  // The pixel count is multiplied in size_t, so a large canvas does not overflow int.
  TFakeCanvas(int width, int height, TColor fill = clWhite)
      : FWidth(width), FHeight(height),
        FPixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

  // Rectangles are half-open: Right and Bottom are left out. An inverted or empty rectangle runs
  // no loop and paints nothing.
  void FillRect(const TChartRect &rect, TColor color) override {
    for (int y = rect.Top; y < rect.Bottom; ++y)
      for (int x = rect.Left; x < rect.Right; ++x)
        Put(x, y, color);
  }
  // The start point is drawn and the end point is not. For (2,1) to (8,1) x runs 2..7. For (8,3)
  // to (2,3) the loop still runs 2..7, but x + 1 puts 3..8, so the start 8 is included and the end
  // 2 is left out.
  void Line(TChartPoint from, TChartPoint to, TColor color) override {
    // Rows and columns only; that is all the renderer draws with lines.
    if (from.Y == to.Y)
      for (int x = std::min(from.X, to.X); x < std::max(from.X, to.X); ++x)
        Put(from.X < to.X ? x : x + 1, from.Y, color);
    else
      for (int y = std::min(from.Y, to.Y); y < std::max(from.Y, to.Y); ++y)
        Put(from.X, from.Y < to.Y ? y : y + 1, color);
  }
  // Only the points are kept; colour and width are ignored and no pixel changes, so tests inspect
  // Polylines instead.
  void Polyline(std::span<const TChartPoint> points, TColor, int) override {
    Polylines.emplace_back(points.begin(), points.end());
  }
  void SetPixel(int x, int y, TColor color) override { Put(x, y, color); }
  // Reads outside the canvas return 0 instead of failing. Reads ignore the clip.
  TColor GetPixel(int x, int y) const override {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
      return 0;
    return FPixels[Index(x, y)];
  }
  // The optional background is ignored. The whole fixed-pitch extent is filled in the font colour,
  // so a test can find the text by its block of pixels, and the string is recorded in Texts.
  void DrawText(int x, int y, const QString &text, const TChartFont &font,
                std::optional<TColor>) override {
    const TChartSize size = TFixedMeasurer().TextExtent(text, font.Name, font.Size);
    FillRect({x, y, x + size.Width, y + size.Height}, font.Color);
    Texts.push_back(text);
  }
  TChartSize TextExtent(const QString &text, const QString &name, int size) override {
    return TFixedMeasurer().TextExtent(text, name, size);
  }
  std::unique_ptr<TChartBitmap> CreateBitmap(int width, int height) override;
  void DrawBitmap(TChartPoint to, const TChartBitmap &bitmap,
                  std::optional<TChartRect> source) override;
  // Always returns false without drawing anything.
  bool TransformBitmap(const TChartPoint (&)[3], const TChartBitmap &) override { return false; }
  void SetClip(const TChartRect &rect) override { FClip = rect; }
  void RemoveClip() override { FClip.reset(); }
  void Save() override { FSaved.push_back(FClip); }
  // Pops the clip pushed by the matching Save. Calling it with nothing saved reads from an empty
  // vector.
  void Restore() override {
    FClip = FSaved.back();
    FSaved.pop_back();
  }

  std::vector<std::vector<TChartPoint>> Polylines;
  std::vector<QString> Texts;

private:
  // Row-major: on a canvas 10 wide, (3,2) is entry 23.
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth) +
           static_cast<std::size_t>(x);
  }
  void Put(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
      return;
    // The clip is half-open like the rectangles: Right and Bottom are outside it.
    if (FClip && (x < FClip->Left || x >= FClip->Right || y < FClip->Top || y >= FClip->Bottom))
      return;
    FPixels[Index(x, y)] = color;
  }

  int FWidth;
  int FHeight;
  std::vector<TColor> FPixels;
  std::optional<TChartRect> FClip;
  std::vector<std::optional<TChartRect>> FSaved;
};

class TFakeBitmap final : public TChartBitmap {
public:
  // Bitmaps start black, unlike the canvas, whose default fill is white.
  TFakeBitmap(int width, int height) : FCanvas(width, height, clBlack) {}
  int Width() const override { return FCanvas.Width(); }
  int Height() const override { return FCanvas.Height(); }
  TChartCanvas &Canvas() override { return FCanvas; }
  // Gives DrawBitmap read access to the concrete canvas behind the abstract bitmap.
  const TFakeCanvas &Pixels() const { return FCanvas; }

private:
  TFakeCanvas FCanvas;
};

// Defined after TFakeBitmap because make_unique needs the complete type.
inline std::unique_ptr<TChartBitmap> TFakeCanvas::CreateBitmap(int width, int height) {
  return std::make_unique<TFakeBitmap>(width, height);
}

inline void TFakeCanvas::DrawBitmap(TChartPoint to, const TChartBitmap &bitmap,
                                    std::optional<TChartRect> source) {
  // The cast requires that the bitmap came from a TFakeCanvas's CreateBitmap.
  const auto &from = static_cast<const TFakeBitmap &>(bitmap).Pixels();
  // Without a source the whole bitmap is copied. The source is shifted so that its top-left corner
  // lands on `to`: with to (5,5) and source Left 2, Top 1, pixel (2,1) goes to (5,5). Source
  // pixels beyond the bitmap read as 0, and targets off the canvas or outside the clip are dropped
  // by Put.
  const TChartRect s = source.value_or(TChartRect{0, 0, from.Width(), from.Height()});
  for (int y = s.Top; y < s.Bottom; ++y)
    for (int x = s.Left; x < s.Right; ++x)
      Put(to.X + x - s.Left, to.Y + y - s.Top, from.GetPixel(x, y));
}
