#pragma once

#include "chart/ChartAxis.h"

class TChartTextMeasurer;

// The mapping between axis values and pixels, and the steps of the layout that turn an axis'
// grid lines into positioned, labelled and thinned lines. They read and write the axis' layout
// results and need nothing but the model (and a canvas to measure text).

// Scale := (PixelEnd - PixelStart) / (Max - Min).
void UpdateScale(TChartAxis &axis);
// Max maps to PixelEnd exactly; every other value to (value - Min) * Scale + PixelStart,
// rounded half to even.
int ValueToPixel(const TChartAxis &axis, double value);
double PixelToValue(const TChartAxis &axis, int pixel);

// Rounds half to even; values beyond the range of sensible pixels are held at its ends and NaN
// gives 0, so that no coordinate overflows later.
int RoundPixel(double value);

// The text of a label: a number in the pattern "0", "0.0" or "0.00", a time of day in
// "h:nn:ss", or the given text.
QString FormatLabel(TChartLabelKind kind, double value, const QString &numberFormat,
                    const QString &dateTimeFormat, const QString &text);

// Label string of every visible grid line.
void MakeLabelTexts(TChartAxis &axis);
// Text extent of every visible grid line's label; the axis' label column is the widest and
// the tallest of them.
void MeasureLabels(TChartAxis &axis, TChartTextMeasurer &measuringCanvas);
// The longest tick of the visible grid lines with a visible tick, 0 if none.
int TickAreaSize(const TChartAxis &axis);
// Decides which grid lines are shown: the highest level always (inside the range), then each
// lower level as long as none of its lines would come within its LabelDistance pixels of a
// line already shown. Needs every line's Position.
void ThinLabels(TChartAxis &axis);
