#pragma once

#include "device/PortAddress.h"
#include "support/Exceptions.h"
#include "support/MeasuredQuantity.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class TComPort;
class TSerialPlatform;

// The channels whose latest averaged value the driver caches; the bit numbers of ValidValues.
enum TKlimoValue : std::uint8_t {
  kvTemperature = 0,
  kvLightExposure = 1,
  kvNoiseExposure = 2,
  kvVoltage = 3,
  kvResistance = 4,
  kvBatteryVoltage = 5,
  kvSwitch = 6,
};

// A set of TKlimoValue as a byte mask (1, 2, 4, ... 64).
class TKlimoValues {
public:
  constexpr TKlimoValues() = default;
  constexpr explicit TKlimoValues(std::uint8_t mask) : FMask(mask) {}
  constexpr bool Contains(TKlimoValue value) const { return (FMask & Bit(value)) != 0; }
  constexpr void Include(TKlimoValue value) {
    FMask = static_cast<std::uint8_t>(FMask | Bit(value));
  }
  constexpr bool Empty() const { return FMask == 0; }
  constexpr std::uint8_t Mask() const { return FMask; }
  constexpr bool operator==(const TKlimoValues &) const = default;

private:
  static constexpr std::uint8_t Bit(TKlimoValue value) {
    return static_cast<std::uint8_t>(1U << value);
  }
  std::uint8_t FMask = 0;
};

// The driver's sense of time, for the pauses the box needs (after each RTS change of the
// handshake, before the first reading of a noise series).
struct TKlimoClock {
  std::function<std::chrono::steady_clock::time_point()> Now;
  std::function<void(std::chrono::milliseconds)> Sleep;

  // The monotonic clock and a real sleep: what the program and every test against a real
  // terminal use.
  static TKlimoClock System();
};

enum TKlimoPhase : std::uint8_t { kpStart = 0, kpDone = 1, kpIdle = 2 };

KZ_BASE_EXCEPTION(EKlimo, EKlimoZazaver)
KZ_EXCEPTION(ECouldNotClosePort, EKlimo, "Die Schnittstelle konnte nicht geschlossen werden.")
KZ_EXCEPTION(EAlreadyConnected, EKlimo, "Es besteht bereits eine Verbindung zum Klimobox.")
KZ_EXCEPTION(ENotConnected, EKlimo, "Es besteht keine Verbindung zum Klimobox.")
KZ_EXCEPTION(ENoResponse, EKlimo, "Der Klimobox antwortet nicht.")
KZ_EXCEPTION(ECommunication, EKlimo,
             "Bei der Kommunikation mit dem Klimobox ist ein Fehler aufgetreten.")
KZ_EXCEPTION(ECouldNotConnect, EKlimo, "Es konnte keine Verbindung zum Klimobox aufgebaut werden.")
KZ_EXCEPTION(EInvalidSensorInput, EKlimo, "Der Klimobox liefert ungültige Sensordaten.")
KZ_EXCEPTION(EValueNotValid, EKlimo, "Es wurde versucht, einen ungültigen Wert zu lesen.")
KZ_EXCEPTION(EInvalidParameters, EKlimo, "Es wurde ungültigen Parameter angegeben.")

// The Klimobox driver: one command byte out, one reply byte back. Not thread-safe: one thread
// uses it at a time (the poll worker while a poll job runs, the main thread otherwise).
class TKlimo {
public:
  // Uses the termios platform of this machine.
  TKlimo();
  // For tests: a fake platform underneath the port, and a clock of their own that need not wait.
  explicit TKlimo(std::shared_ptr<TSerialPlatform> platform,
                  TKlimoClock clock = TKlimoClock::System());
  ~TKlimo();
  TKlimo(const TKlimo &) = delete;
  TKlimo &operator=(const TKlimo &) = delete;

  void SetPort(int number);
  // The local port's number; 0 for a network port.
  int Port() const;
  void SetPortAddress(const TPortAddress &address);
  const TPortAddress &PortAddress() const;
  bool Connected() const;
  // Whether the system reported the box's port as gone (unplugged, its terminal hung up) since
  // Connect: the connection exists on paper only, and a handshake will not bring it back.
  bool DeviceLost() const;
  void Connect();
  void Disconnect();
  void Handshake();

  // Guarded (ENotConnected), then EValueNotValid when never measured since Connect.
  double Temperature() const;
  double LightExposure() const;
  double NoiseExposure() const;
  double Voltage() const;
  double Resistance() const;
  double BatteryVoltage() const;
  bool SwitchOpen() const;
  TKlimoValues ValidValues() const;

  void MeasureTemperature(std::uint32_t count, std::uint32_t dropHighest, std::uint32_t dropLowest);
  void MeasureLightExposure(std::uint32_t count, std::uint32_t dropHighest,
                            std::uint32_t dropLowest);
  void MeasureNoiseExposure(std::uint32_t count, std::uint32_t dropHighest,
                            std::uint32_t dropLowest);
  void MeasureVoltage(std::uint32_t count, std::uint32_t dropHighest, std::uint32_t dropLowest);
  void MeasureResistance(std::uint32_t count, std::uint32_t dropHighest, std::uint32_t dropLowest);
  void MeasureBatteryVoltage(std::uint32_t count, std::uint32_t dropHighest,
                             std::uint32_t dropLowest);
  void MeasureSwitch(std::uint32_t count);

  void Beep();
  void SetOutput(bool value);
  bool Output() const;
  void SendOutput();
  void SetPhase(TKlimoPhase value);
  TKlimoPhase Phase() const;
  void SendPhase();
  void SetCharging(bool value);
  bool Charging() const;

  // The port underneath, for tests and diagnosis.
  TComPort &ComPort() { return *FPort; }
  // For tests that reach the driver through an owner that makes it.
  void SetClock(TKlimoClock clock) { FClock = std::move(clock); }

private:
  void CheckConnected() const;
  double ValidValue(TKlimoValue value, double cached) const;
  void CloseAfterFailure();
  // Sends one command byte and returns the reply byte (ENoResponse when none arrives).
  std::uint8_t Command(std::uint8_t command);
  double ReadTemperature();
  double ReadLightExposure();
  double ReadNoiseExposure();
  double ReadVoltage();
  double ReadResistance();
  double ReadBatteryVoltage();
  bool ReadSwitch();
  double ReadAveraged(TKlimoValue kind, std::uint32_t count, std::uint32_t dropHighest,
                      std::uint32_t dropLowest);
  void SetNoiseMode(bool on);

  std::unique_ptr<TComPort> FPort;
  TKlimoClock FClock = TKlimoClock::System();
  TKlimoValues FValidValues;
  double FTemperature = 0;
  double FLightExposure = 0;
  double FNoiseExposure = 0;
  double FVoltage = 0;
  double FResistance = 0;
  double FBatteryVoltage = 0;
  bool FSwitchOpen = false;
  TKlimoPhase FPhase = kpIdle;
  bool FOutput = false;
};

// The values of the last completed poll from the driver's cache (raises what the getters raise:
// ENotConnected, EValueNotValid).
TMeasuredValues MeasuredValuesFromDriver(const TKlimo &klimo);

// Waits at least ms milliseconds on the clock, sleeping 1 ms per step.
void Delay(const TKlimoClock &clock, unsigned ms);
// The same on the monotonic clock.
void Delay(unsigned ms);
