/*
 * Runs the modal first step of the new-event command, in which the user picks the quantity to
 * monitor with one radio button per quantity. The constructor builds and places every control at
 * fixed sizes and fixes the dialog's size. OkClick copies the checked quantity into
 * FSelectedQuantity and clears FCancelled, and the caller reads both after the dialog closes.
 */
#include "events_ui/NewEventForm.h"

#include "app_base_ui/Hints.h"
#include "app_base_ui/OwnerModal.h"
#include "events_ui/EventFormLayout.h"
#include "support/HelpRequest.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {
struct TQuantityButton {
  const char *Caption;
  // The width handed to PlaceControl for this button.
  int Width;
  const char *Hint;
};

// Entry i belongs to the quantity of value i, because the constructor fills QuantityButtons.at(i)
// from it.
const std::array<TQuantityButton, MeasuredQuantityCount> QuantityButtonTexts = {{
    {"&Temperatur", 80, "Temperatur überwachen|Es wird ein neues Temperaturereignis erzeugt."},
    {"&Licht", 50, "Licht überwachen|Es wird ein neues Lichtereignis erzeugt."},
    {"L&ärm", 50, "Lärm überwachen|Es wird ein neues Lärmereignis erzeugt."},
    {"&Spannung", 75, "Spannung überwachen|Es wird ein neues Spannungsereignis erzeugt."},
    {"&Widerstand", 80, "Widerstand überwachen|Es wird ein neues Widerstandseignis erzeugt."},
    {"S&chalter", 65, "Schalter überwachen|Es wird ein neues Schalterereignis erzeugt."},
}};
} // namespace

TNewEventForm::TNewEventForm(QWidget *owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Neues Ereignis"));
  SetHelpContext(this, HelpContextId);
  MakeOwnerModal(this);
  ForwardStatusTips(this);

  QuantityGroup = new QGroupBox(QStringLiteral("&Zu überwachende Größe"), this);
  int top = GroupContentTop(QuantityGroup);
  // The group is at least 235 wide and grows to reach 10 past its widest button.
  int groupWidth = 235;
  for (std::size_t i = 0; i < QuantityButtons.size(); ++i) {
    const TQuantityButton &text = QuantityButtonTexts.at(i);
    auto *button = new QRadioButton(QString::fromUtf8(text.Caption), QuantityGroup);
    SetHint(button, QString::fromUtf8(text.Hint));
    const QRect rect = PlaceControl(button, 10, top, text.Width, 17);
    groupWidth = std::max(groupWidth, rect.right() + 1 + 10);
    top = rect.bottom() + 1 + 5;
    QuantityButtons.at(i) = button;
  }
  // A button is checked from the start, so OkClick finds a checked quantity even when the user
  // changes nothing.
  QuantityButtons[mqTemperature]->setChecked(true);
  // This drops the gap added after the last button and adds the inner margin of 10. Example: six
  // buttons 17 high from content top t end at t + 132, so the group is t + 137 high.
  const int groupHeight = top - 5 + 10;

  OkButton = new QPushButton(QStringLiteral("OK"), this);
  OkButton->setDefault(true);
  SetHint(OkButton, QStringLiteral("Ereigniseigenschaften festlegen|Schließt das Fenster und "
                                   "öffnet das Fenster für die Ereigniseigenschaften."));
  CancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
  SetHint(CancelButton, QStringLiteral("Ereignis nicht erzeugen|Schließt das Fenster ohne ein "
                                       "neues Ereignis zu erzeugen."));
  HelpButton = new QPushButton(QStringLiteral("&Hilfe"), this);
  SetHint(HelpButton, QStringLiteral("Hilfe öffnen|Öffnet die Hilfeseite zu diesem Fenster."));

  // All three buttons share the width the widest caption needs.
  const int buttonWidth =
      std::max({75, OkButton->sizeHint().width(), CancelButton->sizeHint().width(),
                HelpButton->sizeHint().width()});
  // The buttons start 10 below the group, which itself starts 5 from the top.
  const int buttonTop = 5 + groupHeight + 10;
  int left = 5;
  QRect buttonRect;
  for (QPushButton *button : {OkButton, CancelButton, HelpButton}) {
    buttonRect = PlaceControl(button, left, buttonTop, buttonWidth, 25);
    left = buttonRect.right() + 1 + 5;
  }
  // This keeps the button row inside the group's width. Example: a button width of 75 puts the
  // Help button at 165 to 239, so the group needs 240 - 5 = 235, which is why 235 is the minimum.
  groupWidth = std::max(groupWidth, buttonRect.right() + 1 - 5);
  QuantityGroup->setGeometry(5, 5, groupWidth, groupHeight);

  MakeFixedDialog(this, 5 + groupWidth + 5, buttonRect.bottom() + 1 + 5);

  connect(OkButton, &QPushButton::clicked, this, &TNewEventForm::OkClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [] { RequestHelp(HelpContextId); });
}

// Checks the quantity's button. Nothing happens when the quantity equals the stored one, even if
// the user has since checked another button.
void TNewEventForm::SetQuantity(TMeasuredQuantity quantity) {
  if (quantity == FSelectedQuantity)
    return;
  FSelectedQuantity = quantity;
  QuantityButtons.at(quantity)->setChecked(true);
}

// Each checked button overwrites the result; if none is checked, FSelectedQuantity keeps its
// previous value.
void TNewEventForm::OkClick() {
  for (const TMeasuredQuantity quantity : AllMeasuredQuantities)
    if (QuantityButtons.at(quantity)->isChecked())
      FSelectedQuantity = quantity;
  FCancelled = false;
  accept();
}

// The dialog is centred after the base handling, on every show.
void TNewEventForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  CentreOnOwnerScreen(this);
}
