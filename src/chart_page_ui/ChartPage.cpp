#include "chart_page_ui/ChartPage.h"

#include "chart_ui/Chart.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The window's page and group margins, so that this page lines up with the "Klimobox" page.
constexpr int PageMargin = 5;
constexpr int GroupMarginLeft = 10;
constexpr int GroupMarginTop = 10; // below the group's title, which Qt places itself
constexpr int GroupMarginRight = 10;
constexpr int GroupMarginBottom = 10;
// From the separator to the captions of the right column.
constexpr int ColumnGap = 10;

// The lists are 123 and 81 pixels wide on a classic desktop font; wider fonts get the room their
// longest item needs.
void FixWidth(QComboBox *combo, int classicWidth) {
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  combo->setFixedWidth(std::max(classicWidth, combo->sizeHint().width()));
}

void SetHint(QWidget *widget, const QString &shortHint, const QString &longHint) {
  widget->setToolTip(shortHint);
  widget->setStatusTip(longHint);
}

} // namespace

TChartPage::TChartPage(const TMeasurements &measurements, QWidget *parent)
    : TChartPage(measurements, NowDateTime, parent) {}

TChartPage::TChartPage(const TMeasurements &measurements, TChartPageBinding::TClock clock,
                       QWidget *parent)
    : QWidget(parent) {
  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
  page->setSpacing(PageMargin);

  ChartControl = new TChart(this);
  ChartControl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  ChartControl->OnGetCursorYText = [](TChart *, QString &text, double value) {
    text = FormatSwitchValue(value);
  };
  ChartControl->SetCursorMode(cmTracking);
  // Only in the status bar: a tooltip would cover the cursor's read-out.
  ChartControl->setStatusTip(QStringLiteral("Stellt die aufgezeichneten Messwerte dar."));
  FBinding = std::make_unique<TChartPageBinding>(
      ChartControl->ChartData(), measurements,
      [this](TChartLabelKind x, TChartLabelKind y) {
        ChartControl->SetCursorXLabelKind(x);
        ChartControl->SetCursorYLabelKind(y);
      },
      std::move(clock));
  page->addWidget(ChartControl, 1);

  ViewGroup = new QGroupBox(QStringLiteral("&Ansicht"), this);
  ViewGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QuantityList = new QComboBox(ViewGroup);
  SetHint(QuantityList, QStringLiteral("Im Diagramm dargestellte Messgröße"),
          QStringLiteral("Dient zur Auswahl der im Diagramm dargestellten Messgröße."));
  QuantityLabel = new QLabel(QStringLiteral("&Messgröße:"), ViewGroup);
  QuantityLabel->setBuddy(QuantityList);
  Bevel = new QFrame(ViewGroup);
  Bevel->setFrameShape(QFrame::VLine);
  Bevel->setFrameShadow(QFrame::Sunken);
  TimeSpanList = new QComboBox(ViewGroup);
  SetHint(TimeSpanList, QStringLiteral("Im Diagramm dargestellte Zeitspanne"),
          QStringLiteral("Dient zur Auswahl der im Diagramm dargestellten Zeitspanne."));
  TimeSpanLabel = new QLabel(QStringLiteral("&Zeitspanne:"), ViewGroup);
  TimeSpanLabel->setBuddy(TimeSpanList);
  FillQuantityList();
  FillTimeSpanList();
  FixWidth(QuantityList, 123);
  FixWidth(TimeSpanList, 81);

  // Two columns around a centred separator, built like the "Messwerte" group of the "Klimobox"
  // page (same caption column, same stretch), so the lists line up with its value fields.
  int captionWidth = 0;
  for (const char *caption : {"Widerstand:", "Messgröße:", "Zeitspanne:"})
    captionWidth =
        std::max(captionWidth, fontMetrics().horizontalAdvance(QString::fromUtf8(caption)) + 8);
  const auto column = [&](QLabel *label, QComboBox *list, int leftMargin) {
    auto *widget = new QWidget(ViewGroup);
    auto *grid = new QGridLayout(widget);
    grid->setContentsMargins(leftMargin, 0, 0, 0);
    label->setParent(widget);
    list->setParent(widget);
    grid->addWidget(label, 0, 0);
    grid->addWidget(list, 0, 1);
    grid->setColumnMinimumWidth(0, captionWidth);
    grid->setColumnStretch(2, 1);
    return widget;
  };
  auto *view = new QHBoxLayout(ViewGroup);
  view->setContentsMargins(GroupMarginLeft, GroupMarginTop, GroupMarginRight, GroupMarginBottom);
  view->setSpacing(0);
  view->addWidget(column(QuantityLabel, QuantityList, 0), 1);
  view->addWidget(Bevel);
  view->addWidget(column(TimeSpanLabel, TimeSpanList, ColumnGap), 1);
  page->addWidget(ViewGroup);

  connect(QuantityList, &QComboBox::currentIndexChanged, this, &TChartPage::QuantityListChange);
  connect(TimeSpanList, &QComboBox::currentIndexChanged, this, &TChartPage::TimeSpanListChange);

  // The store is empty while the window is built: axes and read-outs, no curve yet.
  FBinding->UpdateChartAtStart();
}

TChartPage::~TChartPage() = default;

void TChartPage::FillQuantityList() {
  const QSignalBlocker blocker(QuantityList);
  QuantityList->clear();
  QuantityList->addItems(TChartPageBinding::QuantityListItems());
  QuantityList->setCurrentIndex(0);
}

void TChartPage::FillTimeSpanList() {
  const QSignalBlocker blocker(TimeSpanList);
  TimeSpanList->clear();
  TimeSpanList->addItems(TChartPageBinding::TimeSpanListItems());
  TimeSpanList->setCurrentIndex(0);
}

void TChartPage::QuantityListChange() {
  if (QuantityList->currentIndex() < 0)
    return;
  FBinding->SetChartQuantity(QuantityList->currentIndex());
  FBinding->UpdateChart();
}

void TChartPage::TimeSpanListChange() {
  if (TimeSpanList->currentIndex() < 0)
    return;
  FBinding->SetChartTimeSpan(TimeSpanList->currentIndex());
  FBinding->UpdateChart();
}
