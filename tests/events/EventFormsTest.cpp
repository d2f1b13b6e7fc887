/*
 * Tests the quantity chooser (TNewEventForm), the rule properties form (TEventPropertiesForm) and
 * the file filter behind the application file dialog, all under a German default locale. Each test
 * drives the forms through their public widgets: it clicks buttons, types keys or sets text, then
 * reads Cancelled, Changed and the value accessors. Refused input shows up in the fixture's
 * message recorder, and help clicks land in HelpRequests. Most property tests build their form
 * through Form, which fixes the edit mode, quantity and other names before the properties that
 * fill the controls.
 */
#include "EventUiTestSupport.h"
#include "events_ui/ApplicationFileDialog.h"
#include "events_ui/EventPropertiesForm.h"
#include "events_ui/NewEventForm.h"
#include "support/HelpRequest.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class EventFormsTest : public testing::Test {
protected:
  void SetUp() override {
    // The expected German texts and the decimal comma in threshold fields ("5,0" accepted, "25.5"
    // refused) depend on this default; TearDown puts the C locale back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Each help id a form asks for is appended to HelpRequests, so a test can check both the topic
    // and the order of the clicks.
    SetHelpHandler([this](int id) { HelpRequests << id; });
  }
  void TearDown() override {
    // Both handlers are cleared here because they capture this fixture or a test's locals, which
    // are gone after the test.
    SetHelpHandler(nullptr);
    SetApplicationFileDialogHandler(nullptr);
    QLocale::setDefault(QLocale::c());
  }

  // A properties dialog for an existing rule with these settings.
  std::unique_ptr<TEventPropertiesForm> Form(TMeasuredQuantity quantity,
                                             const TEventProperties &properties,
                                             const QStringList &otherNames = {}) {
    // The form has no parent, so the returned unique_ptr is its only owner.
    auto form = std::make_unique<TEventPropertiesForm>(nullptr);
    form->SetEditExisting(true);
    form->SetQuantity(quantity);
    form->SetOtherNames(otherNames);
    // Properties come last, so they fill the controls that SetQuantity set up for this quantity; a
    // switch, for instance, has no threshold edit to fill.
    form->SetProperties(properties);
    return form;
  }

  // Every control lies inside its parent, is at least as large as its text needs, and no two
  // controls of one parent overlap.
  static void ExpectNothingClipped(const QWidget &parent) {
    // Only direct children are compared with each other; group boxes are checked again on their
    // own level below. Windows and controls hidden within the parent take no room, so they are
    // skipped.
    const QList<QWidget *> children = parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
      if (child->isWindow() || !child->isVisibleTo(&parent))
        continue;
      // Class name plus text or title names the failing control in the trace; widgets without
      // these properties add empty strings.
      const QString name = child->metaObject()->className() + QStringLiteral(" ") +
                           child->property("text").toString() + child->property("title").toString();
      SCOPED_TRACE(name.toStdString());
      EXPECT_TRUE(parent.rect().contains(child->geometry())) << "inside its parent";
      // Only buttons and labels are compared with their size hint, since their whole text must
      // fit.
      if (qobject_cast<const QAbstractButton *>(child) || qobject_cast<const QLabel *>(child)) {
        EXPECT_GE(child->width(), child->sizeHint().width()) << "text not cut";
      }
      // Every pair is visited from both sides, so one overlap reports two failures.
      for (const QWidget *other : children)
        if (other != child && !other->isWindow() && other->isVisibleTo(&parent)) {
          EXPECT_FALSE(child->geometry().intersects(other->geometry()))
              << "overlaps " << other->metaObject()->className();
        }
      // Recursing into group boxes applies the same rules to the controls inside each frame.
      if (qobject_cast<const QGroupBox *>(child))
        ExpectNothingClipped(*child);
    }
  }

  QList<int> HelpRequests;
  TMessageRecorder Messages;
};

