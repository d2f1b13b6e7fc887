#pragma once

#include <cstdint>
#include <vector>

// The Klimobox's raw reply bytes turned into physical values, and the averaging of samples.
// Pure functions: the driver feeds them what the box sent. A byte the box never sends for a
// channel raises EInvalidSensorInput (declared with the driver in Klimo.h).

// The resistance of a sensor in a divider with 10 kOhm: 10000 * (255 - r) / r, at least 100.
// r must be 1 to 254.
double SensorResistance(std::uint8_t raw);
// Thermistor, B = 4300, 10 kOhm at 298 K; rejects 0 and 255. In °C.
double TemperatureFromRaw(std::uint8_t raw);
// Photo resistor: the smaller root of a quadratic in ln E; rejects 0 and 255. In lx.
double LightExposureFromRaw(std::uint8_t raw);
// r * 1.2, at most 100; rejects 255. In %.
double NoiseExposureFromRaw(std::uint8_t raw);
// r / 255 * 4: 0 to 4 V.
double VoltageFromRaw(std::uint8_t raw);
// r * 10000 / (255 - r) in Ohm; 255 is an open circuit, -1.
double ResistanceFromRaw(std::uint8_t raw);
// r / 10 + 0.4: 0.4 to 25.9 V.
double BatteryVoltageFromRaw(std::uint8_t raw);
// 1 open, 0 closed; rejects everything else.
bool SwitchOpenFromRaw(std::uint8_t raw);

// The position of the first sample strictly greater (smaller) than every one before it, that
// is the earliest of equal highest (lowest) samples. The list must not be empty.
std::size_t FindHighest(const std::vector<double> &samples);
std::size_t FindLowest(const std::vector<double> &samples);
// Removes the highest samples, then the lowest, and returns the mean of the rest, summed in
// list order. Raises EInvalidParameters when nothing would remain.
double TrimmedMean(std::vector<double> samples, std::uint32_t dropHighest,
                   std::uint32_t dropLowest);
