/*
 * Keeps the front record's serial in step as records are dropped or cleared.
 */
#include "acquisition/MeasurementStore.h"

void TMeasurements::Add(const TMeasurement &measurement) {
  while (FItems.size() >= static_cast<std::size_t>(MaxMeasurements)) {
    FItems.pop_front();
    ++FFirstSerial;
  }
  FItems.push_back(measurement);
}

void TMeasurements::Clear() {
  FFirstSerial += FItems.size();
  FItems.clear();
}
