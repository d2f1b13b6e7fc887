#include "acquisition/MeasurementStore.h"

double TMeasurement::Value(TMeasuredQuantity quantity) const {
  switch (quantity) {
  case mqTemperature: return Temperature;
  case mqLightExposure: return LightExposure;
  case mqNoiseExposure: return NoiseExposure;
  case mqVoltage: return Voltage;
  case mqResistance: return Resistance;
  case mqSwitch: return SwitchOpen ? 0.0 : 1.0;
  }
  return 0;
}

void TMeasurements::Add(const TMeasurement &measurement) {
  while (FItems.size() >= static_cast<std::size_t>(MaxMeasurements))
    FItems.pop_front();
  FItems.push_back(measurement);
}
