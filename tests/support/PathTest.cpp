/*
 * Tests for SplitPathList, which splits on ':', drops empty pieces and keeps blanks, and for the
 * shared TPaths returned by Paths(). TPaths reads PATH only when Refresh is called and raises
 * EInvalidIndex for an index outside the list. The fixture saves PATH and puts it back.
 */
#include "support/Path.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(SplitPathList, DropsEmptyPiecesAndKeepsOrderAndBlanks) {
  const struct {
    const char *Name;
    const char *Value;
    QStringList Expected;
  } cases[] = {
      {"Empty", "", {}},
      {"One", "/usr/bin", {QStringLiteral("/usr/bin")}},
      {"Order", "/b:/a", {QStringLiteral("/b"), QStringLiteral("/a")}},
      {"EmptyPieces", ":/a::/b:", {QStringLiteral("/a"), QStringLiteral("/b")}},
      {"OnlySeparators", ":::", {}},
      {"BlanksKept", " /a : /b", {QStringLiteral(" /a "), QStringLiteral(" /b")}},
      {"BlankPieceIsNotEmpty",
       "/a: :/b",
       {QStringLiteral("/a"), QStringLiteral(" "), QStringLiteral("/b")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SplitPathList(QString::fromUtf8(c.Value)), c.Expected);
  }
}

// Restores PATH after a test changes it.
class PathsTest : public testing::Test {
protected:
  void SetUp() override {
    // An unset PATH is recorded as no value, so TearDown unsets it again instead of leaving it
    // empty.
    if (qEnvironmentVariableIsSet("PATH"))
      FSaved = qgetenv("PATH");
  }
  void TearDown() override {
    if (FSaved)
      qputenv("PATH", *FSaved);
    else
      qunsetenv("PATH");
    // Paths() returns the same object every time, so it is refreshed after PATH is restored;
    // otherwise later tests would see this test's list.
    Paths().Refresh();
  }

private:
  std::optional<QByteArray> FSaved;
};

TEST_F(PathsTest, RefreshReadsTheEnvironmentAgain) {
  // The empty piece between "::" is dropped, leaving two entries.
  qputenv("PATH", "/first::/second");
  TPaths &paths = Paths();
  paths.Refresh();
  ASSERT_EQ(paths.Count(), 2);
  EXPECT_EQ(paths[0], QStringLiteral("/first"));
  EXPECT_EQ(paths.Items(1), QStringLiteral("/second"));

  qputenv("PATH", "/third");
  // Changing the environment alone does not change the list.
  EXPECT_EQ(paths.Count(), 2) << "read only on request";
  paths.Refresh();
  ASSERT_EQ(paths.Count(), 1);
  EXPECT_EQ(paths[0], QStringLiteral("/third"));
  EXPECT_EQ(&Paths(), &paths);
}

TEST_F(PathsTest, MissingVariableGivesAnEmptyList) {
  qunsetenv("PATH");
  Paths().Refresh();
  EXPECT_EQ(Paths().Count(), 0);
}

TEST_F(PathsTest, IndexOutsideTheListRaises) {
  qputenv("PATH", "/a:/b");
  Paths().Refresh();
  // With two entries only 0 and 1 are valid, so -1, 2 and 100 each must raise.
  for (const int index : {-1, 2, 100}) {
    SCOPED_TRACE(index);
    try {
      Paths().Items(index);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidIndex &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Es wurde ein ungültiger Index angegeben."));
    }
  }
}

} // namespace