// Shared starting rule: name "Keller", threshold 5.0, triggered below, message action only,
// switch-on output and no application or parameters. Tests copy it and change single fields.
const TEventProperties Cellar{
    QStringLiteral("Keller"), 5.0, etBelow, {eaMessage}, oaSwitchOn, QString(), QString()};

TEST_F(EventFormsTest, NewEventFormStartsAtTemperatureAndReportsTheCheckedQuantity) {
  TNewEventForm form(nullptr);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Neues Ereignis"));
  EXPECT_EQ(form.QuantityGroup->title(), QStringLiteral("&Zu überwachende Größe"));
  QStringList captions;
  for (const QRadioButton *button : form.QuantityButtons)
    captions << button->text();
  EXPECT_EQ(captions, (QStringList{"&Temperatur", "&Licht", "L&ärm", "&Spannung", "&Widerstand",
                                   "S&chalter"}));
  EXPECT_EQ(form.QuantityButtons[mqResistance]->statusTip(),
            QStringLiteral("Es wird ein neues Widerstandseignis erzeugt."));
  EXPECT_TRUE(form.QuantityButtons[mqTemperature]->isChecked());
  // A fresh form counts as cancelled until OK is accepted.
  EXPECT_TRUE(form.Cancelled());

  // SetQuantity checks the matching radio button and unchecks the default one.
  form.SetQuantity(mqNoiseExposure);
  EXPECT_TRUE(form.QuantityButtons[mqNoiseExposure]->isChecked());
  EXPECT_FALSE(form.QuantityButtons[mqTemperature]->isChecked());
  form.QuantityButtons[mqVoltage]->setChecked(true);
  // OK reports the button that is checked at that moment (voltage), not the quantity given to
  // SetQuantity.
  form.OkButton->click();
  EXPECT_FALSE(form.Cancelled());
  EXPECT_EQ(form.SelectedQuantity(), mqVoltage);
}

TEST_F(EventFormsTest, NewEventFormEscapeKeepsTheQuantityAndReportsCancelled) {
  TNewEventForm form(nullptr);
  form.SetQuantity(mqSwitch);
  form.QuantityButtons[mqLightExposure]->setChecked(true);
  form.show();
  // After Escape, SelectedQuantity falls back to the quantity given by SetQuantity, so the light
  // button checked before Escape does not count.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.Cancelled());
  EXPECT_EQ(form.SelectedQuantity(), mqSwitch);
}

TEST_F(EventFormsTest, HelpButtonsAskForTheirFormsTopicAndKeepTheDialogOpen) {
  TNewEventForm newForm(nullptr);
  newForm.show();
  newForm.HelpButton->click();
  EXPECT_TRUE(newForm.isVisible());
  // HelpContext gives the topic id attached to each form. The recorded list below shows that each
  // Help button passed that same id, in click order, without closing its dialog.
  EXPECT_EQ(HelpContext(&newForm), 1008);

  const auto properties = Form(mqTemperature, Cellar);
  properties->show();
  properties->HelpButton->click();
  EXPECT_TRUE(properties->isVisible());
  EXPECT_EQ(HelpContext(properties.get()), 1007);
  EXPECT_EQ(HelpRequests, (QList<int>{1008, 1007}));
}

