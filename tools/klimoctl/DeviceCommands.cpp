#include "Commands.h"
#include "Console.h"
#include "DeviceArguments.h"
#include "acquisition/Acquisition.h"
#include "acquisition/PollEngine.h"
#include "device/Klimo.h"
#include "device/Serial.h"
#include "support/DateTime.h"
#include "support/Json.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

namespace {

std::optional<TDeviceArguments> Parse(TDeviceCommand command, const QStringList &args) {
  const TParsedDeviceArguments parsed = ParseDeviceArguments(command, args);
  if (!parsed.Ok()) {
    PrintError(parsed.Error);
    return std::nullopt;
  }
  return parsed.Arguments;
}

QByteArray MeasurementJson(const TMeasurement &measurement, double batteryVoltage) {
  const QString time =
      QDateTimeFromDateTime(measurement.Time).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
  return TJsonObjectWriter()
      .String("time", time)
      .Number("temperature", measurement.Temperature)
      .Number("light", measurement.LightExposure)
      .Number("noise", measurement.NoiseExposure)
      .Number("voltage", measurement.Voltage)
      .Number("resistance", measurement.Resistance)
      .String("switch", measurement.SwitchOpen ? QStringLiteral("open") : QStringLiteral("closed"))
      .Number("battery", batteryVoltage)
      .Json();
}

// Connects to the port as the program does, runs the action and disconnects. A failure to
// connect or of the action itself is exit status 2 with the driver's message; a port that would
// not open is named with the system's reason and, for want of rights, what to do.
int WithConnection(const TPortAddress &port, const std::function<int(TKlimo &)> &action) {
  TKlimo klimo;
  try {
    klimo.SetPortAddress(port);
    klimo.Connect();
  } catch (const ECouldNotOpenPort &error) {
    PrintError(PortOpenFailureText(port, error.SystemError()));
    if (error.SystemError() == EACCES)
      PrintError(SerialAccessDeniedText());
    return 2;
  } catch (const EKlimoZazaver &error) {
    PrintError(error.Message());
    return 2;
  }
  int status = 0;
  try {
    status = action(klimo);
  } catch (const EKlimoZazaver &error) {
    PrintError(error.Message());
    status = 2;
  }
  try {
    klimo.Disconnect();
  } catch (const EKlimoZazaver &error) {
    PrintError(error.Message());
    status = std::max(status, 1);
  }
  return status;
}

// One poll through the engine; prints the record or the failure line. True on success.
bool PollOnce(TKlimo &klimo, TPollEngine &engine) {
  if (!engine.PollDevice()) {
    PrintError(PollFailedText());
    return false;
  }
  const TMeasurement measurement = MeasurementFromDriver(klimo, NowDateTime());
  const double battery = klimo.BatteryVoltage();
  PrintJsonLine(MeasurementJson(measurement, battery));
  // A long logging run must not let the battery run flat: the charge line follows the battery
  // after each poll, as in the program.
  klimo.SetCharging(ChargingWanted(battery));
  return true;
}

} // namespace

int RunPortsCommand(const QStringList &args) {
  if (!Parse(TDeviceCommand::Ports, args))
    return 2;
  try {
    for (const TFreeComPort &port : FindFreeComPorts(1, TAcquisition::LastPortNumber))
      PrintLine(port.Name());
  } catch (const EKlimoZazaver &error) {
    PrintError(error.Message());
    return 2;
  }
  return 0;
}

int RunPollCommand(const QStringList &args) {
  const auto arguments = Parse(TDeviceCommand::Poll, args);
  if (!arguments)
    return 2;
  return WithConnection(arguments->Port, [&](TKlimo &klimo) {
    using TClock = std::chrono::steady_clock;
    const std::chrono::seconds interval(arguments->Interval);
    TPollEngine engine(klimo);
    bool allSucceeded = true;
    const TClock::time_point first = TClock::now();
    TClock::time_point tick = first;
    for (int poll = 0; poll < arguments->Count; ++poll) {
      if (poll > 0) {
        // Polls start on a fixed beat; a beat that falls inside a long poll is skipped, as the
        // program's timer does.
        tick += interval;
        while (tick < TClock::now())
          tick += interval;
        std::this_thread::sleep_until(tick);
      }
      allSucceeded = PollOnce(klimo, engine) && allSucceeded;
    }
    return allSucceeded ? 0 : 1;
  });
}

int RunBeepCommand(const QStringList &args) {
  const auto arguments = Parse(TDeviceCommand::Beep, args);
  if (!arguments)
    return 2;
  return WithConnection(arguments->Port, [](TKlimo &klimo) {
    klimo.Beep();
    return 0;
  });
}

int RunOutputCommand(const QStringList &args) {
  const auto arguments = Parse(TDeviceCommand::Output, args);
  if (!arguments)
    return 2;
  return WithConnection(arguments->Port, [&](TKlimo &klimo) {
    klimo.SetOutput(arguments->On);
    klimo.SendOutput();
    return 0;
  });
}
