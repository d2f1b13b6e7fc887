#pragma once

#include "chart/ChartTypes.h"
#include "chart/NotifyingCollection.h"

#include <QString>

#include <memory>
#include <vector>

class TChartData;
class TChartAxis;
class TChartGridLines;

// What a new grid line starts with. Each axis keeps one set and copies it into its new lines.
struct TChartGridLineProperties {
  bool Visible = true;
  int Level = 0;
  int LabelDistance = 10; // least pixel distance kept by label thinning
  TColor LineColor = clSilver;
  TChartLineStyle LineStyle = lsSolid;
  int LineWidth = 1;
  bool TickVisible = true;
  int TickLength = 5;
  TColor TickColor = clBlack;
  int TickWidth = 1;
  bool LabelVisible = true;
  TChartLabelKind LabelKind = lkNumber;
  QString NumberFormat = QStringLiteral("0.0");
  QString DateTimeFormat = QStringLiteral("h:nn:ss");
  TColor LabelColor = clBlack;
  QString LabelFontName = DefaultChartFontName;
  int LabelFontSize = 8;

  friend bool operator==(const TChartGridLineProperties &,
                         const TChartGridLineProperties &) = default;
};

// One line across the plot area at a value of its axis, with its tick and label.
class TChartGridLine : public TNotifyingCollectionItem {
public:
  // Takes the defaults of the collection's axis; the collection's Add puts it in.
  explicit TChartGridLine(const TChartGridLines *collection);

  const TChartGridLineProperties &Properties() const { return F; }
  bool Visible() const { return F.Visible; }
  double Value() const { return FValue; }
  int Level() const { return F.Level; }
  int LabelDistance() const { return F.LabelDistance; }
  TChartLabelKind LabelKind() const { return F.LabelKind; }
  const QString &NumberFormat() const { return F.NumberFormat; }
  const QString &LabelText() const { return FLabelText; }

  void SetValue(double value) { Assign(FValue, value); }
  void SetLevel(int value) { Assign(F.Level, value); }
  void SetLabelDistance(int value) { Assign(F.LabelDistance, value); }
  void SetLabelKind(TChartLabelKind value) { Assign(F.LabelKind, value); }
  void SetNumberFormat(const QString &value) { Assign(F.NumberFormat, value); }
  void SetLabelText(const QString &value) { Assign(FLabelText, value); }

  // Written by the layout.
  struct TLayout {
    int Position = 0;   // pixel of Value
    bool Shown = false; // survived thinning: line, tick and label are drawn
    TChartRect LineRect;
    TChartRect TickRect;
    QString LabelString;
    int LabelWidth = 0;
    int LabelHeight = 0;
    TChartRect LabelRect;
  } Layout;

private:
  TChartGridLineProperties F;
  double FValue = 0;
  QString FLabelText;
};

class TChartGridLines : public TNotifyingCollectionOf<TChartGridLine> {
public:
  explicit TChartGridLines(TChartAxis *axis) : FAxis(axis) {}
  TChartAxis *Axis() const { return FAxis; }
  // A new line with the axis' grid-line defaults.
  TChartGridLine *Add() { return Insert(std::make_unique<TChartGridLine>(this)); }

private:
  TChartAxis *FAxis;
};

// Every axis property a chart hands to a new axis (the title text is not among them).
struct TChartAxisProperties {
  double Min = 0;
  double Max = 100;
  int EndGap = 1; // pixels left free at the arrow end before the last usable pixel
  TColor Color = clBlack;
  int Width = 1;
  bool TitleVisible = false;
  // True: the X title centred below the labels, the Y title rotated left of them. False: the
  // X title right of the arrow end, the Y title above it.
  bool TitleAlongAxis = true;
  TColor TitleColor = clBlack;
  QString TitleFontName = DefaultChartFontName;
  int TitleFontSize = 8;
  int TitleGap = 0;
  bool ArrowVisible = true;
  TChartArrowLength ArrowLength = arLong;
  int ArrowSize = 11; // breadth of the arrowhead across the axis
  TChartGridLineProperties GridLine;
  bool TicksVisible = false;  // master switch for the ticks of the axis
  bool LabelsVisible = false; // master switch for the labels of the axis
  int LabelGap = 5;           // pixels between the tick area and the labels

  friend bool operator==(const TChartAxisProperties &, const TChartAxisProperties &) = default;
};

// One axis of a chart: its value range, its look and its grid lines. Every change goes straight
// to the chart data.
class TChartAxis {
public:
  TChartAxis(TChartData *owner, TChartAxisKind kind);
  TChartAxis(const TChartAxis &) = delete;
  TChartAxis &operator=(const TChartAxis &) = delete;

  TChartData *Owner() const { return FOwner; }
  TChartAxisKind Kind() const { return FKind; }
  const TChartAxisProperties &Properties() const { return F; }
  double Min() const { return F.Min; }
  double Max() const { return F.Max; }
  bool TicksVisible() const { return F.TicksVisible; }
  bool LabelsVisible() const { return F.LabelsVisible; }
  const QString &Title() const { return FTitle; }
  TChartGridLines &GridLines() { return FGridLines; }
  const TChartGridLines &GridLines() const { return FGridLines; }

  void SetMin(double value) { Assign(F.Min, value); }
  void SetMax(double value) { Assign(F.Max, value); }
  void SetTicksVisible(bool value) { Assign(F.TicksVisible, value); }
  void SetLabelsVisible(bool value) { Assign(F.LabelsVisible, value); }
  void SetTitle(const QString &value) { Assign(FTitle, value); }
  // These three also switch every existing grid line of the axis.
  void SetLabelDistance(int value);
  void SetLabelKind(TChartLabelKind value);
  void SetNumberFormat(const QString &value);
  // Replaces the whole look at once; existing grid lines keep theirs.
  void SetProperties(const TChartAxisProperties &value) { Assign(F, value); }

  // Appends grid lines at every multiple of Step inside Min .. Max (both included). The line
  // at n * Step gets the level i + 1 of the last divisor d[i] that divides n, 0 if none does.
  void AddGridLines(const std::vector<int> &divisors, double step);

  void Changing();
  void Changed();
  void BeginUpdate();
  void EndUpdate();

  // Written by the layout.
  struct TLayout {
    bool TitleShown = false;
    TChartSize TitleSize; // unrotated text extent
    TChartRect TitleRect;
    TChartRect LineRect;
    int PixelStart = 0; // pixel of Min
    int PixelEnd = 0;   // pixel of Max
    double Scale = 0;   // pixels per unit
    TChartPoint ArrowOrigin;
    int TickOrigin = 0;     // X: row the ticks hang from; Y: column the ticks reach to
    int TickArea = 0;       // longest visible tick
    int LabelOrigin = 0;    // X: top of the labels; Y: right edge of the labels
    TChartSize LabelColumn; // widest and tallest label
  } Layout;

private:
  template <typename T, typename U> void Assign(T &field, const U &value) {
    AssignNotifying(*this, field, value);
  }

  TChartData *FOwner;
  TChartAxisKind FKind;
  TChartAxisProperties F;
  QString FTitle;
  TChartGridLines FGridLines;
};