// The status half of a hint shows in the status bar of the window that owns the dialog while
// the pointer rests on the control, as it does for that window's own controls; leaving the
// control, or closing the dialog under the pointer, takes it away again.
TEST_F(EventFormsTest, HintsShowInTheOwnersStatusBarWhileThePointerRestsOnTheControl) {
  // The dialogs get this window as parent, and its status bar is the one expected to show their
  // status tips.
  QMainWindow owner;
  QStatusBar *bar = owner.statusBar();
  owner.show();
  TNewEventForm quantity(&owner);
  TEventPropertiesForm properties(&owner);
  // Controls built anew for another quantity forward their tips as well.
  properties.SetQuantity(mqSwitch);
  const struct {
    QDialog *Dialog;
    std::function<QWidget *()> Control;
    const char *Tip;
  } cases[] = {
      {&quantity, [&] { return quantity.QuantityButtons[mqNoiseExposure]; },
       "Es wird ein neues Lärmereignis erzeugt."},
      {&quantity, [&] { return quantity.HelpButton; }, "Öffnet die Hilfeseite zu diesem Fenster."},
      {&properties, [&] { return properties.NameEdit; },
       "Dient zur Eingabe des eindeutigen Namen für das Ereignis."},
      {&properties, [&] { return properties.BelowButton; },
       "Ereignis soll beim Öffnen des Schalters auslösen."},
      {&properties, [&] { return properties.OkButton; },
       "Schließt das Fenster und erzeugt ein neues Ereignis."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Tip);
    c.Dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.Dialog));
    QWidget *control = c.Control();
    // Moving to the dialog's corner first means the next move enters the control afresh, so the
    // tip cannot be left over from the previous case.
    QTest::mouseMove(c.Dialog, QPoint(1, 1));
    QTest::mouseMove(control, control->rect().center());
    EXPECT_EQ(bar->currentMessage(), QString::fromUtf8(c.Tip));
    // Leaving the control for the dialog's own background must clear the message.
    QTest::mouseMove(c.Dialog, QPoint(1, 1));
    EXPECT_EQ(bar->currentMessage(), QString());

    QTest::mouseMove(control, control->rect().center());
    ASSERT_EQ(bar->currentMessage(), QString::fromUtf8(c.Tip));
    // The pointer is still on the control when the dialog closes. The next case shows the dialog
    // again, so the quantity form is reused.
    c.Dialog->reject();
    EXPECT_EQ(bar->currentMessage(), QString()) << "closed under the pointer";
  }
}

TEST_F(EventFormsTest, CaptionUnitAndTriggerTextsFollowTheQuantity) {
  const struct {
    TMeasuredQuantity Quantity;
    const char *Caption, *Unit, *Above;
  } cases[] = {
      {mqTemperature, "Eigenschaften von Temperaturereignis", "°C",
       "Beim Überschreiten des Grenzwerts"},
      {mqLightExposure, "Eigenschaften von Lichtereignis", "lx",
       "Beim Überschreiten des Grenzwerts"},
      {mqNoiseExposure, "Eigenschaften von Lärmereignis", "%", "Beim Überschreiten des Grenzwerts"},
      {mqVoltage, "Eigenschaften von Spannungsereignis", "V", "Beim Überschreiten des Grenzwerts"},
      {mqResistance, "Eigenschaften von Widerstandsereignis", "Ohm",
       "Beim Überschreiten des Grenzwerts"},
      {mqSwitch, "Eigenschaften von Schalterereignis", nullptr, "Beim Schließen des Schalters"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Caption);
    const auto form = Form(c.Quantity, Cellar);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.Caption));
    EXPECT_EQ(form->AboveButton->text(), QString::fromUtf8(c.Above));
    // A switch case has no unit; for it the form creates neither a threshold edit nor a unit
    // label.
    if (c.Unit) {
      ASSERT_NE(form->UnitLabel, nullptr);
      EXPECT_EQ(form->UnitLabel->text(), QString::fromUtf8(c.Unit));
      // 5.0 is shown with one decimal and the German comma.
      EXPECT_EQ(form->ThresholdEdit->text(), QStringLiteral("5,0"));
    } else {
      EXPECT_EQ(form->ThresholdEdit, nullptr);
      EXPECT_EQ(form->UnitLabel, nullptr);
      // Without a threshold, the only line edits left are for name, application and parameters.
      EXPECT_EQ(form->findChildren<QLineEdit *>().size(), 3) << "name, application, parameters";
    }
  }
  // With no threshold row, the switch's trigger group is less tall than the temperature one.
  EXPECT_LT(Form(mqSwitch, Cellar)->TriggerGroup->height(),
            Form(mqTemperature, Cellar)->TriggerGroup->height());
}

