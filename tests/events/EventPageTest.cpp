/*
 * Tests TEventPage, the sorted list of rules shown for a TEventDocument inside a TRecordingWindow.
 * The tests check sorting, cell texts, command enabling, keys, in-place renaming and the new-rule
 * and properties dialog flows. Dialogs opened by the page are driven by TDialogScript: its Steps
 * handle the dialogs in order, and Seen collects their titles. The recording window counts status
 * bar and file menu updates, and keeps errors, modal states and the file chosen for saving.
 * Helpers find rows by their caption in column 0 and type into the rename editor key by key.
 */
#include "events_ui/EventPage.h"

#include "EventUiTestSupport.h"
#include "common/EventTestData.h"
#include "events_ui/EventPropertiesForm.h"
#include "events_ui/NewEventForm.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class EventPageTest : public testing::Test {
protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The page is built on the fixture's document and window, then sized and shown so that
    // geometry, focus and mouse tests work.
    Page = std::make_unique<TEventPage>(Document, Window);
    Page->resize(700, 400);
    Page->show();
  }
  void TearDown() override {
    Page.reset();
    QLocale::setDefault(QLocale::c());
  }

  // Appends a rule to the document's list and returns it, so a test can change its runtime state.
  TEvent &Add(const TEventSettings &settings) { return AddEvent(Document.Events(), settings); }
  // Rules with these names, shown as after opening a file.
  void Load(const QStringList &names) {
    for (const QString &name : names)
      Add({mqTemperature, name, 20.0, etAbove, {eaMessage}});
    // Adding rules to the document alone is not shown to refresh the page, so the list and the
    // command states are refreshed here, as after opening a file.
    Page->FillEventList();
    Page->UpdateEventCommands();
  }
  TEventListView &List() { return *Page->EventListView; }
  QTreeWidgetItem *Row(const QString &caption) {
    // Exact match in column 0; the first hit is returned, or nullptr when no row has that caption.
    const auto found = List().findItems(caption, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.constFirst();
  }
  QStringList Captions() {
    QStringList captions;
    for (int i = 0; i < List().topLevelItemCount(); ++i)
      captions << List().topLevelItem(i)->text(0);
    return captions;
  }
  QStringList Cells(const QString &caption) {
    QStringList cells;
    const QTreeWidgetItem *row = Row(caption);
    // A missing row gives an empty list rather than a failure.
    for (int column = 0; row && column < List().columnCount(); ++column)
      cells << row->text(column);
    return cells;
  }
  void Select(const QStringList &captions) {
    List().clearSelection();
    // Each caption must exist, because Row's result is dereferenced.
    for (const QString &caption : captions)
      Row(caption)->setSelected(true);
  }
  void Key(int key) {
    // The list gets the focus first, so the key reaches the list rather than another control.
    List().setFocus();
    QTest::keyClick(&List(), static_cast<Qt::Key>(key));
  }
  // The in-place editor of a caption, once it is open.
  QLineEdit *CaptionEditor() {
    // The rename editor is the visible line edit inside the list's viewport; while no rename is
    // open there is none.
    for (QLineEdit *edit : List().viewport()->findChildren<QLineEdit *>())
      if (edit->isVisible())
        return edit;
    return nullptr;
  }
  // Types the text into the open editor and ends the edit with Enter, as the user does.
  void FinishRename(const QString &text) {
    QLineEdit *editor = CaptionEditor();
    ASSERT_NE(editor, nullptr);
    // Selecting all makes the typed text replace the old name.
    editor->selectAll();
    // Character by character, as typed; the validator sees every key.
    for (const QChar c : text)
      QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor closes asynchronously, so the wait loops until it is gone; one more round of
    // event processing then lets the queued rename handling run.
    ASSERT_TRUE(ProcessEventsUntil([&] { return CaptionEditor() == nullptr; }));
    QCoreApplication::processEvents(); // the queued rename handling
    EXPECT_TRUE(Dialogs.Seen.isEmpty()) << "the Enter that ends the edit opens nothing";
  }

  // Declared before Document because Document is built from it.
  TRecordingWindow Window;
  TEventDocument Document{Window};
  std::unique_ptr<TEventPage> Page;
  TDialogScript Dialogs;
};

