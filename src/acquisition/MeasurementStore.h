#pragma once

#include "support/DateTime.h"
#include "support/MeasuredQuantity.h"

#include <cstdint>
#include <deque>

// The most measurements kept in memory: at an interval of n seconds the store spans n hours.
inline constexpr int MaxMeasurements = 3600;

// One stored poll result: the values and when they were stored.
struct TMeasurement : TMeasuredValues {
  TDateTime Time = 0; // local time
};

// The measurement store: oldest first, never more than MaxMeasurements records. Main thread only.
class TMeasurements {
public:
  // Drops the oldest records so that the store never exceeds MaxMeasurements, then appends.
  void Add(const TMeasurement &measurement);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  // A number that names the record at index for as long as it is stored: the records ever
  // stored are numbered in order, and neither dropping the oldest nor Clear reuses a number. So
  // a view of some records can tell which of them are still here and what is new.
  std::uint64_t Serial(int index) const { return FFirstSerial + static_cast<std::uint64_t>(index); }
  bool Empty() const { return FItems.empty(); }
  const TMeasurement &operator[](int index) const {
    return FItems[static_cast<std::size_t>(index)];
  }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::deque<TMeasurement> FItems;
  std::uint64_t FFirstSerial = 0; // of FItems.front()
};
