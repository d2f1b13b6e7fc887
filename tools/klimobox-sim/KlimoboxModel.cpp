/*
 * Turns a seeded model of a room into the raw bytes the box would send. The RawFrom functions
 * invert the program's conversions and clamp the results to each channel's accepted bytes. The
 * model's methods give undisturbed values as sine waves with per-seed phases, and Read adds noise
 * from one generator, so its bytes depend on the seed, the start time and the order of Read calls.
 * Open circuits and switch states come from Slot, which hashes the seed, kind and time slot
 * without touching the generator.
 */
#include "klimobox-sim/KlimoboxModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// The program reads a divider with a 10 kOhm resistor: R = 10000 * (255 - r) / r.
std::uint8_t RawFromDivider(double ohms) {
  // Solves R = 10000 * (255 - r) / r for r; 9921.875 Ohm gives 2550000 / 19921.875 = 128. The
  // clamp keeps out bytes 0 and 255.
  const double raw = 2550000.0 / (ohms + 10000.0);
  return static_cast<std::uint8_t>(std::clamp(std::lround(raw), 1L, 254L));
}

std::uint8_t ClampByte(double value, long low, long high) {
  // A non-finite value gives low, since lround cannot represent it.
  if (!std::isfinite(value))
    return static_cast<std::uint8_t>(low);
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), low, high));
}

// A fixed sequence of shifts and multiplications, so equal inputs always give equal outputs.
std::uint64_t SplitMix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

} // namespace

std::uint8_t RawFromTemperature(double celsius) {
  // Thermistor with B = 4300 and 10 kOhm at 298 K, the offset 273 as the program uses it.
  const double ohms = 10000.0 * std::exp(4300.0 * (1.0 / (celsius + 273.0) - 1.0 / 298.0));
  return RawFromDivider(ohms);
}

std::uint8_t RawFromLight(double lux) {
  // The program takes the smaller root x = ln E of x^2 + b x + c = 0; so c = -x^2 - b x.
  const double x = std::log(std::max(lux, 0.01));
  const double b = -69.46666666666667;
  const double c = -x * x - b * x;
  const double ohms = 1350000.0 * std::exp(-0.015 * c);
  return RawFromDivider(ohms);
}

std::uint8_t RawFromNoise(double percent) { return ClampByte(percent / 1.2, 0, 254); }

std::uint8_t RawFromVoltage(double volts) { return ClampByte(volts / 4.0 * 255.0, 0, 255); }

std::uint8_t RawFromResistance(double ohms) {
  // A negative value marks open circuit. The clamp below stops at 254, so a huge resistance is not
  // read as open circuit.
  if (ohms < 0)
    return 255;
  return ClampByte(255.0 * ohms / (ohms + 10000.0), 0, 254);
}

std::uint8_t RawFromBattery(double volts) { return ClampByte((volts - 0.4) * 10.0, 0, 255); }

TKlimoboxModel::TKlimoboxModel(std::uint64_t seed, double startSecondsOfDay)
    : FSeed(seed), FStartSecondsOfDay(startSecondsOfDay), FRandom(SplitMix(seed)) {
  // The six phases are the first draws from a generator seeded with SplitMix(seed), so each seed
  // shifts every wave differently.
  std::uniform_real_distribution<double> phase(0, TwoPi);
  for (double &p : FPhase)
    p = phase(FRandom);
}

double TKlimoboxModel::Gauss(double sigma) {
  return std::normal_distribution<double>(0, sigma)(FRandom);
}

std::uint64_t TKlimoboxModel::Slot(std::uint64_t kind, double t, double slotSeconds) const {
  // A negative t counts as slot 0. The kind sits in the top byte, so resistance and switch slots
  // get different numbers from the same seed and slot.
  const auto slot = static_cast<std::uint64_t>(std::max(0.0, std::floor(t / slotSeconds)));
  return SplitMix(SplitMix(FSeed ^ (kind << 56)) ^ slot);
}

double TKlimoboxModel::Temperature(double t) const {
  return 21.0 + 0.8 * std::sin(TwoPi * t / 3600.0 + FPhase[0]) +
         0.3 * std::sin(TwoPi * t / 700.0 + FPhase[1]);
}

double TKlimoboxModel::Light(double t) const {
  const double hour = std::fmod(FStartSecondsOfDay + t, 86400.0) / 3600.0;
  const double sun = hour > 6 && hour < 18 ? std::sin(std::numbers::pi * (hour - 6) / 12) : 0.0;
  const double clouds = 0.75 + 0.25 * std::sin(TwoPi * t / 1800.0 + FPhase[2]);
  return 1.5 + 450.0 * std::pow(sun, 1.5) * clouds;
}

double TKlimoboxModel::NoiseLevel(double t) const {
  return 22.0 + 8.0 * std::sin(TwoPi * t / 1200.0 + FPhase[3]);
}

double TKlimoboxModel::Voltage(double t) const {
  return 1.5 + 0.25 * std::sin(TwoPi * t / 900.0 + FPhase[4]);
}

double TKlimoboxModel::Resistance(double t) const {
  // One one-minute slot in 25 reads as open circuit.
  if (Slot(1, t, 60.0) % 25 == 0)
    return -1;
  return 4700.0 * (1.0 + 0.05 * std::sin(TwoPi * t / 2400.0 + FPhase[5]));
}

bool TKlimoboxModel::SwitchOpen(double t) const { return Slot(2, t, 90.0) % 3 == 0; }

double TKlimoboxModel::Battery(double t) const {
  constexpr double Full = 4.5, Empty = 3.8;
  constexpr double Discharge = (Full - Empty) / 0.3 * 3600.0; // 0.3 V per hour
  constexpr double Charge = (Full - Empty) / 1.4 * 3600.0;    // 1.4 V per hour
  // Discharging takes 0.7 / 0.3 h = 8400 s and charging 1800 s, a 10200 s cycle; seed 42 starts
  // 0.042 * 8400 = 352.8 s into it.
  const double offset = static_cast<double>(FSeed % 1000) / 1000.0 * Discharge;
  const double s = std::fmod(t + offset, Discharge + Charge);
  if (s < Discharge)
    return Full - (Full - Empty) * s / Discharge;
  return Empty + (Full - Empty) * (s - Discharge) / Charge;
}

std::uint8_t TKlimoboxModel::Read(TSimChannel channel, double t) {
  switch (channel) {
  case TSimChannel::Temperature: return RawFromTemperature(Temperature(t) + Gauss(0.15));
  case TSimChannel::Light: return RawFromLight(Light(t) * (1.0 + Gauss(0.03)));
  case TSimChannel::Noise: {
    double level = NoiseLevel(t) + Gauss(4.0);
    // About 3 % of noise readings get 20 to 60 points extra, clamped to 100 %.
    if (std::uniform_real_distribution<double>(0, 1)(FRandom) < 0.03)
      level += std::uniform_real_distribution<double>(20, 60)(FRandom);
    return RawFromNoise(std::clamp(level, 0.0, 100.0));
  }
  case TSimChannel::Voltage: return RawFromVoltage(Voltage(t) + Gauss(0.01));
  case TSimChannel::Resistance: {
    const double ohms = Resistance(t);
    // The open-circuit marker passes through unscaled, so it still maps to 255.
    return RawFromResistance(ohms < 0 ? ohms : ohms * (1.0 + Gauss(0.005)));
  }
  case TSimChannel::Switch: return SwitchOpen(t) ? 1 : 0;
  case TSimChannel::Battery: return RawFromBattery(Battery(t) + Gauss(0.02));
  }
  // Reached only with a value outside the listed channels.
  return 0;
}
