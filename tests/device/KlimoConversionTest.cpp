/*
 * Tests the conversion of the box's raw bytes into physical values, and the averaging helpers.
 * Reference rows pair a raw byte with the expected value and a tolerance that fits the digits the
 * reference gives. Loops over whole byte ranges check that values rise with the byte, which bytes
 * throw EInvalidSensorInput, and the noise cap. The averaging tests cover which of equal samples
 * is dropped, trimmed means, and drop counts that leave no sample.
 */
#include "device/KlimoConversion.h"

#include "device/Klimo.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// The box's own reference values for temperature and light, each with the precision it is
// given in.
struct TSensorRow {
  int Raw;
  // Compared exactly with SensorResistance; temperature and light use the tolerances.
  double Resistance;
  // Each tolerance is half a unit of the reference's last digit: 0.005 for two decimals, 0.05 for
  // one, 0.5 for whole numbers.
  double Temperature, TemperatureTolerance;
  double Light, LightTolerance;
};

// Bytes 253 and 254 give the same resistance, 100, and so the same temperature and light.
const TSensorRow SensorRows[] = {
    {1, 2540000, -57.64, 0.005, 0.548, 0.0005}, {50, 41000, -1.54, 0.005, 34.23, 0.005},
    {128, 9921.875, 25.16, 0.005, 162.0, 0.05}, {200, 2750, 54.28, 0.005, 711.5, 0.05},
    {250, 200, 135.84, 0.005, 19187, 0.5},      {253, 100, 164.69, 0.005, 49463, 0.5},
    {254, 100, 164.69, 0.005, 49463, 0.5},
};

TEST(KlimoConversionTest, TemperatureAndLightMatchTheReferenceValues) {
  for (const TSensorRow &row : SensorRows) {
    SCOPED_TRACE(row.Raw);
    const auto raw = static_cast<std::uint8_t>(row.Raw);
    EXPECT_DOUBLE_EQ(SensorResistance(raw), row.Resistance);
    EXPECT_NEAR(TemperatureFromRaw(raw), row.Temperature, row.TemperatureTolerance);
    EXPECT_NEAR(LightExposureFromRaw(raw), row.Light, row.LightTolerance);
  }
}

TEST(KlimoConversionTest, TemperatureAndLightRiseWithTheRawByte) {
  // Starts at 2, so that byte 1 is compared with nothing below it; 0 and 255 throw. GE lets
  // neighbours be equal, as 253 and 254 are.
  for (int raw = 2; raw <= 254; ++raw) {
    SCOPED_TRACE(raw);
    const auto now = static_cast<std::uint8_t>(raw);
    const auto before = static_cast<std::uint8_t>(raw - 1);
    EXPECT_GE(TemperatureFromRaw(now), TemperatureFromRaw(before));
    EXPECT_GE(LightExposureFromRaw(now), LightExposureFromRaw(before));
  }
}

TEST(KlimoConversionTest, BytesTheBoxNeverSendsAreInvalidSensorInput) {
  const struct {
    const char *Channel;
    double (*Convert)(std::uint8_t);
    std::vector<int> Rejected;
  } rows[] = {
      {"temperature", TemperatureFromRaw, {0, 255}},
      {"light", LightExposureFromRaw, {0, 255}},
      {"noise", NoiseExposureFromRaw, {255}},
  };
  for (const auto &row : rows)
    for (const int raw : row.Rejected) {
      SCOPED_TRACE(testing::Message() << row.Channel << " " << raw);
      EXPECT_THROW(row.Convert(static_cast<std::uint8_t>(raw)), EInvalidSensorInput);
    }
  // The switch accepts only 0 and 1; these four bytes sample the rest of the range.
  for (const int raw : {2, 3, 127, 255}) {
    SCOPED_TRACE(raw);
    EXPECT_THROW(SwitchOpenFromRaw(static_cast<std::uint8_t>(raw)), EInvalidSensorInput);
  }
}

