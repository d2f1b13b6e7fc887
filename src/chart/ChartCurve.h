#pragma once

#include "chart/ChartTypes.h"
#include "chart/NotifyingCollection.h"

#include <vector>

class TChartData;
class TChartCurve;
class TChartCurvePoints;

struct TChartCurveProperties {
  bool Visible = true;
  TColor Color = clRed;
  int Width = 3; // pen width

  friend bool operator==(const TChartCurveProperties &, const TChartCurveProperties &) = default;
};

class TChartCurvePoint : public TNotifyingCollectionItem {
public:
  TChartCurvePoint() = default;

  double X() const { return FX; }
  double Y() const { return FY; }
  void SetX(double value) { Assign(FX, value); }
  void SetY(double value) { Assign(FY, value); }

  // Written by the layout (only for the points of the drawn index range).
  int PixelX = 0;
  int PixelY = 0;
  bool Inside = false; // within both axis ranges; only such points are found by the mouse

private:
  double FX = 0;
  double FY = 0;
};

class TChartCurvePoints : public TNotifyingCollectionOf<TChartCurvePoint> {
public:
  explicit TChartCurvePoints(TChartCurve *curve) : FCurve(curve) {}
  TChartCurve *Curve() const { return FCurve; }
  TChartCurvePoint *Add() { return Insert(std::make_unique<TChartCurvePoint>()); }
  // Shorthand for Add with both coordinates set.
  TChartCurvePoint *Add(double x, double y);

private:
  TChartCurve *FCurve;
};

class TChartCurves;

// A line through points, drawn in the order of their X values.
class TChartCurve : public TNotifyingCollectionItem {
public:
  // Takes the chart's curve defaults; the collection's Add puts it in.
  explicit TChartCurve(const TChartCurves *collection);

  const TChartCurveProperties &Properties() const { return F; }
  bool Visible() const { return F.Visible; }
  TColor Color() const { return F.Color; }
  int Width() const { return F.Width; }
  TChartCurvePoints &Points() { return FPoints; }
  const TChartCurvePoints &Points() const { return FPoints; }

  void SetColor(TColor value) { Assign(F.Color, value); }
  void SetVisible(bool value) { Assign(F.Visible, value); }
  void SetWidth(int value) { Assign(F.Width, value); }

  // Written by the layout. Sorted does not own its points; any change of the points empties it
  // until the next layout.
  struct TLayout {
    std::vector<TChartCurvePoint *> Sorted; // the points by ascending X
    int FirstIndex = -1;                    // drawn range in Sorted, -1 for none
    int LastIndex = -1;
    bool Drawable = false; // at least two points in the drawn range
  } Layout;

private:
  TChartCurveProperties F;
  TChartCurvePoints FPoints;
};

class TChartCurves : public TNotifyingCollectionOf<TChartCurve> {
public:
  explicit TChartCurves(TChartData *owner) : FOwner(owner) {}
  TChartData *Owner() const { return FOwner; }
  // A new curve with the chart's curve defaults.
  TChartCurve *Add() { return Insert(std::make_unique<TChartCurve>(this)); }

private:
  TChartData *FOwner;
};
