#include "device/KlimoConversion.h"

#include "device/Klimo.h"

#include <algorithm>
#include <cmath>

// The arithmetic runs in long double (extended precision on this platform); intermediate values
// and results are rounded to double where they are stored, so every machine computes the same
// values from the same bytes.

namespace {
// 1/298 as the extended-precision constant the thermistor curve was calibrated with.
constexpr long double InverseReferenceTemperature = 0.003355704697986577L;
constexpr double LightCoefficientB = -69.46666666666667; // the double nearest -1042/15
} // namespace

double SensorResistance(std::uint8_t raw) {
  const auto r = static_cast<long double>(raw);
  const double resistance = static_cast<double>(10000.0L * (255.0L - r) / r);
  return resistance < 100.0 ? 100.0 : resistance;
}

double TemperatureFromRaw(std::uint8_t raw) {
  if (raw == 0 || raw == 255)
    throw EInvalidSensorInput();
  const long double resistance = SensorResistance(raw);
  return static_cast<double>(
      1.0L / (std::log(resistance / 10000.0L) / 4300.0L + InverseReferenceTemperature) - 273.0L);
}

double LightExposureFromRaw(std::uint8_t raw) {
  if (raw == 0 || raw == 255)
    throw EInvalidSensorInput();
  const long double resistance = SensorResistance(raw);
  const double c = static_cast<double>(std::log(1350000.0L / resistance) / 0.015L);
  const long double b = LightCoefficientB;
  // The resistance is at least 100, so c stays below b²/4 and the root is real.
  const double x = static_cast<double>(-b / 2.0L - std::sqrt(b * b / 4.0L - c));
  return static_cast<double>(std::exp(static_cast<long double>(x)));
}

double NoiseExposureFromRaw(std::uint8_t raw) {
  if (raw == 255)
    throw EInvalidSensorInput();
  return static_cast<double>(std::min(static_cast<long double>(raw) * 1.2L, 100.0L));
}

double VoltageFromRaw(std::uint8_t raw) {
  return static_cast<double>(static_cast<long double>(raw) / 255.0L * 4.0L);
}

double ResistanceFromRaw(std::uint8_t raw) {
  if (raw == 255)
    return -1.0; // open circuit
  const auto r = static_cast<long double>(raw);
  return static_cast<double>(r * 10000.0L / (255.0L - r));
}

double BatteryVoltageFromRaw(std::uint8_t raw) {
  return static_cast<double>(static_cast<long double>(raw) / 10.0L + 0.4L);
}

bool SwitchOpenFromRaw(std::uint8_t raw) {
  if (raw > 1)
    throw EInvalidSensorInput();
  return raw == 1;
}

std::size_t FindHighest(const std::vector<double> &samples) {
  std::size_t found = 0;
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i] > samples[found])
      found = i;
  return found;
}

std::size_t FindLowest(const std::vector<double> &samples) {
  std::size_t found = 0;
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i] < samples[found])
      found = i;
  return found;
}

double TrimmedMean(std::vector<double> samples, std::uint32_t dropHighest,
                   std::uint32_t dropLowest) {
  // Summed in 64 bits: two large drop counts must not wrap around to a small one.
  if (samples.empty() || std::uint64_t{dropHighest} + std::uint64_t{dropLowest} >= samples.size())
    throw EInvalidParameters();
  for (std::uint32_t i = 0; i < dropHighest; ++i)
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(FindHighest(samples)));
  for (std::uint32_t i = 0; i < dropLowest; ++i)
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(FindLowest(samples)));
  double sum = 0.0;
  for (const double sample : samples)
    sum = static_cast<double>(static_cast<long double>(sum) + sample);
  return static_cast<double>(static_cast<long double>(sum) /
                             static_cast<long double>(samples.size()));
}
