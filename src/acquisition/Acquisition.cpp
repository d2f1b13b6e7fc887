#include "acquisition/Acquisition.h"

#include "acquisition/Job.h"
#include "acquisition/PollEngine.h"
#include "device/Klimo.h"
#include "device/Serial.h"
#include "support/Format.h"
#include "support/MeasuredQuantity.h"

#include <cerrno>
#include <cstring>

namespace {

QString SystemReason(int error) {
  return QStringLiteral("%1 (Systemfehler %2)")
      .arg(QString::fromLocal8Bit(std::strerror(error)))
      .arg(error);
}
} // namespace

QString PortOpenFailureText(int port, int systemError) {
  QString text =
      QStringLiteral("Die Schnittstelle %1 konnte nicht geöffnet werden").arg(ComPortName(port));
  if (systemError != 0)
    text += QStringLiteral(": ") + SystemReason(systemError);
  return text + QLatin1Char('.');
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

TAcquisition::TAcquisition(TAcquisitionView &view, QObject *parent)
    : TAcquisition(view, nullptr, parent) {}

TAcquisition::TAcquisition(TAcquisitionView &view, std::shared_ptr<TSerialPlatform> platform,
                           QObject *parent)
    : QObject(parent), FView(view), FPlatform(std::move(platform)) {
  Init();
}

void TAcquisition::Init() {
  FFreePorts =
      FPlatform ? std::make_unique<TFreeComPorts>(FPlatform) : std::make_unique<TFreeComPorts>();
  FFreePorts->SetLastPort(LastPortNumber);
  FFreePorts->OnChange = [this](TFreeComPorts &) {
    FView.FillPortCombo();
    FView.UpdateConnectionControls();
  };
  FFreePorts->Refresh();

  FKlimo = FPlatform ? std::make_unique<TKlimo>(FPlatform) : std::make_unique<TKlimo>();
  FPollEngine = std::make_unique<TPollEngine>(*FKlimo);

  FJob = std::make_unique<TJob>();
  FJob->SetOnExecute([this](TJob &) { return FPollEngine->PollDevice() ? 0 : 1; });
  FJob->SetOnFinished([this](TJob &, int result) { PollJobFinished(result); });
  FJob->SetPriority(QThread::HighPriority);

  TakeSnapshot();
  FPollTimer.setInterval(2000);
  connect(&FPollTimer, &QTimer::timeout, this, &TAcquisition::PollTimerTick);
}

TAcquisition::~TAcquisition() {
  FPollTimer.stop();
  // The job runner waits for a running poll itself; the free-port monitor is joined by its
  // owner. Both go before the driver they use.
  FJob.reset();
  FFreePorts.reset();
}

void TAcquisition::Connect(int port) {
  if (port <= 0 || FConnectionState != csDisconnected)
    return;
  FConnectionState = csConnecting;
  FView.UpdateConnectionControls();
  FFreePorts->SetActive(false);

  try {
    FKlimo->SetPort(port);
    FKlimo->Connect();
    FConnectionState = csConnected;
  } catch (const ECouldNotOpenPort &error) {
    // The box keeps its fixed text; the log keeps the system's reason, and a missing right to
    // the serial devices is explained once.
    FView.Log(LogColorError, PortOpenFailureText(port, error.SystemError()));
    if (error.SystemError() == EACCES && !FAccessHintShown) {
      FAccessHintShown = true;
      FView.Log(LogColorError, SerialAccessDeniedText());
    }
    if (FFreePorts->Refresh())
      FView.FillPortCombo();
    FView.ShowError(QStringLiteral("Die angegebene Schnittstelle konnte nicht geöffnet werden."));
  } catch (const ENoResponse &) {
    FView.ShowError(QStringLiteral("Der Klimobox antwortet nicht."));
  } catch (const std::exception &) {
    FView.ShowError(QStringLiteral("Es konnte keine Verbindung zum Klimobox aufgebaut werden."));
  }

  if (FConnectionState == csConnected) {
    FMeasurements.Clear();
    FView.UpdateFileMenu();
    FView.ResetFireCounts();
    FView.UpdateChart();
    ApplyPollInterval();
    FPollTimer.start();
    FView.AdvanceTrayAnimation();
    FFirstPollAfterConnect = true;
    // Fills the driver's cache so the page shows values at once; nothing is stored, the first
    // record comes from the job started below.
    FPollEngine->PollDevice();
    UpdateCharging();
    TakeSnapshot();
    FView.UpdateLatestValues();
    FView.UpdateStatusBar();
    FJob->Start();
    FView.Log(LogColorInfo, QStringLiteral("Es wurde eine Verbindung zum Klimobox aufgebaut."));
  } else {
    FConnectionState = csDisconnected;
    TakeSnapshot();
  }
  FView.UpdateConnectionControls();
  UpdatePortZazavering();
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
    UpdatePortZazavering();
    FView.UpdateConnectionControls();
    FView.UpdateLatestValues();
    FView.UpdateStatusBar();
    FView.Log(LogColorInfo, QStringLiteral("Die Verbindung zum Klimobox wurde getrennt."));
  } else {
    FView.UpdateConnectionControls();
  }
  UpdatePortZazavering();
}

void TAcquisition::ApplyPollInterval() {
  if (const auto seconds = FView.SelectedPollInterval())
    FPollTimer.setInterval(*seconds * 1000);
}

void TAcquisition::UpdatePortZazavering() {
  FFreePorts->SetActive(FView.PortMonitoringWanted() && !FKlimo->Connected());
}

void TAcquisition::WaitForPoll() {
  if (FJob->Running())
    FJob->WaitFor(false);
}

void TAcquisition::PollTimerTick() {
  if (!FJob->Running() && FConnectionState == csConnected)
    FJob->Start();
}

void TAcquisition::PollJobFinished(int result) {
  if (result != 0) {
    FView.Log(LogColorError, PollFailedText());
    FView.PollFinished(false);
    return;
  }
  StoreMeasurement();
  FView.UpdateFileMenu();
  TakeSnapshot();
  FView.UpdateLatestValues();
  UpdateCharging();
  TakeSnapshot();
  FView.UpdateStatusBar();
  FView.UpdateChartAfterPoll();
  FView.EvaluateEvents();
  FView.AdvanceTrayAnimation();
  FFirstPollAfterConnect = false;
  FView.PollFinished(true);
}

void TAcquisition::StoreMeasurement() {
  FMeasurements.Add(MeasurementFromDriver(*FKlimo, NowDateTime()));
}

void TAcquisition::UpdateCharging() {
  if (FKlimo->Connected() && FKlimo->ValidValues().Contains(kvBatteryVoltage))
    FKlimo->SetCharging(ChargingWanted(FKlimo->BatteryVoltage()));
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

TStatusTexts StatusTextsFromDriver(const TKlimo &klimo) {
  const bool connected = klimo.Connected();
  const auto yesNo = [](bool value) {
    return value ? QStringLiteral("ja") : QStringLiteral("nein");
  };
  TStatusTexts texts;
  texts.Connected = QStringLiteral("Verbunden: ") + yesNo(connected);
  texts.Battery = connected && klimo.ValidValues().Contains(kvBatteryVoltage)
                      ? QStringLiteral("Batteriesp.: ") + FormatFloat(1, klimo.BatteryVoltage()) +
                            QStringLiteral("V")
                      : QStringLiteral("Batteriesp.: unbek.");
  texts.Charging = QStringLiteral("Laden: ") + yesNo(connected && klimo.Charging());
  return texts;
}
