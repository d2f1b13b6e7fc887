#include "chart/ChartCurve.h"

#include "chart/ChartData.h"

TChartCurvePoint *TChartCurvePoints::Add(double x, double y) {
  TChartCurvePoint *point = Add();
  point->SetX(x);
  point->SetY(y);
  return point;
}

TChartCurve::TChartCurve(const TChartCurves *collection)
    : F(collection->Owner()->CurveDefaults), FPoints(this) {
  FPoints.OnChanging = [this](TNotifyingCollection *) {
    // The sorted list may point at a point about to be freed.
    Layout = TLayout();
    Changing();
  };
  FPoints.OnChanged = [this](TNotifyingCollection *) { Changed(); };
}
