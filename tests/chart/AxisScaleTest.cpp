/*
 * Tests the axis helpers that place grid lines, map values to pixels and back, format label texts
 * and thin crowded labels. Grid lines come from AddGridLines on an axis whose Min and Max are set
 * first. The pixel tests set PixelStart and PixelEnd and call UpdateScale before ValueToPixel or
 * PixelToValue. The thinning fixture positions every line with ValueToPixel before ThinLabels. The
 * label tests switch the default locale to German and restore C afterwards.
 */
#include "chart/AxisScale.h"

#include "chart/ChartData.h"
#include "support/DateTime.h"
#include "support/Format.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One row of the parameterised grid test: the axis range and step with the divisors passed to
// AddGridLines, then the expected line count and the values of the first and last line.
struct TGridCase {
  const char *Name;
  double Min;
  double Max;
  double Step;
  std::vector<int> Divisors;
  // Expected number of lines; the test reads the line at Count - 1, so every case needs at least
  // one.
  int Count;
  double First;
  double Last;
};

class AddGridLinesTest : public testing::TestWithParam<TGridCase> {};

// Only the count and the two ends are checked, within 1e-12, because each line is a computed
// multiple of the step rather than a literal.
TEST_P(AddGridLinesTest, CoversTheRangeWithMultiplesOfTheStep) {
  const TGridCase &c = GetParam();
  TChartData data;
  TChartAxis &axis = data.YAxis();
  axis.SetMin(c.Min);
  axis.SetMax(c.Max);
  axis.AddGridLines(c.Divisors, c.Step);
  ASSERT_EQ(axis.GridLines().Count(), c.Count);
  EXPECT_NEAR(axis.GridLines()[0]->Value(), c.First, 1e-12);
  EXPECT_NEAR(axis.GridLines()[c.Count - 1]->Value(), c.Last, 1e-12);
}

// FirstMultipleAboveAFractionalMin starts at the first multiple of 0.25 not below 0.3, which is
// 0.5, and ends at 1.5, giving 0.5, 0.75, 1, 1.25 and 1.5. LineExactlyAtMax includes both ends, so
// 4 / 0.25 + 1 = 17 lines. ResistanceRange gives 100000 / 2500 + 1 = 41.
const TGridCase GridCases[] = {
    {"TemperatureRange", -20, 60, 1, {5, 10, 20}, 81, -20, 60},
    {"FirstMultipleAboveAFractionalMin", 0.3, 1.6, 0.25, {}, 5, 0.5, 1.5},
    {"NegativeFractionalMin", -0.3, 0.3, 0.25, {}, 3, -0.25, 0.25},
    {"LineExactlyAtMax", 0, 4, 0.25, {2, 4, 8}, 17, 0, 4},
    {"ResistanceRange", 0, 100000, 2500, {2, 4, 8}, 41, 0, 100000},
};

