/*
 * Tests how chart data and its notifying collections announce changes. Any change made outside an
 * update block fires OnChanging and then OnChanged once, always with the chart as sender.
 * BeginUpdate and EndUpdate collapse a run of changes into one pair, sent at the outermost
 * EndUpdate. Setting a value that is already held announces nothing. Collections are checked for
 * the order in which they announce and free items, for their index bounds, and for silent
 * destruction. The last tests pin the defaults that new axes, grid lines, cursors and curves start
 * with.
 */
#include "chart/ChartData.h"
#include "chart/NotifyingCollection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts the announcements of a chart data.
class ChartDataTest : public testing::Test {
protected:
  // Each handler records its sender and counts itself, and OnChanged also records
  // CursorsOnlyChanged() as it reads during that announcement, so tests can see the flag of each
  // separate announcement.
  ChartDataTest() {
    Data.OnChanging = [this](TChartData *sender) {
      Senders.push_back(sender);
      ++Changing;
    };
    Data.OnChanged = [this](TChartData *sender) {
      Senders.push_back(sender);
      ++Changed;
      CursorsOnly.push_back(sender->CursorsOnlyChanged());
    };
  }
  // Senders is left alone here, so it keeps every sender since construction; only the counters and
  // the flag list restart.
  void Reset() {
    Changing = 0;
    Changed = 0;
    CursorsOnly.clear();
  }

  TChartData Data;
  int Changing = 0;
  int Changed = 0;
  std::vector<bool> CursorsOnly;
  std::vector<TChartData *> Senders;
};

// Counting each call as one pair: curve Add 1, point Add 2, SetY 3, SetMax 4, grid line Add 5,
// SetLevel 6, cursor Add 7, SetXValue 8. That gives 16 handler calls, all with &Data as sender,
// even when the change starts in a nested collection.
TEST_F(ChartDataTest, EveryChangeOutsideABlockIsAnnouncedOnce) {
  TChartCurve *curve = Data.Curves().Add();
  EXPECT_EQ(Changing, 1);
  EXPECT_EQ(Changed, 1);
  TChartCurvePoint *point = curve->Points().Add();
  point->SetY(3);
  Data.XAxis().SetMax(50);
  Data.YAxis().GridLines().Add()->SetLevel(2);
  Data.Cursors().Add()->SetXValue(4);
  EXPECT_EQ(Changing, 8);
  EXPECT_EQ(Changed, 8);
  EXPECT_EQ(Senders, std::vector<TChartData *>(16, &Data));
}

// Every setter below is handed the value the object already has: the values given at creation, the
// axis and grid-line defaults, or the cursor defaults the cursor was built from.
TEST_F(ChartDataTest, SettingTheCurrentValueAnnouncesNothing) {
  TChartCurve *curve = Data.Curves().Add();
  TChartCurvePoint *point = curve->Points().Add(1, 2);
  TChartGridLine *line = Data.XAxis().GridLines().Add();
  line->SetLabelText(QStringLiteral("offen"));
  TChartCursor *cursor = Data.Cursors().Add();
  // The setup itself announced changes; the counters restart so that only the re-sets below are
  // counted.
  Reset();

  point->SetX(1);
  point->SetY(2);
  curve->SetColor(clRed);
  Data.XAxis().SetMin(0);
  Data.XAxis().SetMax(100);
  Data.XAxis().SetLabelKind(lkNumber);
  Data.XAxis().SetNumberFormat(QStringLiteral("0.0"));
  line->SetLabelText(QString::fromUtf8("offen")); // another string, same text
  cursor->SetBoxCorner(ccLowerRight);
  cursor->SetLook(Data.CursorDefaults);
  Data.SetMargin(10);
  EXPECT_EQ(Changing, 0);
  EXPECT_EQ(Changed, 0);
}