TEST_F(EventFormsTest, NothingIsClippedWithTheRunningFont) {
  for (const TMeasuredQuantity quantity : {mqTemperature, mqResistance, mqSwitch}) {
    SCOPED_TRACE(static_cast<int>(quantity));
    const auto form = Form(quantity, Cellar);
    ExpectNothingClipped(*form);
    // Beyond the clipping checks, the name group must be at least 600 pixels wide for each of the
    // three quantities.
    EXPECT_GE(form->NameGroup->width(), 600);
  }
  TNewEventForm newForm(nullptr);
  ExpectNothingClipped(newForm);
}

TEST_F(EventFormsTest, ButtonHintsFollowTheMode) {
  TEventPropertiesForm form(nullptr);
  EXPECT_EQ(form.OkButton->toolTip(), QStringLiteral("Ereignis erzeugen"));
  EXPECT_EQ(form.CancelButton->toolTip(), QStringLiteral("Ereignis nicht erzeugen"));
  // Edit mode changes the OK and Cancel hints from creating a rule to taking over or dropping
  // settings.
  form.SetEditExisting(true);
  EXPECT_EQ(form.OkButton->toolTip(), QStringLiteral("Einstellungen übernehmen"));
  EXPECT_EQ(form.OkButton->statusTip(),
            QStringLiteral("Schließt das Fenster und übernimmt die Einstellungen."));
  EXPECT_EQ(form.CancelButton->toolTip(), QStringLiteral("Einstellungen verwerfen"));
}

TEST_F(EventFormsTest, OutputAndApplicationControlsFollowTheirCheckBoxes) {
  TEventProperties properties = Cellar;
  properties.Application = QStringLiteral("/usr/bin/xmessage");
  properties.Parameters = QStringLiteral("-center warm");
  properties.OutputAction = oaSwitchOff;
  const auto form = Form(mqTemperature, properties);
  // Cellar's actions hold neither an output nor an application, so their check boxes start
  // unchecked and the dependent controls are disabled. They still show the stored values, for
  // example the switch-off choice and the application path.
  EXPECT_FALSE(form->SwitchOnButton->isEnabled());
  EXPECT_TRUE(form->SwitchOffButton->isChecked());
  EXPECT_FALSE(form->ApplicationEdit->isEnabled());
  EXPECT_FALSE(form->BrowseButton->isEnabled());
  EXPECT_FALSE(form->ParametersLabel->isEnabled());
  EXPECT_EQ(form->ApplicationEdit->text(), properties.Application) << "disabled keeps its text";

  // One click on each check box enables every control that depends on it.
  form->OutputCheck->click();
  form->ApplicationCheck->click();
  EXPECT_TRUE(form->SwitchOnButton->isEnabled());
  EXPECT_TRUE(form->SwitchOffButton->isEnabled());
  for (QWidget *control : std::initializer_list<QWidget *>{
           form->ApplicationLabel, form->ParametersLabel, form->ApplicationEdit,
           form->ParametersEdit, form->BrowseButton})
    EXPECT_TRUE(control->isEnabled());
}

