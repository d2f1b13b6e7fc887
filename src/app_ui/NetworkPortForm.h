#pragma once

#include "device/PortAddress.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// "Netzwerk-Schnittstelle": asks for the host and the TCP port of a serial port that a server
// offers over RFC 2217 (ser2net). OK checks the syntax and keeps the dialog open, with the
// problem named, until both are valid. Shown modally; afterwards the caller reads Address.
class TNetworkPortForm : public QDialog {
  Q_OBJECT
public:
  static constexpr int HelpContextId = 1009;

  explicit TNetworkPortForm(QWidget *owner);

  // The address confirmed with OK; nothing when the dialog was cancelled.
  const std::optional<TPortAddress> &Address() const { return FAddress; }

  QLineEdit *HostEdit;
  QLineEdit *PortEdit;
  QLabel *ProblemLabel;
  QPushButton *OkButton;
  QPushButton *CancelButton;
  QPushButton *HelpButton;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void OkClick();

  std::optional<TPortAddress> FAddress;
};
