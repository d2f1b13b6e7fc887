#include "support/MeasuredQuantity.h"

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

QString QuantityUnit(TMeasuredQuantity quantity) {
  switch (quantity) {
  case mqTemperature: return QStringLiteral("°C");
  case mqLightExposure: return QStringLiteral("lx");
  case mqNoiseExposure: return QStringLiteral("%");
  case mqVoltage: return QStringLiteral("V");
  case mqResistance: return QStringLiteral("Ohm");
  case mqSwitch: return {};
  }
  return {};
}
