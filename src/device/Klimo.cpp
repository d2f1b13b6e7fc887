/*
 * Drives the Klimobox over a serial port, where every exchange writes one command byte and reads
 * one reply byte. Connect opens the port at 9600 baud, 8 data bits, no parity and one stop bit,
 * then handshakes and resets the cached state. Each Measure method reads a channel count times
 * through ReadAveraged, trims the extremes, and caches the mean; it then marks that channel in
 * FValidValues, and only then will the matching getter return it. Set methods only record the
 * output and phase; the Send methods transmit them. The pauses run on FClock, so tests can replace
 * it.
 */
#include "device/Klimo.h"

#include "device/KlimoConversion.h"
#include "device/Serial.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// The command bytes of the Klimobox; every one is answered by exactly one byte.
enum TCommand : std::uint8_t {
  cmHandshake = 1,
  cmOutputOn = 10,
  cmOutputOff = 11,
  cmPhaseStart = 12,
  cmPhaseDone = 13,
  cmBeep = 14,
  cmNoiseSeriesEnd = 16,
  cmPhaseIdle = 17,
  cmReadVoltage = 20,
  cmReadLight = 21,
  cmReadTemperature = 22,
  cmReadResistance = 23,
  cmReadNoise = 24, // also starts a noise series
  cmReadBatteryVoltage = 25,
  cmReadSwitch = 26,
};

constexpr std::uint8_t HandshakeReply = 0x20;
constexpr int ReplyTimeoutMs = 500;

} // namespace

TKlimoClock TKlimoClock::System() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }};
}

void Delay(const TKlimoClock &clock, unsigned ms) {
  // Because this is a do-while, even ms = 0 sleeps one step. The loop ends at the first step whose
  // Now lies strictly past the target, so Delay(100) waits at least 100 ms.
  const std::chrono::steady_clock::time_point target = clock.Now() + std::chrono::milliseconds(ms);
  // Sleeping in 1 ms steps neither spins the processor nor ends the wait early.
  do
    clock.Sleep(std::chrono::milliseconds(1));
  while (clock.Now() <= target);
}

void Delay(unsigned ms) { Delay(TKlimoClock::System(), ms); }

TKlimo::TKlimo() : FPort(std::make_unique<TComPort>()) {}

TKlimo::TKlimo(std::shared_ptr<TSerialPlatform> platform, TKlimoClock clock)
    : FPort(std::make_unique<TComPort>(std::move(platform))), FClock(std::move(clock)) {}

TKlimo::~TKlimo() = default;

void TKlimo::SetPort(int number) { FPort->SetPort(number); }

int TKlimo::Port() const { return FPort->Port(); }

void TKlimo::SetPortAddress(const TPortAddress &address) { FPort->SetAddress(address); }

const TPortAddress &TKlimo::PortAddress() const { return FPort->Address(); }

bool TKlimo::Connected() const { return FPort->IsOpen(); }

// A closed port never counts as lost, so this is false after Disconnect.
bool TKlimo::DeviceLost() const { return FPort->IsOpen() && FPort->DeviceLost(); }

void TKlimo::CheckConnected() const {
  if (!Connected())
    throw ENotConnected();
}

// Swallows close errors so that the exception which led here is the one that propagates.
void TKlimo::CloseAfterFailure() {
  if (!FPort->IsOpen())
    return;
  try {
    FPort->Close();
  } catch (const EKlimoZazaver &) {
    // The failure that brought us here is the one to report.
  }
}

void TKlimo::Connect() {
  if (Connected())
    throw EAlreadyConnected();
  // ECouldNotOpenPort comes from Open itself, before anything is open, so it is rethrown
  // untouched; an EOSError keeps its system error code in the new exception.
  try {
    FPort->Open();
    FPort->SetBaudRate(9600);
    FPort->SetParity(paNone);
    FPort->SetByteSize(8);
    FPort->SetStopBits(sbOne);
    FPort->SetTimeout(ReplyTimeoutMs);
  } catch (const ECouldNotOpenPort &) {
    throw; // nothing is open
  } catch (const EOSError &error) {
    CloseAfterFailure();
    throw ECouldNotOpenPort(error.ErrorCode());
  } catch (const EKlimoZazaver &) {
    // Only the port's own failures become "could not open"; anything else is a fault of ours
    // and must not hide behind that message.
    CloseAfterFailure();
    throw ECouldNotOpenPort();
  }
  // State is reset only after a good handshake. ENoResponse is not an ECommunication, so a silent
  // box closes the port and surfaces as ENoResponse rather than ECouldNotConnect.
  try {
    Handshake();
    FPhase = kpIdle;
    FOutput = false;
    FValidValues = TKlimoValues();
  } catch (const ECommunication &) {
    CloseAfterFailure();
    throw ECouldNotConnect();
  } catch (...) {
    CloseAfterFailure();
    throw;
  }
}

