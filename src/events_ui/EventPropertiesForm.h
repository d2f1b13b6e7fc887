#pragma once

#include "events/EventProperties.h"

#include <QDialog>
#include <QStringList>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QRadioButton;

// Edits the settings of one rule: for a new rule (the second step of the new-event command) or
// an existing one. It checks the input on OK and reports whether anything changed; the caller
// copies the results into the rule. Shown modally.
class TEventPropertiesForm : public QDialog {
  Q_OBJECT
public:
  static constexpr int HelpContextId = 1007;

  explicit TEventPropertiesForm(QWidget *owner);

  // False: the dialog creates a rule; true: it changes one. Selects the hints of OK and
  // Abbrechen.
  bool EditExisting() const { return FEditExisting; }
  void SetEditExisting(bool value);
  // Selects the caption and the controls (the switch has no threshold); never edited here.
  TMeasuredQuantity Quantity() const { return FQuantity; }
  void SetQuantity(TMeasuredQuantity value);
  // Names the rule may not take (compared without regard to case).
  const QStringList &OtherNames() const { return FOtherNames; }
  void SetOtherNames(const QStringList &names) { FOtherNames = names; }

  // The values the dialog shows; after a confirmed change, the values entered.
  const TEventProperties &Properties() const { return FProperties; }
  void SetProperties(const TEventProperties &properties);
  const QString &EventName() const { return FProperties.Name; }
  void SetEventName(const QString &value);
  double Threshold() const { return FProperties.Threshold; }
  void SetThreshold(double value);
  TEventTrigger Trigger() const { return FProperties.Trigger; }
  void SetTrigger(TEventTrigger value);
  TEventActions Actions() const { return FProperties.Actions; }
  void SetActions(TEventActions value);
  TOutputAction OutputAction() const { return FProperties.OutputAction; }
  void SetOutputAction(TOutputAction value);
  const QString &Application() const { return FProperties.Application; }
  void SetApplication(const QString &value);
  const QString &Parameters() const { return FProperties.Parameters; }
  void SetParameters(const QString &value);

  // After OK: at least one value differs from what the caller set.
  bool Changed() const { return FChanged; }
  // False only after a successful OK.
  bool Cancelled() const { return FCancelled; }

  // The controls; rebuilt whenever the mode or the quantity changes.
  QGroupBox *NameGroup = nullptr;
  QLineEdit *NameEdit = nullptr;
  QGroupBox *TriggerGroup = nullptr;
  QLabel *ThresholdLabel = nullptr;   // none for the switch
  QLineEdit *ThresholdEdit = nullptr; // none for the switch
  QLabel *UnitLabel = nullptr;        // none for the switch
  QRadioButton *AboveButton = nullptr;
  QRadioButton *BelowButton = nullptr;
  QGroupBox *ActionsGroup = nullptr;
  QCheckBox *MessageCheck = nullptr;
  QCheckBox *BeepCheck = nullptr;
  QCheckBox *OutputCheck = nullptr;
  QRadioButton *SwitchOnButton = nullptr;
  QRadioButton *SwitchOffButton = nullptr;
  QCheckBox *ApplicationCheck = nullptr;
  QLabel *ApplicationLabel = nullptr;
  QLabel *ParametersLabel = nullptr;
  QLineEdit *ApplicationEdit = nullptr;
  QPushButton *BrowseButton = nullptr;
  QLineEdit *ParametersEdit = nullptr;
  // The note that a stored text is longer than the user may type (OverlongTextNote); hidden
  // while there is none.
  QLabel *LengthNote = nullptr;
  QPushButton *OkButton = nullptr;
  QPushButton *CancelButton = nullptr;
  QPushButton *HelpButton = nullptr;

protected:
  void showEvent(QShowEvent *event) override;

private:
  template <typename T> void SetField(T &field, const T &value);
  void BuildControls();
  void UpdateControls();
  void UpdateEnabling();
  // The length note and the buttons below the actions, and the dialog's size around them.
  void PlaceButtons();
  void OkClick();
  void BrowseClick();
  TEventPropertiesInput Input() const;

  bool FEditExisting = false;
  TMeasuredQuantity FQuantity = mqTemperature;
  QStringList FOtherNames;
  TEventProperties FProperties;
  bool FChanged = false;
  bool FCancelled = true;
  int FGroupWidth = 0;
};
