/*
 * Tests how TCommandLineParameters splits program arguments into switches, which start with "/",
 * and plain arguments, how ParseStartOptions turns them into TStartOptions, how BuildIntervalList
 * offers poll intervals, and the layout of LogTimeStamp. A switch splits into name and value at
 * its first ":", and asking a plain argument for name or value throws. The option cases show that
 * switch names match in any case, that the first occurrence of a switch decides even when its
 * value is invalid, and that values out of range are dropped without an error.
 */
#include "app/CommandLine.h"

#include "app/StartOptions.h"
#include "support/LogFormat.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Each argument is decoded from UTF-8 into a QString list, the form the parser takes.
QStringList Args(std::initializer_list<const char *> args) {
  QStringList list;
  for (const char *arg : args)
    list << QString::fromUtf8(arg);
  return list;
}

TEST(CommandLineParameter, SwitchNameAndValueSplitAtTheFirstSeparator) {
  // Splitting "/x:C:\daten" at the first colon gives name "x" and value "C:\daten", so the drive
  // colon stays in the value.
  TCommandLineParameters line(Args({"/x:C:\\daten", "/hidden", "datei.kme", ""}));
  EXPECT_EQ(line.Count(), 4);
  const TCommandLineParameter x = line.Parameters(0);
  EXPECT_TRUE(x.IsSwitch());
  EXPECT_EQ(x.Name(), QStringLiteral("x"));
  EXPECT_TRUE(x.HasValue());
  EXPECT_EQ(x.Value(), QStringLiteral("C:\\daten"));

  const TCommandLineParameter hidden = line.Parameters(1);
  EXPECT_EQ(hidden.Name(), QStringLiteral("hidden"));
  EXPECT_FALSE(hidden.HasValue());
  // A switch without a value throws on Value instead of giving an empty string.
  EXPECT_THROW(hidden.Value(), EHasNoValue);

  const TCommandLineParameter file = line.Parameters(2);
  EXPECT_FALSE(file.IsSwitch());
  EXPECT_THROW(file.Name(), EIsNoSwitch);
  EXPECT_THROW(file.HasValue(), EIsNoSwitch);
  EXPECT_THROW(file.Value(), EIsNoSwitch);

  EXPECT_FALSE(line.Parameters(3).IsSwitch()) << "an empty argument is not a switch";
  // Four arguments have indexes 0 to 3, so 4 is past the end.
  EXPECT_THROW(line.Parameters(4), EInvalidIndex);
}

TEST(CommandLineParameters, AParameterKeepsItsArgument) {
  std::optional<TCommandLineParameter> kept;
  {
    TCommandLineParameters line(Args({"a.kme", "/com:3", "/hidden"}));
    const TCommandLineParameter &first = line.Parameters(0);
    // ParameterOf(0, true) is the first switch, "/com:3", at index 1 of the whole line.
    const TCommandLineParameter &com = line.ParameterOf(0, true);
    // These later accesses must leave the references taken before them pointing at the same
    // arguments.
    line.Parameters(2);
    line.IndexOfSwitch(QStringLiteral("hidden"), false);
    EXPECT_EQ(first.Text(), QStringLiteral("a.kme")) << "after later accesses";
    EXPECT_EQ(com.Text(), QStringLiteral("/com:3")) << "after later accesses";
    // A copy made inside the block, which must still give its value after the parser is destroyed.
    kept.emplace(com);
  }
  EXPECT_EQ(kept->Value(), QStringLiteral("3")) << "after its parser is gone";
}

TEST(CommandLineParameters, CountsAndFindsBySwitchKind) {
  TCommandLineParameters line(Args({"eins.kme", "/Connect", "zwei.kme", "/com:3", "/connect:x"}));
  // Three switches ("/Connect", "/com:3", "/connect:x") and two plain files.
  EXPECT_EQ(line.CountOf(true), 3);
  EXPECT_EQ(line.CountOf(false), 2);
  EXPECT_EQ(line.ParameterOf(1, false).Text(), QStringLiteral("zwei.kme"));
  EXPECT_EQ(line.ParameterOf(2, true).Text(), QStringLiteral("/connect:x"));
  EXPECT_THROW(line.ParameterOf(2, false), EInvalidIndex);
  // Names match in any case; with false the search stops at "/Connect", which has no value, and
  // with true it reaches "/connect:x", which has one.
  EXPECT_EQ(line.IndexOfSwitch(QStringLiteral("connect"), false), 1);
  EXPECT_EQ(line.IndexOfSwitch(QStringLiteral("connect"), true), 4);
  EXPECT_EQ(line.IndexOfSwitch(QStringLiteral("eins.kme"), false), -1)
      << "non-switch arguments are skipped";
  EXPECT_FALSE(line.HasSwitch(QStringLiteral("hidden"), false));
}

