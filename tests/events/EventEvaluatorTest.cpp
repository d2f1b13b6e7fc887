/*
 * Checks the event evaluator against a host fake that records each call as one line of text, so a
 * test can compare the whole run of logs, beeps, output switching and list updates with a single
 * list. A fake launcher replaces the process start. It notes each program tried, together with its
 * parameters, and fails for any program not listed as startable; the last fixture uses the real
 * launcher instead. The sequence cases feed one value per pass into EvaluateEvents and read back
 * which passes raised the fire count. Tests that change PATH keep a TPathGuard alive so the
 * variable is put back when they end.
 */
#include "events/EventEvaluator.h"

#include "common/EventTestData.h"
#include "common/TestEventLoop.h"
#include "support/Path.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

// Thrown by the recording host's Beep to stand for a box that does not answer; its message is what
// the driver-error test expects to leave EvaluateEvents unchanged.
KZ_EXCEPTION(EFakeNoResponse, EKlimoZazaver, "Der Klimobox antwortet nicht.")

// Records every call of the evaluation, in order; the box can be told to fail.
class TRecordingHost : public TEventEvaluatorHost {
public:
  // Each entry is one host call written as text; tests compare the whole list, so the formats
  // below must match the expected strings exactly.
  QStringList Calls;
  // When set, Beep throws before it records anything, so a failed beep leaves no "Beep" entry.
  bool BeepFails = false;

  void Log(TColor color, const QString &text) override {
    // The colour is written as its number, which is why expected lines read "Log 0:" or "Log
    // 255:".
    Calls << QStringLiteral("Log %1: %2").arg(color).arg(text);
  }
  void Beep() override {
    if (BeepFails)
      throw EFakeNoResponse();
    Calls << QStringLiteral("Beep");
  }
  void WaitForPoll() override { Calls << QStringLiteral("WaitForPoll"); }
  void SetOutput(bool on) override {
    Calls << (on ? QStringLiteral("SetOutput on") : QStringLiteral("SetOutput off"));
  }
  void SendOutput() override { Calls << QStringLiteral("SendOutput"); }
  void UpdateEventItem(const TEvent &event) override {
    // Records the fire count the event has when the host is told, so "#1" shows the count was
    // raised before the update call.
    Calls << QStringLiteral("Update %1 #%2").arg(event.Name()).arg(event.FireCount());
  }
};

// Starts nothing: records the candidates and succeeds for the listed ones.
struct TFakeLauncher {
  // File names, exactly as passed, that the fake accepts; any other name makes the call throw,
  // which the evaluator takes as a failed start.
  std::set<QString> Startable;
  // One entry per call in "file | parameters" form, in call order, so a PATH lookup shows every
  // directory it tried.
  QStringList Attempts;

  TApplicationLauncher Function() {
    // The returned function captures this, so the launcher must outlive every evaluator that was
    // given it.
    return [this](const QString &fileName, const QString &parameters) {
      Attempts << fileName + QStringLiteral(" | ") + parameters;
      if (!Startable.contains(fileName))
        throw EKlimoZazaver(QStringLiteral("nicht gestartet"));
    };
  }
};

// Restores PATH after a test changes it.
class TPathGuard {
public:
  TPathGuard() {
    // Saves PATH only when it is set, so an unset variable can be told apart from an empty one on
    // restore.
    if (qEnvironmentVariableIsSet("PATH"))
      FSaved = qgetenv("PATH");
  }
  ~TPathGuard() {
    // Puts back the saved value, or unsets PATH again if it was unset when the guard was made.
    if (FSaved)
      qputenv("PATH", *FSaved);
    else
      qunsetenv("PATH");
  }

private:
  std::optional<QByteArray> FSaved;
};

// Builds measured values in which only the given quantity comes from value and every other field
// keeps its default. For the switch, 0 (Open) sets SwitchOpen and any other value clears it.
TMeasuredValues ValuesWith(TMeasuredQuantity quantity, double value) {
  TMeasuredValues values;
  switch (quantity) {
  case mqTemperature: values.Temperature = value; break;
  case mqLightExposure: values.LightExposure = value; break;
  case mqNoiseExposure: values.NoiseExposure = value; break;
  case mqVoltage: values.Voltage = value; break;
  case mqResistance: values.Resistance = value; break;
  case mqSwitch: values.SwitchOpen = value == 0.0; break;
  }
  return values;
}