TEST(KlimoConversionTest, LinearChannelsAcceptEveryByte) {
  const struct {
    const char *Name;
    double (*Convert)(std::uint8_t);
    int Raw;
    double Expected;
  } rows[] = {
      {"voltage 0", VoltageFromRaw, 0, 0.0},
      {"voltage 255", VoltageFromRaw, 255, 4.0},
      {"voltage 51", VoltageFromRaw, 51, 0.8},
      {"battery 0", BatteryVoltageFromRaw, 0, 0.4},
      {"battery 255", BatteryVoltageFromRaw, 255, 25.9},
      {"battery 36", BatteryVoltageFromRaw, 36, 4.0},
      {"resistance 0", ResistanceFromRaw, 0, 0.0},
      {"resistance 254", ResistanceFromRaw, 254, 2540000.0},
      {"resistance 255", ResistanceFromRaw, 255, -1.0}, // open circuit
      {"noise 0", NoiseExposureFromRaw, 0, 0.0},
      {"noise 83", NoiseExposureFromRaw, 83, 99.6},
  };
  // Exact equality: 51 / 255 * 4 = 0.8 for voltage, 0.4 + 36 * 0.1 = 4.0 for battery, 83 * 1.2 =
  // 99.6 for noise. Resistance byte 255 gives -1, marked open circuit.
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(row.Convert(static_cast<std::uint8_t>(row.Raw)), row.Expected);
  }
  // Not an exact decimal, so compared within half a unit of the second decimal.
  EXPECT_NEAR(ResistanceFromRaw(128), 10078.74, 0.005);
}

TEST(KlimoConversionTest, NoiseIsCappedAtExactlyOneHundred) {
  // At 1.2 per step, byte 84 would give 100.8, so every byte from 84 to 254 must give exactly 100.
  for (int raw = 84; raw <= 254; ++raw) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(NoiseExposureFromRaw(static_cast<std::uint8_t>(raw)), 100.0);
  }
}

TEST(KlimoConversionTest, SwitchByteOneIsOpen) {
  EXPECT_TRUE(SwitchOpenFromRaw(1));
  EXPECT_FALSE(SwitchOpenFromRaw(0));
}

TEST(KlimoAveragingTest, FindHighestAndLowestKeepTheEarliestOfEqualValues) {
  // The first 7 sits at index 1 and the first 3 at index 3, so the earlier index wins each tie.
  const std::vector<double> samples = {5, 7, 7, 3, 3};
  EXPECT_EQ(FindHighest(samples), 1u);
  EXPECT_EQ(FindLowest(samples), 3u);
  EXPECT_EQ(FindHighest({4}), 0u);
  EXPECT_EQ(FindLowest({2, 2, 2}), 0u);
}

TEST(KlimoAveragingTest, TrimmedMean) {
  const struct {
    const char *Name;
    std::vector<double> Samples;
    std::uint32_t DropHighest, DropLowest;
    double Expected;
  } rows[] = {
      {"ties drop the first of each", {5, 7, 7, 3, 3}, 1, 1, 5.0},
      {"five with two and two is the median", {9, 1, 4, 8, 2}, 2, 2, 4.0},
      {"nothing dropped", {1, 2, 3, 4}, 0, 0, 2.5},
      {"one sample", {42}, 0, 0, 42.0},
      {"noise: third to fifth highest",
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21},
       2,
       15,
       70.0},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_DOUBLE_EQ(TrimmedMean(row.Samples, row.DropHighest, row.DropLowest), row.Expected);
  }
}

TEST(KlimoAveragingTest, TrimmedMeanNeedsOneSampleLeft) {
  const std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
  const struct {
    const char *Name;
    std::size_t Count;
    std::uint32_t DropHighest, DropLowest;
  } rows[] = {
      {"no samples", 0, 0, 0},
      {"all dropped", 4, 2, 2},
      {"more dropped than taken", 3, 3, 1},
      {"drop counts that wrap around in 32 bits", 8, huge, 2},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_THROW(TrimmedMean(std::vector<double>(row.Count, 1.0), row.DropHighest, row.DropLowest),
                 EInvalidParameters);
  }
}

} // namespace
