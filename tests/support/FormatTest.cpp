/*
 * Tests for locale-dependent formatting: FormatFloat with number patterns under German (decimal
 * comma) and English (decimal point), FormatTime rounding to milliseconds before it drops the
 * fraction of a second, and conversion between TDateTime and QDateTime. The float cases run as a
 * parameterised suite named after each case.
 */
#include "support/Format.h"

#include "support/DateTime.h"

#include <gtest/gtest.h>

namespace {

struct TFloatCase {
  const char *Name;
  const char *Pattern;
  double Value;
  const char *German;
  const char *English;
};

class FormatFloatTest : public testing::TestWithParam<TFloatCase> {};

TEST_P(FormatFloatTest, FormatsInTheLocale) {
  const TFloatCase &c = GetParam();
  EXPECT_EQ(FormatFloat(QString::fromLatin1(c.Pattern), c.Value, QLocale(QLocale::German)),
            QString::fromLatin1(c.German));
  EXPECT_EQ(FormatFloat(QString::fromLatin1(c.Pattern), c.Value, QLocale(QLocale::English)),
            QString::fromLatin1(c.English));
}

// Rounding follows the stored binary value. 0.05 is stored slightly above 0.05, so it rounds up to
// 0.1. 2.675 is stored as 2.67499999…, so it rounds down to 2.67. 0.25 is exact and rounds away
// from zero.
const TFloatCase FloatCases[] = {
    {"OneDecimal", "0.0", 21.34, "21,3", "21.3"},
    {"HalfAwayFromZero", "0.0", 0.25, "0,3", "0.3"},
    {"NegativeHalfAwayFromZero", "0.0", -0.25, "-0,3", "-0.3"},
    {"DecimalTieOfBinaryValue", "0.0", 0.05, "0,1", "0.1"},
    {"BelowTieStaysDown", "0.00", 2.675, "2,67", "2.67"},
    {"NegativeZeroHasNoSign", "0.0", -0.04, "0,0", "0.0"},
    {"CarryIntoNewDigit", "0.0", 99.96, "100,0", "100.0"},
    {"NoGroupSeparator", "0.0", 49462.94, "49462,9", "49462.9"},
    {"Integer", "0", 1234567.5, "1234568", "1234568"},
    {"TwoDecimals", "0.00", 0.3, "0,30", "0.30"},
    {"Tiny", "0.0", 1e-20, "0,0", "0.0"},
};

// The case's Name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Patterns, FormatFloatTest, testing::ValuesIn(FloatCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// 1e100 prints as 101 characters, but the double is not exactly 10^100: its digits after about the
// seventeenth are not zeros, so only the leading 16 are checked.
TEST(FormatFloat, HugeValuesKeepAllIntegerDigits) {
  const QString text = FormatFloat(QStringLiteral("0"), 1e100, QLocale(QLocale::German));
  EXPECT_EQ(text.size(), 101);
  EXPECT_TRUE(text.startsWith(QLatin1String("1000000000000000")));
}

// The value is a day number plus the fraction of the day. 7.4 s shows as 07, and "h" drops the
// leading zero that "hh" keeps.
TEST(FormatTime, CutsSecondsAfterRoundingMilliseconds) {
  const QLocale german(QLocale::German);
  // 10:00:07.4
  const TDateTime t = 45000 + (10 * 3600 + 7.4) / SecsPerDay;
  EXPECT_EQ(FormatTime(QStringLiteral("h:nn:ss"), t, german), QStringLiteral("10:00:07"));
  EXPECT_EQ(FormatTime(QStringLiteral("hh:nn:ss"), 45000 + 5.0 / SecsPerDay, german),
            QStringLiteral("00:00:05"));
  EXPECT_EQ(FormatTime(QStringLiteral("h:nn:ss"), 45000 + 5.0 / SecsPerDay, german),
            QStringLiteral("0:00:05"));
  // 23:59:59.9996 rounds to the next midnight.
  EXPECT_EQ(FormatTime(QStringLiteral("hh:nn:ss"), 45001 - 0.0004 / SecsPerDay, german),
            QStringLiteral("00:00:00"));
}

TEST(DateTime, RoundTripsThroughQDateTime) {
  const QDateTime moment(QDate(2026, 12, 12), QTime(14, 5, 9, 250));
  const TDateTime value = DateTimeFromQDateTime(moment);
  EXPECT_EQ(QDateTimeFromDateTime(value), moment);
  // Day 0 is 1899-12-30, so 1899-12-31 is day 1 and noon adds half a day: 1.5.
  EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), 1.5);
}

} // namespace
