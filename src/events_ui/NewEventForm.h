#pragma once

#include "support/MeasuredQuantity.h"

#include <QDialog>

#include <array>

class QGroupBox;
class QPushButton;
class QRadioButton;

// The first dialog of the new-event command: the user picks the quantity the new rule watches.
// Shown modally; afterwards the caller reads Cancelled and SelectedQuantity.
class TNewEventForm : public QDialog {
  Q_OBJECT
public:
  static constexpr int HelpContextId = 1008;

  explicit TNewEventForm(QWidget *owner);

  TMeasuredQuantity SelectedQuantity() const { return FSelectedQuantity; }
  // Checks the quantity's button (the caller preselects the last quantity it created).
  void SetQuantity(TMeasuredQuantity quantity);
  // True unless the dialog was confirmed with OK.
  bool Cancelled() const { return FCancelled; }

  QGroupBox *QuantityGroup;
  std::array<QRadioButton *, MeasuredQuantityCount> QuantityButtons{};
  QPushButton *OkButton;
  QPushButton *CancelButton;
  QPushButton *HelpButton;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void OkClick();

  TMeasuredQuantity FSelectedQuantity = mqTemperature;
  bool FCancelled = true;
};
