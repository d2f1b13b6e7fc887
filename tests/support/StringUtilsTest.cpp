/*
 * Tests the string helpers through tables. PadColumns places each text at its 1-based start column
 * and refuses empty or unequal lists. The Windows-1252 functions round-trip all 256 bytes and
 * refuse characters that have no byte. ExtractFilePath and ExtractFileName split a path at the
 * last slash. VisibleControlCharacters writes control and invisible format characters as escapes
 * and keeps all other text. Each parameterised instance is named after its case's Name field.
 */
#include "support/StringUtils.h"

#include <gtest/gtest.h>

namespace {

// Texts and Positions pair up by index; Line is the expected result in UTF-8.
struct TPadCase {
  const char *Name;
  QStringList Texts;
  QList<int> Positions;
  const char *Line;
};

class PadColumnsTest : public testing::TestWithParam<TPadCase> {};

TEST_P(PadColumnsTest, BuildsTheLine) {
  const TPadCase &c = GetParam();
  EXPECT_EQ(PadColumns(c.Texts, c.Positions), QString::fromUtf8(c.Line));
}

// Positions count from 1, so a text at position p comes after p-1 characters of fill. A text that
// runs past the next start pushes the next text right behind it. For example, "abcdef" ends at 6,
// so "g" meant for 4 lands at 7, and "h" at 9 still gets one blank. Two empty texts at 1 and 3
// give two blanks.
const TPadCase PadCases[] = {
    {"FirstColumnAtOne", {QStringLiteral("a")}, {1}, "a"},
    {"FirstColumnIndented", {QStringLiteral("a")}, {4}, "   a"},
    {"FillsUpToEachStart", {QStringLiteral("ab"), QStringLiteral("c")}, {1, 5}, "ab  c"},
    {"LongTextPushesNextWithoutBlank",
     {QStringLiteral("abcdef"), QStringLiteral("g"), QStringLiteral("h")},
     {1, 4, 9},
     "abcdefg h"},
    {"TextEndingRightBeforeColumn", {QStringLiteral("abc"), QStringLiteral("d")}, {1, 4}, "abcd"},
    {"UmlautsCountAsOneCharacter", {QStringLiteral("Lärm"), QStringLiteral("x")}, {1, 6}, "Lärm x"},
    {"EmptyTexts", {QString(), QString()}, {1, 3}, "  "},
};

INSTANTIATE_TEST_SUITE_P(Cases, PadColumnsTest, testing::ValuesIn(PadCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// Any mismatch in length, including two empty lists, throws EInvalidParameters with a fixed
// message instead of returning a line.
TEST(PadColumns, RefusesEmptyOrUnequalLists) {
  const struct {
    const char *Name;
    QStringList Texts;
    QList<int> Positions;
  } cases[] = {
      {"BothEmpty", {}, {}},
      {"NoPositions", {QStringLiteral("a")}, {}},
      {"NoTexts", {}, {1}},
      {"MorePositions", {QStringLiteral("a")}, {1, 2}},
      {"MoreTexts", {QStringLiteral("a"), QStringLiteral("b")}, {1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      PadColumns(c.Texts, c.Positions);
      ADD_FAILURE() << "no exception";
    } catch (const StringUtilsErrors::EInvalidParameters &e) {
      EXPECT_EQ(
          e.Message(),
          QStringLiteral("Eine Zeichenkettenfunktion wurde mit ungültigen Parameters aufgerufen."));
    }
  }
}

// Every byte value from 0 to 255 appears once. Decoding must give 256 characters, and encoding
// them must give back the same bytes, so the mapping is one-to-one over the whole range.
TEST(Windows1252, EveryByteDecodesAndEncodesBack) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(static_cast<char>(b));
  const QString text = FromWindows1252(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_TRUE(IsWindows1252Text(text));
  EXPECT_EQ(ToWindows1252(text), all);
}

// Each pair is checked in both directions, decoding the single byte and encoding the single
// character.
TEST(Windows1252, DecodesTheCharactersOfTheHighControlBlock) {
  const struct {
    unsigned char Byte;
    char16_t Char;
  } cases[] = {
      {0x80, 0x20AC}, {0x81, 0x0081}, {0x84, 0x201E}, {0x8A, 0x0160}, {0x8D, 0x008D},
      {0x93, 0x201C}, {0x96, 0x2013}, {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178},
      {0xA0, 0x00A0}, {0xB0, 0x00B0}, {0xE4, 0x00E4}, {0xDF, 0x00DF}, {0xFF, 0x00FF},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Byte);
    const QByteArray byte(1, static_cast<char>(c.Byte));
    EXPECT_EQ(FromWindows1252(byte), QString(QChar(c.Char)));
    EXPECT_EQ(ToWindows1252(QString(QChar(c.Char))), byte);
  }
}

// Every character of the text has one byte, so the result is exactly as long as the text. The
// literal is split so that a \x escape ends before a following letter that is also a hex digit,
// such as C or e.
TEST(Windows1252, GermanTextEncodesAsSingleBytes) {
  EXPECT_EQ(ToWindows1252(QStringLiteral("Lärm 20 °C – „Straße“ €")),
            QByteArray("L\xE4rm 20 \xB0"
                       "C \x96 \x84Stra\xDF"
                       "e\x93 \x80"));
}

// Each refused text also makes IsWindows1252Text false, so a caller can check first instead of
// catching ENotRepresentable.
TEST(Windows1252, RefusesCharactersWithoutAByte) {
  const QString cases[] = {
      QString(QChar(0x0080)),          // its byte stands for the euro sign
      QString(QChar(0x0100)),          // Latin Extended-A outside the table
      QStringLiteral("Ω"),             // Greek
      QStringLiteral("ok \U0001F600"), // outside the basic plane: a surrogate pair
      QString(QChar(0xD800)),          // a lone surrogate
  };
  for (const QString &text : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_FALSE(IsWindows1252Text(text));
    EXPECT_THROW(ToWindows1252(text), StringUtilsErrors::ENotRepresentable);
  }
  // IsWindows1252Char judges one QChar; of these two nearby dashes, only the second has a byte.
  EXPECT_FALSE(IsWindows1252Char(QChar(0x2010)));
  EXPECT_TRUE(IsWindows1252Char(QChar(0x2013)));
}

// The directory keeps its trailing slash, and the name is everything after the last slash. Without
// a slash the directory is empty, a path ending in a slash has an empty name, and blanks stay as
// they are.
TEST(FileNameParts, SplitAtTheLastSlash) {
  const struct {
    const char *Path, *Directory, *Name;
  } cases[] = {
      {"/opt/tools/app", "/opt/tools/", "app"},
      {"app", "", "app"},
      {"/app", "/", "app"},
      {"dir/", "dir/", ""},
      {"a/b c/d e.sh", "a/b c/", "d e.sh"},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(ExtractFilePath(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Directory));
    EXPECT_EQ(ExtractFileName(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Name));
  }
}

} // namespace

namespace {

// Text is the input and Shown the expected escaped form in UTF-8.
struct TVisibleCase {
  const char *Name;
  QString Text;
  const char *Shown;
};

class VisibleControlCharactersTest : public testing::TestWithParam<TVisibleCase> {};

TEST_P(VisibleControlCharactersTest, WritesControlsOutAndKeepsTheRest) {
  const TVisibleCase &c = GetParam();
  EXPECT_EQ(VisibleControlCharacters(c.Text), QString::fromUtf8(c.Shown));
}

const TVisibleCase VisibleCases[] = {
    {"PlainTextAndUmlautsUnchanged", QStringLiteral("Lärm über 20 °C"), "Lärm über 20 °C"},
    {"MarkupIsNotAControl", QStringLiteral("<b>Warm</b>"), "<b>Warm</b>"},
    {"NewlineReturnTab", QStringLiteral("a\nb\rc\td"), "a\\nb\\rc\\td"},
    {"TerminalTitleEscape", QStringLiteral("\x1b]0;boom\x07"), "\\x1b]0;boom\\x07"},
    {"NulAndDelete", QString(QChar(0)) + QStringLiteral("x\x7f"), "\\x00x\\x7f"},
    {"C1ControlSequenceIntroducer", QString(QChar(0x9B)) + QStringLiteral("2J"), "\\x9b2J"},
    {"BidiOverrideAndLineSeparator", QString(QChar(0x202E)) + QStringLiteral("txt") + QChar(0x2028),
     "\\u202etxt\\u2028"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VisibleControlCharactersTest, testing::ValuesIn(VisibleCases),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
