#include "acquisition/Acquisition.h"

#include "acquisition/EventMonitor.h"
#include "acquisition/Job.h"
#include "acquisition/PollEngine.h"
#include "device/Klimo.h"
#include "device/Serial.h"
#include "support/Format.h"
#include "support/LogFormat.h"
#include "support/MeasuredQuantity.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace {

QString SystemReason(int error) {
  // The one refusal a user can do something about at once, said in our own words: the system's
  // "Device or resource busy" does not say who.
  // A negative value is the resolver's code of a network port's name.
  const QString reason = error == EBUSY
                             ? QStringLiteral("Sie wird von einem anderen Programm benutzt")
                         : error < 0 ? QString::fromLocal8Bit(::gai_strerror(error))
                                     : QString::fromLocal8Bit(std::strerror(error));
  return QStringLiteral("%1 (Systemfehler %2)").arg(reason).arg(error);
}

TStatusTexts StatusTextsOf(bool connected, std::optional<double> batteryVoltage, bool charging) {
  const auto yesNo = [](bool value) {
    return value ? QStringLiteral("ja") : QStringLiteral("nein");
  };
  TStatusTexts texts;
  texts.Connected = QStringLiteral("Verbunden: ") + yesNo(connected);
  texts.Battery =
      connected && batteryVoltage
          ? QStringLiteral("Batteriesp.: ") + FormatFloat(1, *batteryVoltage) + QStringLiteral("V")
          : QStringLiteral("Batteriesp.: unbek.");
  texts.Charging = QStringLiteral("Laden: ") + yesNo(connected && charging);
  return texts;
}

// The battery voltage of the driver's cache, when it has one.
std::optional<double> CachedBatteryVoltage(const TKlimo &klimo) {
  if (klimo.Connected() && klimo.ValidValues().Contains(kvBatteryVoltage))
    return klimo.BatteryVoltage();
  return std::nullopt;
}
} // namespace

QString PortOpenFailureText(const TPortAddress &port, int systemError) {
  QString text =
      QStringLiteral("Die Schnittstelle %1 konnte nicht geöffnet werden").arg(port.Name());
  if (systemError != 0)
    text += QStringLiteral(": ") + SystemReason(systemError);
  return text + QLatin1Char('.');
}

QString DeviceLostText(const TPortAddress &port) {
  return QStringLiteral("Die Schnittstelle %1 ist nicht mehr vorhanden (Gerät entfernt oder "
                        "Verbindung unterbrochen); die Verbindung zum Klimobox wird getrennt.")
      .arg(port.Name());
}

QString AwaitingPortText(const TPortAddress &port) {
  return QStringLiteral(
             "Sobald die Schnittstelle %1 wieder vorhanden ist, wird die Verbindung neu aufgebaut.")
      .arg(port.Name());
}

QString ReconnectedText(const TPortAddress &port) {
  return QStringLiteral("Die Schnittstelle %1 ist wieder vorhanden; die Verbindung zum Klimobox "
                        "wurde wiederhergestellt.")
      .arg(port.Name());
}

QString SerialAccessDeniedText() {
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty())
    user = QStringLiteral("$USER");
  return QStringLiteral("Ihr Benutzerkonto darf die seriellen Schnittstellen nicht benutzen. Dazu "
                        "muss es Mitglied der Gruppe dialout sein: sudo usermod -aG dialout %1, "
                        "danach ab- und wieder anmelden.")
      .arg(user);
}

QString PortOpenFailureMessage(int systemError) {
  QString text = QStringLiteral("Die angegebene Schnittstelle konnte nicht geöffnet werden.");
  if (systemError != 0)
    text += QStringLiteral("\n\nGrund: ") + SystemReason(systemError) + QLatin1Char('.');
  if (systemError == EACCES)
    text += QStringLiteral("\n\n") + SerialAccessDeniedText();
  return text;
}

TAcquisition::TAcquisition(TAcquisitionView &view, QObject *parent)
    : TAcquisition(view, nullptr, parent) {}

TAcquisition::TAcquisition(TAcquisitionView &view, std::shared_ptr<TSerialPlatform> platform,
                           QObject *parent)
    : QObject(parent), FView(view),
      FPlatform(platform ? std::move(platform) : DefaultSerialPlatform()) {
  Init();
}

