/*
 * Builds the modal dialog that edits one rule's settings and reports the checked result. The
 * setters store values in FProperties, and UpdateControls copies them into the controls.
 * BuildControls deletes and recreates every control whenever the mode or the quantity changes,
 * lays them out, then calls UpdateControls, which also places the length note and the buttons and
 * fixes the dialog's size. On OK, Input reads the controls, and CheckEventProperties compares them
 * with FProperties and FOtherNames. Only an input without error is stored, and only then is the
 * dialog accepted.
 */
#include "events_ui/EventPropertiesForm.h"

#include "app_base_ui/Hints.h"
#include "app_base_ui/MessageDialog.h"
#include "app_base_ui/OwnerModal.h"
#include "events_ui/ApplicationFileDialog.h"
#include "events_ui/EventFormLayout.h"
#include "events_ui/EventTextValidator.h"
#include "support/HelpRequest.h"
#include "support/StringUtils.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <array>

namespace {
// Indexed by the quantity's value, so the entries follow the order of the quantities; at() throws
// for a value at or beyond MeasuredQuantityCount.
const std::array<const char *, MeasuredQuantityCount> Captions = {
    "Eigenschaften von Temperaturereignis",  "Eigenschaften von Lichtereignis",
    "Eigenschaften von Lärmereignis",        "Eigenschaften von Spannungsereignis",
    "Eigenschaften von Widerstandsereignis", "Eigenschaften von Schalterereignis"};

constexpr int Margin = 5;
constexpr int GroupWidth = 600;
constexpr int Inner = 10; // inner margin of the group boxes, left, right and below
constexpr int Gap = 5;    // "below" another control means this far below it
constexpr int EditHeight = 21;

// QRect's bottom() and right() are inclusive, so these give the first pixel past the rectangle: a
// rect at top 10 and 21 high has bottom() 30, and Bottom gives 31.
int Bottom(const QRect &rect) { return rect.bottom() + 1; }
int Right(const QRect &rect) { return rect.right() + 1; }

// The limit applies to what the user types, not to what is stored: a rule renamed in the list
// or read from a file may hold a longer text, which a plain maximum length would cut as soon as
// the field is filled, and the next OK would store the cut text. Such a text is shown whole, and
// while the user edits it, it may get shorter but never longer again.
QLineEdit *TextEdit(QWidget *parent, int maxLength, const QString &hint) {
  auto *edit = new QLineEdit(parent);
  edit->setMaxLength(maxLength);
  edit->setValidator(new TEventTextValidator(edit));
  SetHint(edit, hint);
  // textEdited fires only for user edits, not for setText. Example with a limit of 255 and a
  // stored text of 300 characters: SetLimitedText raises the limit to 300, and deleting one
  // character lowers it to 299. The text can then never grow back past 299, and it can never go
  // below 255.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, maxLength](const QString &text) {
    edit->setMaxLength(std::max(maxLength, static_cast<int>(text.size())));
  });
  return edit;
}

void SetLimitedText(QLineEdit *edit, int maxLength, const QString &text) {
  // The limit is raised before setText because QLineEdit cuts a text that is longer than its
  // maximum length.
  edit->setMaxLength(std::max(maxLength, static_cast<int>(text.size())));
  edit->setText(text);
}

QFrame *Separator(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Returns the control, so creating it, giving it its hint and storing it fit in one expression.
template <typename TControl> TControl *Hinted(TControl *control, const char *hint) {
  SetHint(control, QString::fromUtf8(hint));
  return control;
}
} // namespace

TEventPropertiesForm::TEventPropertiesForm(QWidget *owner) : QDialog(owner) {
  SetHelpContext(this, HelpContextId);
  MakeOwnerModal(this);
  ForwardStatusTips(this);
  // A fresh form shows the above button checked, because BuildControls ends in UpdateControls.
  FProperties.Trigger = etAbove;
  BuildControls();
}

// The rebuild refills the new controls from FProperties, so anything typed into the old controls
// is lost.
void TEventPropertiesForm::SetEditExisting(bool value) {
  if (value == FEditExisting)
    return;
  FEditExisting = value;
  BuildControls();
}

void TEventPropertiesForm::SetQuantity(TMeasuredQuantity value) {
  if (value == FQuantity)
    return;
  FQuantity = value;
  BuildControls();
}

