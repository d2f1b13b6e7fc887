#pragma once

#include "chart/ChartTypes.h"
#include "chart/NotifyingCollection.h"

#include <QString>

class TChartData;
class TChartCursors;

// What a new cursor starts with (the chart's cursor defaults, the control's cursor template).
// In the order the properties are known by, not packed: a few bytes per cursor do not matter.
struct TChartCursorProperties { // NOLINT(clang-analyzer-optin.performance.Padding)
  bool Visible = true;
  TColor LineColor = clBlack;
  TChartLineStyle LineStyle = lsSolid;
  int LineWidth = 1;

  bool XLabelVisible = true;
  TChartLabelKind XLabelKind = lkNumber;
  QString XNumberFormat = QStringLiteral("0.0");
  QString XDateTimeFormat = QStringLiteral("h:nn:ss");
  TColor XLabelColor = clBlack;
  QString XLabelFontName = DefaultChartFontName;
  int XLabelFontSize = 8;

  bool YLabelVisible = true;
  TChartLabelKind YLabelKind = lkNumber;
  QString YNumberFormat = QStringLiteral("0.0");
  QString YDateTimeFormat = QStringLiteral("h:nn:ss");
  TColor YLabelColor = clBlack;
  QString YLabelFontName = DefaultChartFontName;
  int YLabelFontSize = 8;

  TChartCorner BoxCorner = ccLowerRight;
  bool AutoCorner = true; // the box may move to another corner to stay inside the plot
  int BoxMarginX = 5;     // least distance between the box and the plot's edges
  int BoxMarginY = 5;
  int BoxDistanceX = 10; // distance between the box and the vertical cursor line
  int BoxDistanceY = 10; // distance between the box and the horizontal cursor line
  bool BoxFilled = true;
  TColor BoxColor = clWhite;
  bool BoxFramed = true;
  TColor BoxFrameColor = clBlack;
  int BoxFrameWidth = 1;
  int BoxPadding = 5;  // between the box edge (inside the frame) and the texts
  int LineSpacing = 5; // between the X and the Y read-out

  friend bool operator==(const TChartCursorProperties &, const TChartCursorProperties &) = default;
};

// Two lines crossing at (XValue, YValue) with a read-out box of both values.
class TChartCursor : public TNotifyingCollectionItem {
public:
  // Takes the chart's cursor defaults; the collection's Add puts it in.
  explicit TChartCursor(const TChartCursors *collection);

  const TChartCursorProperties &Properties() const { return F; }
  double XValue() const { return FXValue; }
  double YValue() const { return FYValue; }
  bool Visible() const { return F.Visible; }
  TChartCorner BoxCorner() const { return F.BoxCorner; }
  const QString &XLabelText() const { return FXLabelText; }
  const QString &YLabelText() const { return FYLabelText; }

  void SetXValue(double value) { Assign(FXValue, value); }
  void SetYValue(double value) { Assign(FYValue, value); }
  void SetLineColor(TColor value) { Assign(F.LineColor, value); }
  void SetLineStyle(TChartLineStyle value) { Assign(F.LineStyle, value); }
  void SetLineWidth(int value) { Assign(F.LineWidth, value); }
  void SetXLabelVisible(bool value) { Assign(F.XLabelVisible, value); }
  void SetXLabelKind(TChartLabelKind value) { Assign(F.XLabelKind, value); }
  void SetXNumberFormat(const QString &value) { Assign(F.XNumberFormat, value); }
  void SetXDateTimeFormat(const QString &value) { Assign(F.XDateTimeFormat, value); }
  void SetXLabelColor(TColor value) { Assign(F.XLabelColor, value); }
  void SetXLabelFontName(const QString &value) { Assign(F.XLabelFontName, value); }
  void SetXLabelFontSize(int value) { Assign(F.XLabelFontSize, value); }
  void SetXLabelText(const QString &value) { Assign(FXLabelText, value); }
  void SetYLabelVisible(bool value) { Assign(F.YLabelVisible, value); }
  void SetYLabelKind(TChartLabelKind value) { Assign(F.YLabelKind, value); }
  void SetYNumberFormat(const QString &value) { Assign(F.YNumberFormat, value); }
  void SetYDateTimeFormat(const QString &value) { Assign(F.YDateTimeFormat, value); }
  void SetYLabelColor(TColor value) { Assign(F.YLabelColor, value); }
  void SetYLabelFontName(const QString &value) { Assign(F.YLabelFontName, value); }
  void SetYLabelFontSize(int value) { Assign(F.YLabelFontSize, value); }
  void SetYLabelText(const QString &value) { Assign(FYLabelText, value); }
  void SetBoxCorner(TChartCorner value) { Assign(F.BoxCorner, value); }
  void SetAutoCorner(bool value) { Assign(F.AutoCorner, value); }
  void SetBoxMarginX(int value) { Assign(F.BoxMarginX, value); }
  void SetBoxMarginY(int value) { Assign(F.BoxMarginY, value); }
  void SetBoxDistanceX(int value) { Assign(F.BoxDistanceX, value); }
  void SetBoxDistanceY(int value) { Assign(F.BoxDistanceY, value); }
  void SetBoxFilled(bool value) { Assign(F.BoxFilled, value); }
  void SetBoxColor(TColor value) { Assign(F.BoxColor, value); }
  void SetBoxFramed(bool value) { Assign(F.BoxFramed, value); }
  void SetBoxFrameColor(TColor value) { Assign(F.BoxFrameColor, value); }
  void SetBoxFrameWidth(int value) { Assign(F.BoxFrameWidth, value); }
  void SetBoxPadding(int value) { Assign(F.BoxPadding, value); }
  void SetLineSpacing(int value) { Assign(F.LineSpacing, value); }
  // Every setter above at once, from LineColor to LineSpacing; Visible stays.
  void SetLook(const TChartCursorProperties &value);

  // Written by the layout. The box corner it settles on goes into BoxCorner without an
  // announcement: the layout follows from the model and must not change it back.
  struct TLayout {
    TChartRect HorzLineRect;
    TChartRect VertLineRect;
    bool FillShown = false;
    TChartRect BoxRect; // inside the frame when the frame is shown
    bool FrameShown = false;
    TChartRect FrameTop, FrameBottom, FrameLeft, FrameRight;
    bool XLabelShown = false;
    QString XLabelString;
    TChartRect XLabelRect;
    bool YLabelShown = false;
    QString YLabelString;
    TChartRect YLabelRect;
  } Layout;
  void SettleBoxCorner(TChartCorner corner) { F.BoxCorner = corner; }

private:
  TChartCursorProperties F;
  double FXValue = 0;
  double FYValue = 0;
  QString FXLabelText;
  QString FYLabelText;
};

class TChartCursors : public TNotifyingCollectionOf<TChartCursor> {
public:
  explicit TChartCursors(TChartData *owner) : FOwner(owner) {}
  TChartData *Owner() const { return FOwner; }
  // A new cursor with the chart's cursor defaults.
  TChartCursor *Add() { return Insert(std::make_unique<TChartCursor>(this)); }

private:
  TChartData *FOwner;
};
