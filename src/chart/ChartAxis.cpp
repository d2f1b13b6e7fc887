#include "chart/ChartAxis.h"

#include "chart/ChartData.h"

#include <cmath>
#include <cstdint>

namespace {
// More lines than any sensible chart shows; a range this dense is a caller's mistake and would
// otherwise exhaust the memory.
constexpr double MaxGridLinesPerCall = 100000;
} // namespace

TChartGridLine::TChartGridLine(const TChartGridLines *collection)
    : F(collection->Axis()->Properties().GridLine) {}

TChartAxis::TChartAxis(TChartData *owner, TChartAxisKind kind)
    : FOwner(owner), FKind(kind), F(owner->AxisDefaults), FGridLines(this) {
  FGridLines.OnChanging = [this](TNotifyingCollection *) { Changing(); };
  FGridLines.OnChanged = [this](TNotifyingCollection *) { Changed(); };
}

void TChartAxis::Changing() { FOwner->Changing(); }
void TChartAxis::Changed() { FOwner->Changed(); }
void TChartAxis::BeginUpdate() { FOwner->BeginUpdate(); }
void TChartAxis::EndUpdate() { FOwner->EndUpdate(); }

void TChartAxis::SetLabelDistance(int value) {
  BeginUpdate();
  Assign(F.GridLine.LabelDistance, value);
  FGridLines.ForEach([value](TChartGridLine *line) { line->SetLabelDistance(value); });
  EndUpdate();
}

void TChartAxis::SetLabelKind(TChartLabelKind value) {
  BeginUpdate();
  Assign(F.GridLine.LabelKind, value);
  FGridLines.ForEach([value](TChartGridLine *line) { line->SetLabelKind(value); });
  EndUpdate();
}

void TChartAxis::SetNumberFormat(const QString &value) {
  BeginUpdate();
  Assign(F.GridLine.NumberFormat, value);
  FGridLines.ForEach([&value](TChartGridLine *line) { line->SetNumberFormat(value); });
  EndUpdate();
}

void TChartAxis::AddGridLines(const std::vector<int> &divisors, double step) {
  // A step that is not positive would never leave the loop.
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(F.Min) || !std::isfinite(F.Max))
    return;
  const double q = F.Min / step;
  if (!(std::fabs(q) < 9.0e18))
    return;
  // The smallest n with n * step >= Min.
  auto n = static_cast<std::int64_t>(q);
  if (q - static_cast<double>(n) > 0)
    ++n;
  if ((F.Max - static_cast<double>(n) * step) / step > MaxGridLinesPerCall)
    return;

  BeginUpdate();
  for (;;) {
    const double v = static_cast<double>(n) * step;
    if (v > F.Max)
      break;
    TChartGridLine *line = FGridLines.Add();
    line->SetValue(v);
    for (std::size_t i = 0; i < divisors.size(); ++i) {
      // A divisor of 0 divides nothing (instead of a division fault).
      if (divisors[i] != 0 && n % divisors[i] == 0)
        line->SetLevel(static_cast<int>(i) + 1);
    }
    ++n;
  }
  EndUpdate();
}
