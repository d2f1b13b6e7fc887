#pragma once

#include "klimobox-sim/SimulatorOptions.h"

#include <cstdint>
#include <random>

// Physical value -> raw reply byte, the inverses of the program's conversions, rounded to the
// nearest byte and kept inside the range the program accepts for the channel.
std::uint8_t RawFromTemperature(double celsius);
std::uint8_t RawFromLight(double lux);
std::uint8_t RawFromNoise(double percent);
std::uint8_t RawFromVoltage(double volts);
std::uint8_t RawFromResistance(double ohms); // negative: open circuit (255)
std::uint8_t RawFromBattery(double volts);

// A plausible room for the box to measure, as a function of the time since the simulator started.
// Everything random derives from the seed, so two models with the same seed, start time and
// sequence of readings send the same bytes.
//   temperature  around 21 °C, two slow waves (1 h and ~12 min) and reading noise
//   light        a day curve by the local time of day (dim at night, some 450 lx at noon) with
//                passing clouds
//   noise        a quiet room (around 20 %) with occasional loud moments
//   voltage      around 1.5 V, a slow wave
//   resistance   about 4.7 kOhm; now and then a minute of open circuit
//   switch       changes every few minutes
//   battery      discharges slowly from 4.5 V to 3.8 V, then charges back within half an hour
class TKlimoboxModel {
public:
  // startSecondsOfDay: the local time of day at time 0, for the light's day curve.
  TKlimoboxModel(std::uint64_t seed, double startSecondsOfDay);

  // The undisturbed values at time t (seconds since the start).
  double Temperature(double t) const;
  double Light(double t) const;
  double NoiseLevel(double t) const;
  double Voltage(double t) const;
  double Resistance(double t) const; // -1: open circuit
  bool SwitchOpen(double t) const;
  double Battery(double t) const;

  // One reading at time t: the value with the reading's own noise, as the box's raw byte.
  std::uint8_t Read(TSimChannel channel, double t);

private:
  double Gauss(double sigma);
  // A reproducible pseudo-random number for a time slot of the given kind.
  std::uint64_t Slot(std::uint64_t kind, double t, double slotSeconds) const;

  std::uint64_t FSeed;
  double FStartSecondsOfDay;
  double FPhase[6];
  std::mt19937_64 FRandom;
};