void TKlimo::Disconnect() {
  CheckConnected();
  try {
    FPort->Close();
  } catch (const EKlimoZazaver &) {
    throw ECouldNotClosePort();
  }
}

void TKlimo::Handshake() {
  CheckConnected();
  // RTS off, then on, with a pause after each; right after opening the line is already off.
  FPort->SetRTS(false);
  Delay(FClock, 100);
  FPort->SetRTS(true);
  Delay(FClock, 100);
  // Drops any bytes received while RTS was toggled, so the next read sees the handshake's own
  // reply.
  FPort->PurgeInput();
  if (Command(cmHandshake) != HandshakeReply)
    throw ECommunication();
}

std::uint8_t TKlimo::Command(std::uint8_t command) {
  FPort->WriteByte(command);
  std::uint8_t reply = 0;
  // ReadByte waits up to the ReplyTimeoutMs set in Connect; when it reports no byte, the command
  // counts as unanswered.
  if (!FPort->ReadByte(reply))
    throw ENoResponse();
  return reply;
}

double TKlimo::ValidValue(TKlimoValue value, double cached) const {
  // The connection is checked before the valid set, so a disconnected driver raises ENotConnected
  // even for a value that was measured.
  CheckConnected();
  if (!FValidValues.Contains(value))
    throw EValueNotValid();
  return cached;
}

double TKlimo::Temperature() const { return ValidValue(kvTemperature, FTemperature); }
double TKlimo::LightExposure() const { return ValidValue(kvLightExposure, FLightExposure); }
double TKlimo::NoiseExposure() const { return ValidValue(kvNoiseExposure, FNoiseExposure); }
double TKlimo::Voltage() const { return ValidValue(kvVoltage, FVoltage); }
double TKlimo::Resistance() const { return ValidValue(kvResistance, FResistance); }
double TKlimo::BatteryVoltage() const { return ValidValue(kvBatteryVoltage, FBatteryVoltage); }

bool TKlimo::SwitchOpen() const {
  CheckConnected();
  if (!FValidValues.Contains(kvSwitch))
    throw EValueNotValid();
  return FSwitchOpen;
}

TKlimoValues TKlimo::ValidValues() const {
  CheckConnected();
  return FValidValues;
}

double TKlimo::ReadTemperature() { return TemperatureFromRaw(Command(cmReadTemperature)); }
double TKlimo::ReadLightExposure() { return LightExposureFromRaw(Command(cmReadLight)); }
double TKlimo::ReadNoiseExposure() { return NoiseExposureFromRaw(Command(cmReadNoise)); }
double TKlimo::ReadVoltage() { return VoltageFromRaw(Command(cmReadVoltage)); }
double TKlimo::ReadResistance() { return ResistanceFromRaw(Command(cmReadResistance)); }
double TKlimo::ReadBatteryVoltage() { return BatteryVoltageFromRaw(Command(cmReadBatteryVoltage)); }
bool TKlimo::ReadSwitch() { return SwitchOpenFromRaw(Command(cmReadSwitch)); }

double TKlimo::ReadAveraged(TKlimoValue kind, std::uint32_t count, std::uint32_t dropHighest,
                            std::uint32_t dropLowest) {
  // Example: count 5 with two dropped at each end passes (4 < 5) and averages one sample, while
  // count 4 with 2 + 2 is rejected. The 64-bit sum keeps a drop count near 2^32 from wrapping to a
  // small value.
  if (count == 0 || std::uint64_t{dropHighest} + std::uint64_t{dropLowest} >= count)
    throw EInvalidParameters();
  std::vector<double> samples;
  for (std::uint32_t i = 0; i < count; ++i) {
    switch (kind) {
    case kvTemperature: samples.push_back(ReadTemperature()); break;
    case kvLightExposure: samples.push_back(ReadLightExposure()); break;
    case kvNoiseExposure: samples.push_back(ReadNoiseExposure()); break;
    case kvVoltage: samples.push_back(ReadVoltage()); break;
    case kvResistance: samples.push_back(ReadResistance()); break;
    case kvBatteryVoltage: samples.push_back(ReadBatteryVoltage()); break;
    // Throws on the first pass, before any command is sent.
    case kvSwitch: throw EInvalidParameters(); // voted on, never averaged
    }
  }
  return TrimmedMean(std::move(samples), dropHighest, dropLowest);
}

void TKlimo::SetNoiseMode(bool on) {
  if (on) {
    // The reply to this command is discarded; it is sent only to start the series.
    Command(cmReadNoise);
    // The box needs a moment before the first reading of the series.
    Delay(FClock, 20);
  } else {
    Command(cmNoiseSeriesEnd);
  }
}