// The name generator uses each case's Name, so a failure reads as
// Ranges/AddGridLinesTest.TemperatureRange.
INSTANTIATE_TEST_SUITE_P(Ranges, AddGridLinesTest, testing::ValuesIn(GridCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// With Max 60 and step 1, index equals value. A value divisible by several divisors takes the
// level of the last one in the list, counted from 1: 20 is level 3, 30 is level 2, 5 is level 1,
// and 7, divisible by none, is level 0.
TEST(AddGridLines, LevelsComeFromTheLastMatchingDivisor) {
  TChartData data;
  TChartAxis &axis = data.XAxis();
  axis.SetMax(60);
  axis.AddGridLines({5, 10, 20}, 1);
  ASSERT_EQ(axis.GridLines().Count(), 61);
  const auto level = [&axis](int value) { return axis.GridLines()[value]->Level(); };
  for (int v : {0, 20, 40, 60})
    EXPECT_EQ(level(v), 3) << v;
  for (int v : {10, 30, 50})
    EXPECT_EQ(level(v), 2) << v;
  for (int v : {5, 15, 25, 55})
    EXPECT_EQ(level(v), 1) << v;
  for (int v : {1, 7, 59})
    EXPECT_EQ(level(v), 0) << v;
}

// Index i holds -20 + i, so divisibility is checked on negative multiples in the same way: -15 is
// divisible by 5 only.
TEST(AddGridLines, NegativeMultiplesGetLevelsToo) {
  TChartData data;
  TChartAxis &axis = data.YAxis();
  axis.SetMin(-20);
  axis.SetMax(0);
  axis.AddGridLines({5, 10, 20}, 1);
  EXPECT_EQ(axis.GridLines()[0]->Level(), 3);  // -20
  EXPECT_EQ(axis.GridLines()[5]->Level(), 1);  // -15
  EXPECT_EQ(axis.GridLines()[10]->Level(), 2); // -10
  EXPECT_EQ(axis.GridLines()[3]->Level(), 0);  // -17
}

// TDateTime counts days, so one second is 1 / SecsPerDay. From 10:00:07.4 the first line is
// 10:00:08 and the last is 10:01:07, just below Max at 10:01:07.4, giving 60 lines. Levels are
// counted in seconds.
TEST(AddGridLines, ATimeAxisStartsAtTheNextWholeSecond) {
  TChartData data;
  TChartAxis &axis = data.XAxis();
  const TDateTime min = 45000 + (10 * 3600 + 7.4) / SecsPerDay; // 10:00:07.4
  axis.SetMin(min);
  axis.SetMax(min + 60 / SecsPerDay);
  axis.AddGridLines({5, 10}, 1 / SecsPerDay);
  ASSERT_EQ(axis.GridLines().Count(), 60);
  const QLocale c(QLocale::C);
  EXPECT_EQ(FormatTime(QStringLiteral("h:nn:ss"), axis.GridLines()[0]->Value(), c),
            QStringLiteral("10:00:08"));
  EXPECT_EQ(FormatTime(QStringLiteral("h:nn:ss"), axis.GridLines()[59]->Value(), c),
            QStringLiteral("10:01:07"));
  // 10:00:10 is a multiple of ten seconds.
  EXPECT_EQ(axis.GridLines()[2]->Level(), 2);
}

TEST(AddGridLines, KeepsExistingLinesAndAnnouncesOnce) {
  TChartData data;
  TChartAxis &axis = data.XAxis();
  axis.GridLines().Add()->SetValue(33);
  int changing = 0;
  int changed = 0;
  data.OnChanging = [&changing](TChartData *) { ++changing; };
  data.OnChanged = [&changed](TChartData *) { ++changed; };
  axis.AddGridLines({}, 10);
  EXPECT_EQ(axis.GridLines().Count(), 12);
  EXPECT_EQ(axis.GridLines()[0]->Value(), 33);
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
}

// A step of zero, a negative step, NaN, or a step so small that the range needs about 10^11 lines
// adds nothing. With the divisors 0 and 50, the line at 0 gets level 2 from 50's place in the
// list, and 10 gets level 0.
TEST(AddGridLines, RefusesStepsThatWouldNeverEnd) {
  TChartData data;
  TChartAxis &axis = data.XAxis();
  axis.AddGridLines({5}, 0);
  axis.AddGridLines({5}, -1);
  axis.AddGridLines({5}, std::nan(""));
  axis.AddGridLines({5}, 1e-9); // 10^11 lines
  EXPECT_EQ(axis.GridLines().Count(), 0);
  // A divisor of 0 divides nothing instead of faulting.
  axis.AddGridLines({0, 50}, 10);
  EXPECT_EQ(axis.GridLines().Count(), 11);
  EXPECT_EQ(axis.GridLines()[0]->Level(), 2);
  EXPECT_EQ(axis.GridLines()[1]->Level(), 0);
}

// An axis laid out by hand: values 0 .. 100 on the pixels 10 .. 389.
class PixelTest : public testing::Test {
protected:
  // UpdateScale stores Layout.Scale, which the pixel conversions read, so it must follow any
  // change to the pixels or the range.
  PixelTest() {
    Axis.Layout.PixelStart = 10;
    Axis.Layout.PixelEnd = 389;
    UpdateScale(Axis);
  }
  TChartData Data;
  TChartAxis &Axis = Data.XAxis();
};

// The scale is (389 - 10) / (100 - 0) = 3.79. For 99.99 this gives 10 + 378.96 = 388.96, which
// rounds to 389.
TEST_F(PixelTest, MaxMapsToPixelEndExactly) {
  EXPECT_DOUBLE_EQ(Axis.Layout.Scale, 3.79);
  EXPECT_EQ(ValueToPixel(Axis, 100), 389);
  EXPECT_EQ(ValueToPixel(Axis, 0), 10);
  // Just below Max goes through the scale.
  EXPECT_EQ(ValueToPixel(Axis, 99.99), 389);
}

// With 200 pixels over 0 to 100 the scale is 2, so values ending in .25 or .75 land on half
// pixels. Halves go to the even integer, -0.5 included, while 0.3 gives 0.6 and rounds to 1.
TEST_F(PixelTest, HalvesRoundToTheEvenNeighbour) {
  Axis.Layout.PixelStart = 0;
  Axis.Layout.PixelEnd = 200; // two pixels a unit: odd half pixels at x.25, x.75
  UpdateScale(Axis);
  EXPECT_EQ(ValueToPixel(Axis, 0.25), 0);  // 0.5 -> 0
  EXPECT_EQ(ValueToPixel(Axis, 0.75), 2);  // 1.5 -> 2
  EXPECT_EQ(ValueToPixel(Axis, 1.25), 2);  // 2.5 -> 2
  EXPECT_EQ(ValueToPixel(Axis, -0.25), 0); // -0.5 -> 0
  EXPECT_EQ(ValueToPixel(Axis, -0.75), -2);
  EXPECT_EQ(ValueToPixel(Axis, 0.3), 1);
}

// PixelStart lies below PixelEnd on screen, so the scale is (10 - 289) / 80 = -3.4875, and larger
// values map to smaller y.
TEST_F(PixelTest, TheVerticalAxisRunsUpward) {
  TChartAxis &y = Data.YAxis();
  y.SetMin(-20);
  y.SetMax(60);
  y.Layout.PixelStart = 289; // Min at the bottom
  y.Layout.PixelEnd = 10;
  UpdateScale(y);
  EXPECT_LT(y.Layout.Scale, 0);
  EXPECT_EQ(ValueToPixel(y, -20), 289);
  EXPECT_EQ(ValueToPixel(y, 60), 10);
  EXPECT_DOUBLE_EQ(PixelToValue(y, 289), -20);
  EXPECT_NEAR(PixelToValue(y, 10), 60, 1e-12);
}

// Pixel 200 is 190 pixels past PixelStart, hence 190 / 3.79. The loop checks that every 17th pixel
// survives the round trip through ValueToPixel.
TEST_F(PixelTest, PixelToValueInvertsTheScale) {
  EXPECT_DOUBLE_EQ(PixelToValue(Axis, 10), 0);
  EXPECT_NEAR(PixelToValue(Axis, 389), 100, 1e-12);
  EXPECT_NEAR(PixelToValue(Axis, 200), 190 / 3.79, 1e-12);
  for (int pixel = 10; pixel <= 389; pixel += 17)
    EXPECT_EQ(ValueToPixel(Axis, PixelToValue(Axis, pixel)), pixel);
}

// With Min equal to Max the scale divides by zero. A value at Max still maps to PixelEnd, any
// other value is clamped to 1000000000, and RoundPixel turns NaN into 0 and clamps huge values to
// ±1000000000.
TEST_F(PixelTest, AnEmptyRangeGivesNoWildPixels) {
  Axis.SetMax(0);
  UpdateScale(Axis); // 379 / 0
  EXPECT_EQ(ValueToPixel(Axis, 0), 389);
  EXPECT_EQ(ValueToPixel(Axis, 1), 1000000000);
  EXPECT_EQ(RoundPixel(std::nan("")), 0);
  EXPECT_EQ(RoundPixel(-1e300), -1000000000);
}

class LabelTextTest : public testing::Test {
protected:
  // The German default locale makes the decimal comma show; the destructor restores C so later
  // tests are unaffected.
  LabelTextTest() { QLocale::setDefault(QLocale(QLocale::German)); }
  ~LabelTextTest() override { QLocale::setDefault(QLocale::c()); }
};

// The format "0" turns -2.5 into -3, rounding the half away from zero, unlike the pixel rounding.
// For lkText the value and formats are ignored and the given text is returned.
TEST_F(LabelTextTest, FormatsByKindInTheLocale) {
  EXPECT_EQ(FormatLabel(lkNumber, -2.5, QStringLiteral("0"), {}, {}), QStringLiteral("-3"));
  EXPECT_EQ(FormatLabel(lkNumber, 21.34, QStringLiteral("0.0"), {}, {}), QStringLiteral("21,3"));
  EXPECT_EQ(FormatLabel(lkNumber, 0.25, QStringLiteral("0.00"), {}, {}), QStringLiteral("0,25"));
  // The date part is ignored.
  const TDateTime t = 45123 + (9 * 3600 + 5 * 60 + 3) / SecsPerDay;
  EXPECT_EQ(FormatLabel(lkDateTime, t, {}, QStringLiteral("h:nn:ss"), {}),
            QStringLiteral("9:05:03"));
  EXPECT_EQ(FormatLabel(lkText, 1, QStringLiteral("0"), {}, QStringLiteral("geschl.")),
            QStringLiteral("geschl."));
}

// MakeLabelTexts fills Layout.LabelString: a number line uses the axis's NumberFormat, and a text
// line uses its own LabelText.
TEST_F(LabelTextTest, OnlyVisibleLinesGetTexts) {
  TChartData data;
  TChartAxis &axis = data.YAxis();
  axis.SetNumberFormat(QStringLiteral("0.00"));
  axis.GridLines().Add()->SetValue(1.5);
  TChartGridLine *text = axis.GridLines().Add();
  text->SetLabelKind(lkText);
  text->SetLabelText(QStringLiteral("offen"));
  MakeLabelTexts(axis);
  EXPECT_EQ(axis.GridLines()[0]->Layout.LabelString, QStringLiteral("1,50"));
  EXPECT_EQ(text->Layout.LabelString, QStringLiteral("offen"));
}

// The X axis of the one-minute view: a line every second, levels at 5 and 10 seconds.
class ThinningTest : public testing::Test {
protected:
  // The range is 0 to 60 with a line each second: level 1 at multiples of 5, level 2 at multiples
  // of 10, and a label distance of 70 pixels.
  ThinningTest() {
    Axis.SetMax(60);
    Axis.SetLabelDistance(70);
    Axis.AddGridLines({5, 10}, 1);
  }
  // The steps follow the order thinning depends on: scale first, then each line's pixel position,
  // then ThinLabels.
  void LayOut(int width) {
    Axis.Layout.PixelStart = 0;
    Axis.Layout.PixelEnd = width;
    UpdateScale(Axis);
    Axis.GridLines().ForEach(
        [this](TChartGridLine *l) { l->Layout.Position = ValueToPixel(Axis, l->Value()); });
    ThinLabels(Axis);
  }
  std::vector<double> Shown() const {
    std::vector<double> values;
    Axis.GridLines().ForEach([&values](TChartGridLine *l) {
      if (l->Layout.Shown)
        values.push_back(l->Value());
    });
    return values;
  }

  TChartData Data;
  TChartAxis &Axis = Data.XAxis();
};

// At 600 pixels ten seconds span 100 pixels, more than 70, while five seconds span only 50, so
// only the level-2 lines are shown.
TEST_F(ThinningTest, SixHundredPixelsShowEveryTenSeconds) {
  LayOut(600);
  EXPECT_EQ(Shown(), (std::vector<double>{0, 10, 20, 30, 40, 50, 60}));
}

// At 1600 pixels five seconds span about 133 pixels, enough for level 1, while one second is about
// 27 pixels, so level 0 stays hidden.
TEST_F(ThinningTest, SixteenHundredPixelsAddTheFiveSecondLines) {
  LayOut(1600);
  std::vector<double> expected;
  for (int v = 0; v <= 60; v += 5)
    expected.push_back(v);
  EXPECT_EQ(Shown(), expected);
}

// Both lines are level 0 and only about one pixel apart, yet both are shown.
TEST_F(ThinningTest, LinesOfOneLevelAreAllShownHoweverClose) {
  Axis.GridLines().Clear();
  Axis.GridLines().Add()->SetValue(30);
  Axis.GridLines().Add()->SetValue(30.1);
  LayOut(600);
  EXPECT_EQ(Shown(), (std::vector<double>{30, 30.1}));
}

// The line at 70 lies beyond Max 60 and is not shown despite its level of 9.
TEST_F(ThinningTest, LinesOutsideTheRangeAreNeverShown) {
  TChartGridLine *outside = Axis.GridLines().Add();
  outside->SetValue(70);
  outside->SetLevel(9);
  LayOut(600);
  EXPECT_FALSE(outside->Layout.Shown);
  // The highest level shows nothing in range, so the ten-second lines meet no shown line.
  EXPECT_EQ(Shown(), (std::vector<double>{0, 10, 20, 30, 40, 50, 60}));
}

// The line at 30 is added while grid lines are set invisible, and it stays hidden after visibility
// is turned back on. The line at 31, ten pixels away, is still shown, so the hidden line does not
// crowd it out.
TEST_F(ThinningTest, InvisibleLinesNeitherShowNorCrowdOthers) {
  Axis.GridLines().Clear();
  Data.XAxis().SetProperties([this] {
    TChartAxisProperties p = Axis.Properties();
    p.GridLine.Visible = false;
    return p;
  }());
  TChartGridLine *hidden = Axis.GridLines().Add();
  hidden->SetValue(30);
  hidden->SetLevel(1);
  Data.XAxis().SetProperties([this] {
    TChartAxisProperties p = Axis.Properties();
    p.GridLine.Visible = true;
    return p;
  }());
  TChartGridLine *close = Axis.GridLines().Add();
  close->SetValue(31);
  LayOut(600);
  EXPECT_FALSE(hidden->Layout.Shown);
  EXPECT_TRUE(close->Layout.Shown);
}

// Levels two billion above and below zero must not be stepped through one by one; both lines are
// still shown.
TEST_F(ThinningTest, FarApartLevelsDoNotCostALoopEach) {
  Axis.GridLines().Clear();
  TChartGridLine *a = Axis.GridLines().Add();
  a->SetValue(10);
  a->SetLevel(2000000000);
  TChartGridLine *b = Axis.GridLines().Add();
  b->SetValue(50);
  b->SetLevel(-2000000000);
  LayOut(600);
  EXPECT_EQ(Shown(), (std::vector<double>{10, 50}));
}

} // namespace
