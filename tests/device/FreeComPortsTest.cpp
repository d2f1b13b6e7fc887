/*
 * Tests the search for free COM ports and the TFreeComPorts list that holds its result. The search
 * runs over pseudo-terminals and over the fake platform, whose logged probe and open calls show
 * what a scan touched. The list can Refresh on demand or run a monitor that rescans on a thread of
 * its own and hands a changed list to OnChange on the main thread. The tests therefore turn the
 * event loop with ProcessEventsUntil and count either changes or probe calls, at four probes per
 * scan for ports 1 to 4.
 */
#include "PtyPorts.h"
#include "common/TestEventLoop.h"
#include "common/ThrownMessage.h"
#include "device/Serial.h"
#include "device_testing/FakeSerialPlatform.h"
#include "device_testing/SealedSerialPlatform.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Reduces a port list to its numbers, so comparisons print plain vectors on failure.
std::vector<int> Numbers(const TFreeComPortList &ports) {
  std::vector<int> numbers;
  for (const TFreeComPort &port : ports)
    numbers.push_back(port.Number());
  return numbers;
}

// The same for the list object, over its current entries.
std::vector<int> Numbers(const TFreeComPorts &ports) { return Numbers(ports.Entries()); }

// COM2, 3, 5 and 9 exist and COM3 is held. The range 1 to 8 leaves 2 and 5, since 9 lies outside
// and 3 is taken. A first port above the last gives an empty list. The repeated scan shows the
// first scan held nothing.
TEST(FindFreeComPortsTest, ListsThePortsThatExistAndAreNotHeld) {
  TPtyPorts ports;
  for (const int number : {2, 3, 5, 9})
    ports.Add(number);
  const TPortHolder holder(ports.SlavePath(3));
  TSerialPlatform &platform = *ports.Platform();

  EXPECT_EQ(Numbers(FindFreeComPorts(platform, 1, 8)), (std::vector<int>{2, 5}));
  EXPECT_EQ(Numbers(FindFreeComPorts(platform, 5, 5)), std::vector<int>{5});
  EXPECT_TRUE(FindFreeComPorts(platform, 6, 5).empty());
  EXPECT_EQ(Numbers(FindFreeComPorts(platform, 1, 8)), (std::vector<int>{2, 5}));
  EXPECT_TRUE(ports.Platform()->ForeignPaths().empty());
}

// Opening a tty raises DTR and RTS and closing drops them: a scan that opened ports would toggle
// the lines of every device attached to a free one, twice a second.
TEST(FindFreeComPortsTest, LooksAtEveryPortAndOpensNone) {
  // The fake maps COM n to /dev/ttyUSB(n-1), so the missing ttyUSB1 drops COM2 and the taken
  // ttyUSB2 drops COM3, leaving 1 and 4. That took one probe per port and no open.
  TFakeSerialPlatform fake;
  fake.SetDeviceState("/dev/ttyUSB1", dsMissing);
  fake.SetDeviceState("/dev/ttyUSB2", dsTaken);
  EXPECT_EQ(Numbers(FindFreeComPorts(fake, 1, 4)), (std::vector<int>{1, 4}));
  EXPECT_EQ(fake.CallCount(fcProbeDevice), 4u);
  EXPECT_EQ(fake.CallCount(fcOpen), 0u);
}

// Each row is checked both ways round. The last row shows that an equal count alone does not make
// the lists the same.
TEST(SameFreePortsTest, ComparesNumbersPositionByPosition) {
  const struct {
    const char *Name;
    TFreeComPortList A, B;
    bool Same;
  } rows[] = {
      {"both empty", {}, {}, true},
      {"equal", {TFreeComPort(1), TFreeComPort(4)}, {TFreeComPort(1), TFreeComPort(4)}, true},
      {"one more", {TFreeComPort(1)}, {TFreeComPort(1), TFreeComPort(4)}, false},
      {"same count, other port",
       {TFreeComPort(1), TFreeComPort(3)},
       {TFreeComPort(1), TFreeComPort(4)},
       false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(SameFreePorts(row.A, row.B), row.Same);
    EXPECT_EQ(SameFreePorts(row.B, row.A), row.Same);
  }
}

// The list over pseudo-terminals published as COM ports.
class TFreeComPortsTest : public testing::Test {
protected:
  // Declared before FList, which is built from its platform; members are initialised in
  // declaration order.
  TPtyPorts FPorts;
  TFreeComPorts FList{FPorts.Platform()};
  int FChanges = 0;

  void SetUp() override {
    FList.SetLastPort(8);
    // Also checks that the sender passed in is this list.
    FList.OnChange = [this](TFreeComPorts &sender) {
      ++FChanges;
      EXPECT_TRUE(&sender == &FList);
    };
  }

  // False after ProcessEventsUntil's ten-second limit, so a lost change fails the test instead of
  // hanging it.
  bool AwaitChanges(int count) {
    return ProcessEventsUntil([&] { return FChanges >= count; });
  }
};

TEST_F(TFreeComPortsTest, StartsEmptyProbingOneTo255) {
  // A list built without a platform, to see the defaults.
  TFreeComPorts list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FirstPort(), 1);
  EXPECT_EQ(list.LastPort(), 255);
  EXPECT_EQ(list.Priority(), QThread::NormalPriority);
  EXPECT_FALSE(list.Active());
}

