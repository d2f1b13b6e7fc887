/*
 * Maps each measured quantity to its value in one poll, its German name and its unit, each through
 * a switch over the enum.
 */
#include "support/MeasuredQuantity.h"

double TMeasuredValues::Value(TMeasuredQuantity quantity) const {
  switch (quantity) {
  case mqTemperature: return Temperature;
  case mqLightExposure: return LightExposure;
  case mqNoiseExposure: return NoiseExposure;
  case mqVoltage: return Voltage;
  case mqResistance: return Resistance;
  case mqSwitch: return SwitchOpen ? 0.0 : 1.0;
  }
  // Reached only for a value outside the six enumerators; such a value gives 0 here, and an empty
  // name and an empty unit below.
  return 0;
}

QString QuantityName(TMeasuredQuantity quantity) {
  switch (quantity) {
  case mqTemperature: return QStringLiteral("Temperatur");
  case mqLightExposure: return QStringLiteral("Licht");
  case mqNoiseExposure: return QStringLiteral("Lärm");
  case mqVoltage: return QStringLiteral("Spannung");
  case mqResistance: return QStringLiteral("Widerstand");
  case mqSwitch: return QStringLiteral("Schalter");
  }
  return {};
}

// Also used by SwitchText, so an open switch shows the same word.
QString OpenText() { return QStringLiteral("offen"); }

QString SwitchText(bool open) { return open ? OpenText() : QStringLiteral("geschlossen"); }

QString QuantityUnit(TMeasuredQuantity quantity) {
  switch (quantity) {
  case mqTemperature: return QStringLiteral("°C");
  case mqLightExposure: return QStringLiteral("lx");
  case mqNoiseExposure: return QStringLiteral("%");
  case mqVoltage: return QStringLiteral("V");
  case mqResistance: return QStringLiteral("Ohm");
  // The switch has no unit, so it gets an empty text, as an unknown quantity does.
  case mqSwitch: return {};
  }
  return {};
}