// Inside a block, OnChanging fires at the first real change, and OnChanged is held back until
// EndUpdate.
TEST_F(ChartDataTest, TenAdditionsInOneBlockAreOneAnnouncement) {
  TChartCurve *curve = Data.Curves().Add();
  Reset();
  Data.BeginUpdate();
  for (int i = 0; i < 10; ++i)
    curve->Points().Add(i, i);
  EXPECT_EQ(Changing, 1);
  EXPECT_EQ(Changed, 0);
  Data.EndUpdate();
  EXPECT_EQ(Changing, 1);
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(curve->Points().Count(), 10);
}

// The inner EndUpdate only lowers the count. Changes from both levels are announced as one pair
// when the count returns to 0.
TEST_F(ChartDataTest, NestedBlocksAnnounceAtTheOutermostEnd) {
  Data.BeginUpdate();
  Data.BeginUpdate();
  Data.XAxis().SetMax(10);
  Data.EndUpdate();
  EXPECT_EQ(Changed, 0);
  Data.YAxis().SetMax(10);
  Data.EndUpdate();
  EXPECT_EQ(Changing, 1);
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(Data.UpdateCount(), 0);
}

// 100 is already the axis maximum, so the block records no change and EndUpdate stays silent.
TEST_F(ChartDataTest, ABlockWithoutChangesAnnouncesNothing) {
  Data.BeginUpdate();
  Data.XAxis().SetMax(100);
  Data.EndUpdate();
  EXPECT_EQ(Changing, 0);
  EXPECT_EQ(Changed, 0);
}

// An EndUpdate with the count already at 0 leaves it at 0 instead of going negative, so the next
// change is still announced.
TEST_F(ChartDataTest, AnUnbalancedEndUpdateDoesNotSilenceTheChart) {
  Data.EndUpdate();
  EXPECT_EQ(Data.UpdateCount(), 0);
  Data.XAxis().SetMax(5);
  EXPECT_EQ(Changed, 1);
}

// Clear on an empty list announces nothing; on a full list it sends one pair for all 500 items.
TEST_F(ChartDataTest, ClearingAnnouncesOnceAndOnlyWhenThereIsSomethingToClear) {
  TChartCurve *curve = Data.Curves().Add();
  Reset();
  curve->Points().Clear();
  EXPECT_EQ(Changing, 0);
  EXPECT_EQ(Changed, 0);

  // The block keeps the 500 additions from sending 500 pairs before the counters restart.
  Data.BeginUpdate();
  for (int i = 0; i < 500; ++i)
    curve->Points().Add(i, i);
  Data.EndUpdate();
  Reset();
  curve->Points().Clear();
  EXPECT_EQ(Changing, 1);
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(curve->Points().Count(), 0);
}

// Delete takes an index, and the items after it move down, so second goes from index 1 to 0.
TEST_F(ChartDataTest, FreeingAnItemTakesItOutAndAnnouncesIt) {
  TChartCursor *first = Data.Cursors().Add();
  TChartCursor *second = Data.Cursors().Add();
  Reset();
  Data.Cursors().Delete(first->Index());
  EXPECT_EQ(Changing, 1);
  EXPECT_EQ(Changed, 1);
  ASSERT_EQ(Data.Cursors().Count(), 1);
  EXPECT_EQ(Data.Cursors()[0], second);
  EXPECT_EQ(second->Index(), 0);
}

// The four announcements are: the cursor Add (true), SetXValue (true), the block that also moved
// the axis (false), and the block with only a cursor change (true). Adding a cursor counts as a
// cursor-only change.
TEST_F(ChartDataTest, TellsWhetherOnlyTheCursorsChanged) {
  TChartCursor *cursor = Data.Cursors().Add();
  cursor->SetXValue(3);
  Data.BeginUpdate();
  cursor->SetYValue(3);
  Data.XAxis().SetMax(30);
  Data.EndUpdate();
  Data.BeginUpdate();
  cursor->SetYValue(4);
  Data.EndUpdate();
  EXPECT_EQ(CursorsOnly, (std::vector<bool>{true, true, false, true}));
}