void TKlimo::MeasureTemperature(std::uint32_t count, std::uint32_t dropHighest,
                                std::uint32_t dropLowest) {
  CheckConnected();
  // The cache and the valid flag change only after ReadAveraged returns, so a failed measurement
  // leaves the previous value and its flag as they were.
  FTemperature = ReadAveraged(kvTemperature, count, dropHighest, dropLowest);
  FValidValues.Include(kvTemperature);
}

void TKlimo::MeasureLightExposure(std::uint32_t count, std::uint32_t dropHighest,
                                  std::uint32_t dropLowest) {
  CheckConnected();
  FLightExposure = ReadAveraged(kvLightExposure, count, dropHighest, dropLowest);
  FValidValues.Include(kvLightExposure);
}

void TKlimo::MeasureNoiseExposure(std::uint32_t count, std::uint32_t dropHighest,
                                  std::uint32_t dropLowest) {
  CheckConnected();
  SetNoiseMode(true);
  // A failed series is left without its end byte; after a failure the poll cycle
  // re-synchronises with a handshake anyway.
  const double value = ReadAveraged(kvNoiseExposure, count, dropHighest, dropLowest);
  SetNoiseMode(false);
  FNoiseExposure = value;
  FValidValues.Include(kvNoiseExposure);
}

void TKlimo::MeasureVoltage(std::uint32_t count, std::uint32_t dropHighest,
                            std::uint32_t dropLowest) {
  CheckConnected();
  FVoltage = ReadAveraged(kvVoltage, count, dropHighest, dropLowest);
  FValidValues.Include(kvVoltage);
}

void TKlimo::MeasureResistance(std::uint32_t count, std::uint32_t dropHighest,
                               std::uint32_t dropLowest) {
  CheckConnected();
  FResistance = ReadAveraged(kvResistance, count, dropHighest, dropLowest);
  FValidValues.Include(kvResistance);
}

void TKlimo::MeasureBatteryVoltage(std::uint32_t count, std::uint32_t dropHighest,
                                   std::uint32_t dropLowest) {
  CheckConnected();
  FBatteryVoltage = ReadAveraged(kvBatteryVoltage, count, dropHighest, dropLowest);
  FValidValues.Include(kvBatteryVoltage);
}

// A count of 0 is even and is rejected. Example: three readings of open, closed, open give a score
// of +1, so the switch is open. An invalid reply byte throws and leaves the cached value as it
// was.
void TKlimo::MeasureSwitch(std::uint32_t count) {
  CheckConnected();
  // An odd count can never tie.
  if (count % 2 == 0)
    throw EInvalidParameters();
  std::int64_t score = 0;
  for (std::uint32_t i = 0; i < count; ++i)
    score += ReadSwitch() ? 1 : -1;
  FSwitchOpen = score >= 1;
  FValidValues.Include(kvSwitch);
}

void TKlimo::Beep() {
  CheckConnected();
  Command(cmBeep);
}

// Only records the value; nothing reaches the box until SendOutput.
void TKlimo::SetOutput(bool value) {
  CheckConnected();
  FOutput = value;
}

bool TKlimo::Output() const { return FOutput; }

void TKlimo::SendOutput() {
  CheckConnected();
  Command(FOutput ? cmOutputOn : cmOutputOff);
}

void TKlimo::SetPhase(TKlimoPhase value) {
  CheckConnected();
  FPhase = value;
}

TKlimoPhase TKlimo::Phase() const { return FPhase; }

void TKlimo::SendPhase() {
  CheckConnected();
  switch (FPhase) {
  case kpStart: Command(cmPhaseStart); return;
  case kpDone: Command(cmPhaseDone); return;
  case kpIdle: Command(cmPhaseIdle); return;
  }
  // Reached only when FPhase holds a value outside the three enumerators.
  throw EInvalidParameters();
}

void TKlimo::SetCharging(bool value) {
  CheckConnected();
  // The charging state is the DTR line itself, so Charging reads the line back instead of caching
  // a flag.
  FPort->SetDTR(value);
}

bool TKlimo::Charging() const {
  CheckConnected();
  return FPort->GetDTR();
}

// Reads six cached values, leaving out the battery voltage. It throws at the first channel not
// measured since Connect, so every one of the six must have been measured.
TMeasuredValues MeasuredValuesFromDriver(const TKlimo &klimo) {
  TMeasuredValues values;
  values.Temperature = klimo.Temperature();
  values.LightExposure = klimo.LightExposure();
  values.NoiseExposure = klimo.NoiseExposure();
  values.Voltage = klimo.Voltage();
  values.Resistance = klimo.Resistance();
  values.SwitchOpen = klimo.SwitchOpen();
  return values;
}