void TAcquisition::Init() {
  FFreePorts = std::make_unique<TFreeComPorts>(FPlatform);
  FFreePorts->SetLastPort(LastPortNumber);
  FFreePorts->OnChange = [this](TFreeComPorts &) {
    FView.FillPortCombo();
    FView.UpdateConnectionControls();
  };
  FFreePorts->Refresh();

  FKlimo = std::make_unique<TKlimo>(FPlatform);
  FPollEngine = std::make_unique<TPollEngine>(*FKlimo);

  FJob = std::make_unique<TJob>();
  FJob->SetProcedure([this] { return FPollEngine->Poll(); });
  FJob->SetOnFinished([this](TJob &, const TPollResult &result) { PollJobFinished(result); });
  FJob->SetPriority(QThread::HighPriority);

  TakeSnapshot();
  FPollTimer.setInterval(2000);
  connect(&FPollTimer, &QTimer::timeout, this, &TAcquisition::PollTimerTick);
  FReconnectTimer.setInterval(ReconnectIntervalMs);
  connect(&FReconnectTimer, &QTimer::timeout, this, &TAcquisition::ReconnectTimerTick);
}

TAcquisition::~TAcquisition() {
  FPollTimer.stop();
  FReconnectTimer.stop();
  // A connect still under way ends within the driver's time limits; its outcome is dropped.
  if (FConnectThread.joinable())
    FConnectThread.join();
  // The job runner waits for a running poll itself; the free-port monitor is joined by its
  // owner. Both go before the driver they use.
  FEventMonitor.reset();
  FJob.reset();
  FFreePorts.reset();
}

void TAcquisition::SetEvents(TEvents *events, TApplicationLauncher launcher) {
  FEventMonitor.reset();
  if (!events)
    return;
  FEventMonitor = std::make_unique<TEventMonitor>(
      *this, *events, [this](TColor color, const QString &text) { FView.Log(color, text); },
      std::move(launcher));
  FEventMonitor->OnEventFired = [this](const TEvent &rule) { emit ruleFired(rule); };
  // Logged as a critical error, as one escaping any handler is, but the handling of the poll
  // still completes.
  FEventMonitor->OnActionError = [this](const QString &message) {
    FView.Log(LogColorError, CriticalErrorText(message));
  };
}

void TAcquisition::Connect(const TPortAddress &port) { ConnectPort(port, false); }

bool TAcquisition::BeginConnect() {
  if (FConnectionState != csDisconnected)
    return false;
  FConnectionState = csConnecting;
  FView.UpdateConnectionControls();
  FFreePorts->SetActive(false);
  return true;
}

void TAcquisition::ConnectPort(const TPortAddress &port, bool resuming) {
  if ((!port.IsNetwork() && port.Number() <= 0) || !BeginConnect())
    return;
  if (!FConnectInBackground) {
    FinishConnect(port, resuming, ConnectDriver(port));
    return;
  }
  // Nothing else touches the driver while the state is csConnecting: no poll runs, the job
  // runner is idle, and disconnecting waits for a connection first.
  if (FConnectThread.joinable())
    FConnectThread.join();
  FConnectThread = std::thread([this, port, resuming] {
    const TConnectOutcome outcome = ConnectDriver(port);
    FConnectCalls.Post([this, port, resuming, outcome] {
      FConnectThread.join();
      FinishConnect(port, resuming, outcome);
    });
  });
}

TAcquisition::TConnectOutcome TAcquisition::ConnectDriver(const TPortAddress &port) {
  TConnectOutcome outcome;
  try {
    FKlimo->SetPortAddress(port);
    FKlimo->Connect();
  } catch (const ECouldNotOpenPort &error) {
    outcome.Kind = TConnectOutcome::ckCouldNotOpen;
    outcome.SystemError = error.SystemError();
    return outcome;
  } catch (const ENoResponse &) {
    outcome.Kind = TConnectOutcome::ckNoResponse;
    return outcome;
  } catch (const std::exception &) {
    outcome.Kind = TConnectOutcome::ckFailed;
    return outcome;
  }
  outcome.Kind = TConnectOutcome::ckConnected;
  try {
    // Fills the driver's cache so the page shows values at once; nothing is stored, the first
    // record comes from the job started afterwards. The charge line follows its battery.
    FPollEngine->PollDevice();
    UpdateCharging(CachedBatteryVoltage(*FKlimo));
  } catch (...) {
    outcome.Fault = std::current_exception();
  }
  return outcome;
}

