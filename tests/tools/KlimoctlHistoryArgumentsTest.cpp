/*
 * Table-driven check of ParseHistoryArguments: each case gives an argument list and either the
 * exact German error line or the expected file, time bounds and format. The parsed fields are
 * compared only for accepted cases.
 */
#include "HistoryArguments.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

TEST(KlimoctlHistoryArguments, ParsesOrNamesTheProblem) {
  // Built from a local date and time, so it equals a --from value written without an offset in any
  // time zone the test runs in. The --to value ends in Z, so its expected millisecond count is
  // fixed.
  const std::int64_t six = QDateTime(QDate(2026, 12, 13), QTime(6, 0)).toMSecsSinceEpoch();
  const struct {
    const char *Name;
    QStringList Args;
    QString Error; // empty: accepted
    // Defaulted so rejected cases can leave it out; an empty From or To means the option was not
    // given, as in "file alone".
    THistoryArguments Expected = {};
  } cases[] = {
      {"file alone", {"k.sqlite"}, {}, {"k.sqlite", {}, {}, THistoryFormat::Csv}},
      {"everything",
       {"--format=text", "--from", "2026-12-13T06:00", "k.sqlite", "--to=2026-12-14T06:00Z"},
       {},
       {"k.sqlite", six, 1'797'228'000'000, THistoryFormat::Text}},
      {"json", {"k.sqlite", "--format", "json"}, {}, {"k.sqlite", {}, {}, THistoryFormat::Json}},
      {"no file", {"--format", "csv"}, "Der Befehl history braucht den Namen einer Aufzeichnung."},
      {"two files", {"a.sqlite", "b.sqlite"}, "Unerwartetes Argument: b.sqlite"},
      {"unknown format",
       {"k.sqlite", "--format", "xml"},
       "Ungültiges Format: xml (erlaubt sind csv, json und text)."},
      {"bad time",
       {"k.sqlite", "--from", "13.12.2026"},
       "Ungültiger Zeitpunkt: 13.12.2026 (erwartet ist ISO 8601, etwa 2026-12-13T06:00 oder "
       "2026-12-13T06:00+01:00)."},
      {"value missing", {"k.sqlite", "--to"}, "Die Option --to braucht einen Wert."},
      {"twice",
       {"k.sqlite", "--from", "2026-12-13", "--from", "2026-12-14"},
       "Die Option --from ist mehrfach angegeben."},
      {"device option", {"k.sqlite", "--port", "3"}, "Unbekannte Option: --port"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const TParsedHistoryArguments parsed = ParseHistoryArguments(c.Args);
    // Checked for every case: an accepted case must give an empty Error, and a rejected one
    // exactly the listed text.
    EXPECT_EQ(parsed.Error, c.Error);
    if (c.Error.isEmpty()) {
      EXPECT_EQ(parsed.Arguments.File, c.Expected.File);
      EXPECT_EQ(parsed.Arguments.From, c.Expected.From);
      EXPECT_EQ(parsed.Arguments.To, c.Expected.To);
      EXPECT_EQ(parsed.Arguments.Format, c.Expected.Format);
    }
  }
}

} // namespace