// The axis change gives false. Inside that announcement the handler's own block moves the cursor,
// and the nested OnChanged reads true. After it returns, the outer announcement reads false again.
// The size check keeps the nested call from opening another block.
TEST_F(ChartDataTest, AHandlerMayChangeTheCursorsWhileAChangeIsAnnounced) {
  TChartCursor *cursor = Data.Cursors().Add();
  std::vector<bool> seen;
  Data.OnChanged = [&](TChartData *sender) {
    seen.push_back(sender->CursorsOnlyChanged());
    if (seen.size() == 1) {
      sender->BeginUpdate();
      cursor->SetXValue(cursor->XValue() + 1);
      sender->EndUpdate();
      seen.push_back(sender->CursorsOnlyChanged()); // back to the outer announcement
    }
  };
  Data.XAxis().SetMax(30);
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

// Handlers that look at the items while one is added or freed (as the control does when it
// lays the chart out) meet only whole objects; the sanitizer build checks the object types.
TEST_F(ChartDataTest, HandlersMeetOnlyWholeItems) {
  // The handler walks the points during every announcement of Add, Delete and Clear. A positive
  // sum only shows that it did see points.
  TChartCurve *curve = Data.Curves().Add();
  double seen = 0;
  const auto look = [&seen, curve](TChartData *) {
    curve->Points().ForEach([&seen](TChartCurvePoint *p) { seen += p->X() + p->Y(); });
  };
  Data.OnChanging = look;
  Data.OnChanged = look;
  TChartCurvePoint *point = curve->Points().Add(1, 2);
  curve->Points().Add(3, 4);
  curve->Points().Delete(point->Index());
  curve->Points().Clear();
  EXPECT_GT(seen, 0);
}

// Moving c to index 0 shifts a and b up one place and announces once. Moving it to where it
// already is announces nothing. With 3 items, 3 is out of range for SetIndex, and -1 and 3 are out
// of range for Items.
TEST(NotifyingCollection, MovingAnItemWithinItsCollection) {
  TChartData data;
  TChartCurve *curve = data.Curves().Add();
  TChartCurvePoints &points = curve->Points();
  TChartCurvePoint *a = points.Add(1, 0);
  TChartCurvePoint *b = points.Add(2, 0);
  TChartCurvePoint *c = points.Add(3, 0);
  int changed = 0;
  data.OnChanged = [&changed](TChartData *) { ++changed; };

  c->SetIndex(0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(points[0], c);
  EXPECT_EQ(points[1], a);
  EXPECT_EQ(points[2], b);
  c->SetIndex(0);
  EXPECT_EQ(changed, 1);
  EXPECT_THROW(c->SetIndex(3), EInvalidIndex);
  EXPECT_THROW(points.Items(-1), EInvalidIndex);
  EXPECT_THROW(points.Items(3), EInvalidIndex);
}

// The collection's own handlers take the collection as sender. ChangedInUpdate is false when a
// block opens and true after the first change in it, and an item's setter counts toward the same
// block. After EndUpdate, a single item change fires both handlers again.
TEST(NotifyingCollection, UpdateRulesOfTheCollectionItself) {
  TChartData data;
  TChartCursors &cursors = data.Cursors();
  int changing = 0;
  int changed = 0;
  cursors.OnChanging = [&changing](TNotifyingCollection *) { ++changing; };
  cursors.OnChanged = [&changed](TNotifyingCollection *) { ++changed; };

  cursors.BeginUpdate();
  EXPECT_FALSE(cursors.ChangedInUpdate());
  cursors.Add();
  cursors.Add()->SetYValue(1);
  EXPECT_TRUE(cursors.ChangedInUpdate());
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 0);
  cursors.EndUpdate();
  EXPECT_EQ(changed, 1);

  cursors.Items(0)->SetXValue(7);
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
}

// An item that writes its end into the log its collection's announcements go to.
class TLoggedItem : public TNotifyingCollectionItem {
public:
  // Keeps a reference to the log, so the log must outlive every item.
  TLoggedItem(std::vector<std::string> &log, std::string name)
      : FLog(log), FName(std::move(name)) {}
  // Logging in the destructor shows where, relative to the announcements, the item is actually
  // freed.
  ~TLoggedItem() override { FLog.push_back("freed " + FName); }
  const std::string &Name() const { return FName; }

private:
  std::vector<std::string> &FLog;
  std::string FName;
};

// Logs each announcement with the number of items the handler finds.
class TLoggedItems : public TNotifyingCollectionOf<TLoggedItem> {
public:
  // Each entry carries Count() at the moment of the announcement, so the log shows whether the
  // item was already out of the list.
  explicit TLoggedItems(std::vector<std::string> &log) : FLog(log) {
    OnChanging = [this](TNotifyingCollection *) {
      FLog.push_back("changing " + std::to_string(Count()));
    };
    OnChanged = [this](TNotifyingCollection *) {
      FLog.push_back("changed " + std::to_string(Count()));
    };
  }
  // Insert takes ownership of the new item and hands back a raw pointer to it.
  TLoggedItem *Add(const std::string &name) {
    return Insert(std::make_unique<TLoggedItem>(FLog, name));
  }

private:
  std::vector<std::string> &FLog;
};

// Delete announces while the item is still counted (3), takes it out before OnChanged (2), and
// frees it only after OnChanged. The item after it gets the freed index.
TEST(NotifyingCollection, FreesAnItemOnlyAfterAnnouncingItsRemoval) {
  std::vector<std::string> log;
  TLoggedItems items(log);
  items.Add("a");
  TLoggedItem *b = items.Add("b");
  items.Add("c");
  log.clear();

  items.Delete(b->Index());
  EXPECT_EQ(log, (std::vector<std::string>{"changing 3", "changed 2", "freed b"}));
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items[0]->Name(), "a");
  EXPECT_EQ(items[1]->Name(), "c");
  EXPECT_EQ(items[1]->Index(), 1);

  log.clear();
  items.Clear();
  // Clear differs from Delete: it frees the items last first, before OnChanged, which then finds 0
  // items.
  EXPECT_EQ(log, (std::vector<std::string>{"changing 2", "freed c", "freed a", "changed 0"}));
}

