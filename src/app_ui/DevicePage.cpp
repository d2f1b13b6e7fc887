/*
 * Builds the device page's widgets and layouts and keeps pointers to its controls in public fields
 * for the main window to fill and connect; the page has no behaviour of its own. The connection
 * group is a grid of port, buttons and interval. The values group holds two three-row grids split
 * by a vertical line, then a horizontal line and a one-row grid for the count.
 */
#include "app_ui/DevicePage.h"

#include "app_base_ui/Hints.h"
#include "app_ui/Layout.h"
#include "support/MeasuredQuantity.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The value fields and drop-down lists are 66 pixels wide on a classic desktop font; wider
// fonts get the room their text needs.
int FieldWidth(const QWidget *widget, const QString &widestText) {
  // Text width plus 16 pixels, but never below 66: a text 40 pixels wide gives 66, one 80 pixels
  // wide gives 96.
  return std::max(66, widget->fontMetrics().horizontalAdvance(widestText) + 16);
}

QLineEdit *ValueField(QWidget *parent, const QString &hint) {
  auto *edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus); // not in the tab order
  // Every value field, the count field included, gets the width that the text from
  // SwitchText(false) needs, so all seven are equally wide.
  edit->setFixedWidth(FieldWidth(edit, SwitchText(false)));
  SetHint(edit, hint);
  return edit;
}

QFrame *Line(QWidget *parent, QFrame::Shape shape) {
  auto *line = new QFrame(parent);
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

} // namespace