// One row of the option table: the arguments and the options ParseStartOptions must derive from
// them.
struct TOptionCase {
  const char *Name;
  std::vector<const char *> Arguments;
  bool Hidden;
  bool Connect;
  int ComPort;           // 0: none
  int PollInterval;      // 0: none
  const char *EventFile; // nullptr: none
  // Defaults to none, so rows without a record file can leave it out.
  const char *RecordFile = nullptr;
};

class StartOptionsTest : public testing::TestWithParam<TOptionCase> {};

TEST_P(StartOptionsTest, Parses) {
  const TOptionCase &c = GetParam();
  QStringList args;
  for (const char *arg : c.Arguments)
    args << QString::fromUtf8(arg);
  const TStartOptions options = ParseStartOptions(TCommandLineParameters(args));
  EXPECT_EQ(options.Hidden, c.Hidden);
  EXPECT_EQ(options.Connect, c.Connect);
  // 0 in the table is "none": an accepted 0 must not pass for an ignored switch.
  const auto given = [](int value) { return value == 0 ? std::nullopt : std::optional(value); };
  EXPECT_EQ(options.ComPort, given(c.ComPort));
  EXPECT_EQ(options.PollInterval, given(c.PollInterval));
  if (c.EventFile)
    EXPECT_EQ(options.EventFile.value_or(QString()), QString::fromUtf8(c.EventFile));
  else
    EXPECT_FALSE(options.EventFile.has_value());
  if (c.RecordFile)
    EXPECT_EQ(options.RecordFile.value_or(QString()), QString::fromUtf8(c.RecordFile));
  else
    EXPECT_FALSE(options.RecordFile.has_value());
}