TEST_F(EventFormsTest, NameMessageFirstThenThresholdAndARefusedOkKeepsTheInput) {
  const auto form = Form(mqTemperature, Cellar, {QStringLiteral("Dach")});
  form->show();
  // "dach" differs from the other name "Dach" only in case, and it is still refused. The threshold
  // uses a dot, which the German locale does not accept, but the name message comes first.
  form->NameEdit->setText(QStringLiteral("dach"));
  form->ThresholdEdit->setText(QStringLiteral("25.5"));
  form->BeepCheck->setChecked(true);
  form->OkButton->click();
  EXPECT_EQ(Messages.Messages, QStringList{QString::fromUtf8(EventNameInUseText)});
  // A refused OK leaves the dialog open and keeps everything typed, including the beep check box.
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->Cancelled());
  EXPECT_EQ(form->NameEdit->text(), QStringLiteral("dach"));
  EXPECT_EQ(form->ThresholdEdit->text(), QStringLiteral("25.5"));
  EXPECT_TRUE(form->BeepCheck->isChecked());

  form->NameEdit->setText(QStringLiteral("Dachboden"));
  form->OkButton->click();
  EXPECT_EQ(Messages.Messages.last(), QString::fromUtf8(InvalidThresholdText));
  EXPECT_TRUE(form->Cancelled());
  // The accessors report only values taken over by an accepted OK, so the stored name is still
  // returned.
  EXPECT_EQ(form->EventName(), QStringLiteral("Keller")) << "nothing taken over yet";

  form->ThresholdEdit->setText(QStringLiteral("25,5"));
  form->OkButton->click();
  // The valid threshold "25,5" adds no third message; the form closes and takes over all fields.
  EXPECT_EQ(Messages.Messages.size(), 2);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->Cancelled());
  EXPECT_TRUE(form->Changed());
  EXPECT_EQ(form->EventName(), QStringLiteral("Dachboden"));
  EXPECT_EQ(form->Threshold(), 25.5);
  // The beep checked before the first refused OK survives both refusals.
  EXPECT_EQ(form->Actions(), (TEventActions{eaMessage, eaBeep}));
}

TEST_F(EventFormsTest, UntouchedOkReportsAChangeOnlyForAThresholdWithMoreDecimals) {
  const struct {
    double Stored;
    const char *Shown;
    bool Changed;
    double Kept;
  } cases[] = {{5.0, "5,0", false, 5.0}, {20.25, "20,3", true, 20.3}, {-0.04, "0,0", true, 0.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Shown);
    TEventProperties properties = Cellar;
    properties.Threshold = c.Stored;
    const auto form = Form(mqTemperature, properties);
    EXPECT_EQ(form->ThresholdEdit->text(), QString::fromUtf8(c.Shown));
    form->OkButton->click();
    EXPECT_FALSE(form->Cancelled());
    EXPECT_EQ(form->Changed(), c.Changed);
    EXPECT_EQ(form->Threshold(), c.Kept);
  }
  // No case triggers a message, because a displayed value is always accepted back.
  EXPECT_TRUE(Messages.Messages.isEmpty());
}

TEST_F(EventFormsTest, SwitchStoresNoThresholdAndNeverComplainsAboutIt) {
  TEventProperties properties = Cellar;
  properties.Threshold = 3.0; // from a file; the switch never uses it
  const auto form = Form(mqSwitch, properties);
  form->OkButton->click();
  // Untouched, a switch rule keeps the 3.0 read from a file and reports no change.
  EXPECT_FALSE(form->Changed());
  EXPECT_EQ(form->Threshold(), 3.0);

  const auto edited = Form(mqSwitch, properties);
  edited->AboveButton->setChecked(true);
  edited->OkButton->click();
  EXPECT_TRUE(edited->Changed());
  EXPECT_EQ(edited->Trigger(), etAbove);
  // Once the trigger is edited, the threshold is written back as 0.0 instead of the unused stored
  // value.
  EXPECT_EQ(edited->Threshold(), 0.0);
  EXPECT_TRUE(Messages.Messages.isEmpty());
}

TEST_F(EventFormsTest, EmptyApplicationIsRefusedOnlyWhileStartingOne) {
  const auto form = Form(mqTemperature, Cellar);
  form->ParametersEdit->setText(QStringLiteral("--laut"));
  // The application action is checked with the application field still empty, which OK refuses.
  form->ApplicationCheck->click();
  form->OkButton->click();
  EXPECT_EQ(Messages.Messages,
            QStringList{QStringLiteral("Die Aktion \"Anwendung starten\" wurde ausgewählt, jedoch "
                                       "keine Anwendung angegeben.")});
  EXPECT_TRUE(form->Cancelled());

  // Unchecking the action makes the empty application acceptable; the parameters are taken over
  // anyway.
  form->ApplicationCheck->click();
  form->OkButton->click();
  EXPECT_FALSE(form->Cancelled());
  EXPECT_EQ(form->Parameters(), QStringLiteral("--laut"));
}

