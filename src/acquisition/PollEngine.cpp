#include "acquisition/PollEngine.h"

#include "device/Klimo.h"
#include "device/Serial.h"

TPollResult TPollEngine::Poll() {
  if (!PollDevice()) {
    TPollFailure failure = FLastFailure;
    // Whatever the last step raised, a port that went away is the cause.
    if (FKlimo.DeviceLost())
      failure.Kind = pfDeviceLost;
    return TPollResult::Failed(std::move(failure));
  }
  TPollResult result;
  result.Values = MeasuredValuesFromDriver(FKlimo);
  result.BatteryVoltage = FKlimo.BatteryVoltage();
  return result;
}

bool TPollEngine::PollDevice() {
  bool ok = ReadAllValues();
  // A port the system reports as gone answers nothing any more: no handshake can help.
  if (!ok && !FKlimo.DeviceLost() && TryHandshake())
    ok = ReadAllValues();
  return ok;
}

bool TPollEngine::ReadAllValues() {
  // Whatever goes wrong with the box or the port (no reply, invalid sensor data, a port error)
  // only fails this attempt; the caller decides on re-synchronising. A fault of the program
  // itself is no failed poll and goes on up.
  try {
    FKlimo.SetPhase(kpStart);
    FKlimo.SendPhase();
    FKlimo.SendOutput(); // the wanted output state is re-sent on every poll
    FKlimo.MeasureTemperature(8, 2, 2);
    FKlimo.MeasureLightExposure(8, 2, 2);
    FKlimo.MeasureVoltage(8, 2, 2);
    FKlimo.MeasureResistance(8, 2, 2);
    FKlimo.MeasureSwitch(5);
    // The mean of the 3rd to 5th highest of 20: the loud moments, not the quiet ones.
    FKlimo.MeasureNoiseExposure(20, 2, 15);
    FKlimo.MeasureBatteryVoltage(5, 1, 1);
    FKlimo.SetPhase(kpDone);
    FKlimo.SendPhase();
    return true;
  } catch (const EKlimoZazaver &error) {
    NoteFailure(error);
    return false;
  }
}

bool TPollEngine::TryHandshake() {
  try {
    FKlimo.Handshake();
    return true;
  } catch (const EKlimoZazaver &error) {
    NoteFailure(error);
    return false;
  }
}

void TPollEngine::NoteFailure(const EKlimoZazaver &error) {
  FLastFailure = {};
  FLastFailure.Message = error.Message();
  if (dynamic_cast<const ENoResponse *>(&error))
    FLastFailure.Kind = pfNoResponse;
  else if (dynamic_cast<const ECommunication *>(&error) ||
           dynamic_cast<const EInvalidSensorInput *>(&error))
    FLastFailure.Kind = pfInvalidAnswer;
  else if (const auto *os = dynamic_cast<const EOSError *>(&error)) {
    FLastFailure.Kind = pfIoError;
    FLastFailure.SystemError = os->ErrorCode();
  } else if (dynamic_cast<const ESerial *>(&error)) {
    FLastFailure.Kind = pfIoError;
    FLastFailure.SystemError = FKlimo.ComPort().LastError();
  }
}

TMeasurement MeasurementFromDriver(const TKlimo &klimo, TDateTime time) {
  return {MeasuredValuesFromDriver(klimo), time};
}

QString PollFailedText() {
  return QStringLiteral("Bei der Kommunikation mit dem Klimobox ist ein Fehler aufgetreten!");
}

bool ChargingWanted(double batteryVoltage) { return batteryVoltage < 4.0; }