// Port 0 and 65 are dropped while 3 and 7 are kept; intervals 7 and 60 are kept while 0 and 61 are
// dropped; "/com:x" before "/com:9" leaves no port, because only the first occurrence is looked
// at.
const TOptionCase OptionCases[] = {
    {"NoArguments", {}, false, false, 0, 0, nullptr},
    {"HiddenAnyCase", {"/HIDDEN"}, true, false, 0, 0, nullptr},
    {"HiddenWithValueStillHides", {"/hidden:x"}, true, false, 0, 0, nullptr},
    {"ComAndConnectAndFile", {"/com:3", "/connect", "regeln.kme"}, false, true, 3, 0, "regeln.kme"},
    {"ComOutOfRange", {"/com:65"}, false, false, 0, 0, nullptr},
    {"ComZero", {"/com:0"}, false, false, 0, 0, nullptr},
    {"ComNotANumber", {"/com:x"}, false, false, 0, 0, nullptr},
    {"ComWithoutValue", {"/com"}, false, false, 0, 0, nullptr},
    {"ComFirstOccurrenceCounts", {"/com:7", "/COM:9"}, false, false, 7, 0, nullptr},
    {"ComFirstOccurrenceCountsEvenWhenInvalid", {"/com:x", "/com:9"}, false, false, 0, 0, nullptr},
    {"IntervalSeven", {"/Interval:7"}, false, false, 0, 7, nullptr},
    {"IntervalSixty", {"/interval:60"}, false, false, 0, 60, nullptr},
    {"IntervalZero", {"/interval:0"}, false, false, 0, 0, nullptr},
    {"IntervalSixtyOne", {"/interval:61"}, false, false, 0, 0, nullptr},
    {"IntervalNoValue", {"/interval"}, false, false, 0, 0, nullptr},
    {"IntervalNotANumber", {"/interval:abc"}, false, false, 0, 0, nullptr},
    {"OnlyTheFirstFileCounts", {"a.kme", "b.kme"}, false, false, 0, 0, "a.kme"},
    {"DashIsNoSwitch", {"-connect"}, false, false, 0, 0, "-connect"},
    {"AbsolutePathIsAFile",
     {"/home/anna/regeln.kme", "/hidden"},
     true,
     false,
     0,
     0,
     "/home/anna/regeln.kme"},
    {"ValueMayHoldSlashes", {"/x:/home/anna"}, false, false, 0, 0, nullptr},
    {"RecordWithAPath",
     {"/record:/home/anna/klima.sqlite", "regeln.kme"},
     false,
     false,
     0,
     0,
     "regeln.kme",
     "/home/anna/klima.sqlite"},
    {"RecordAnyCase", {"/RECORD:k.sqlite"}, false, false, 0, 0, nullptr, "k.sqlite"},
    {"RecordWithoutValue", {"/record"}, false, false, 0, 0, nullptr, nullptr},
    {"RecordEmpty", {"/record:"}, false, false, 0, 0, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartOptionsTest, testing::ValuesIn(OptionCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// The first ":" separates the switch from its value: a network address keeps its own colons.
TEST(StartOptionsNetworkPort, ComTakesANetworkAddressWhole) {
  struct TCase {
    const char *Arg;
    const char *NetworkPort; // nullptr: none
  };
  const TCase cases[] = {
      {"/com:rfc2217://pi.local:3001", "rfc2217://pi.local:3001"},
      {"/COM:RFC2217://[::1]:7", "RFC2217://[::1]:7"},
      {"/com:3", nullptr},
      {"/com:tcp://pi.local:3001", nullptr},
      {"/com", nullptr},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Arg);
    const TStartOptions options =
        ParseStartOptions(TCommandLineParameters({QString::fromUtf8(c.Arg), "/connect"}));
    EXPECT_TRUE(options.Connect);
    EXPECT_FALSE(options.EventFile.has_value()) << "the address is no file";
    if (c.NetworkPort)
      EXPECT_EQ(options.NetworkPort.value_or(QString()), QString::fromUtf8(c.NetworkPort));
    else
      EXPECT_FALSE(options.NetworkPort.has_value());
  }
}

// Collects the seconds of each entry so a whole list can be compared at once.
std::vector<int> Seconds(const TIntervalList &list) {
  std::vector<int> seconds;
  for (const TIntervalEntry &entry : list.Entries)
    seconds.push_back(entry.Seconds);
  return seconds;
}

TEST(IntervalList, FixedEntriesWithFirstSelectedByDefault) {
  const TIntervalList list = BuildIntervalList(std::nullopt);
  // With no interval given, the six fixed entries are offered and the first one is selected.
  EXPECT_EQ(Seconds(list), (std::vector<int>{1, 5, 10, 15, 30, 60}));
  EXPECT_EQ(list.Selected, 0);
  EXPECT_EQ(list.Entries[1].Text, QStringLiteral("5s (5h)"));
}

TEST(IntervalList, AnOtherIntervalGetsAnEntryInOrder) {
  const TIntervalList seven = BuildIntervalList(7);
  // 7 is not among the fixed entries, so it is inserted between 5 and 10, and its index 2 is
  // selected.
  EXPECT_EQ(Seconds(seven), (std::vector<int>{1, 5, 7, 10, 15, 30, 60}));
  EXPECT_EQ(seven.Selected, 2);
  EXPECT_EQ(seven.Entries[2].Text, QStringLiteral("7s (7h)"));

  const TIntervalList sixty = BuildIntervalList(60);
  // 60 is already an entry, so no duplicate is added and its index 5 is selected.
  EXPECT_EQ(Seconds(sixty), (std::vector<int>{1, 5, 10, 15, 30, 60}));
  EXPECT_EQ(sixty.Selected, 5);

  const TIntervalList fortyFive = BuildIntervalList(45);
  EXPECT_EQ(Seconds(fortyFive), (std::vector<int>{1, 5, 10, 15, 30, 45, 60}));
  // 45 goes in before 60 and takes index 5, which moves 60 to index 6.
  EXPECT_EQ(fortyFive.Selected, 5);
}

TEST(LogFormat, TimeStampHasFixedSeparators) {
  // Day, month and year with dots, a slash, then the time with zero padding, in brackets and
  // followed by a space.
  EXPECT_EQ(LogTimeStamp(QDateTime(QDate(2027, 3, 1), QTime(9, 5, 7))),
            QStringLiteral("[01.03.2027/09:05:07] "));
}

} // namespace
