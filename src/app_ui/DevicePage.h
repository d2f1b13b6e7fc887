#pragma once

#include <QWidget>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The "Klimobox" page: the connection group (port, connect, disconnect, interval) and the
// latest measured values. It only holds the controls; the main window fills and wires them.
class TDevicePage : public QWidget {
  Q_OBJECT
public:
  explicit TDevicePage(QWidget *parent = nullptr);

  QGroupBox *ConnectionGroup;
  QComboBox *PortCombo;
  QPushButton *ConnectButton;
  QPushButton *DisconnectButton;
  QComboBox *IntervalCombo;

  QGroupBox *ValuesGroup;
  QLineEdit *TemperatureEdit;
  QLineEdit *LightExposureEdit;
  QLineEdit *NoiseExposureEdit;
  QLineEdit *VoltageEdit;
  QLineEdit *ResistanceEdit;
  QLineEdit *SwitchEdit;
  QLineEdit *CountEdit;
  QFrame *ColumnSeparator;
};
