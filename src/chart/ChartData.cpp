#include "chart/ChartData.h"

TChartData::TChartData() {
  FXAxis = std::make_unique<TChartAxis>(this, axHorizontal);
  FYAxis = std::make_unique<TChartAxis>(this, axVertical);
  FCursors = std::make_unique<TChartCursors>(this);
  FCurves = std::make_unique<TChartCurves>(this);
  FCursors->OnChanging = [this](TNotifyingCollection *) { CursorsChanging(); };
  FCursors->OnChanged = [this](TNotifyingCollection *) { CursorsChanged(); };
  FCurves->OnChanging = [this](TNotifyingCollection *) { Changing(); };
  FCurves->OnChanged = [this](TNotifyingCollection *) { Changed(); };
}

TChartData::~TChartData() {
  // Nothing is announced while the tree goes away.
  OnChanging = nullptr;
  OnChanged = nullptr;
  FXAxis.reset();
  FYAxis.reset();
  FCursors.reset();
  FCurves.reset();
}

void TChartData::BeginUpdate() {
  if (FUpdateCount == 0)
    FChangedInUpdate = false;
  ++FUpdateCount;
}

void TChartData::EndUpdate() {
  // An unbalanced EndUpdate would otherwise silence the chart for good.
  if (FUpdateCount == 0)
    return;
  --FUpdateCount;
  if (FUpdateCount == 0 && FChangedInUpdate)
    AnnounceChanged();
}

void TChartData::Changing() {
  FOtherChangePending = true;
  CursorsChanging();
}

void TChartData::Changed() {
  FOtherChangePending = true;
  CursorsChanged();
}

void TChartData::CursorsChanging() {
  if (FUpdateCount > 0 && FChangedInUpdate)
    return;
  if (OnChanging)
    OnChanging(this);
}

void TChartData::CursorsChanged() {
  if (FUpdateCount == 0)
    AnnounceChanged();
  FChangedInUpdate = true;
}

void TChartData::AnnounceChanged() {
  // Taken before the handlers run: they may start changes of their own (the control moves its
  // cursor when the data under the mouse changed).
  const bool cursorsOnly = !FOtherChangePending;
  FOtherChangePending = false;
  if (!OnChanged)
    return;
  const bool saved = FCursorsOnlyChanged;
  FCursorsOnlyChanged = cursorsOnly;
  OnChanged(this);
  FCursorsOnlyChanged = saved;
}
