/*
 * Tests the helpers behind the rule properties dialog and the document's edits of single rules.
 * ParseThreshold and ThresholdText turn thresholds into locale text and back. Untouched builds the
 * input the dialog shows for a stored rule, and each CheckEventProperties case edits that input
 * before checking it against the other rules' names, so one table covers check order, error texts
 * and change detection. CheckEventRename and NewEventProperties are tested for name clashes and
 * per-quantity defaults. TCountingView counts the refresh calls a TEventDocument makes, so the
 * document tests can show that adding, changing, renaming and deleting each mark the document
 * modified.
 */
#include "events/EventProperties.h"

#include "common/EventTestData.h"
#include "events/EventDocument.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// German uses a comma as decimal separator and English a point, so the same text parses in one
// locale and fails in the other.
const QLocale German(QLocale::German, QLocale::Germany);
const QLocale English(QLocale::English, QLocale::UnitedStates);

// Each row gives a text, a locale and the expected result, where nullopt means rejected. Only the
// locale's own decimal separator is accepted, surrounding spaces are trimmed and exponents are
// allowed. Group separators, units and empty text fail, and so do overflowing values and the words
// inf and nan. For example, "1.000" in German is rejected, even though it reads as a number with a
// group separator.
TEST(ParseThresholdTest, DecimalSeparatorOfTheLocaleOnly) {
  const struct {
    const char *Text;
    // The reference is safe to hold because the rows only refer to the namespace-level locales,
    // which outlive the table.
    const QLocale &Locale;
    std::optional<double> Value;
  } cases[] = {
      {"25,5", German, 25.5},
      {"25.5", German, std::nullopt},
      {"25.5", English, 25.5},
      {"25,5", English, std::nullopt},
      {"  -3,25 ", German, -3.25},
      {"2,5E3", German, 2500.0},
      {"1e-2", English, 0.01},
      {"1.000", German, std::nullopt},
      {"1.000,5", German, std::nullopt},
      {"1,000.5", English, std::nullopt},
      {"20 °C", German, std::nullopt},
      {"abc", German, std::nullopt},
      {"", German, std::nullopt},
      {"1e400", English, std::nullopt},
      {"inf", English, std::nullopt},
      {"nan", English, std::nullopt},
  };
  for (const auto &c : cases) {
    // The loop checks every row in one test, so the trace names the text and locale of a failing
    // row.
    SCOPED_TRACE(std::string(c.Text) + " in " + c.Locale.name().toStdString());
    EXPECT_EQ(ParseThreshold(QString::fromUtf8(c.Text), c.Locale), c.Value);
  }
}

// The result always has one decimal, so 20.25 becomes "20,3" in German. 2500 has no group
// separator, which keeps the text readable by ParseThreshold, since that rejects group separators.
TEST(ThresholdTextTest, OneDecimalRounded) {
  EXPECT_EQ(ThresholdText(20.0, German), QStringLiteral("20,0"));
  EXPECT_EQ(ThresholdText(20.25, German), QStringLiteral("20,3"));
  EXPECT_EQ(ThresholdText(2500.0, German), QStringLiteral("2500,0")) << "no group separator";
}

// What the dialog shows for a stored rule, untouched.
TEventPropertiesInput Untouched(const TEventProperties &p, const QLocale &locale = German) {
  // The threshold goes through ThresholdText in the same locale, so a stored 5.25 comes back as
  // "5,3". Because of this, the "stored threshold with two decimals" case counts as changed even
  // though nothing was edited.
  return {p.Name,         ThresholdText(p.Threshold, locale),
          p.Trigger,      p.Actions,
          p.OutputAction, p.Application,
          p.Parameters};
}

TEventProperties Rule(const QString &name, double threshold, TEventTrigger trigger,
                      TEventActions actions = {}, const QString &application = {}) {
  // The output action is fixed to oaSwitchOn and the parameters stay empty, so rules differ only
  // in the arguments given.
  return {name, threshold, trigger, actions, oaSwitchOn, application, {}};
}

// Most cases start from this rule: threshold 5, trigger below and only the message action.
const TEventProperties Cellar = Rule(QStringLiteral("Keller"), 5.0, etBelow, {eaMessage});