TDevicePage::TDevicePage(QWidget *parent) : QWidget(parent) {
  auto *page = new QVBoxLayout(this);
  // PageMargin serves both as the outer margin and as the gap between the two groups.
  page->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
  page->setSpacing(PageMargin);

  // Connection group.
  ConnectionGroup = new QGroupBox(QStringLiteral("&Anschluss"), this);
  auto *connection = new QGridLayout(ConnectionGroup);
  connection->setContentsMargins(GroupMarginLeft, GroupMarginTop, GroupMarginRight,
                                 GroupMarginBottom);
  auto *portLabel = new QLabel(QStringLiteral("Verbinden &über:"), ConnectionGroup);
  PortCombo = new QComboBox(ConnectionGroup);
  // Used only for the interval list: room for the text COM64 plus 20 pixels, so at least 86 pixels
  // given FieldWidth's floor of 66.
  const int comboWidth = FieldWidth(PortCombo, QStringLiteral("COM64")) + 20;
  // Wide enough for a network port as people write them and for the entry that asks for one;
  // a longer address is shortened in the middle, where it is least telling.
  PortCombo->setFixedWidth(FieldWidth(PortCombo, QStringLiteral("rfc2217://192.168.100.100:3001")) +
                           20);
  PortCombo->view()->setTextElideMode(Qt::ElideMiddle);
  SetHint(PortCombo, QStringLiteral("Schnittstelle auswählen|Dient zur Auswahl der Schnittstelle "
                                    "für die Verbindung zum Klimobox."));
  // The buddy lets the label's mnemonic (Alt+Ü) move the focus to the port list; the interval
  // caption does the same for its list with Alt+B.
  portLabel->setBuddy(PortCombo);
  ConnectButton = new QPushButton(QStringLiteral("&Verbinden"), ConnectionGroup);
  SetHint(ConnectButton,
          QStringLiteral("Verbindung aufbauen|Stellt eine Verbindung zum Klimobox her."));
  DisconnectButton = new QPushButton(QStringLiteral("&Trennen"), ConnectionGroup);
  SetHint(DisconnectButton,
          QStringLiteral("Verbindung trennen|Trennt die Verbindung zum Klimobox."));
  auto *intervalLabel = new QLabel(QStringLiteral("A&bfrageintervall:"), ConnectionGroup);
  IntervalCombo = new QComboBox(ConnectionGroup);
  IntervalCombo->setFixedWidth(comboWidth);
  SetHint(IntervalCombo, QStringLiteral("Intervall auswählen|Dient zur Auswahl der Zeitspanne "
                                        "zwischen zwei Messungen."));
  intervalLabel->setBuddy(IntervalCombo);

  // Row 0 holds the port caption, list and both buttons, row 1 the interval; the empty stretching
  // column 4 keeps them packed to the left.
  connection->addWidget(portLabel, 0, 0);
  connection->addWidget(PortCombo, 0, 1);
  connection->addWidget(ConnectButton, 0, 2);
  connection->addWidget(DisconnectButton, 0, 3);
  connection->addWidget(intervalLabel, 1, 0);
  connection->addWidget(IntervalCombo, 1, 1);
  connection->setColumnStretch(4, 1);
  page->addWidget(ConnectionGroup);

  // Values group: two columns of caption, field and unit around a centred vertical line.
  ValuesGroup = new QGroupBox(QStringLiteral("Messwerte"), this);
  TemperatureEdit = ValueField(ValuesGroup, QStringLiteral("Letzte Temperatur|Zeigt das Ergebnis "
                                                           "der letzten Temperaturmessung an."));
  LightExposureEdit = ValueField(
      ValuesGroup,
      QStringLiteral("Letzte Lichtstärke|Zeigt das Ergebnis der letzten Lichtmessung an."));
  NoiseExposureEdit = ValueField(
      ValuesGroup,
      QStringLiteral("Letzter Lärmpegel|Zeigt das Ergebnis der letzten Lärmmessung an."));
  VoltageEdit = ValueField(
      ValuesGroup,
      QStringLiteral("Letzte Spannung|Zeigt das Ergebnis der letzten Spannungsmessung an."));
  ResistanceEdit = ValueField(ValuesGroup, QStringLiteral("Letzter Widerstand|Zeigt das Ergebnis "
                                                          "der letzten Widerstandsmessung an."));
  SwitchEdit = ValueField(ValuesGroup, QStringLiteral("Letzter Schalterzustand|Zeigt den letzten "
                                                      "ermittelten Schalterzustand an."));
  CountEdit = ValueField(ValuesGroup, QStringLiteral("Anzahl der Messwerte|Zeigt die Anzahl der "
                                                     "gespeicherten Messwerte an."));

  struct TRow {
    QLineEdit *Edit;
    // The quantity supplies the caption, through QuantityName plus a colon, and the unit label,
    // through QuantityUnit.
    TMeasuredQuantity Quantity;
  };
  const TRow left[] = {{TemperatureEdit, mqTemperature},
                       {LightExposureEdit, mqLightExposure},
                       {NoiseExposureEdit, mqNoiseExposure}};
  const TRow right[] = {
      {VoltageEdit, mqVoltage}, {ResistanceEdit, mqResistance}, {SwitchEdit, mqSwitch}};
  // Both columns get the same stretch, so the vertical line between them stays centred as the
  // window grows; the captions of both columns share one width so the fields line up.
  const auto column = [&](const TRow(&rows)[3], int leftMargin) {
    auto *widget = new QWidget(ValuesGroup);
    auto *grid = new QGridLayout(widget);
    // The right column passes 10 here, which is its only gap from the separator line, since the
    // row between the columns has no spacing.
    grid->setContentsMargins(leftMargin, 0, 0, 0);
    for (int row = 0; row < 3; ++row) {
      grid->addWidget(new QLabel(QuantityName(rows[row].Quantity) + QLatin1Char(':'), widget), row,
                      0);
      grid->addWidget(rows[row].Edit, row, 1);
      grid->addWidget(new QLabel(QuantityUnit(rows[row].Quantity), widget), row, 2);
    }
    // fontMetrics() here is the page's own, reached through the captured this; the count row below
    // gets the same minimum, Widerstand: plus 8 pixels, so its field lines up with the fields
    // above.
    grid->setColumnMinimumWidth(0,
                                fontMetrics().horizontalAdvance(QStringLiteral("Widerstand:")) + 8);
    // The empty stretching column 3 takes the spare width, so caption, field and unit stay
    // together on the left.
    grid->setColumnStretch(3, 1);
    return widget;
  };
  auto *values = new QVBoxLayout(ValuesGroup);
  values->setContentsMargins(GroupMarginLeft, GroupMarginTop, GroupMarginRight, GroupMarginBottom);
  auto *columns = new QHBoxLayout;
  // No spacing: the separator sits directly against the left column.
  columns->setSpacing(0);
  columns->addWidget(column(left, 0), 1);
  ColumnSeparator = Line(ValuesGroup, QFrame::VLine);
  columns->addWidget(ColumnSeparator);
  columns->addWidget(column(right, 10), 1);
  values->addLayout(columns);
  // A horizontal line parts the six values from the count row.
  values->addWidget(Line(ValuesGroup, QFrame::HLine));
  auto *countRow = new QGridLayout;
  auto *anzahlLabel = new QLabel(QStringLiteral("Anzahl:"), ValuesGroup);
  countRow->addWidget(anzahlLabel, 0, 0);
  countRow->addWidget(CountEdit, 0, 1);
  countRow->setColumnMinimumWidth(
      0, fontMetrics().horizontalAdvance(QStringLiteral("Widerstand:")) + 8);
  // Column 2 stretches, keeping the count caption and field at the left.
  countRow->setColumnStretch(2, 1);
  values->addLayout(countRow);
  page->addWidget(ValuesGroup);
  // The trailing stretch keeps both groups at the top when the page is taller than they need.
  page->addStretch(1);
}