// DeleteFirst(0) is a no-op with no announcement. DeleteFirst(2) removes a and b with one pair of
// announcements and frees them front first after OnChanged. c is renumbered to index 0.
TEST(NotifyingCollection, DeletingTheFirstItemsIsOneChange) {
  std::vector<std::string> log;
  TLoggedItems items(log);
  items.Add("a");
  items.Add("b");
  items.Add("c");
  log.clear();

  items.DeleteFirst(0);
  EXPECT_TRUE(log.empty());
  items.DeleteFirst(2);
  EXPECT_EQ(log, (std::vector<std::string>{"changing 3", "changed 1", "freed a", "freed b"}));
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items[0]->Name(), "c");
  EXPECT_EQ(items[0]->Index(), 0);
}

// With one item, -1 and 1 are bad indexes for Delete, and -1 and 2 are bad counts for DeleteFirst.
// Each one throws before any announcement and leaves the item in place.
TEST(NotifyingCollection, DeletingOutsideTheItemsRaisesAndChangesNothing) {
  std::vector<std::string> log;
  TLoggedItems items(log);
  items.Add("a");
  log.clear();
  for (const int index : {-1, 1}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(items.Delete(index), EInvalidIndex);
    EXPECT_EQ(items.Count(), 1);
    EXPECT_TRUE(log.empty());
  }
  for (const int count : {-1, 2}) {
    SCOPED_TRACE(count);
    EXPECT_THROW(items.DeleteFirst(count), EInvalidIndex);
    EXPECT_EQ(items.Count(), 1);
    EXPECT_TRUE(log.empty());
  }
}

