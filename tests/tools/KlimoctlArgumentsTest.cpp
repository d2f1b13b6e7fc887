/*
 * Tests ParseDeviceArguments with a table. Each row gives a command, an argument list, and either
 * the exact error text or the arguments expected on success. The parser reports problems in the
 * Error field rather than by throwing. Options are accepted as "--name value" or "--name=value" in
 * any order and are checked for the command, for repetition and for range. Accepted results are
 * compared field by field.
 */
#include "DeviceArguments.h"

#include <gtest/gtest.h>

#include <ostream>

// gtest finds PrintTo by argument-dependent lookup and uses it to print a TPortAddress by its Name
// when a Port comparison fails.
void PrintTo(const TPortAddress &address, std::ostream *out) {
  *out << address.Name().toStdString();
}

namespace {

struct ArgumentCase {
  const char *Name;
  TDeviceCommand Command;
  QStringList Args;
  // An empty Error means the row expects the arguments to be accepted.
  QString Error; // empty: accepted
  // Rows fill this in field order: Port, Count, Interval, On, EventsFile, ExportFile,
  // AllowPrograms, Reconnect, RecordFile. For example, "--count=5 --port=64 --interval 60" becomes
  // {64, 5, 60, ...}.
  TDeviceArguments Expected = {};
};

class KlimoctlArgumentsTest : public testing::TestWithParam<ArgumentCase> {};

TEST_P(KlimoctlArgumentsTest, ParsesOrNamesTheProblem) {
  const ArgumentCase &row = GetParam();
  // One call gives either an error text or parsed arguments, so each row checks both through the
  // same object.
  const TParsedDeviceArguments parsed = ParseDeviceArguments(row.Command, row.Args);
  // Comparing std::string copies lets gtest print differing German texts readably.
  EXPECT_EQ(parsed.Error.toStdString(), row.Error.toStdString());
  // Expected is compared only for accepted rows; on an error its default values mean nothing.
  if (row.Error.isEmpty()) {
    EXPECT_EQ(parsed.Arguments.Port, row.Expected.Port);
    // Count defaults to 1 for poll and output and to 0 for watch, which runs until stopped. An
    // explicit count must be a whole number from 1, 99999999999 is refused, and beep rejects
    // --count.
    EXPECT_EQ(parsed.Arguments.Count, row.Expected.Count);
    // Interval defaults to 1 and must be a whole number of seconds from 1 to 60; 0, 61 and 1.5 are
    // refused with the value echoed in the message.
    EXPECT_EQ(parsed.Arguments.Interval, row.Expected.Interval);
    // On comes only from output's positional on or off, which may stand before or after the
    // options. A missing state has its own error, while a second or misspelt word is reported as
    // an unexpected argument.
    EXPECT_EQ(parsed.Arguments.On, row.Expected.On);
    // --events and --record are refused for poll. An empty name after '=' is refused for --export
    // and --record.
    EXPECT_EQ(parsed.Arguments.EventsFile.toStdString(), row.Expected.EventsFile.toStdString());
    EXPECT_EQ(parsed.Arguments.ExportFile.toStdString(), row.Expected.ExportFile.toStdString());
    // --allow-programs and --reconnect are flags that apply only to watch. A value after '=' is
    // refused, and a second --allow-programs is reported like any repeated option.
    EXPECT_EQ(parsed.Arguments.AllowPrograms, row.Expected.AllowPrograms);
    EXPECT_EQ(parsed.Arguments.Reconnect, row.Expected.Reconnect);
    EXPECT_EQ(parsed.Arguments.RecordFile.toStdString(), row.Expected.RecordFile.toStdString());
  }
}

// Shared by the rows for poll and beep that lack --port.
const QString PortMissing = QStringLiteral("Die Option --port fehlt.");

// The lambda names each instance after its row, so failures show, for example, "PortZero". An
// unknown option, a repeated option, a stray word and --port without a value each produce their
// own text.
INSTANTIATE_TEST_SUITE_P(
    Cases, KlimoctlArgumentsTest,
    testing::Values(
        ArgumentCase{
            "PollDefaults", TDeviceCommand::Poll, {"--port", "3"}, {}, {3, 1, 1, false, {}, {}}},
        ArgumentCase{"PollEverything",
                     TDeviceCommand::Poll,
                     {"--interval", "60", "--count=5", "--port=64"},
                     {},
                     {64, 5, 60, false, {}, {}}},
        ArgumentCase{"PollPortMissing", TDeviceCommand::Poll, {"--count", "2"}, PortMissing},
        ArgumentCase{"WatchRunsUntilStopped",
                     TDeviceCommand::Watch,
                     {"--port", "3"},
                     {},
                     {3, 0, 1, false, {}, {}}},
        ArgumentCase{"WatchEverything",
                     TDeviceCommand::Watch,
                     {"--port", "2", "--events", "regeln.kme", "--interval", "5", "--count", "9",
                      "--export=m.txt"},
                     {},
                     {2, 9, 5, false, "regeln.kme", "m.txt"}},
        ArgumentCase{"WatchRecords",
                     TDeviceCommand::Watch,
                     {"--port", "2", "--record", "klima.sqlite", "--export=m.txt"},
                     {},
                     {2, 0, 1, false, {}, "m.txt", false, false, "klima.sqlite"}},
        ArgumentCase{"WatchEmptyRecordName",
                     TDeviceCommand::Watch,
                     {"--port", "2", "--record="},
                     "Die Option --record braucht einen Dateinamen."},
        ArgumentCase{"RecordOnlyForWatch",
                     TDeviceCommand::Poll,
                     {"--port", "2", "--record", "k.sqlite"},
                     "Die Option --record gilt nicht für den Befehl poll."},
        ArgumentCase{"WatchAllowsPrograms",
                     TDeviceCommand::Watch,
                     {"--allow-programs", "--port", "2", "--events", "r.kme"},
                     {},
                     {2, 0, 1, false, "r.kme", {}, true}},
        ArgumentCase{"WatchReconnects",
                     TDeviceCommand::Watch,
                     {"--reconnect", "--port", "2"},
                     {},
                     {2, 0, 1, false, {}, {}, false, true}},
        ArgumentCase{"ReconnectTakesNoValue",
                     TDeviceCommand::Watch,
                     {"--port", "2", "--reconnect=5"},
                     "Die Option --reconnect hat keinen Wert."},
        ArgumentCase{"ReconnectOnlyForWatch",
                     TDeviceCommand::Poll,
                     {"--port", "2", "--reconnect"},
                     "Die Option --reconnect gilt nicht für den Befehl poll."},
        ArgumentCase{"AllowProgramsTakesNoValue",
                     TDeviceCommand::Watch,
                     {"--port", "2", "--allow-programs=yes"},
                     "Die Option --allow-programs hat keinen Wert."},
        ArgumentCase{"AllowProgramsTwice",
                     TDeviceCommand::Watch,
                     {"--port", "2", "--allow-programs", "--allow-programs"},
                     "Die Option --allow-programs ist mehrfach angegeben."},
        ArgumentCase{"AllowProgramsOnlyForWatch",
                     TDeviceCommand::Poll,
                     {"--port", "2", "--allow-programs"},
                     "Die Option --allow-programs gilt nicht für den Befehl poll."},
        ArgumentCase{"WatchEmptyExportName",
                     TDeviceCommand::Watch,
                     {"--port", "2", "--export="},
                     "Die Option --export braucht einen Dateinamen."},
        ArgumentCase{"EventsOnlyForWatch",
                     TDeviceCommand::Poll,
                     {"--port", "2", "--events", "x.kme"},
                     "Die Option --events gilt nicht für den Befehl poll."},
        ArgumentCase{"PortZero",
                     TDeviceCommand::Poll,
                     {"--port", "0"},
                     "Ungültige Schnittstellennummer: 0 (erlaubt sind 1 bis 64)."},
        ArgumentCase{"Port65",
                     TDeviceCommand::Beep,
                     {"--port", "65"},
                     "Ungültige Schnittstellennummer: 65 (erlaubt sind 1 bis 64)."},
        ArgumentCase{"PortNotANumber",
                     TDeviceCommand::Poll,
                     {"--port", "COM3"},
                     "Ungültige Schnittstellennummer: COM3 (erlaubt sind 1 bis 64)."},
        ArgumentCase{"PortWithSign",
                     TDeviceCommand::Poll,
                     {"--port", "+3"},
                     "Ungültige Schnittstellennummer: +3 (erlaubt sind 1 bis 64)."},
        ArgumentCase{"NetworkPort",
                     TDeviceCommand::Watch,
                     {"--port", "rfc2217://pi.local:3000"},
                     {},
                     {TPortAddress::Network("pi.local", 3000), 0, 1, false, {}, {}}},
        ArgumentCase{"NetworkPortIpv6AfterEquals",
                     TDeviceCommand::Output,
                     {"on", "--port=RFC2217://[fe80::1]:2000"},
                     {},
                     {TPortAddress::Network("fe80::1", 2000), 1, 1, true, {}, {}}},
        ArgumentCase{"NetworkPortWithoutTcpPort",
                     TDeviceCommand::Poll,
                     {"--port", "rfc2217://pi.local"},
                     "Ungültige Netzwerkschnittstelle: rfc2217://pi.local (erwartet ist "
                     "rfc2217://RECHNER:PORT mit einem Port von 1 bis 65535)."},
        ArgumentCase{"NetworkPortOutOfRange",
                     TDeviceCommand::Beep,
                     {"--port", "rfc2217://10.0.0.2:65536"},
                     "Ungültige Netzwerkschnittstelle: rfc2217://10.0.0.2:65536 (erwartet ist "
                     "rfc2217://RECHNER:PORT mit einem Port von 1 bis 65535)."},
        ArgumentCase{"PortValueMissing",
                     TDeviceCommand::Poll,
                     {"--port"},
                     "Die Option --port braucht einen Wert."},
        ArgumentCase{"IntervalZero",
                     TDeviceCommand::Poll,
                     {"--port", "1", "--interval", "0"},
                     "Ungültiges Intervall: 0 (erlaubt sind 1 bis 60 Sekunden)."},
        ArgumentCase{"Interval61",
                     TDeviceCommand::Poll,
                     {"--port", "1", "--interval", "61"},
                     "Ungültiges Intervall: 61 (erlaubt sind 1 bis 60 Sekunden)."},
        ArgumentCase{"IntervalFraction",
                     TDeviceCommand::Poll,
                     {"--port", "1", "--interval", "1.5"},
                     "Ungültiges Intervall: 1.5 (erlaubt sind 1 bis 60 Sekunden)."},
        ArgumentCase{"CountZero",
                     TDeviceCommand::Poll,
                     {"--port", "1", "--count", "0"},
                     "Ungültige Anzahl: 0 (erlaubt ist eine ganze Zahl ab 1)."},
        ArgumentCase{"CountTooLarge",
                     TDeviceCommand::Poll,
                     {"--port", "1", "--count", "99999999999"},
                     "Ungültige Anzahl: 99999999999 (erlaubt ist eine ganze Zahl ab 1)."},
        ArgumentCase{"UnknownOption",
                     TDeviceCommand::Poll,
                     {"--port", "1", "--verbose"},
                     "Unbekannte Option: --verbose"},
        ArgumentCase{"OptionTwice",
                     TDeviceCommand::Poll,
                     {"--port", "1", "--port", "2"},
                     "Die Option --port ist mehrfach angegeben."},
        ArgumentCase{"StrayArgument",
                     TDeviceCommand::Poll,
                     {"--port", "1", "now"},
                     "Unerwartetes Argument: now"},
        ArgumentCase{"CountForBeep",
                     TDeviceCommand::Beep,
                     {"--port", "1", "--count", "2"},
                     "Die Option --count gilt nicht für den Befehl beep."},
        ArgumentCase{"BeepPortMissing", TDeviceCommand::Beep, {}, PortMissing},
        ArgumentCase{
            "OutputOn", TDeviceCommand::Output, {"on", "--port", "2"}, {}, {2, 1, 1, true, {}, {}}},
        ArgumentCase{"OutputOffAfterPort",
                     TDeviceCommand::Output,
                     {"--port", "2", "off"},
                     {},
                     {2, 1, 1, false, {}, {}}},
        ArgumentCase{"OutputStateMissing",
                     TDeviceCommand::Output,
                     {"--port", "2"},
                     "Der Befehl output braucht on oder off."},
        ArgumentCase{"OutputStateTwice",
                     TDeviceCommand::Output,
                     {"on", "off", "--port", "2"},
                     "Unerwartetes Argument: off"},
        ArgumentCase{"OutputStateMisspelt",
                     TDeviceCommand::Output,
                     {"an", "--port", "2"},
                     "Unerwartetes Argument: an"},
        ArgumentCase{"PortsTakesNothing", TDeviceCommand::Ports, {}, {}, {0, 1, 1, false, {}, {}}},
        ArgumentCase{"PortsRefusesPort",
                     TDeviceCommand::Ports,
                     {"--port", "1"},
                     "Die Option --port gilt nicht für den Befehl ports."}),
    [](const testing::TestParamInfo<ArgumentCase> &info) { return std::string(info.param.Name); });

} // namespace
