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

// "Temperatur", "Licht", "Lärm", "Spannung", "Widerstand", "Schalter".
QString QuantityName(TMeasuredQuantity quantity);
// "°C", "lx", "%", "V", "Ohm" and an empty text for the switch.
QString QuantityUnit(TMeasuredQuantity quantity);
