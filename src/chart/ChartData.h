#pragma once

#include "chart/ChartAxis.h"
#include "chart/ChartCursor.h"
#include "chart/ChartCurve.h"
#include "chart/ChartTypes.h"

#include <functional>
#include <memory>

// The root of a chart's model: two axes, the cursors and the curves, and the defaults new
// objects copy. Every change anywhere below is announced here by OnChanging before and
// OnChanged after it; inside BeginUpdate / EndUpdate once per outermost block.
class TChartData {
public:
  using TNotifyEvent = std::function<void(TChartData *sender)>;

  TNotifyEvent OnChanging;
  TNotifyEvent OnChanged;

  TChartData();
  ~TChartData();
  TChartData(const TChartData &) = delete;
  TChartData &operator=(const TChartData &) = delete;

  TColor BackgroundColor() const { return FBackgroundColor; }
  int Margin() const { return FMargin; }
  TChartStyle Style() const { return FStyle; }
  TColor FrameColor() const { return FFrameColor; }
  int FrameWidth() const { return FFrameWidth; }
  void SetBackgroundColor(TColor value) { Assign(FBackgroundColor, value); }
  void SetMargin(int value) { Assign(FMargin, value); }
  void SetStyle(TChartStyle value) { Assign(FStyle, value); }
  void SetFrameColor(TColor value) { Assign(FFrameColor, value); }
  void SetFrameWidth(int value) { Assign(FFrameWidth, value); }

  TChartAxis &XAxis() { return *FXAxis; }
  TChartAxis &YAxis() { return *FYAxis; }
  const TChartAxis &XAxis() const { return *FXAxis; }
  const TChartAxis &YAxis() const { return *FYAxis; }
  TChartCursors &Cursors() { return *FCursors; }
  const TChartCursors &Cursors() const { return *FCursors; }
  TChartCurves &Curves() { return *FCurves; }
  const TChartCurves &Curves() const { return *FCurves; }

  // Copied into new objects only; changing them later leaves existing objects alone.
  TChartAxisProperties AxisDefaults;
  TChartCursorProperties CursorDefaults;
  TChartCurveProperties CurveDefaults;

  void BeginUpdate();
  void EndUpdate();
  void Changing();
  void Changed();
  int UpdateCount() const { return FUpdateCount; }
  bool ChangedInUpdate() const { return FChangedInUpdate; }

  // True while OnChanged is being announced for changes that all concerned the cursors. The
  // renderer then keeps the rest of its layout and picture.
  bool CursorsOnlyChanged() const { return FCursorsOnlyChanged; }

  // Written by the layout.
  struct TLayout {
    TChartRect ChartRect;
    TChartRect PlotRect;
    TChartRect FrameTop, FrameRight, FrameBottom, FrameLeft;
  } Layout;

private:
  template <typename T, typename U> void Assign(T &field, const U &value) {
    AssignNotifying(*this, field, value);
  }
  void AnnounceChanged();
  void CursorsChanging();
  void CursorsChanged();

  TColor FBackgroundColor = clWhite;
  int FMargin = 10;
  TChartStyle FStyle = cstFrame;
  TColor FFrameColor = clBlack;
  int FFrameWidth = 1;
  std::unique_ptr<TChartAxis> FXAxis;
  std::unique_ptr<TChartAxis> FYAxis;
  std::unique_ptr<TChartCursors> FCursors;
  std::unique_ptr<TChartCurves> FCurves;
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
  bool FOtherChangePending = false; // a change outside the cursors since the last OnChanged
  bool FCursorsOnlyChanged = false;
};
