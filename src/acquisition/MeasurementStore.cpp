#include "acquisition/MeasurementStore.h"

void TMeasurements::Add(const TMeasurement &measurement) {
  while (FItems.size() >= static_cast<std::size_t>(MaxMeasurements))
    FItems.pop_front();
  FItems.push_back(measurement);
}