TEST_F(EventPageTest, ListsRulesByTheLocalesCaseSensitiveOrderAndKeepsTheListOrder) {
  Load({"b", "A", "a"});
  // The locale's case-sensitive order puts "a" before "A" before "b", while the document keeps the
  // order the rules were added.
  EXPECT_EQ(Captions(), (QStringList{"a", "A", "b"}));
  EXPECT_EQ(Document.Events().OtherEventNames(), (QStringList{"b", "A", "a"}));
}

TEST_F(EventPageTest, RowShowsIconAndTheFiveColumns) {
  Add({mqVoltage, QStringLiteral("Akku"), 2.0, etBelow, {eaMessage, eaBeep}});
  Page->FillEventList();
  // Columns: name, quantity, trigger text with the locale threshold and unit, fire count, and the
  // actions joined by commas.
  EXPECT_EQ(Cells(QStringLiteral("Akku")),
            (QStringList{"Akku", "Spannung", "Unterschreiten von 2,0 V", "0",
                         "Meldung ausgeben, akustisches Signal ausgeben"}));
  EXPECT_FALSE(Row(QStringLiteral("Akku"))->icon(0).isNull());
  EXPECT_EQ(List().headerItem()->text(3), QStringLiteral("#"));
}

TEST_F(EventPageTest, CommandsFollowTheSelection) {
  Load({"a", "b"});
  const struct {
    const char *Name;
    QStringList Selected;
    // Delete needs at least one selected row, while Properties and Rename need exactly one. New
    // stays enabled because two rules are far below the limit.
    bool Delete, Properties;
  } cases[] = {
      {"none", {}, false, false},
      {"one", {"a"}, true, true},
      {"two", {"a", "b"}, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Select(c.Selected);
    EXPECT_EQ(Page->DeleteEventsButton->isEnabled(), c.Delete);
    EXPECT_EQ(Page->DeleteEventsItem->isEnabled(), c.Delete);
    EXPECT_EQ(Page->EventPropertiesButton->isEnabled(), c.Properties);
    EXPECT_EQ(Page->EventPropertiesItem->isEnabled(), c.Properties);
    EXPECT_EQ(Page->RenameEventItem->isEnabled(), c.Properties);
    EXPECT_TRUE(Page->NewEventButton->isEnabled());
    EXPECT_TRUE(Page->NewEventItem->isEnabled());
  }
}

TEST_F(EventPageTest, PopupMenuOrderWithPropertiesAsBoldDefault) {
  QStringList texts;
  for (const QAction *action : Page->EventPopupMenu->actions())
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(texts, (QStringList{"Neu", "-", "Löschen", "Umbenennen", "-", "Eigenschaften"}));
  // Properties is the menu's default action and is shown in bold.
  EXPECT_EQ(Page->EventPopupMenu->defaultAction(), Page->EventPropertiesItem);
  EXPECT_TRUE(Page->EventPropertiesItem->font().bold());
}

TEST_F(EventPageTest, EnterOpensThePropertiesOfOneRowOnly) {
  Load({"a", "b"});
  Select({"a", "b"});
  // With two rows selected, Return opens no properties dialog and F2 starts no rename.
  Key(Qt::Key_Return);
  Key(Qt::Key_F2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Dialogs.Seen.isEmpty());
  EXPECT_EQ(CaptionEditor(), nullptr);

  Select({"a"});
  Key(Qt::Key_Return);
  EXPECT_EQ(Dialogs.Seen, QStringList{QStringLiteral("Eigenschaften von Temperaturereignis")});
  // The window is made modal while the dialog runs and released afterwards.
  EXPECT_EQ(Window.ModalStates, (QList<bool>{true, false}));
}

TEST_F(EventPageTest, DeleteKeyRemovesEverySelectedRuleWithoutAQuestion) {
  Load({"a", "b", "c"});
  Select({"a", "c"});
  // Both selected rules go without a confirmation dialog; the status bar and file menu are
  // refreshed and the Delete command is disabled again.
  Key(Qt::Key_Delete);
  EXPECT_EQ(Captions(), QStringList{"b"});
  ASSERT_EQ(Document.Events().Count(), 1);
  EXPECT_EQ(Document.Events()[0].Name(), QStringLiteral("b"));
  EXPECT_TRUE(Document.Modified());
  EXPECT_GT(Window.StatusBarUpdates, 0);
  EXPECT_GT(Window.FileMenuUpdates, 0);
  EXPECT_TRUE(Dialogs.Seen.isEmpty());
  EXPECT_TRUE(Window.Errors.isEmpty());
  EXPECT_FALSE(Page->DeleteEventsButton->isEnabled());
}

TEST_F(EventPageTest, RenameToAnotherRulesNameInOtherCaseIsRefused) {
  Load({"Keller", "Dach"});
  Select({"Keller"});
  Key(Qt::Key_F2);
  FinishRename(QStringLiteral("DACH"));
  // The name check ignores case, so "DACH" collides with "Dach"; the list and the document stay
  // unchanged.
  EXPECT_EQ(Window.Errors,
            QStringList{QStringLiteral("Das Ereignis kann nicht umbenannt werden, da der "
                                       "angegebene Name bereits von einem anderen Ereignis "
                                       "verwendet wird.")});
  EXPECT_EQ(Captions(), (QStringList{"Dach", "Keller"}));
  EXPECT_EQ(Document.Events()[0].Name(), QStringLiteral("Keller"));
  EXPECT_FALSE(Document.Modified());

  // The list is usable again: the next rename starts.
  Select({"Keller"});
  // After a refused rename the editor can be opened again on the same row.
  Page->RenameSelectedEvent();
  EXPECT_NE(CaptionEditor(), nullptr);
}

TEST_F(EventPageTest, RenameToTheOwnNameInOtherCaseIsAccepted) {
  Load({"Keller", "Dach"});
  Select({"Keller"});
  Page->RenameSelectedEvent();
  FinishRename(QStringLiteral("KELLER"));
  EXPECT_TRUE(Window.Errors.isEmpty());
  // Only the rule's own name matches "KELLER" regardless of case, so the rename is accepted, and
  // the row moves after "Dach" in the sorted list.
  EXPECT_EQ(Captions(), (QStringList{"Dach", "KELLER"}));
  EXPECT_EQ(Document.Events()[0].Name(), QStringLiteral("KELLER"));
  EXPECT_TRUE(Document.Modified());
}

TEST_F(EventPageTest, RenameToTheSameTextChangesNothing) {
  Load({"Keller"});
  Select({"Keller"});
  Page->RenameSelectedEvent();
  FinishRename(QStringLiteral("Keller"));
  // Ending a rename with the unchanged text does not modify the document.
  EXPECT_FALSE(Document.Modified());
  EXPECT_TRUE(Window.Errors.isEmpty());
}

TEST_F(EventPageTest, RenameEditorRefusesTextAFileCannotStore) {
  Load({"Keller"});
  Select({"Keller"});
  Page->RenameSelectedEvent();
  FinishRename(QStringLiteral("K€ller ✓"));
  // The rename editor's validator drops the check mark while accepting € and the space.
  EXPECT_EQ(Document.Events()[0].Name(), QStringLiteral("K€ller ")) << "the check mark is refused";
}

// A name from a file may hold line breaks and escape sequences: the row shows them written out,
// while renaming starts from the name itself, so an unchanged rename changes nothing.
TEST_F(EventPageTest, ANamesControlCharactersAreShownAndRenamingStartsFromTheName) {
  const QString name = QStringLiteral("Zeile\nZwei\x1b[1m");
  // The caption writes the line break as \n and the escape character as \x1b, so a name cannot
  // break the row's layout.
  const QString caption = QStringLiteral("Zeile\\nZwei\\x1b[1m");
  Load({name});
  EXPECT_EQ(Captions(), QStringList{caption});

  Select({caption});
  Page->RenameSelectedEvent();
  QLineEdit *editor = CaptionEditor();
  ASSERT_NE(editor, nullptr);
  // The editor starts from the raw name, not the caption, so pressing Return leaves the name as it
  // was.
  EXPECT_EQ(editor->text(), name);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(ProcessEventsUntil([&] { return CaptionEditor() == nullptr; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(Document.Events()[0].Name(), name);
  EXPECT_FALSE(Document.Modified());
  EXPECT_TRUE(Window.Errors.isEmpty());
}

// The user types a new name and, without Enter, starts a command that reads the rules: by
// clicking a button (the editor loses the focus, but hands its text over only later), or from
// the menu while the editor is still open. The command sees the new name, and the properties'
// OK, which writes every field back, keeps it.
TEST_F(EventPageTest, ARenameNotYetHandedOverIsAppliedBeforeADialogOpens) {
  enum TCommand { cmClickProperties, cmPropertiesFromTheMenu, cmNewRule };
  // Each round starts from an empty file with one rule named Keller, so the commands cannot affect
  // each other.
  for (const TCommand command : {cmClickProperties, cmPropertiesFromTheMenu, cmNewRule}) {
    SCOPED_TRACE(command);
    Document.NewEventFile();
    Load({"Keller"});
    TEvent &rule = Document.Events()[0];
    Select({"Keller"});
    // The page window must be active so that the rename editor has the focus and can later lose it
    // to the clicked button.
    QApplication::setActiveWindow(Page.get());
    Page->RenameSelectedEvent();
    QLineEdit *editor = CaptionEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->hasFocus());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Dachboden"));

    QString shownName;
    QStringList otherNames;
    const auto properties = [&](QDialog &dialog) {
      auto &form = dynamic_cast<TEventPropertiesForm &>(dialog);
      shownName = form.NameEdit->text();
      otherNames = form.OtherNames();
      // A changed threshold makes OK write every field back; the rename must survive that write.
      form.ThresholdEdit->setText(QStringLiteral("7,5"));
      form.OkButton->click();
    };
    switch (command) {
    case cmClickProperties:
      Dialogs.Steps = {properties};
      QTest::mouseClick(Page->EventPropertiesButton, Qt::LeftButton);
      break;
    case cmPropertiesFromTheMenu:
      Dialogs.Steps = {properties};
      Page->EventPropertiesItem->trigger();
      break;
    case cmNewRule:
      Dialogs.Steps = {
          [](QDialog &dialog) { dynamic_cast<TNewEventForm &>(dialog).OkButton->click(); },
          properties};
      Page->NewEvent();
      break;
    }
    // Events the editor still had queued run here; they must not rename the rule a second time.
    QCoreApplication::processEvents(); // whatever the editor still had queued
    EXPECT_EQ(CaptionEditor(), nullptr);
    EXPECT_TRUE(Window.Errors.isEmpty());
    EXPECT_EQ(rule.Name(), QStringLiteral("Dachboden"));
    if (command == cmNewRule) {
      // The new rule's form lists the pending name as taken, which shows the rename was applied
      // before the dialogs opened.
      EXPECT_EQ(otherNames, QStringList{"Dachboden"}) << "the new rule may not take the name";
      EXPECT_EQ(Captions(), (QStringList{"Dachboden", "Temperaturereignis"}));
    } else {
      EXPECT_EQ(shownName, QStringLiteral("Dachboden"));
      EXPECT_EQ(rule.Threshold(), 7.5);
      EXPECT_EQ(Captions(), QStringList{"Dachboden"});
    }
    Dialogs.Seen.clear();
  }
}

TEST_F(EventPageTest, AtOneHundredRulesNewIsDisabledAndTheCommandRefuses) {
  QStringList names;
  for (int i = 0; i < MaxEvents; ++i)
    names << QStringLiteral("Regel %1").arg(i);
  Load(names);
  // With MaxEvents rules, both New controls are disabled, and calling NewEvent directly opens no
  // dialog and leaves the window not modal.
  EXPECT_FALSE(Page->NewEventButton->isEnabled());
  EXPECT_FALSE(Page->NewEventItem->isEnabled());
  Page->NewEvent();
  EXPECT_TRUE(Dialogs.Seen.isEmpty());
  EXPECT_TRUE(Window.ModalStates.isEmpty());

  Select({QStringLiteral("Regel 7")});
  // Deleting one rule drops the count below the limit, so New is enabled again.
  Page->DeleteSelectedEvents();
  EXPECT_TRUE(Page->NewEventButton->isEnabled());
  EXPECT_TRUE(Page->NewEventItem->isEnabled());
}

TEST_F(EventPageTest, EscapeInTheQuantityDialogShowsNoSecondDialog) {
  Dialogs.Steps = {[](QDialog &dialog) {
    auto &form = dynamic_cast<TNewEventForm &>(dialog);
    form.QuantityButtons[mqSwitch]->setChecked(true);
    QTest::keyClick(&form, Qt::Key_Escape);
  }};
  Page->NewEvent();
  EXPECT_EQ(Dialogs.Seen, QStringList{QStringLiteral("Neues Ereignis")});
  EXPECT_EQ(Document.Events().Count(), 0);
  EXPECT_FALSE(Document.Modified());
  // The switch checked before Escape is not remembered; temperature stays the quantity to
  // preselect.
  EXPECT_EQ(Document.Events().LastNewEventQuantity(), mqTemperature);
  EXPECT_EQ(Window.ModalStates, (QList<bool>{true, false}));
}

TEST_F(EventPageTest, NewEventAppendsTheRuleWithTheDefaultsAndPreselectsItsQuantityNextTime) {
  Load({"Zebra"});
  TMeasuredQuantity preselected = mqSwitch;
  TEventProperties proposed;
  Dialogs.Steps = {[&](QDialog &dialog) {
                     auto &form = dynamic_cast<TNewEventForm &>(dialog);
                     preselected = form.SelectedQuantity();
                     EXPECT_TRUE(form.QuantityButtons[mqTemperature]->isChecked());
                     form.QuantityButtons[mqResistance]->setChecked(true);
                     form.OkButton->click();
                   },
                   [&](QDialog &dialog) {
                     auto &form = dynamic_cast<TEventPropertiesForm &>(dialog);
                     EXPECT_FALSE(form.EditExisting());
                     EXPECT_EQ(form.Quantity(), mqResistance);
                     EXPECT_EQ(form.OtherNames(), QStringList{"Zebra"});
                     proposed = form.Properties();
                     form.OkButton->click();
                   }};
  Page->NewEvent();
  // With no earlier new rule, the quantity dialog preselects temperature.
  EXPECT_EQ(preselected, mqTemperature);
  EXPECT_EQ(Dialogs.Seen, (QStringList{"Neues Ereignis", "Eigenschaften von Widerstandsereignis"}));
  ASSERT_EQ(Document.Events().Count(), 2);
  const TEvent &added = Document.Events()[1];
  EXPECT_EQ(added.Quantity(), mqResistance);
  EXPECT_EQ(added.Name(), QStringLiteral("Widerstandsereignis"));
  // A new resistance rule gets the quantity's name as its name, threshold 2500.0, trigger above,
  // message action and switch-on output; the properties form proposed exactly these values.
  EXPECT_EQ(added.Threshold(), 2500.0);
  EXPECT_EQ(added.Trigger(), etAbove);
  EXPECT_EQ(added.Actions(), (TEventActions{eaMessage}));
  EXPECT_EQ(added.OutputAction(), oaSwitchOn);
  EXPECT_TRUE(added.Application().isEmpty());
  EXPECT_TRUE(added.Parameters().isEmpty());
  EXPECT_EQ(proposed, EventProperties(added));
  EXPECT_TRUE(Document.Modified());
  // The new rule is appended to the document but sorted into the list before "Zebra".
  EXPECT_EQ(Captions(), (QStringList{"Widerstandsereignis", "Zebra"}));
  EXPECT_EQ(Window.ModalStates, (QList<bool>{true, false}));

  // The next time the resistance is preselected.
  Dialogs.Steps = {[&](QDialog &dialog) {
    preselected = dynamic_cast<TNewEventForm &>(dialog).SelectedQuantity();
    EXPECT_TRUE(dynamic_cast<TNewEventForm &>(dialog).QuantityButtons[mqResistance]->isChecked());
    dialog.reject();
  }};
  Page->NewEvent();
  // The quantity of the last added rule is preselected the next time.
  EXPECT_EQ(preselected, mqResistance);
}

TEST_F(EventPageTest, CancelledPropertiesAddNothing) {
  Dialogs.Steps = {[](QDialog &dialog) { dynamic_cast<TNewEventForm &>(dialog).OkButton->click(); },
                   [](QDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }};
  Page->NewEvent();
  EXPECT_EQ(Dialogs.Seen.size(), 2);
  EXPECT_EQ(Document.Events().Count(), 0);
  EXPECT_FALSE(Document.Modified());
  // The quantity is remembered only when a rule is actually added, so a cancelled properties
  // dialog leaves temperature.
  EXPECT_EQ(Document.Events().LastNewEventQuantity(), mqTemperature);
}

TEST_F(EventPageTest, ChangedPropertiesUpdateTheRowAndKeepTheRuntimeState) {
  TEvent &rule = Add({mqTemperature, QStringLiteral("Keller"), 5.0, etBelow, {}});
  rule.IncrementFireCount();
  rule.SetLastValue(4.0);
  Page->FillEventList();
  Select({"Keller"});
  Dialogs.Steps = {[](QDialog &dialog) {
    auto &form = dynamic_cast<TEventPropertiesForm &>(dialog);
    EXPECT_TRUE(form.EditExisting());
    // With a single rule there are no other names to collide with.
    EXPECT_TRUE(form.OtherNames().isEmpty());
    form.NameEdit->setText(QStringLiteral("Abstellraum"));
    form.ThresholdEdit->setText(QStringLiteral("7,5"));
    form.OkButton->click();
  }};
  Page->EditEventProperties();
  EXPECT_EQ(Cells(QStringLiteral("Abstellraum")),
            (QStringList{"Abstellraum", "Temperatur", "Unterschreiten von 7,5 °C", "1", "keine"}));
  EXPECT_EQ(Captions(), QStringList{"Abstellraum"});
  EXPECT_EQ(rule.Threshold(), 7.5);
  EXPECT_EQ(rule.LastValue(), 4.0);
  // Editing the properties replaces settings only; last value and fire count stay with the rule.
  EXPECT_EQ(rule.FireCount(), 1);
  EXPECT_TRUE(Document.Modified());
}

TEST_F(EventPageTest, UnchangedPropertiesLeaveTheFileUnmodified) {
  Load({"Keller"});
  Select({"Keller"});
  Dialogs.Steps = {
      [](QDialog &dialog) { dynamic_cast<TEventPropertiesForm &>(dialog).OkButton->click(); }};
  Page->EditEventProperties();
  EXPECT_EQ(Dialogs.Seen.size(), 1);
  // An OK with no change does not mark the document modified.
  EXPECT_FALSE(Document.Modified());
}

TEST_F(EventPageTest, FireCountCellFollowsTheRuleWithoutReordering) {
  Load({"b", "a"});
  TEvent &b = Document.Events()[0];
  b.IncrementFireCount();
  b.IncrementFireCount();
  // Updating one row refreshes its fire count cell without sorting again, so "a" stays before "b".
  Page->UpdateEventItem(b);
  EXPECT_EQ(Cells("b").at(3), QStringLiteral("2"));
  EXPECT_EQ(Captions(), (QStringList{"a", "b"}));

  // After the counts are reset, UpdateEventItems refreshes every row at once.
  Document.Events().ResetFireCounts();
  Page->UpdateEventItems();
  EXPECT_EQ(Cells("b").at(3), QStringLiteral("0"));
}

TEST_F(EventPageTest, RulesForEveryQuantitySurviveSavingAndReopening) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Opening a file replaces the document's rules, and the page is refilled through this hook, as
  // the window would do.
  Window.OnEventsReplaced = [this] {
    Page->FillEventList();
    Page->UpdateEventCommands();
  };
  // One rule per quantity, each with the beep added, so every quantity's fields and texts go
  // through the file.
  for (const TMeasuredQuantity quantity : AllMeasuredQuantities) {
    Dialogs.Steps = {[quantity](QDialog &dialog) {
                       auto &form = dynamic_cast<TNewEventForm &>(dialog);
                       form.QuantityButtons.at(quantity)->setChecked(true);
                       form.OkButton->click();
                     },
                     [](QDialog &dialog) {
                       auto &form = dynamic_cast<TEventPropertiesForm &>(dialog);
                       form.BeepCheck->setChecked(true);
                       form.OkButton->click();
                     }};
    Page->NewEvent();
  }
  ASSERT_EQ(Document.Events().Count(), MeasuredQuantityCount);
  const QStringList shown = Captions();
  QStringList rows;
  for (const QString &caption : shown)
    rows << Cells(caption).join(QLatin1Char('|'));

  // The recording window answers the save dialog with this path, and the same path is reopened
  // below.
  Window.ChosenFile = dir.filePath(QStringLiteral("regeln.kme"));
  ASSERT_TRUE(Document.SaveEventFile());
  Document.NewEventFile();
  EXPECT_TRUE(Captions().isEmpty());
  ASSERT_EQ(Document.OpenEventFile(*Window.ChosenFile), efOk);
  QStringList reopened;
  for (const QString &caption : Captions())
    reopened << Cells(caption).join(QLatin1Char('|'));
  // Rows are compared as text, cell by cell joined with "|", in the shown order, so names, trigger
  // texts, counts and actions must all come back the same.
  EXPECT_EQ(reopened, rows);
  EXPECT_EQ(Captions(), shown);
}

TEST_F(EventPageTest, DoubleClickOpensTheProperties) {
  Load({"Keller"});
  Select({"Keller"});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
  const QRect rect = List().visualItemRect(Row("Keller"));
  ASSERT_TRUE(rect.isValid());
  // A single click on the row's centre comes first, then the double click, which must open exactly
  // one properties dialog.
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(Dialogs.Seen.size(), 1);
}

} // namespace