TEST_F(EventFormsTest, FieldsTakeTheirLengthsAndOnlyStorableCharacters) {
  const auto form = Form(mqTemperature, Cellar);
  EXPECT_EQ(form->NameEdit->maxLength(), 64);
  EXPECT_EQ(form->ApplicationEdit->maxLength(), 1024);
  EXPECT_EQ(form->ParametersEdit->maxLength(), 1024);
  // Checking the application action enables the application and parameter edits, so they accept
  // the typed keys.
  form->ApplicationCheck->click();
  for (QLineEdit *edit : {form->NameEdit, form->ApplicationEdit, form->ParametersEdit}) {
    edit->clear();
    for (const QChar c : QStringLiteral("Ä€✓\u4e2d"))
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // In each field Ä and € are taken, while the check mark and the CJK character are dropped key
    // by key.
    EXPECT_EQ(edit->text(), QStringLiteral("Ä€"));
  }
}

// A rule renamed in the list or read from a file may hold texts longer than the user may type.
// Filling the fields must not cut them, or any confirmed change would store the cut text.
TEST_F(EventFormsTest, StoredTextsBeyondTheLimitsAreShownWholeKeptAndOnlyShortened) {
  TEventProperties properties = Cellar;
  properties.Name = QString(100, QLatin1Char('N'));
  properties.Actions = {eaStartApplication};
  properties.Application = QStringLiteral("/opt/") + QString(2000, QLatin1Char('a'));
  properties.Parameters = QString(3000, QLatin1Char('p'));
  const auto form = Form(mqTemperature, properties);
  EXPECT_EQ(form->NameEdit->text(), properties.Name);
  EXPECT_EQ(form->ApplicationEdit->text(), properties.Application);
  EXPECT_EQ(form->ParametersEdit->text(), properties.Parameters);
  // The note appears only because the stored texts exceed the limits. It is plain text, so a name
  // is never read as markup.
  ASSERT_TRUE(form->LengthNote->isVisibleTo(form.get()));
  EXPECT_EQ(form->LengthNote->textFormat(), Qt::PlainText);
  EXPECT_EQ(form->LengthNote->text(),
            QStringLiteral("Der Name ist länger als die 64 Zeichen, die eingegeben werden können. "
                           "Er bleibt vollständig erhalten, solange Sie ihn nicht ändern; beim "
                           "Bearbeiten kann er nur kürzer werden.\n"
                           "Die Anwendung ist länger als die 1024 Zeichen, die eingegeben werden "
                           "können. Sie bleibt vollständig erhalten, solange Sie sie nicht ändern; "
                           "beim Bearbeiten kann sie nur kürzer werden.\n"
                           "Die Parameter sind länger als die 1024 Zeichen, die eingegeben werden "
                           "können. Sie bleiben vollständig erhalten, solange Sie sie nicht "
                           "ändern; beim Bearbeiten können sie nur kürzer werden."));
  form->show();
  // Clipping is checked with the three-line note shown, since it is the tallest layout.
  ExpectNothingClipped(*form);

  // Typed at the end: nothing is added to a text already beyond its limit.
  form->NameEdit->setFocus();
  form->NameEdit->end(false);
  // Typing at the end of a 100-character name adds nothing, as it is already beyond 64.
  QTest::keyClick(form->NameEdit, Qt::Key_X);
  EXPECT_EQ(form->NameEdit->text(), properties.Name);
  // Shortened, it cannot grow back; once within the limit, the limit holds.
  QTest::keyClick(form->NameEdit, Qt::Key_Backspace);
  QTest::keyClick(form->NameEdit, Qt::Key_X);
  // After Backspace the name has 99 characters, still above the limit, so the second X is refused
  // as well.
  EXPECT_EQ(form->NameEdit->text(), QString(99, QLatin1Char('N')));
  form->NameEdit->selectAll();
  QTest::keyClicks(form->NameEdit, QString(70, QLatin1Char('k')));
  // Replacing the whole name with 70 typed characters keeps only the first 64, so the usual limit
  // holds again.
  EXPECT_EQ(form->NameEdit->text(), QString(64, QLatin1Char('k')));

  // OK keeps the untouched texts whole.
  form->OkButton->click();
  EXPECT_FALSE(form->Cancelled());
  EXPECT_TRUE(form->Changed());
  EXPECT_EQ(form->EventName(), QString(64, QLatin1Char('k')));
  // Application and parameters were never edited, so their full 2005 and 3000 characters are
  // stored even though the name changed.
  EXPECT_EQ(form->Application(), properties.Application);
  EXPECT_EQ(form->Parameters(), properties.Parameters);
}