void TAcquisition::FinishConnect(const TPortAddress &port, bool resuming,
                                 const TConnectOutcome &outcome) {
  QString failure;
  switch (outcome.Kind) {
  case TConnectOutcome::ckConnected: FConnectionState = csConnected; break;
  case TConnectOutcome::ckCouldNotOpen:
    // The box keeps its fixed text; the log keeps the system's reason, and a missing right to
    // the serial devices is explained once.
    if (!resuming || !FResumeFailureLogged)
      FView.Log(LogColorError, PortOpenFailureText(port, outcome.SystemError));
    if (resuming)
      FResumeFailureLogged = true;
    if (outcome.SystemError == EACCES && !FAccessHintShown) {
      FAccessHintShown = true;
      FView.Log(LogColorError, SerialAccessDeniedText());
    }
    if (FFreePorts->Refresh())
      FView.FillPortCombo();
    failure = PortOpenFailureMessage(outcome.SystemError);
    break;
  case TConnectOutcome::ckNoResponse:
    failure = QStringLiteral("Der Klimobox antwortet nicht.");
    break;
  case TConnectOutcome::ckFailed:
    failure = QStringLiteral("Es konnte keine Verbindung zum Klimobox aufgebaut werden.");
    break;
  }
  if (!failure.isEmpty()) {
    // An unattended retry has no one to click a box away: it logs its first failure and tries
    // again at the next look.
    if (!resuming)
      FView.ShowError(failure);
    else if (!FResumeFailureLogged) {
      FResumeFailureLogged = true;
      FView.Log(LogColorError, failure);
    }
  }

  if (FConnectionState == csConnected) {
    if (!resuming) {
      FMeasurements.Clear();
      if (FStoreSource)
        for (const TMeasurement &record : FStoreSource())
          FMeasurements.Add(record);
    }
    FView.UpdateFileMenu();
    if (!resuming) {
      FView.ResetFireCounts();
      FView.UpdateChart();
    }
    ApplyPollInterval();
    FPollTimer.start();
    FView.AdvanceTrayAnimation();
    if (!resuming)
      FFirstPollAfterConnect = true;
    TakeSnapshot();
    FView.UpdateLatestValues();
    FView.UpdateStatusBar();
    FJob->Start();
    FView.Log(LogColorInfo, resuming ? ReconnectedText(port)
                                     : QStringLiteral("Es wurde eine Verbindung zum Klimobox "
                                                      "aufgebaut."));
    StopAwaitingPort();
  } else {
    FConnectionState = csDisconnected;
    TakeSnapshot();
  }
  FView.UpdateConnectionControls();
  UpdatePortMonitoring();
  if (outcome.Fault)
    std::rethrow_exception(outcome.Fault);
}

void TAcquisition::Disconnect() {
  if (FConnectionState != csConnected)
    return;
  FConnectionState = csDisconnecting;
  FView.UpdateConnectionControls();
  WaitForPoll();

  try {
    // A close that failed before has released the port all the same: the driver is no longer
    // connected, and this second attempt has nothing left to close.
    if (FKlimo->Connected())
      FKlimo->Disconnect();
    FConnectionState = csDisconnected;
  } catch (const std::exception &) {
    FView.ShowError(QStringLiteral("Die Verbindung zum Klimobox konnte nicht getrennt werden."));
    FConnectionState = csConnected;
  }
  TakeSnapshot();

  if (FConnectionState == csDisconnected) {
    FPollTimer.stop();
    FView.ShowTrayIdleIcon();
    UpdatePortMonitoring();
    FView.UpdateConnectionControls();
    FView.UpdateLatestValues();
    FView.UpdateStatusBar();
    FView.Log(LogColorInfo, QStringLiteral("Die Verbindung zum Klimobox wurde getrennt."));
  } else {
    FView.UpdateConnectionControls();
  }
  UpdatePortMonitoring();
}

void TAcquisition::ApplyPollInterval() {
  if (const auto seconds = FView.SelectedPollInterval())
    FPollTimer.setInterval(*seconds * 1000);
}

void TAcquisition::UpdatePortMonitoring() {
  // Not while connecting: the port being opened would look taken, and the driver belongs to the
  // connect thread then (the state is asked first, so the driver is only read when it is ours).
  FFreePorts->SetActive(FView.PortMonitoringWanted() && FConnectionState == csDisconnected &&
                        !FKlimo->Connected());
}

void TAcquisition::WaitForPoll() {
  if (FJob->Running())
    FJob->WaitFor(false);
}

void TAcquisition::PollTimerTick() {
  if (!FJob->Running() && FConnectionState == csConnected)
    FJob->Start();
}

void TAcquisition::ReconnectTimerTick() {
  if (!FAwaitedPort || FConnectionState != csDisconnected)
    return;
  const TPortAddress port = *FAwaitedPort;
  if (port.IsNetwork()) {
    // Nothing to look at without connecting: each try connects, and only the first failure
    // is logged.
    FView.SelectPort(port);
    ConnectPort(port, true);
    return;
  }
  // Only a look, as the port monitor takes it: opening a port that is not the box's would
  // disturb whatever else is attached there.
  const std::optional<std::string> path = FPlatform->PortDevicePath(port.Number());
  if (!path || FPlatform->ProbeDevice(*path) != dsFree)
    return;
  if (FFreePorts->Refresh())
    FView.FillPortCombo();
  FView.SelectPort(port);
  ConnectPort(port, true);
}

void TAcquisition::StopAwaitingPort() {
  FAwaitedPort.reset();
  FReconnectTimer.stop();
}

