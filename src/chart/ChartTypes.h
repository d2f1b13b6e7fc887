#pragma once

#include "support/Color.h"

#include <QString>

#include <cstdint>
#include <ostream>

// The labels' and titles' font unless the page sets one: the desktop's sans-serif family, as
// fontconfig resolves the generic name.
inline const QString DefaultChartFontName = QStringLiteral("Sans Serif");

inline constexpr TColor clBlack = 0;
inline constexpr TColor clRed = 255;
inline constexpr TColor clWhite = 16777215;
inline constexpr TColor clSilver = 12632256;

enum TChartStyle : std::uint8_t {
  cstAxes = 0,  // two axis lines with arrowheads
  cstFrame = 1, // a closed rectangular frame around the plot area
};

enum TChartAxisKind : std::uint8_t {
  axHorizontal = 0,
  axVertical = 1,
};

// Arrowhead length factor 1, 2 or 3.
enum TChartArrowLength : std::uint8_t {
  arShort = 0,
  arMedium = 1,
  arLong = 2,
};

enum TChartLineStyle : std::uint8_t {
  lsSolid = 0,
  lsDash = 1,
  lsDot = 2,
  lsDashDot = 3,
};

enum TChartLabelKind : std::uint8_t {
  lkNumber = 0,   // the value with a number format
  lkDateTime = 1, // the value with a date-time format
  lkText = 2,     // a fixed text supplied from outside
};

// Where a cursor's read-out box sits relative to the crossing point.
enum TChartCorner : std::uint8_t {
  ccUpperRight = 0,
  ccUpperLeft = 1,
  ccLowerLeft = 2,
  ccLowerRight = 3,
};

struct TChartPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TChartPoint &, const TChartPoint &) = default;
};

struct TChartSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TChartSize &, const TChartSize &) = default;
};

// A rectangle of whole pixels; Right and Bottom are exclusive, so the width is Right - Left.
struct TChartRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  TChartRect Inflated(int d) const { return {Left - d, Top - d, Right + d, Bottom + d}; }
  TChartRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  TChartRect Intersected(const TChartRect &other) const;
  friend bool operator==(const TChartRect &, const TChartRect &) = default;
};

inline TChartRect TChartRect::Intersected(const TChartRect &other) const {
  TChartRect r{Left > other.Left ? Left : other.Left, Top > other.Top ? Top : other.Top,
               Right < other.Right ? Right : other.Right,
               Bottom < other.Bottom ? Bottom : other.Bottom};
  if (r.IsEmpty())
    return {};
  return r;
}

// Readable test failures.
inline std::ostream &operator<<(std::ostream &out, const TChartRect &r) {
  return out << '(' << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ')';
}
inline std::ostream &operator<<(std::ostream &out, const TChartPoint &p) {
  return out << '(' << p.X << ", " << p.Y << ')';
}
inline std::ostream &operator<<(std::ostream &out, const TChartSize &s) {
  return out << s.Width << " x " << s.Height;
}