// Unlike SetField, this refreshes the controls even when the values are equal.
void TEventPropertiesForm::SetProperties(const TEventProperties &properties) {
  FProperties = properties;
  UpdateControls();
}

// For the threshold this compares doubles with ==, so only a different value refreshes the
// controls.
template <typename T> void TEventPropertiesForm::SetField(T &field, const T &value) {
  if (value == field)
    return;
  field = value;
  UpdateControls();
}

void TEventPropertiesForm::SetEventName(const QString &value) { SetField(FProperties.Name, value); }
void TEventPropertiesForm::SetThreshold(double value) { SetField(FProperties.Threshold, value); }
void TEventPropertiesForm::SetTrigger(TEventTrigger value) { SetField(FProperties.Trigger, value); }
void TEventPropertiesForm::SetActions(TEventActions value) { SetField(FProperties.Actions, value); }
void TEventPropertiesForm::SetOutputAction(TOutputAction value) {
  SetField(FProperties.OutputAction, value);
}
void TEventPropertiesForm::SetApplication(const QString &value) {
  SetField(FProperties.Application, value);
}
void TEventPropertiesForm::SetParameters(const QString &value) {
  SetField(FProperties.Parameters, value);
}

void TEventPropertiesForm::BuildControls() {
  setWindowTitle(QString::fromUtf8(Captions.at(FQuantity)));
  // Deleting a group also deletes its child controls, and every child pointer except the three
  // threshold ones is reassigned below. Those three stay null for the switch, which Input and
  // UpdateControls test for. On the first call all of them are null, and deleting null does
  // nothing.
  delete NameGroup;
  delete TriggerGroup;
  delete ActionsGroup;
  delete OkButton;
  delete CancelButton;
  delete HelpButton;
  delete LengthNote;
  ThresholdLabel = nullptr;
  ThresholdEdit = nullptr;
  UnitLabel = nullptr;
  const bool isSwitch = FQuantity == mqSwitch;

  // Created in tab order; placed once all exist, because the widest caption sets the width of
  // the group boxes.
  NameGroup = new QGroupBox(QStringLiteral("&Name"), this);
  NameEdit = TextEdit(NameGroup, MaxEventNameLength,
                      QStringLiteral("Name für das Ereignis|Dient zur Eingabe des eindeutigen "
                                     "Namen für das Ereignis."));
  // The group's mnemonic passes the focus on to the edit.
  NameGroup->setFocusProxy(NameEdit);

  TriggerGroup = new QGroupBox(QStringLiteral("&Auslösen"), this);
  if (!isSwitch) {
    ThresholdLabel = new QLabel(QStringLiteral("&Grenzwert:"), TriggerGroup);
    ThresholdEdit = Hinted(new QLineEdit(TriggerGroup),
                           "Auslösegrenzwert|Dient zur Eingabe des Grenzwerts, ab dem das "
                           "Ereignis ausgelöst werden soll.");
    ThresholdLabel->setBuddy(ThresholdEdit);
    UnitLabel = new QLabel(QuantityUnit(FQuantity), TriggerGroup);
  }
  if (isSwitch) {
    AboveButton =
        Hinted(new QRadioButton(QStringLiteral("Beim Schließen des Schalters"), TriggerGroup),
               "Schließen löst Ereignis aus|Ereignis soll beim Schließen des "
               "Schalters auslösen.");
    BelowButton =
        Hinted(new QRadioButton(QStringLiteral("Beim Öffnen des Schalters"), TriggerGroup),
               "Öffnen löst Ereignis aus|Ereignis soll beim Öffnen des Schalters "
               "auslösen.");
  } else {
    AboveButton =
        Hinted(new QRadioButton(QStringLiteral("Beim Überschreiten des Grenzwerts"), TriggerGroup),
               "Überschreiten löst Ereignis aus|Ereignis soll beim Überschreiten des "
               "Grenzwerts auslösen.");
    BelowButton =
        Hinted(new QRadioButton(QStringLiteral("Beim Unterschreiten des Grenzwerts"), TriggerGroup),
               "Unterschreiten löst Ereignis aus|Ereignis soll beim Unterschreiten des "
               "Grenzwerts auslösen.");
  }
  // The switch has no threshold edit, so the group's mnemonic focuses the first trigger button.
  TriggerGroup->setFocusProxy(ThresholdEdit ? static_cast<QWidget *>(ThresholdEdit) : AboveButton);

  ActionsGroup = new QGroupBox(QStringLiteral("A&ktionen"), this);
  MessageCheck = Hinted(new QCheckBox(QStringLiteral("Meldung ausgeben"), ActionsGroup),
                        "Beim Auslösen Meldung ausgeben|Beim Auslösen des Ereignisses soll eine "
                        "Meldung ausgeben werden.");
  ActionsGroup->setFocusProxy(MessageCheck);
  QFrame *separator1 = Separator(ActionsGroup);
  BeepCheck = Hinted(
      new QCheckBox(QStringLiteral("Akustisches Signal mit dem Klimobox ausgeben"), ActionsGroup),
      "Beim Auslösen akustisches Signal ausgeben|Beim Auslösen des Ereignisses "
      "soll ein akustisches Signal mit dem Klimobox ausgeben werden.");
  QFrame *separator2 = Separator(ActionsGroup);
  OutputCheck =
      Hinted(new QCheckBox(QStringLiteral("Ausgang des Klimoboxs schalten"), ActionsGroup),
             "Beim Auslösen Ausgang schalten|Beim Auslösen des Ereignisses soll der "
             "Ausgang des Klimoboxs geschaltet werden.");
  SwitchOnButton = Hinted(new QRadioButton(QStringLiteral("Einschalten"), ActionsGroup),
                          "Beim Auslösen Ausgang einschalten|Beim Auslösen des Ereignisses soll "
                          "der Ausgang des Klimoboxs eingeschaltet werden.");
  SwitchOffButton = Hinted(new QRadioButton(QStringLiteral("Ausschalten"), ActionsGroup),
                           "Beim Auslösen Ausgang ausschalten|Beim Auslösen des Ereignisses soll "
                           "der Ausgang des Klimoboxs ausgeschaltet werden.");
  QFrame *separator3 = Separator(ActionsGroup);
  ApplicationCheck = Hinted(new QCheckBox(QStringLiteral("Anwendung starten"), ActionsGroup),
                            "Beim Auslösen Anwendung starten|Beim Auslösen des Ereignisses soll "
                            "eine Anwendung gestartet werden.");
  ApplicationLabel = new QLabel(QStringLiteral("Anwendung:"), ActionsGroup);
  ApplicationEdit = TextEdit(ActionsGroup, MaxEventApplicationLength,
                             QStringLiteral("Zu startende Anwendung|Dient zur Eingabe der "
                                            "Anwendung, die beim Auslösen des Ereignisses "
                                            "gestartet werden soll."));
  ApplicationLabel->setBuddy(ApplicationEdit);
  BrowseButton = Hinted(new QPushButton(QStringLiteral("Durchsuchen..."), ActionsGroup),
                        "Nach Anwendung suchen|Nach der Anwendung suchen, die beim Auslösen des "
                        "Ereignisses gestartet werden soll.");
  ParametersLabel = new QLabel(QStringLiteral("Parameter:"), ActionsGroup);
  ParametersEdit = TextEdit(ActionsGroup, MaxEventParametersLength,
                            QStringLiteral("Befehlszeilenparameter für die Anwendung|Dient zur "
                                           "Eingabe der Befehlszeilenparameter für die "
                                           "Anwendung."));
  ParametersLabel->setBuddy(ParametersEdit);

  OkButton = new QPushButton(QStringLiteral("OK"), this);
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
  if (FEditExisting) {
    SetHint(OkButton, QStringLiteral("Einstellungen übernehmen|Schließt das Fenster und übernimmt "
                                     "die Einstellungen."));
    SetHint(CancelButton, QStringLiteral("Einstellungen verwerfen|Schließt das Fenster ohne die "
                                         "Einstellungen zu übernehmen."));
  } else {
    SetHint(OkButton, QStringLiteral("Ereignis erzeugen|Schließt das Fenster und erzeugt ein "
                                     "neues Ereignis."));
    SetHint(CancelButton, QStringLiteral("Ereignis nicht erzeugen|Schließt das Fenster ohne ein "
                                         "neues Ereignis zu erzeugen."));
  }
  HelpButton = new QPushButton(QStringLiteral("&Hilfe"), this);
  SetHint(HelpButton, QStringLiteral("Hilfe öffnen|Öffnet die Hilfeseite zu diesem Fenster."));

  // The group width: 600, or what the widest row needs with the running font.
  const int labelWidth =
      std::max(ApplicationLabel->sizeHint().width(), ParametersLabel->sizeHint().width());
  const int browseWidth = std::max(90, BrowseButton->sizeHint().width());
  int width = GroupWidth;
  // Each check box and radio button needs its own width plus the left offset of 10 and the inner
  // margin on the right.
  for (const QWidget *control : std::initializer_list<const QWidget *>{
           AboveButton, BelowButton, MessageCheck, BeepCheck, OutputCheck, ApplicationCheck})
    width = std::max(width, 10 + control->sizeHint().width() + Inner);
  // The application edit keeps at least 200 pixels beside the labels and the button.
  width = std::max(width, 28 + labelWidth + Gap + 200 + Gap + browseWidth + Inner);

  // Name.
  int top = GroupContentTop(NameGroup);
  // The edit starts at the inner margin and spans the group's width minus both margins. The
  // group's height ends one inner margin below the edit.
  QRect rect = PlaceFixedWidth(NameEdit, 10, top, width - 2 * Inner, EditHeight);
  NameGroup->setGeometry(Margin, Margin, width, Bottom(rect) + Inner);

  // Trigger.
  top = GroupContentTop(TriggerGroup);
  if (!isSwitch) {
    const QSize labelSize = ThresholdLabel->sizeHint();
    const QRect edit =
        PlaceFixedWidth(ThresholdEdit, 10 + labelSize.width() + Gap, top, 90, EditHeight);
    // The label sits on the edit's text line (3 below its top on the classic grid).
    const int labelTop = top + std::max(3, (edit.height() - labelSize.height()) / 2);
    ThresholdLabel->setGeometry(10, labelTop, labelSize.width(), labelSize.height());
    UnitLabel->setGeometry(Right(edit) + Gap, labelTop, UnitLabel->sizeHint().width(),
                           labelSize.height());
    // The trigger buttons start one gap below the threshold row; for the switch they start at the
    // group's content top.
    top = Bottom(edit) + Gap;
  }
  rect = PlaceControl(AboveButton, 10, top, 190, 17);
  rect = PlaceControl(BelowButton, 10, Bottom(rect) + Gap, 190, 17);
  // NameGroup->geometry().bottom() + 1 is the same as Bottom(NameGroup->geometry()), so this group
  // starts one gap below the name group.
  TriggerGroup->setGeometry(Margin, NameGroup->geometry().bottom() + 1 + Gap, width,
                            Bottom(rect) + Inner);

  // Actions.
  const int innerWidth = width - 2 * Inner;
  // Each control is placed one gap below the previous one, and the separators span the inner width
  // at 2 pixels high.
  rect = PlaceControl(MessageCheck, 10, GroupContentTop(ActionsGroup), 120, 17);
  rect = PlaceFixedWidth(separator1, 10, Bottom(rect) + Gap, innerWidth, 2);
  rect = PlaceControl(BeepCheck, 10, Bottom(rect) + Gap, 270, 17);
  rect = PlaceFixedWidth(separator2, 10, Bottom(rect) + Gap, innerWidth, 2);
  rect = PlaceControl(OutputCheck, 10, Bottom(rect) + Gap, 205, 17);
  // The on and off buttons are indented to 28, the same column as the application and parameter
  // labels.
  rect = PlaceControl(SwitchOnButton, 28, Bottom(rect) + Gap, 0, 17);
  rect = PlaceControl(SwitchOffButton, 28, Bottom(rect) + Gap, 0, 17);
  rect = PlaceFixedWidth(separator3, 10, Bottom(rect) + Gap, innerWidth, 2);
  rect = PlaceControl(ApplicationCheck, 10, Bottom(rect) + Gap, 115, 17);

  // Two rows of label and edit; the edits start 5 right of the wider label. On the classic grid
  // the application edit starts 5 below the check box and the rows are 28 apart.
  const int editLeft = 28 + labelWidth + Gap;
  // The application edit leaves room on its right for a gap, the browse button and the inner
  // margin. Example: width 600, editLeft 103 and browseWidth 90 give an edit 600 - 103 - 100 = 397
  // wide.
  const QRect application =
      PlaceFixedWidth(ApplicationEdit, editLeft, Bottom(rect) + Gap,
                      width - editLeft - (browseWidth + Gap + Inner), EditHeight);
  const int browseHeight = std::max(25, BrowseButton->sizeHint().height());
  // The button is centred on the edit. A button 25 high beside an edit 21 high starts 2 above the
  // edit.
  BrowseButton->setGeometry(Right(application) + Gap,
                            application.top() - (browseHeight - application.height()) / 2,
                            browseWidth, browseHeight);
  // This keeps the button's lower overhang one gap clear of the next row. Example: (25 - 21) / 2 +
  // 5 = 7, so the parameters edit starts 21 + 7 = 28 below the application edit.
  const int rowGap = std::max(7, (browseHeight - application.height()) / 2 + Gap);
  // The parameters edit has no button beside it, so it runs on to the inner margin.
  const QRect parameters = PlaceFixedWidth(ParametersEdit, editLeft, Bottom(application) + rowGap,
                                           width - Inner - editLeft, EditHeight);
  // Each label sits at x 28 and is centred on its edit's height, but at least 3 below the edit's
  // top.
  const auto placeLabel = [](QLabel *label, const QRect &edit) {
    const QSize size = label->sizeHint();
    label->setGeometry(28, edit.top() + std::max(3, (edit.height() - size.height()) / 2),
                       size.width(), size.height());
  };
  placeLabel(ApplicationLabel, application);
  placeLabel(ParametersLabel, parameters);
  ActionsGroup->setGeometry(Margin, TriggerGroup->geometry().bottom() + 1 + Gap, width,
                            Bottom(parameters) + Inner);

  // Below the actions, only while some stored text is longer than the user may type.
  LengthNote = new QLabel(this);
  LengthNote->setTextFormat(Qt::PlainText);
  LengthNote->setWordWrap(true);
  LengthNote->hide();
  // Kept for PlaceButtons, which runs again on every UpdateControls after this build.
  FGroupWidth = width;

  // clicked fires only on user clicks, not on setChecked, so UpdateControls calls UpdateEnabling
  // itself.
  connect(OutputCheck, &QCheckBox::clicked, this, &TEventPropertiesForm::UpdateEnabling);
  connect(ApplicationCheck, &QCheckBox::clicked, this, &TEventPropertiesForm::UpdateEnabling);
  connect(BrowseButton, &QPushButton::clicked, this, &TEventPropertiesForm::BrowseClick);
  connect(OkButton, &QPushButton::clicked, this, &TEventPropertiesForm::OkClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [] { RequestHelp(HelpContextId); });

  // The explicit show matters when the form is rebuilt while it is visible: controls created under
  // a visible parent stay hidden otherwise. The controls inside the groups are shown together with
  // their group.
  for (QWidget *group : {NameGroup, TriggerGroup, ActionsGroup})
    group->show();
  for (QWidget *button : {OkButton, CancelButton, HelpButton})
    button->show();
  UpdateControls();
}

