#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The six channels of the box, in their stored order (event files keep the ordinal as a byte).
enum TMeasuredQuantity : std::uint8_t {
  mqTemperature = 0,
  mqLightExposure = 1,
  mqNoiseExposure = 2,
  mqVoltage = 3,
  mqResistance = 4,
  mqSwitch = 5,
};

inline constexpr int MeasuredQuantityCount = 6;

inline constexpr std::array<TMeasuredQuantity, MeasuredQuantityCount> AllMeasuredQuantities = {
    mqTemperature, mqLightExposure, mqNoiseExposure, mqVoltage, mqResistance, mqSwitch};

// The values of one completed poll, as the driver's cache holds them. The battery voltage is not
// among them: it is shown and steers the charging, but is never stored or tested by a rule.
struct TMeasuredValues {
  double Temperature = 0;
  double LightExposure = 0;
  double NoiseExposure = 0;
  double Voltage = 0;
  double Resistance = 0; // -1: open circuit
  bool SwitchOpen = false;

  // The value of one quantity as a number. A closed switch counts as 1 and an open one as 0, for
  // the chart and the rules alike.
  double Value(TMeasuredQuantity quantity) const;
};

// "Temperatur", "Licht", "Lärm", "Spannung", "Widerstand", "Schalter".
QString QuantityName(TMeasuredQuantity quantity);
// "°C", "lx", "%", "V", "Ohm" and an empty text for the switch.
QString QuantityUnit(TMeasuredQuantity quantity);
// "offen": an open switch, and a resistance over an open circuit.
QString OpenText();
// "offen" or "geschlossen".
QString SwitchText(bool open);