// The collection's destructor frees the items without calling either handler. The test leaves
// their order open.
TEST(NotifyingCollection, FreesItsItemsSilentlyWhenItGoesAway) {
  std::vector<std::string> log;
  {
    TLoggedItems items(log);
    items.Add("a");
    items.Add("b");
    log.clear();
  }
  EXPECT_THAT(log, testing::UnorderedElementsAre("freed a", "freed b"));
}

// New objects must hold exactly these values. The SettingTheCurrentValueAnnouncesNothing test also
// relies on several of them, such as Min 0, Max 100, Margin 10, NumberFormat "0.0" and
// ccLowerRight.
TEST(ChartDefaults, NewObjectsStartWithTheDefaults) {
  TChartData data;
  EXPECT_EQ(data.BackgroundColor(), 16777215u);
  EXPECT_EQ(data.Margin(), 10);
  EXPECT_EQ(data.Style(), cstFrame);
  EXPECT_EQ(data.FrameColor(), 0u);
  EXPECT_EQ(data.FrameWidth(), 1);

  const TChartAxis &x = data.XAxis();
  EXPECT_EQ(x.Kind(), axHorizontal);
  EXPECT_EQ(data.YAxis().Kind(), axVertical);
  EXPECT_EQ(x.Owner(), &data);
  const TChartAxisProperties &a = x.Properties();
  EXPECT_EQ(a.Min, 0);
  EXPECT_EQ(a.Max, 100);
  EXPECT_EQ(a.EndGap, 1);
  EXPECT_EQ(a.Width, 1);
  EXPECT_FALSE(a.TitleVisible);
  EXPECT_TRUE(a.TitleAlongAxis);
  EXPECT_EQ(a.TitleFontName, DefaultChartFontName);
  EXPECT_EQ(a.TitleFontSize, 8);
  EXPECT_EQ(a.TitleGap, 0);
  EXPECT_TRUE(x.Title().isEmpty());
  EXPECT_TRUE(a.ArrowVisible);
  EXPECT_EQ(a.ArrowLength, arLong);
  EXPECT_EQ(a.ArrowSize, 11);
  EXPECT_FALSE(a.TicksVisible);
  EXPECT_FALSE(a.LabelsVisible);
  EXPECT_EQ(a.LabelGap, 5);

  // A new grid line takes its properties from its axis's grid-line defaults.
  const TChartGridLineProperties &g = data.XAxis().GridLines().Add()->Properties();
  EXPECT_TRUE(g.Visible);
  EXPECT_EQ(g.Level, 0);
  EXPECT_EQ(g.LabelDistance, 10);
  EXPECT_EQ(g.LineColor, 12632256u);
  EXPECT_EQ(g.LineStyle, lsSolid);
  EXPECT_EQ(g.LineWidth, 1);
  EXPECT_TRUE(g.TickVisible);
  EXPECT_EQ(g.TickLength, 5);
  EXPECT_EQ(g.TickColor, 0u);
  EXPECT_EQ(g.TickWidth, 1);
  EXPECT_TRUE(g.LabelVisible);
  EXPECT_EQ(g.LabelKind, lkNumber);
  EXPECT_EQ(g.NumberFormat, QStringLiteral("0.0"));
  EXPECT_EQ(g.DateTimeFormat, QStringLiteral("h:nn:ss"));
  EXPECT_EQ(g.LabelFontName, DefaultChartFontName);
  EXPECT_EQ(g.LabelFontSize, 8);

  const TChartCursor *cursor = data.Cursors().Add();
  const TChartCursorProperties &c = cursor->Properties();
  EXPECT_TRUE(c.Visible);
  EXPECT_EQ(c.LineStyle, lsSolid);
  EXPECT_EQ(c.LineWidth, 1);
  EXPECT_TRUE(c.XLabelVisible);
  EXPECT_EQ(c.XNumberFormat, QStringLiteral("0.0"));
  EXPECT_EQ(c.YDateTimeFormat, QStringLiteral("h:nn:ss"));
  EXPECT_TRUE(cursor->XLabelText().isEmpty());
  EXPECT_EQ(c.BoxCorner, ccLowerRight);
  EXPECT_TRUE(c.AutoCorner);
  EXPECT_EQ(c.BoxMarginX, 5);
  EXPECT_EQ(c.BoxMarginY, 5);
  EXPECT_EQ(c.BoxDistanceX, 10);
  EXPECT_EQ(c.BoxDistanceY, 10);
  EXPECT_TRUE(c.BoxFilled);
  EXPECT_EQ(c.BoxColor, 16777215u);
  EXPECT_TRUE(c.BoxFramed);
  EXPECT_EQ(c.BoxFrameWidth, 1);
  EXPECT_EQ(c.BoxPadding, 5);
  EXPECT_EQ(c.LineSpacing, 5);

  const TChartCurve *curve = data.Curves().Add();
  EXPECT_TRUE(curve->Visible());
  EXPECT_EQ(curve->Color(), 255u);
  EXPECT_EQ(curve->Width(), 3);
  // -1 marks a curve whose layout has not been computed yet.
  EXPECT_EQ(curve->Layout.FirstIndex, -1);
  EXPECT_EQ(curve->Layout.LastIndex, -1);
}