TEST(CheckEventPropertiesTest, ChecksInTheirOrderAndReportsChanges) {
  const QStringList others = {QStringLiteral("Dach"), QStringLiteral("Garage")};
  const QString nameInUse = QString::fromUtf8(EventNameInUseText);
  const QString badThreshold = QString::fromUtf8(InvalidThresholdText);
  const QString noApplication = QString::fromUtf8(MissingApplicationText);
  // A row holds the quantity the rule measures, the stored rule, an edit applied to its untouched
  // input, the expected error (empty for none) and whether the result counts as a change.
  struct TCase { // NOLINT(clang-analyzer-optin.performance.Padding): a table of a few rows
    const char *Name;
    TMeasuredQuantity Quantity;
    TEventProperties Current;
    std::function<void(TEventPropertiesInput &)> Edit;
    QString Error;
    bool Changed;
  };
  // The rows show these rules. A name clashes with another rule's name in any letter case, but the
  // rule's own name may change case. A name is neither trimmed nor required. The name is checked
  // before the threshold, and the threshold before the application. An application is required
  // only when eaStartApplication is set. Switch rules ignore the threshold text.
  const TCase cases[] = {
      {"untouched", mqTemperature, Cellar, [](auto &) {}, {}, false},
      {"other rule's name in other case", mqTemperature, Cellar,
       [](auto &i) { i.Name = QStringLiteral("dACH"); }, nameInUse, false},
      {"own name in other case",
       mqTemperature,
       Cellar,
       [](auto &i) { i.Name = QStringLiteral("KELLER"); },
       {},
       true},
      {"empty name", mqTemperature, Cellar, [](auto &i) { i.Name.clear(); }, {}, true},
      {"name not trimmed",
       mqTemperature,
       Cellar,
       [](auto &i) { i.Name = QStringLiteral(" Dach"); },
       {},
       true},
      {"name and threshold invalid: the name first", mqTemperature, Cellar,
       [](auto &i) {
         // Both fields are invalid here, and only the name error is expected, which proves the
         // name is checked first.
         i.Name = QStringLiteral("Garage");
         i.ThresholdText = QStringLiteral("x");
       },
       nameInUse, false},
      {"threshold with a comma",
       mqTemperature,
       Cellar,
       [](auto &i) { i.ThresholdText = QStringLiteral("25,5"); },
       {},
       true},
      {"threshold with a point", mqTemperature, Cellar,
       [](auto &i) { i.ThresholdText = QStringLiteral("25.5"); }, badThreshold, false},
      {"threshold with a group separator", mqTemperature, Cellar,
       [](auto &i) { i.ThresholdText = QStringLiteral("2.500"); }, badThreshold, false},
      {"stored threshold with two decimals",
       mqTemperature,
       Rule(Cellar.Name, 5.25, etBelow),
       [](auto &) {},
       {},
       true},
      {"switch ignores the threshold text",
       mqSwitch,
       Rule(Cellar.Name, 0.0, etAbove),
       [](auto &i) { i.ThresholdText = QStringLiteral("unsinn"); },
       {},
       false},
      {"switch with a stored threshold",
       mqSwitch,
       Rule(Cellar.Name, 7.0, etAbove),
       [](auto &i) { i.Trigger = etBelow; },
       {},
       true},
      {"trigger", mqTemperature, Cellar, [](auto &i) { i.Trigger = etAbove; }, {}, true},
      {"actions", mqTemperature, Cellar, [](auto &i) { i.Actions.Include(eaBeep); }, {}, true},
      {"output action",
       mqTemperature,
       Cellar,
       [](auto &i) { i.OutputAction = oaSwitchOff; },
       {},
       true},
      {"parameters without the application action",
       mqTemperature,
       Cellar,
       [](auto &i) { i.Parameters = QStringLiteral("-v"); },
       {},
       true},
      {"empty application while starting one", mqTemperature, Cellar,
       [](auto &i) { i.Actions.Include(eaStartApplication); }, noApplication, false},
      {"empty application without starting one",
       mqTemperature,
       Rule(Cellar.Name, 5.0, etBelow, {eaMessage}, QStringLiteral("/bin/true")),
       [](auto &i) { i.Application.clear(); },
       {},
       true},
      {"threshold before application", mqTemperature, Cellar,
       [](auto &i) {
         // An empty threshold and a missing application together report the threshold error, so
         // the threshold is checked before the application.
         i.ThresholdText.clear();
         i.Actions.Include(eaStartApplication);
       },
       badThreshold, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Starting from the untouched input makes the row's edit the only difference from the stored
    // rule.
    TEventPropertiesInput input = Untouched(c.Current);
    c.Edit(input);
    const TEventPropertiesCheck check =
        CheckEventProperties(c.Quantity, others, c.Current, input, German);
    EXPECT_EQ(check.Error, c.Error);
    // When an error is reported, Changed and Properties are not checked.
    if (!c.Error.isEmpty())
      continue;
    EXPECT_EQ(check.Changed, c.Changed);
    if (!c.Changed) {
      // An unchanged result must be the stored rule itself, not a rule rebuilt from the dialog
      // texts.
      EXPECT_EQ(check.Properties, c.Current) << "nothing is taken over";
      continue;
    }
    EXPECT_EQ(check.Properties.Name, input.Name);
    EXPECT_EQ(check.Properties.Trigger, input.Trigger);
    EXPECT_EQ(check.Properties.Actions, input.Actions);
    EXPECT_EQ(check.Properties.OutputAction, input.OutputAction);
    EXPECT_EQ(check.Properties.Application, input.Application);
    EXPECT_EQ(check.Properties.Parameters, input.Parameters);
    // A switch rule always takes 0 as its threshold, whatever the text says. Other rules take the
    // text parsed in the German locale.
    EXPECT_EQ(check.Properties.Threshold,
              c.Quantity == mqSwitch ? 0.0 : *ParseThreshold(input.ThresholdText, German));
  }
}

// An empty name passes against "Dach" but fails when another rule's name is also empty.
TEST(CheckEventPropertiesTest, EmptyNameCollidesOnlyWithAnotherEmptyName) {
  TEventPropertiesInput input = Untouched(Cellar);
  input.Name.clear();
  EXPECT_TRUE(CheckEventProperties(mqTemperature, {QStringLiteral("Dach")}, Cellar, input, German)
                  .Error.isEmpty());
  EXPECT_EQ(CheckEventProperties(mqTemperature, {QString()}, Cellar, input, German).Error,
            QString::fromUtf8(EventNameInUseText));
}

// The stored name is passed twice. The same text gives erUnchanged, another rule's name in any
// case gives erNameInUse, and the own name in other case or an empty name gives erRename.
TEST(CheckEventRenameTest, SameCaptionNameInUseOrRename) {
  const QStringList others = {QStringLiteral("Dach")};
  const QString keller = QStringLiteral("Keller");
  EXPECT_EQ(CheckEventRename(others, keller, keller, keller), erUnchanged);
  EXPECT_EQ(CheckEventRename(others, keller, keller, QStringLiteral("dach")), erNameInUse);
  EXPECT_EQ(CheckEventRename(others, keller, keller, QStringLiteral("KELLER")), erRename);
  EXPECT_EQ(CheckEventRename(others, keller, keller, QString()), erRename);
}

// Each default rule is named after its quantity and has trigger above, the message action,
// switch-on output and no application or parameters. The threshold depends on the quantity, and a
// switch rule gets 0.
TEST(NewEventPropertiesTest, DefaultsByQuantity) {
  TEvents events;
  // Adding a light rule first makes the light default name taken, so the new one gets " (2)"
  // appended.
  AddEvent(events, {mqLightExposure, QStringLiteral("Lichtereignis")});
  const struct {
    TMeasuredQuantity Quantity;
    const char *Name;
    double Threshold;
  } cases[] = {
      {mqTemperature, "Temperaturereignis", 20.0},   {mqLightExposure, "Lichtereignis (2)", 50.0},
      {mqNoiseExposure, "Lärmereignis", 70.0},       {mqVoltage, "Spannungsereignis", 2.0},
      {mqResistance, "Widerstandsereignis", 2500.0}, {mqSwitch, "Schalterereignis", 0.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const TEventProperties p = NewEventProperties(events, c.Quantity);
    EXPECT_EQ(
        p, (TEventProperties{
               QString::fromUtf8(c.Name), c.Threshold, etAbove, {eaMessage}, oaSwitchOn, {}, {}}));
  }
}

// The document's changes of single rules.
class TCountingView : public TEventDocumentView {
public:
  // Only the two update hooks are counted. Questions are answered with cancel, and errors and file
  // dialogs are ignored, so the tests need no user.
  TAnswer AskYesNoCancel(const QString &) override { return anCancel; }
  void ShowError(const QString &) override {}
  std::optional<QString> ChooseFileName(const TFileDialogRequest &) override { return {}; }
  void UpdateStatusBar() override { ++Refreshes; }
  void UpdateFileMenu() override { ++Refreshes; }
  int Refreshes = 0;
};

TEST(EventDocumentChangesTest, EveryChangeMarksModifiedAndRefreshes) {
  TCountingView view;
  TEventDocument document(view);
  auto rule = std::make_unique<TEvent>();
  rule->SetQuantity(mqVoltage);
  TEvent &added = document.AddEvent(std::move(rule));
  EXPECT_TRUE(document.Modified());
  // Two refresh calls are counted over both hooks, and each change below must produce the same
  // number.
  EXPECT_EQ(view.Refreshes, 2);

  const struct {
    const char *Name;
    std::function<void()> Change;
  } changes[] = {
      {"change", [&] { document.ChangeEvent(added, Cellar); }},
      {"rename", [&] { document.RenameEvent(added, QStringLiteral("Akku")); }},
      {"delete", [&] { EXPECT_EQ(document.DeleteEvents({&added}), 1); }},
  };
  for (const auto &c : changes) {
    SCOPED_TRACE(c.Name);
    // Clearing the flag and the counter before each row measures each change on its own.
    document.SetModified(false);
    view.Refreshes = 0;
    // The rows run in order on the same added rule, and the last one deletes it.
    c.Change();
    EXPECT_TRUE(document.Modified());
    EXPECT_EQ(view.Refreshes, 2);
  }
  EXPECT_EQ(document.Events().Count(), 0);
}

// ChangeEvent replaces only the dialog's properties: the quantity, the fire count and the last
// value stay as they were.
TEST(EventDocumentChangesTest, ChangeKeepsQuantityAndRuntimeState) {
  TCountingView view;
  TEventDocument document(view);
  TEvent &rule = AddEvent(document.Events(), {mqNoiseExposure, QStringLiteral("x")});
  rule.IncrementFireCount();
  rule.SetLastValue(80.0);
  document.ChangeEvent(rule, Cellar);
  EXPECT_EQ(EventProperties(rule), Cellar);
  EXPECT_EQ(rule.Quantity(), mqNoiseExposure);
  EXPECT_EQ(rule.FireCount(), 1);
  EXPECT_EQ(rule.LastValue(), 80.0);
}

TEST(EventDocumentChangesTest, DeletingNothingKnownMarksNothing) {
  TCountingView view;
  TEventDocument document(view);
  TEvent stranger;
  // A rule the document does not hold is not counted as deleted, and the document is neither
  // marked modified nor refreshed.
  EXPECT_EQ(document.DeleteEvents({&stranger}), 0);
  EXPECT_FALSE(document.Modified());
  EXPECT_EQ(view.Refreshes, 0);
}

} // namespace

// A rule read from an unconfirmed file has its start suspended; once the user adds it again or
// changes it in the dialog, which shows the program, the start is the user's own.
TEST(EventDocumentChangesTest, AddingOrChangingARuleAcceptsItsStart) {
  TCountingView view;
  TEventDocument document(view);
  auto suspended = std::make_unique<TEvent>();
  suspended->SetStartSuspended(true);
  TEvent &added = document.AddEvent(std::move(suspended));
  EXPECT_FALSE(added.StartSuspended()) << "added";

  // The rule is suspended again so that the rename and the change are each tested on a suspended
  // rule.
  added.SetStartSuspended(true);
  document.RenameEvent(added, QStringLiteral("Akku"));
  EXPECT_TRUE(added.StartSuspended()) << "renaming in place shows no program";
  document.ChangeEvent(added, Cellar);
  EXPECT_FALSE(added.StartSuspended()) << "changed";
}
