#pragma once

#include "acquisition/MeasurementStore.h"
#include "acquisition/PollResult.h"
#include "support/DateTime.h"
#include "support/Exceptions.h"

#include <QString>

class TKlimo;

// One poll of every channel of the box through the driver, with one re-synchronisation on
// failure. Shared by the main window's poll job and klimoctl. Runs on whichever thread owns the
// driver at the time (the poll worker while a job runs).
class TPollEngine {
public:
  explicit TPollEngine(TKlimo &klimo) : FKlimo(klimo) {}

  // PollDevice, with what it read or why it failed: the poll job's result. The values are taken
  // from the driver here, on the thread that polled, while it still owns the driver.
  TPollResult Poll();
  // Reads everything; on failure one handshake and, when it succeeds, one more full read. When
  // the port turned out to be gone (TKlimo::DeviceLost) the failure stands without a handshake.
  bool PollDevice();
  // Every channel in its fixed order and sample counts; false when any step raises.
  bool ReadAllValues();
  // The driver's handshake; false when it raises anything.
  bool TryHandshake();
  // Why the last failed step of ReadAllValues or TryHandshake failed.
  const TPollFailure &LastFailure() const { return FLastFailure; }

private:
  void NoteFailure(const EKlimoZazaver &error);

  TKlimo &FKlimo;
  TPollFailure FLastFailure;
};

// The line the message log gets when a poll fails, in the program and in klimoctl.
QString PollFailedText();

// Whether the charge line goes on after a poll: below 4.0 V, so that a long run does not let the
// battery run flat.
bool ChargingWanted(double batteryVoltage);

// A stored record from the driver's cached values (raises what the getters raise: ENotConnected,
// EValueNotValid).
TMeasurement MeasurementFromDriver(const TKlimo &klimo, TDateTime time);