// Refresh returns true only when the numbers differ from before. After SetFirstPort(3) and the new
// COM6, {2, 4} becomes {4, 6}.
TEST_F(TFreeComPortsTest, RefreshReportsWhetherTheListChanged) {
  FPorts.Add(2);
  FPorts.Add(4);
  EXPECT_TRUE(FList.Refresh());
  EXPECT_EQ(Numbers(FList), (std::vector<int>{2, 4}));
  EXPECT_FALSE(FList.Refresh());

  FPorts.Add(6);
  FList.SetFirstPort(3);
  EXPECT_TRUE(FList.Refresh());
  EXPECT_EQ(Numbers(FList), (std::vector<int>{4, 6}));
  EXPECT_EQ(FChanges, 0); // only the monitor fires OnChange
}

TEST_F(TFreeComPortsTest, ItemsAndIndexOf) {
  FPorts.Add(2);
  FPorts.Add(4);
  FList.Refresh();
  EXPECT_EQ(FList.Items(1).Number(), 4);
  EXPECT_EQ(FList.Items(0).Name(), "COM2");
  EXPECT_EQ(FList.IndexOf(4), 1);
  EXPECT_EQ(FList.IndexOf(3), -1);
  // Both ends just outside the range throw: -1 and Count(), which is 2 here.
  EXPECT_THROW(FList.Items(-1), EInvalidIndex);
  EXPECT_THROW(FList.Items(FList.Count()), EInvalidIndex);
  EXPECT_EQ(ThrownMessage<EInvalidIndex>([&] { FList.Items(2); }),
            QString::fromUtf8("Es wurde ein ungültiger Index angegeben."));
}

TEST_F(TFreeComPortsTest, MonitorReportsChangesOnTheMainThread) {
  FPorts.Add(3);
  FList.Refresh();
  // Replaces the fixture's handler with one that also checks it runs on the application's thread.
  FList.OnChange = [this](TFreeComPorts &) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    ++FChanges;
  };
  FList.SetActive(true);
  EXPECT_TRUE(FList.Active());

  FPorts.Add(5);
  ASSERT_TRUE(AwaitChanges(1));
  EXPECT_EQ(Numbers(FList), (std::vector<int>{3, 5}));

  // Same count, other ports: COM3 taken and COM4 freed at once.
  {
    // COM3 taken and COM4 added together keep the count at two, so the change can only be found by
    // comparing the numbers.
    const TPortHolder holder(FPorts.SlavePath(3));
    FPorts.Add(4);
    ASSERT_TRUE(AwaitChanges(2));
    EXPECT_EQ(Numbers(FList), (std::vector<int>{4, 5}));
    // Stopped while COM3 is still held; once the holder goes, a running monitor would see COM3
    // free again and report a third change.
    FList.SetActive(false);
  }
  EXPECT_FALSE(FList.Active());
  EXPECT_EQ(FChanges, 2);
}

// The handler stops the monitor from inside the change it is delivering; SetActive(false) must
// return there instead of waiting on itself.
TEST_F(TFreeComPortsTest, StopInsideOnChangeDoesNotDeadlock) {
  FList.OnChange = [this](TFreeComPorts &sender) {
    ++FChanges;
    sender.SetActive(false);
  };
  FPorts.Add(1);
  FList.SetActive(true);
  ASSERT_TRUE(AwaitChanges(1));
  EXPECT_FALSE(FList.Active());
  EXPECT_EQ(Numbers(FList), std::vector<int>{1});
  // The window of the stopped monitor goes with the next turn of the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A start followed at once by a stop must also return, after the earlier stop from inside the
  // handler.
  FList.SetActive(true);
  FList.SetActive(false);
}

// The monitor over the fake platform, whose probe calls show each scan.
class TFreeComPortsMonitorTest : public testing::Test {
protected:
  std::shared_ptr<TFakeSerialPlatform> FFake = std::make_shared<TFakeSerialPlatform>();
  // Built over the fake so that the probe calls count the scans.
  TFreeComPorts FList{FFake};
  int FChanges = 0;

  void SetUp() override {
    // Every device path of the fake is there and free: ports 1 to 4 are.
    FList.SetLastPort(4);
    FList.OnChange = [this](TFreeComPorts &) { ++FChanges; };
  }
  // Runs after every test of this fixture: a scan may probe but never open.
  void TearDown() override { EXPECT_EQ(FFake->CallCount(fcOpen), 0u) << "the monitor only looks"; }