void TAcquisition::HandleDeviceLost() {
  const TPortAddress port = FKlimo->PortAddress();
  FView.Log(LogColorError, DeviceLostText(port));
  // The same as "Trennen": the port is closed, the page and the monitor follow.
  Disconnect();
  if (FConnectionState != csDisconnected)
    return;
  if (FReconnectAfterLoss) {
    FAwaitedPort = port;
    FResumeFailureLogged = false;
    FReconnectTimer.start();
    FView.Log(LogColorInfo, AwaitingPortText(port));
  }
  FView.DeviceLost(port);
}

// The one place that says what follows a poll. The charge line and the rules' actions (beep,
// output line) talk to the box, in this order; the subscribers only show or send.
void TAcquisition::PollJobFinished(const TPollResult &result) {
  if (!result.Succeeded()) {
    qCDebug(lcPoll).noquote() << "poll failed:" << PollFailureDescription(*result.Failure);
    if (result.Failure->Kind == pfDeviceLost && FConnectionState == csConnected)
      HandleDeviceLost();
    else
      FView.Log(LogColorError, PollFailedText());
    emit pollFinished(result);
    return;
  }
  TMeasurement measurement;
  static_cast<TMeasuredValues &>(measurement) = result.Values;
  measurement.Time = NowDateTime();
  FMeasurements.Add(measurement);
  FValueTexts = LatestValueTextsFromValues(result.Values);
  emit measurementStored(measurement);

  UpdateCharging(result.BatteryVoltage);
  const bool connected = FKlimo->Connected();
  const TPollState state{measurement, result.BatteryVoltage, connected && FKlimo->Charging()};
  FStatusTexts = StatusTextsOf(connected, state.BatteryVoltage, state.Charging);
  emit pollStateKnown(state);

  if (FEventMonitor)
    FEventMonitor->EvaluateEvents(result.Values, FFirstPollAfterConnect);
  FFirstPollAfterConnect = false;
  emit pollFinished(result);
}

void TAcquisition::ReplaceMeasurements(const std::vector<TMeasurement> &records) {
  FMeasurements.Clear();
  for (const TMeasurement &record : records)
    FMeasurements.Add(record);
  FView.UpdateFileMenu();
  FView.UpdateLatestValues();
  FView.UpdateChart();
}

void TAcquisition::UpdateCharging(std::optional<double> batteryVoltage) {
  if (batteryVoltage && FKlimo->Connected())
    FKlimo->SetCharging(ChargingWanted(*batteryVoltage));
}

void TAcquisition::TakeSnapshot() {
  FValueTexts = LatestValueTextsFromDriver(*FKlimo);
  FStatusTexts = StatusTextsFromDriver(*FKlimo);
}

TLatestValueTexts TAcquisition::LatestValueTexts() const {
  TLatestValueTexts texts = FValueTexts;
  texts.Count = QString::number(FMeasurements.Count());
  return texts;
}

TLatestValueTexts LatestValueTextsFromDriver(const TKlimo &klimo) {
  const bool connected = klimo.Connected();
  const TKlimoValues valid = connected ? klimo.ValidValues() : TKlimoValues();
  const QString unknown = QStringLiteral("unbekannt");
  const auto number = [&](TKlimoValue value, double (TKlimo::*getter)() const) {
    return valid.Contains(value) ? FormatFloat(1, (klimo.*getter)()) : unknown;
  };

  TLatestValueTexts texts;
  texts.Temperature = number(kvTemperature, &TKlimo::Temperature);
  texts.LightExposure = number(kvLightExposure, &TKlimo::LightExposure);
  texts.NoiseExposure = number(kvNoiseExposure, &TKlimo::NoiseExposure);
  texts.Voltage = number(kvVoltage, &TKlimo::Voltage);
  texts.Resistance = !valid.Contains(kvResistance) ? unknown
                     : klimo.Resistance() < 0      ? OpenText()
                                                   : FormatFloat(1, klimo.Resistance());
  texts.Switch = valid.Contains(kvSwitch) ? SwitchText(klimo.SwitchOpen()) : unknown;
  return texts;
}

TLatestValueTexts LatestValueTextsFromValues(const TMeasuredValues &values) {
  TLatestValueTexts texts;
  texts.Temperature = FormatFloat(1, values.Temperature);
  texts.LightExposure = FormatFloat(1, values.LightExposure);
  texts.NoiseExposure = FormatFloat(1, values.NoiseExposure);
  texts.Voltage = FormatFloat(1, values.Voltage);
  texts.Resistance = values.Resistance < 0 ? OpenText() : FormatFloat(1, values.Resistance);
  texts.Switch = SwitchText(values.SwitchOpen);
  return texts;
}

TStatusTexts StatusTextsFromDriver(const TKlimo &klimo) {
  const bool connected = klimo.Connected();
  return StatusTextsOf(connected, CachedBatteryVoltage(klimo), connected && klimo.Charging());
}
