#pragma once

#include "support/DateTime.h"
#include "support/MeasuredQuantity.h"

#include <deque>

// The most measurements kept in memory: at an interval of n seconds the store spans n hours.
inline constexpr int MaxMeasurements = 3600;

// One stored poll result. The battery voltage is not stored.
struct TMeasurement {
  TDateTime Time = 0; // when the result was stored, local time
  double Temperature = 0;
  double LightExposure = 0;
  double NoiseExposure = 0;
  double Voltage = 0;
  double Resistance = 0; // -1: open circuit
  bool SwitchOpen = false;

  // The value of one quantity as a number; the switch counts closed as 1 and open as 0.
  double Value(TMeasuredQuantity quantity) const;
};

// The measurement store: oldest first, never more than MaxMeasurements records. Main thread only.
class TMeasurements {
public:
  // Drops the oldest records so that the store never exceeds MaxMeasurements, then appends.
  void Add(const TMeasurement &measurement);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const TMeasurement &operator[](int index) const {
    return FItems[static_cast<std::size_t>(index)];
  }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::deque<TMeasurement> FItems;
};