void TEventPropertiesForm::PlaceButtons() {
  // The note follows the stored values in FProperties, not the text being typed; an empty note
  // means nothing is overlong.
  const QString note = OverlongTextNote(FProperties);
  LengthNote->setText(note);
  LengthNote->setVisible(!note.isEmpty());
  int top = ActionsGroup->geometry().bottom() + 1;
  if (!note.isEmpty()) {
    // The note wraps, so its height is taken for the group width.
    LengthNote->setGeometry(Margin, top + Gap, FGroupWidth,
                            LengthNote->heightForWidth(FGroupWidth));
    top = LengthNote->geometry().bottom() + 1;
  }
  // Buttons: 100 wide each, or as wide as the widest caption needs.
  const int buttonWidth =
      std::max({100, OkButton->sizeHint().width(), CancelButton->sizeHint().width(),
                HelpButton->sizeHint().width()});
  QRect rect;
  int left = Margin;
  for (QPushButton *button : {OkButton, CancelButton, HelpButton}) {
    // The three buttons share one width and sit 10 below the actions group, or below the note when
    // it is shown.
    rect = PlaceControl(button, left, top + 10, buttonWidth, 25);
    left = Right(rect) + Gap;
  }
  // The dialog is fixed to the group width plus both margins, and ends one margin below the
  // buttons.
  MakeFixedDialog(this, Margin + FGroupWidth + Margin, Bottom(rect) + Margin);
}

