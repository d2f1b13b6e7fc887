#pragma once

#include "acquisition/MeasurementStore.h"
#include "support/DateTime.h"

class TKlimo;

// One poll of every channel of the box through the driver, with one re-synchronisation on
// failure. Shared by the main window's poll job and klimoctl. Runs on whichever thread owns the
// driver at the time (the poll worker while a job runs).
class TPollEngine {
public:
  explicit TPollEngine(TKlimo &klimo) : FKlimo(klimo) {}

  // Reads everything; on failure one handshake and, when it succeeds, one more full read.
  bool PollDevice();
  // Every channel in its fixed order and sample counts; false when any step raises.
  bool ReadAllValues();
  // The driver's handshake; false when it raises anything.
  bool TryHandshake();

private:
  TKlimo &FKlimo;
};

// A stored record from the driver's cached values (raises what the getters raise: ENotConnected,
// EValueNotValid).
TMeasurement MeasurementFromDriver(const TKlimo &klimo, TDateTime time);
