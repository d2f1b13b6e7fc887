#pragma once

#include "chart_page/ChartPageBinding.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class TChart;

// The "Diagramm" page: the chart of one quantity over one time span, and below it the group
// "&Ansicht" with the two lists that choose them. The page owns the controls and forwards list
// changes and refreshes to its binding, which does the work on the chart model.
class TChartPage : public QWidget {
  Q_OBJECT
public:
  explicit TChartPage(const TMeasurements &measurements, QWidget *parent = nullptr);
  // The clock gives the end of the time axis while the store is empty.
  TChartPage(const TMeasurements &measurements, TChartPageBinding::TClock clock,
             QWidget *parent = nullptr);
  ~TChartPage() override;

  TChart *ChartControl;
  QGroupBox *ViewGroup;
  QLabel *QuantityLabel;
  QComboBox *QuantityList;
  QFrame *Bevel;
  QLabel *TimeSpanLabel;
  QComboBox *TimeSpanList;

  TChartPageBinding &Binding() { return *FBinding; }

  // A new connection (the store was emptied) or another selection.
  void UpdateChart() { FBinding->UpdateChart(); }
  // A poll was stored.
  void UpdateChartAfterPoll() { FBinding->UpdateChartAfterPoll(); }

private:
  void FillQuantityList();
  void FillTimeSpanList();
  void QuantityListChange();
  void TimeSpanListChange();

  std::unique_ptr<TChartPageBinding> FBinding;
};