// This overwrites everything typed in the controls with FProperties, then re-enables the controls
// and re-places the buttons.
void TEventPropertiesForm::UpdateControls() {
  SetLimitedText(NameEdit, MaxEventNameLength, FProperties.Name);
  AboveButton->setChecked(FProperties.Trigger == etAbove);
  BelowButton->setChecked(FProperties.Trigger == etBelow);
  if (ThresholdEdit)
    ThresholdEdit->setText(ThresholdText(FProperties.Threshold));
  MessageCheck->setChecked(FProperties.Actions.Contains(eaMessage));
  BeepCheck->setChecked(FProperties.Actions.Contains(eaBeep));
  OutputCheck->setChecked(FProperties.Actions.Contains(eaSwitchOutput));
  ApplicationCheck->setChecked(FProperties.Actions.Contains(eaStartApplication));
  SwitchOnButton->setChecked(FProperties.OutputAction == oaSwitchOn);
  SwitchOffButton->setChecked(FProperties.OutputAction == oaSwitchOff);
  SetLimitedText(ApplicationEdit, MaxEventApplicationLength, FProperties.Application);
  SetLimitedText(ParametersEdit, MaxEventParametersLength, FProperties.Parameters);
  UpdateEnabling();
  PlaceButtons();
}

// This reads the check boxes rather than FProperties, so it follows the user's clicks.
void TEventPropertiesForm::UpdateEnabling() {
  const bool output = OutputCheck->isChecked();
  SwitchOnButton->setEnabled(output);
  SwitchOffButton->setEnabled(output);
  const bool application = ApplicationCheck->isChecked();
  for (QWidget *control : std::initializer_list<QWidget *>{
           ApplicationLabel, ParametersLabel, ApplicationEdit, ParametersEdit, BrowseButton})
    control->setEnabled(application);
}