  // Runs the event loop until the monitor has finished the given number of further scans.
  bool AwaitScans(int scans) {
    // Four probes per scan for ports 1 to 4. After 6 probes, AwaitScans(2) waits for 14; a scan
    // already under way counts toward this.
    const std::size_t target =
        FFake->CallCount(fcProbeDevice) + static_cast<std::size_t>(scans) * 4;
    return ProcessEventsUntil([&] { return FFake->CallCount(fcProbeDevice) >= target; });
  }
};

// Ports come, go and are taken while the monitor runs; it follows them all without opening one.
TEST_F(TFreeComPortsMonitorTest, FollowsThePortsWithoutEverOpeningOne) {
  // The missing ttyUSB3 hides COM4. Each later state change then adds or drops one port, and each
  // must produce exactly one further change.
  FFake->SetDeviceState("/dev/ttyUSB3", dsMissing);
  FList.Refresh();
  FList.SetActive(true);
  ASSERT_TRUE(AwaitScans(2));
  EXPECT_EQ(Numbers(FList), (std::vector<int>{1, 2, 3}));

  FFake->SetDeviceState("/dev/ttyUSB3", dsFree);
  ASSERT_TRUE(ProcessEventsUntil([&] { return FChanges >= 1; }));
  EXPECT_EQ(Numbers(FList), (std::vector<int>{1, 2, 3, 4}));
  FFake->SetDeviceState("/dev/ttyUSB1", dsTaken);
  ASSERT_TRUE(ProcessEventsUntil([&] { return FChanges >= 2; }));
  EXPECT_EQ(Numbers(FList), (std::vector<int>{1, 3, 4}));
  FFake->SetDeviceState("/dev/ttyUSB0", dsMissing);
  ASSERT_TRUE(ProcessEventsUntil([&] { return FChanges >= 3; }));
  EXPECT_EQ(Numbers(FList), (std::vector<int>{3, 4}));
  // Two more scans before stopping, so that neither the earlier changes nor the steady scans
  // opened or closed anything.
  ASSERT_TRUE(AwaitScans(2));
  FList.SetActive(false);
  EXPECT_EQ(FFake->CallCount(fcOpen), 0u);
  EXPECT_EQ(FFake->CallCount(fcClose), 0u);
}

TEST_F(TFreeComPortsMonitorTest, ScanEqualToTheLastReportFiresNothing) {
  // Refresh fills the list with 1 to 4 before the start, so every scan matches it and OnChange
  // never fires.
  FList.Refresh();
  FList.SetActive(true);
  ASSERT_TRUE(AwaitScans(2));
  EXPECT_EQ(FChanges, 0);
  EXPECT_EQ(FList.Count(), 4);
}

TEST_F(TFreeComPortsMonitorTest, SecondStartKeepsOneMonitor) {
  FList.SetActive(true);
  FList.SetActive(true);
  // Waits for the first change, from an empty list to four ports, then two more full scans.
  ASSERT_TRUE(ProcessEventsUntil([&] { return FChanges >= 1; }));
  // A second monitor would report the same change once more.
  ASSERT_TRUE(AwaitScans(2));
  EXPECT_EQ(FChanges, 1);
  EXPECT_EQ(FList.Count(), 4);
  FList.SetActive(false);
  // A second stop is harmless, like the second start.
  FList.SetActive(false);
  EXPECT_FALSE(FList.Active());
}

TEST_F(TFreeComPortsMonitorTest, StopDiscardsAChangeNotYetTaken) {
  FList.SetActive(true);
  // The scan finds four new ports; its hand-over waits for an event loop that does not run here.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Sleeps without processing events, so the scan's result stays posted and undelivered.
  while (FFake->CallCount(fcProbeDevice) < 4 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(FFake->CallCount(fcProbeDevice), 4u);
  FList.SetActive(false);
  // The posted hand-over is delivered here, after the stop, and must change nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(FChanges, 0);
  EXPECT_EQ(FList.Count(), 0);
}

TEST_F(TFreeComPortsMonitorTest, MonitorReadsTheBoundsOfEachScan) {
  FList.SetActive(true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return FChanges >= 1; }));
  // Bounds changed while the monitor runs are used by a later scan, turning {1, 2, 3, 4} into {2,
  // 3}.
  FList.SetFirstPort(2);
  FList.SetLastPort(3);
  ASSERT_TRUE(ProcessEventsUntil([&] { return FChanges >= 2; }));
  EXPECT_EQ(Numbers(FList), (std::vector<int>{2, 3}));
}

TEST_F(TFreeComPortsMonitorTest, DestructorStopsTheMonitor) {
  auto list = std::make_unique<TFreeComPorts>(FFake);
  list->SetLastPort(2);
  list->SetPriority(QThread::LowPriority);
  list->SetActive(true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return FFake->CallCount(fcProbeDevice) >= 2; }));
  // Destroying the list while its monitor runs must stop the monitor, so no probe follows.
  list.reset();
  const std::size_t probes = FFake->CallCount(fcProbeDevice);
  QCoreApplication::processEvents();
  EXPECT_EQ(FFake->CallCount(fcProbeDevice), probes);
}

} // namespace