TEST_F(EventFormsTest, AnUntouchedOkKeepsLongTextsAndShortTextsShowNoNote) {
  TEventProperties properties = Cellar;
  properties.Name = QString(65, QLatin1Char('N'));
  const auto form = Form(mqTemperature, properties);
  form->OkButton->click();
  // A 65-character name left untouched comes back whole and counts as no change.
  EXPECT_FALSE(form->Changed());
  EXPECT_EQ(form->EventName(), properties.Name);

  const auto plain = Form(mqTemperature, Cellar);
  EXPECT_FALSE(plain->LengthNote->isVisibleTo(plain.get()));
  // The hidden note takes no layout room, so the form with short texts is lower.
  EXPECT_LT(plain->height(), form->height()) << "the note takes room only when shown";
}

TEST_F(EventFormsTest, BrowseStartsAtTheRulesApplicationAndTakesTheChosenFile) {
  TEventProperties properties = Cellar;
  properties.Application = QStringLiteral("werkzeuge/alarm");
  const auto form = Form(mqTemperature, properties);
  form->ApplicationCheck->click();
  form->ApplicationEdit->setText(QStringLiteral("getippt"));
  QStringList proposals;
  std::optional<QString> answer = QStringLiteral("/usr/bin/xmessage");
  SetApplicationFileDialogHandler([&](const QString &proposed) {
    proposals << proposed;
    return answer;
  });
  form->BrowseButton->click();
  // The proposal comes from the rule's stored relative path, made absolute against the current
  // directory; the text typed into the field is ignored.
  EXPECT_EQ(proposals, QStringList{QDir::current().absoluteFilePath("werkzeuge/alarm")});
  EXPECT_EQ(form->ApplicationEdit->text(), QStringLiteral("/usr/bin/xmessage"));

  // A cancelled file dialog leaves the field as it was.
  answer = std::nullopt;
  form->BrowseButton->click();
  EXPECT_EQ(form->ApplicationEdit->text(), QStringLiteral("/usr/bin/xmessage"));

  // A path with a CJK character is refused with one message, and the field keeps its previous
  // value.
  answer = QStringLiteral("/opt/\u4e2d/alarm");
  form->BrowseButton->click();
  EXPECT_EQ(form->ApplicationEdit->text(), QStringLiteral("/usr/bin/xmessage"));
  EXPECT_EQ(Messages.Messages.size(), 1) << "a path the file cannot store is refused";
}

TEST(ApplicationFileDialogTest, ExecutablesFirstAllFilesSecond) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString program = dir.filePath(QStringLiteral("alarm"));
  const QString text = dir.filePath(QStringLiteral("liesmich.txt"));
  for (const QString &name : {program, text}) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(
      QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  ASSERT_TRUE(QFile::setPermissions(text, QFile::ReadOwner | QFile::WriteOwner));
  // The second argument lists every file. Without it, only the owner-executable file and folders
  // are listed, and folders are kept so the user can walk through them.
  EXPECT_TRUE(ListedAsApplication(QFileInfo(program), false));
  EXPECT_FALSE(ListedAsApplication(QFileInfo(text), false));
  EXPECT_TRUE(ListedAsApplication(QFileInfo(text), true));
  EXPECT_TRUE(ListedAsApplication(QFileInfo(dir.path()), false)) << "folders to walk through";
}

} // namespace