// The texts are handed over raw for CheckEventProperties to parse and check. For the switch,
// ThresholdText stays at its default.
TEventPropertiesInput TEventPropertiesForm::Input() const {
  TEventPropertiesInput input;
  input.Name = NameEdit->text();
  if (ThresholdEdit)
    input.ThresholdText = ThresholdEdit->text();
  // Any state other than the above button being checked counts as below, and the same rule applies
  // to the output action.
  input.Trigger = AboveButton->isChecked() ? etAbove : etBelow;
  const std::array<std::pair<QCheckBox *, TEventAction>, 4> checks = {
      {{MessageCheck, eaMessage},
       {BeepCheck, eaBeep},
       {OutputCheck, eaSwitchOutput},
       {ApplicationCheck, eaStartApplication}}};
  for (const auto &[check, action] : checks)
    if (check->isChecked())
      input.Actions.Include(action);
  input.OutputAction = SwitchOnButton->isChecked() ? oaSwitchOn : oaSwitchOff;
  input.Application = ApplicationEdit->text();
  input.Parameters = ParametersEdit->text();
  return input;
}

// FProperties is passed as the baseline, so Changed reports differences from what the caller set.
// On an error the dialog stays open and nothing is stored.
void TEventPropertiesForm::OkClick() {
  const TEventPropertiesCheck check =
      CheckEventProperties(FQuantity, FOtherNames, FProperties, Input());
  if (!check.Error.isEmpty()) {
    ShowMessageDialog(this, check.Error, mtError, QMessageBox::Ok);
    return;
  }
  FChanged = check.Changed;
  FProperties = check.Properties;
  // This is the only place FCancelled becomes false.
  FCancelled = false;
  accept();
}

// An empty stored application proposes no file; otherwise the proposal is the stored path made
// absolute.
void TEventPropertiesForm::BrowseClick() {
  // The dialog starts at the application the caller set, not at the edit's current text.
  const QString proposed = FProperties.Application.isEmpty()
                               ? QString()
                               : QFileInfo(FProperties.Application).absoluteFilePath();
  const std::optional<QString> fileName = ChooseApplicationFile(this, proposed);
  // No value means the file dialog was cancelled, and the edit keeps its text.
  if (!fileName)
    return;
  // A path the event file cannot hold is refused like a typed one.
  if (!IsStorableEventText(*fileName) || fileName->size() > MaxEventApplicationLength) {
    ShowMessageDialog(this, StringUtilsErrors::ENotRepresentable().Message(), mtError,
                      QMessageBox::Ok);
    return;
  }
  ApplicationEdit->setText(*fileName);
}

// The dialog is centred after the base handling, on every show.
void TEventPropertiesForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  CentreOnOwnerScreen(this);
}