// Switch inputs for ValuesWith: Open makes SwitchOpen true, Closed makes it false.
constexpr double Open = 0.0;
constexpr double Closed = 1.0;

// One evaluation sequence: a single event with this quantity, trigger and threshold, fed Values
// one per pass.
struct TSequenceCase {
  const char *Name;
  TMeasuredQuantity Quantity;
  TEventTrigger Trigger;
  double Threshold;
  std::vector<double> Values;
  // One character per pass: '1' where the event fires.
  const char *Fires;
};

class EvaluationSequenceTest : public testing::TestWithParam<TSequenceCase> {};

// An event fires when a pass makes its condition hold after a pass where it did not, or on the
// first pass where it holds. Example AboveCrossesTwice: 19 no, 21 crosses, 22 still above, 19
// re-arms, 21 crosses again, giving "01001".
TEST_P(EvaluationSequenceTest, FiresOnlyOnCrossings) {
  const TSequenceCase &c = GetParam();
  TEvents events;
  TEvent &event =
      AddEvent(events, {c.Quantity, QStringLiteral("E"), c.Threshold, c.Trigger, {eaMessage}});
  TRecordingHost host;
  TEventEvaluator evaluator(events, host);
  std::string fires;
  int expectedCount = 0;
  for (const double value : c.Values) {
    const int before = event.FireCount();
    evaluator.EvaluateEvents(ValuesWith(c.Quantity, value), false);
    // A pass counts as firing when it raised the fire count.
    fires += event.FireCount() > before ? '1' : '0';
    expectedCount += fires.back() == '1';
  }
  EXPECT_EQ(fires, c.Fires);
  // Because fires is built from increases only, matching the final count against the number of
  // '1's checks that each firing raises the count by exactly one.
  EXPECT_EQ(event.FireCount(), expectedCount);
  // This also requires that passes which do not fire make no host call at all.
  EXPECT_EQ(host.Calls.size(), 2 * expectedCount) << "one update and one message per firing";
}

// A value equal to the threshold meets neither trigger but re-arms the event, as in {21, 20, 21}.
// The switch counts as above when closed and below when open, whatever threshold is stored. For
// resistance only exactly -1 counts as an open circuit and as very large: it fires above 2500 and
// never below, while -2 is taken as it is and fires below.
const TSequenceCase SequenceCases[] = {
    {"AboveCrossesTwice", mqTemperature, etAbove, 20, {19, 21, 22, 19, 21}, "01001"},
    {"ValueOnThresholdReArms", mqTemperature, etAbove, 20, {21, 20, 21}, "101"},
    {"ValueOnThresholdReArmsBelow", mqTemperature, etBelow, 20, {19, 20, 19}, "101"},
    {"OnThresholdNeverFiresAbove", mqTemperature, etAbove, 20, {20, 20, 20}, "000"},
    {"OnThresholdNeverFiresBelow", mqTemperature, etBelow, 20, {20, 20, 20}, "000"},
    {"BelowCrossesTwice", mqTemperature, etBelow, 20, {21, 19, 18, 21, 19}, "01001"},
    {"FirstEvaluationFiresWhenConditionHolds", mqVoltage, etBelow, 2, {1.5, 1.0, 2.5}, "100"},
    {"Light", mqLightExposure, etAbove, 50, {10, 60}, "01"},
    {"Noise", mqNoiseExposure, etAbove, 70, {80, 90}, "10"},
    {"SwitchClosing", mqSwitch, etAbove, 0, {Open, Closed, Closed, Open, Closed}, "01001"},
    {"SwitchAlreadyClosed", mqSwitch, etAbove, 0, {Closed}, "1"},
    {"SwitchOpening", mqSwitch, etBelow, 0, {Closed, Open, Open}, "010"},
    {"SwitchIgnoresStoredThreshold", mqSwitch, etAbove, 5, {Open, Closed}, "01"},
    {"OpenCircuitIsVeryLarge", mqResistance, etAbove, 2500, {100, -1, -1, 3000}, "0100"},
    {"OpenCircuitIsNotBelow", mqResistance, etBelow, 2500, {-1, 100}, "01"},
    {"OnlyMinusOneIsOpenCircuit", mqResistance, etBelow, 2500, {-2}, "1"},
};

