/*
 * Checks that the measurement store keeps at most MaxMeasurements records, dropping the oldest
 * first, and how a measurement reports the switch and resistance as numbers.
 */
#include "acquisition/MeasurementStore.h"

#include <gtest/gtest.h>

namespace {

TMeasurement Numbered(int number) {
  TMeasurement measurement;
  measurement.Time = number;
  measurement.Temperature = number;
  return measurement;
}

// Past the capacity every new record pushes out the oldest one, however long the program runs.
TEST(MeasurementStore, KeepsTheNewestThreeThousandSixHundredInOrder) {
  TMeasurements store;
  for (int number = 1; number <= MaxMeasurements; ++number)
    store.Add(Numbered(number));
  EXPECT_EQ(store.Count(), 3600);
  EXPECT_EQ(store[0].Time, 1);

  store.Add(Numbered(3601));
  EXPECT_EQ(store.Count(), 3600);
  EXPECT_EQ(store[0].Time, 2);
  EXPECT_EQ(store[3599].Time, 3601);

  // After 3 * 3600 + 17 = 10817 records, the oldest one kept is 10817 - 3600 + 1 = 7218, that is 2
  // * MaxMeasurements + 18.
  for (int number = 3602; number <= 3 * MaxMeasurements + 17; ++number)
    store.Add(Numbered(number));
  EXPECT_EQ(store.Count(), 3600);
  for (int i = 0; i < store.Count(); ++i)
    ASSERT_EQ(store[i].Time, 2 * MaxMeasurements + 18 + i) << i;

  store.Clear();
  EXPECT_TRUE(store.Empty());
}

TEST(MeasurementStore, SwitchCountsClosedAsOneAndOpenAsZero) {
  TMeasurement measurement;
  measurement.SwitchOpen = true;
  // A closed switch counts as 1 and an open one as 0, the reverse of the SwitchOpen flag.
  EXPECT_EQ(measurement.Value(mqSwitch), 0.0);
  measurement.SwitchOpen = false;
  EXPECT_EQ(measurement.Value(mqSwitch), 1.0);
  measurement.Resistance = -1;
  // A negative resistance comes back as it is and is not turned into "offen".
  EXPECT_EQ(measurement.Value(mqResistance), -1.0);
}

} // namespace