// An axis setter writes to every existing grid line and to the axis's defaults for later lines. It
// does so within one block, so each setter sends one OnChanged however many lines it touches.
TEST(ChartDefaults, AxisSettersReachGridLinesMadeBeforeAndAfter) {
  TChartData data;
  TChartAxis &x = data.XAxis();
  TChartGridLine *before = x.GridLines().Add();
  int changed = 0;
  data.OnChanged = [&changed](TChartData *) { ++changed; };

  x.SetLabelKind(lkDateTime);
  x.SetLabelDistance(70);
  x.SetNumberFormat(QStringLiteral("0"));
  EXPECT_EQ(changed, 3); // each setter is one block
  TChartGridLine *after = x.GridLines().Add();
  for (const TChartGridLine *line : {before, after}) {
    EXPECT_EQ(line->LabelKind(), lkDateTime);
    EXPECT_EQ(line->LabelDistance(), 70);
    EXPECT_EQ(line->NumberFormat(), QStringLiteral("0"));
  }
  // The other axis keeps its own defaults.
  EXPECT_EQ(data.YAxis().GridLines().Add()->LabelKind(), lkNumber);
}

// Objects copy the defaults when they are created. Writing to CurveDefaults or CursorDefaults
// later affects only objects added after that.
TEST(ChartDefaults, LaterChangesOfTheDefaultsLeaveExistingObjectsAlone) {
  TChartData data;
  TChartCurve *old = data.Curves().Add();
  TChartCursor *oldCursor = data.Cursors().Add();
  data.CurveDefaults.Color = 32768;
  data.CursorDefaults.BoxCorner = ccUpperLeft;
  EXPECT_EQ(old->Color(), 255u);
  EXPECT_EQ(oldCursor->BoxCorner(), ccLowerRight);
  EXPECT_EQ(data.Curves().Add()->Color(), 32768u);
  EXPECT_EQ(data.Cursors().Add()->BoxCorner(), ccUpperLeft);
}

// The handlers are set last and capture only calls, which outlives data. Destroying data, with
// items in each collection, must not call them.
TEST(ChartDefaults, FreeingTheChartAnnouncesNothing) {
  int calls = 0;
  {
    TChartData data;
    data.Curves().Add()->Points().Add(1, 1);
    data.Cursors().Add();
    data.XAxis().GridLines().Add();
    data.OnChanging = [&calls](TChartData *) { ++calls; };
    data.OnChanged = [&calls](TChartData *) { ++calls; };
  }
  EXPECT_EQ(calls, 0);
}

} // namespace