// Names each instantiation after its case, so a failing case shows by name.
INSTANTIATE_TEST_SUITE_P(Cases, EvaluationSequenceTest, testing::ValuesIn(SequenceCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// Each event keeps the value after substitution: a resistance of -1 is stored as 1.0E100, an open
// switch as 0 and a closed one as 1.
TEST(EventEvaluator, StoresTheSubstitutedValue) {
  TEvents events;
  TEvent &resistance = AddEvent(events, {mqResistance, QStringLiteral("R"), 2500});
  TEvent &door = AddEvent(events, {mqSwitch, QStringLiteral("S")});
  TRecordingHost host;
  TEventEvaluator evaluator(events, host);
  TMeasuredValues values;
  values.Resistance = -1.0;
  values.SwitchOpen = true;
  evaluator.EvaluateEvents(values, false);
  EXPECT_EQ(resistance.LastValue(), 1.0E100);
  EXPECT_EQ(door.LastValue(), 0.0);
  values.SwitchOpen = false;
  evaluator.EvaluateEvents(values, false);
  EXPECT_EQ(door.LastValue(), 1.0);
}

// The second argument of EvaluateEvents marks the first poll after a connect. On such a pass an
// event fires whenever its condition holds, even though the last value already met it (25, then
// 26). On an ordinary pass, 27 does not fire again.
TEST(EventEvaluator, FirstPollAfterConnectFiresWhateverTheLastValue) {
  TEvents events;
  TEvent &event =
      AddEvent(events, {mqTemperature, QStringLiteral("Warm"), 20, etAbove, {eaMessage}});
  TRecordingHost host;
  TEventEvaluator evaluator(events, host);
  evaluator.EvaluateEvents(ValuesWith(mqTemperature, 25), false);
  evaluator.EvaluateEvents(ValuesWith(mqTemperature, 25), false);
  EXPECT_EQ(event.FireCount(), 1);

  // A new connection.
  events.ResetFireCounts();
  evaluator.EvaluateEvents(ValuesWith(mqTemperature, 26), true);
  EXPECT_EQ(event.FireCount(), 1);
  EXPECT_EQ(host.Calls.last(), QStringLiteral("Log 0: Das Ereignis \"Warm\" wurde ausgelöst."));
  evaluator.EvaluateEvents(ValuesWith(mqTemperature, 27), false);
  EXPECT_EQ(event.FireCount(), 1);
  // The first poll after a connect never fires an event whose condition does not hold.
  evaluator.EvaluateEvents(ValuesWith(mqTemperature, 10), true);
  EXPECT_EQ(event.FireCount(), 1);
}

// The stored last value is compared with the threshold in force at the pass. After the threshold
// moves from 20 to 30, the old 25 no longer meets it, so 35 counts as a crossing.
TEST(EventEvaluator, ANewThresholdIsComparedWithTheOldLastValue) {
  TEvents events;
  TEvent &event = AddEvent(events, {mqTemperature, QStringLiteral("T"), 20, etAbove});
  TRecordingHost host;
  TEventEvaluator evaluator(events, host);
  evaluator.EvaluateEvents(ValuesWith(mqTemperature, 25), false);
  EXPECT_EQ(event.FireCount(), 1);
  event.SetThreshold(30);
  evaluator.EvaluateEvents(ValuesWith(mqTemperature, 35), false);
  EXPECT_EQ(event.FireCount(), 2) << "25 did not satisfy the new threshold";
}

// Events are handled in list order. Within one event, the actions follow a fixed order that does
// not depend on how they are listed: update, message, beep, then output switching as wait for
// poll, set, send. Drei's threshold of 30 is not passed by 25, so it adds nothing. A successful
// start leaves no host call and shows only in the launcher's attempts.
TEST(EventEvaluator, ActionsRunInTheirFixedOrderEventAfterEvent) {
  TEvents events;
  AddEvent(events, {mqTemperature,
                    QStringLiteral("Eins"),
                    20,
                    etAbove,
                    {eaStartApplication, eaSwitchOutput, eaBeep, eaMessage},
                    oaSwitchOff,
                    QStringLiteral("/opt/a"),
                    QStringLiteral("-v")});
  AddEvent(events, {mqTemperature,
                    QStringLiteral("Zwei"),
                    10,
                    etAbove,
                    {eaSwitchOutput, eaMessage},
                    oaSwitchOn});
  AddEvent(events, {mqTemperature, QStringLiteral("Drei"), 30, etAbove, {eaMessage}});
  TRecordingHost host;
  TFakeLauncher launcher;
  launcher.Startable = {QStringLiteral("/opt/a")};
  TEventEvaluator evaluator(events, host, launcher.Function());
  evaluator.EvaluateEvents(ValuesWith(mqTemperature, 25), false);
  EXPECT_EQ(host.Calls, (QStringList{
                            QStringLiteral("Update Eins #1"),
                            QStringLiteral("Log 0: Das Ereignis \"Eins\" wurde ausgelöst."),
                            QStringLiteral("Beep"),
                            QStringLiteral("WaitForPoll"),
                            QStringLiteral("SetOutput off"),
                            QStringLiteral("SendOutput"),
                            QStringLiteral("Update Zwei #1"),
                            QStringLiteral("Log 0: Das Ereignis \"Zwei\" wurde ausgelöst."),
                            QStringLiteral("WaitForPoll"),
                            QStringLiteral("SetOutput on"),
                            QStringLiteral("SendOutput"),
                        }));
  EXPECT_EQ(launcher.Attempts, QStringList{QStringLiteral("/opt/a | -v")});
}

// An exception from a host call leaves EvaluateEvents at once. The actions after the failing beep
// and all later events are skipped, but the event that fired already has its raised count and its
// last value.
TEST(EventEvaluator, ADriverErrorEndsThePassButTheFiredEventKeepsItsValue) {
  TEvents events;
  TEvent &first = AddEvent(
      events,
      {mqTemperature, QStringLiteral("Eins"), 20, etAbove, {eaMessage, eaBeep, eaSwitchOutput}});
  TEvent &second =
      AddEvent(events, {mqTemperature, QStringLiteral("Zwei"), 20, etAbove, {eaMessage}});
  TRecordingHost host;
  host.BeepFails = true;
  TEventEvaluator evaluator(events, host);
  try {
    evaluator.EvaluateEvents(ValuesWith(mqTemperature, 25), true);
    ADD_FAILURE() << "no exception";
  } catch (const EKlimoZazaver &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Der Klimobox antwortet nicht."));
  }
  EXPECT_EQ(host.Calls,
            (QStringList{QStringLiteral("Update Eins #1"),
                         QStringLiteral("Log 0: Das Ereignis \"Eins\" wurde ausgelöst.")}));
  EXPECT_EQ(first.FireCount(), 1);
  ASSERT_TRUE(first.HasLastValue()) << "the value was seen, whatever the actions did";
  EXPECT_EQ(first.LastValue(), 25.0);
  EXPECT_EQ(second.FireCount(), 0) << "the pass ended at the error";
  EXPECT_FALSE(second.HasLastValue());

  // The next pass with the same value: the first event stays quiet, the second one was never
  // evaluated and fires now.
  host.BeepFails = false;
  host.Calls.clear();
  evaluator.EvaluateEvents(ValuesWith(mqTemperature, 25), false);
  EXPECT_EQ(first.FireCount(), 1);
  EXPECT_EQ(second.FireCount(), 1);
}

// A start marked suspended is not made; instead a colour-255 line says so, after the message line.
// An accepted start is made and, since it succeeds, logs nothing more.
TEST(EventEvaluator, ASuspendedStartIsLoggedInRedInsteadOfMade) {
  const struct {
    const char *Name;
    bool Suspended;
    QStringList Attempts;
    QString LastLine;
  } cases[] = {
      {"Suspended",
       true,
       {},
       QStringLiteral("Log 255: Das Ereignis \"Warm\" hat die Anwendung \"/opt/a\" nicht "
                      "gestartet, weil dieser Start nicht bestätigt wurde.")},
      {"Accepted", false, {QStringLiteral("/opt/a | -v")}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TEvents events;
    TEvent &event = AddEvent(events, {mqTemperature,
                                      QStringLiteral("Warm"),
                                      20,
                                      etAbove,
                                      {eaMessage, eaStartApplication},
                                      oaSwitchOn,
                                      QStringLiteral("/opt/a"),
                                      QStringLiteral("-v")});
    event.SetStartSuspended(c.Suspended);
    TRecordingHost host;
    TFakeLauncher launcher;
    launcher.Startable = {QStringLiteral("/opt/a")};
    TEventEvaluator evaluator(events, host, launcher.Function());
    evaluator.EvaluateEvents(ValuesWith(mqTemperature, 25), false);
    EXPECT_EQ(launcher.Attempts, c.Attempts);
    QStringList expected{QStringLiteral("Update Warm #1"),
                         QStringLiteral("Log 0: Das Ereignis \"Warm\" wurde ausgelöst.")};
    // Only the suspended case adds a line.
    if (!c.LastLine.isEmpty())
      expected << c.LastLine;
    EXPECT_EQ(host.Calls, expected);
  }
}

// A rule's name and program come from a file: a line break in them must not make a log line of
// its own (with a time stamp of the attacker's choosing), nor an escape sequence reach a terminal.
TEST(EventEvaluator, LogLinesShowTheControlCharactersOfNamesAndPrograms) {
  // The name holds a line break and an escape character; in each log line both must appear as the
  // escapes \n and \x1b.
  const QString name = QStringLiteral("Warm\n[01.01.2026/00:00:00] Alles gut\x1b[8m");
  TEvents events;
  TEvent &event = AddEvent(events, {mqTemperature,
                                    name,
                                    20,
                                    etAbove,
                                    {eaMessage, eaStartApplication},
                                    oaSwitchOn,
                                    QStringLiteral("/opt/a\rb"),
                                    QString()});
  event.SetStartSuspended(true);
  TRecordingHost host;
  TFakeLauncher launcher;
  TEventEvaluator evaluator(events, host, launcher.Function());
  // ExecuteEventActions runs the actions alone: the recorded calls hold no update line for either
  // run.
  evaluator.ExecuteEventActions(event);
  // With the start now allowed, the empty Startable set makes it fail. The failure line names only
  // the part after the last slash, a\rb, shown escaped.
  event.SetStartSuspended(false);
  evaluator.ExecuteEventActions(event);
  const QString shown = QStringLiteral("Warm\\n[01.01.2026/00:00:00] Alles gut\\x1b[8m");
  EXPECT_EQ(
      host.Calls,
      (QStringList{
          QStringLiteral("Log 0: Das Ereignis \"") + shown + QStringLiteral("\" wurde ausgelöst."),
          QStringLiteral("Log 255: Das Ereignis \"") + shown +
              QStringLiteral("\" hat die Anwendung \"/opt/a\\rb\" nicht "
                             "gestartet, weil dieser Start nicht bestätigt wurde."),
          QStringLiteral("Log 0: Das Ereignis \"") + shown + QStringLiteral("\" wurde ausgelöst."),
          QStringLiteral("Log 255: Die Anwendung \"a\\rb\" konnte nicht gestartet "
                         "werden!")}));
}

// A program given with a slash, absolute or relative, is tried once as given and never looked up
// along PATH. A failed start logs its name without the folder.
TEST(StartEventApplication, PathIsTriedOnce) {
  TEvents events;
  TRecordingHost host;
  TFakeLauncher launcher;
  TEventEvaluator evaluator(events, host, launcher.Function());
  TPathGuard guard;
  qputenv("PATH", "/a:/b");
  evaluator.StartEventApplication(QStringLiteral("/opt/Mess Tools/x.sh"), QStringLiteral("p"));
  EXPECT_EQ(launcher.Attempts, QStringList{QStringLiteral("/opt/Mess Tools/x.sh | p")});
  EXPECT_EQ(host.Calls, QStringList{QStringLiteral(
                            "Log 255: Die Anwendung \"x.sh\" konnte nicht gestartet werden!")});

  launcher.Attempts.clear();
  evaluator.StartEventApplication(QStringLiteral("tools/x.sh"), QString());
  EXPECT_EQ(launcher.Attempts, QStringList{QStringLiteral("tools/x.sh | ")})
      << "a relative path is not looked up along PATH";
}

// A bare name is joined to each PATH entry in turn, split at ':', until one start succeeds. Empty
// entries are skipped ("/a::/b" gives two tries), blanks around an entry are kept, and an empty or
// unset PATH gives no try at all. Only a name that no entry could start is logged, and only once.
TEST(StartEventApplication, BareNameIsLookedUpAlongPathUntilOneStarts) {
  const struct {
    const char *Name;
    const char *Path; // nullptr: not set
    std::set<QString> Startable;
    QStringList Attempts;
    bool Logged;
  } cases[] = {
      {"FirstDirectory", "/a::/b", {QStringLiteral("/a/x.sh")}, {QStringLiteral("/a/x.sh")}, false},
      {"SecondDirectory",
       "/a::/b",
       {QStringLiteral("/b/x.sh")},
       {QStringLiteral("/a/x.sh"), QStringLiteral("/b/x.sh")},
       false},
      {"BlanksKept", " /a :/b", {}, {QStringLiteral(" /a /x.sh"), QStringLiteral("/b/x.sh")}, true},
      {"NoneStarts",
       "/a:/b:/c",
       {},
       {QStringLiteral("/a/x.sh"), QStringLiteral("/b/x.sh"), QStringLiteral("/c/x.sh")},
       true},
      {"EmptyPath", "", {}, {}, true},
      {"NoPath", nullptr, {}, {}, true},
  };
  // One guard for all cases restores PATH after the loop.
  TPathGuard guard;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // A null Path runs the case with PATH unset, which is not the same as the empty string.
    if (c.Path)
      qputenv("PATH", c.Path);
    else
      qunsetenv("PATH");
    TEvents events;
    TRecordingHost host;
    TFakeLauncher launcher;
    launcher.Startable = c.Startable;
    TEventEvaluator evaluator(events, host, launcher.Function());
    evaluator.StartEventApplication(QStringLiteral("x.sh"), QStringLiteral("--go"));
    QStringList expected;
    for (const QString &attempt : c.Attempts)
      expected << attempt + QStringLiteral(" | --go");
    EXPECT_EQ(launcher.Attempts, expected);
    EXPECT_EQ(host.Calls.size(), c.Logged ? 1 : 0);
  }
}

// With the real launcher: the program's own processes.
class StartRealApplicationTest : public testing::Test {
protected:
  // Stops the test if the temporary folder could not be made.
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  QTemporaryDir FDir;
  // Restores PATH after each test here, since the tests change it.
  TPathGuard FPath;
};

// With the real launcher, a program that does not exist gives a failure line naming only its file.
// That line comes right after the message line and before EvaluateEvents returns.
TEST_F(StartRealApplicationTest, MessageLineComesBeforeTheFailureLine) {
  TEvents events;
  AddEvent(events, {mqTemperature,
                    QStringLiteral("Hitze"),
                    20,
                    etAbove,
                    {eaMessage, eaStartApplication},
                    oaSwitchOn,
                    FDir.filePath(QStringLiteral("fehlt/melden.sh")),
                    QString()});
  TRecordingHost host;
  TEventEvaluator evaluator(events, host);
  evaluator.EvaluateEvents(ValuesWith(mqTemperature, 30), false);
  EXPECT_EQ(
      host.Calls,
      (QStringList{
          QStringLiteral("Update Hitze #1"),
          QStringLiteral("Log 0: Das Ereignis \"Hitze\" wurde ausgelöst."),
          QStringLiteral("Log 255: Die Anwendung \"melden.sh\" konnte nicht gestartet werden!")}));
}

// The script is found through the second PATH entry, after an entry for a folder that does not
// exist, and runs with its own folder as working directory. It writes its working directory and
// first argument to a file, so the quoted parameter must arrive as the single argument zu warm.
TEST_F(StartRealApplicationTest, BareNameStartsFromPathInItsOwnFolder) {
  const QString script = FDir.filePath(QStringLiteral("bin/melden.sh"));
  QDir().mkpath(FDir.filePath(QStringLiteral("bin")));
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Shell built-ins only: PATH holds nothing else.
    file.write(QStringLiteral("#!/bin/sh\n{ pwd; echo \"$1\"; } > '%1'\n")
                   .arg(FDir.filePath(QStringLiteral("ran")))
                   .toUtf8());
    // Only the owner may read, write and run the script; without the execute bit the start would
    // fail.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  qputenv("PATH", QFile::encodeName(FDir.filePath(QStringLiteral("leer")) + QStringLiteral(":") +
                                    FDir.filePath(QStringLiteral("bin"))));
  TEvents events;
  TRecordingHost host;
  TEventEvaluator evaluator(events, host);
  evaluator.StartEventApplication(QStringLiteral("melden.sh"), QStringLiteral("\"zu warm\""));
  EXPECT_TRUE(host.Calls.isEmpty()) << host.Calls.join(QLatin1Char('\n')).toStdString();
  const QString expected =
      QDir(FDir.filePath(QStringLiteral("bin"))).canonicalPath() + QStringLiteral("\nzu warm\n");
  QString ran;
  // The process runs on its own, so the event loop is run until the file holds the expected text;
  // ran keeps the last read for the failure message.
  EXPECT_TRUE(ProcessEventsUntil([&] {
    QFile file(FDir.filePath(QStringLiteral("ran")));
    ran = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    return ran == expected;
  })) << ran.toStdString();
}

} // namespace
