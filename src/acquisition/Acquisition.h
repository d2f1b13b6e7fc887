#pragma once

#include "acquisition/MeasurementStore.h"
#include "acquisition/PollResult.h"
#include "device/PortAddress.h"
#include "events/EventEvaluator.h"
#include "support/LogColor.h"
#include "support/QueuedCalls.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class TEventMonitor;
class TFreeComPorts;
class TJob;
class TKlimo;
class TPollEngine;
class TSerialPlatform;

enum TConnectionState {
  csDisconnected = 0,
  csConnecting = 1,
  csConnected = 2,
  csDisconnecting = 3
};

// The texts of the device page's value fields ("unbekannt" for a value the driver has not got).
struct TLatestValueTexts {
  QString Temperature, LightExposure, NoiseExposure, Voltage, Resistance, Switch, Count;
};

// The status bar's texts that come from the driver.
struct TStatusTexts {
  QString Connected, Battery, Charging;
};

// A stored poll with what the record does not keep: the box's battery and the charge line as
// the poll's handling left it.
struct TPollState {
  TMeasurement Measurement;
  double BatteryVoltage = 0;
  bool Charging = false;
};

// The log line of a port that would not open, with the system's reason when there is one (an
// errno value, or a negative getaddrinfo code for a network port whose name did not resolve).
QString PortOpenFailureText(const TPortAddress &port, int systemError);
// The log lines of a box whose port went away during a connection, of the wait for its return,
// and of its return.
QString DeviceLostText(const TPortAddress &port);
QString AwaitingPortText(const TPortAddress &port);
QString ReconnectedText(const TPortAddress &port);
// Logged once when the system refuses a port for want of rights.
QString SerialAccessDeniedText();
// The error box of a port that would not open: the fixed sentence, then in paragraphs of their
// own the system's reason and, for want of rights, what to do about it. A user who only sees
// the box must not have to look for the cause on the "Meldungen" page.
QString PortOpenFailureMessage(int systemError);

// Both from the driver as it is now; only while no poll job uses it.
TLatestValueTexts LatestValueTextsFromDriver(const TKlimo &klimo);
TStatusTexts StatusTextsFromDriver(const TKlimo &klimo);
// The value fields for the values of a successful poll (every value is known then).
TLatestValueTexts LatestValueTextsFromValues(const TMeasuredValues &values);

// What the acquisition needs from the one who shows it while connecting and disconnecting: the
// main window, or klimoctl's watch command. Every call comes on the main thread, at the moment
// its name says; the default implementations do nothing, so a view without a chart or a tray
// simply leaves them out. What follows a poll is announced by TAcquisition's signals instead.
class TAcquisitionView {
public:
  virtual ~TAcquisitionView() = default;

  virtual void Log(TColor color, const QString &text) = 0;
  // A modal error box with one OK button.
  virtual void ShowError(const QString &text) = 0;
  // The seconds of the selected interval entry, if one is selected.
  virtual std::optional<int> SelectedPollInterval() const = 0;
  // Port monitoring runs only while this holds (window visible, device page active) and no
  // connection exists.
  virtual bool PortMonitoringWanted() const { return false; }

  virtual void UpdateConnectionControls() {}
  // The free-port list changed: refill the port list, keeping the selected port.
  virtual void FillPortCombo() {}
  virtual void UpdateFileMenu() {}
  virtual void UpdateLatestValues() {}
  virtual void UpdateStatusBar() {}
  virtual void ResetFireCounts() {}
  virtual void UpdateChart() {}
  virtual void AdvanceTrayAnimation() {}
  virtual void ShowTrayIdleIcon() {}
  // The box's port went away and the connection was ended because of it (after the disconnect's
  // own calls, before pollFinished of the poll that found it).
  virtual void DeviceLost(const TPortAddress & /*port*/) {}
  // The port about to be connected again after a loss: the port list shows it selected.
  virtual void SelectPort(const TPortAddress & /*port*/) {}
};

// Connection handling, the poll timer, the job runner, the measurement store and the rules'
// evaluation of the program: everything of the device page and the polling cycle that is not a
// widget. A poll's result is handled here alone, in one fixed order (see PollJobFinished); the
// window, klimoctl and the rest follow it through the signals below.
class TAcquisition : public QObject {
  Q_OBJECT
public:
  // The highest port number the program offers.
  static constexpr int LastPortNumber = 64;

  explicit TAcquisition(TAcquisitionView &view, QObject *parent = nullptr);
  // For tests: the serial platform beneath the driver and the port scans.
  TAcquisition(TAcquisitionView &view, std::shared_ptr<TSerialPlatform> platform,
               QObject *parent = nullptr);
  // Waits for a running poll and stops the worker threads before the driver goes.
  ~TAcquisition() override;

  TConnectionState ConnectionState() const { return FConnectionState; }
  bool FirstPollAfterConnect() const { return FFirstPollAfterConnect; }
  TKlimo &Klimo() { return *FKlimo; }
  const TKlimo &Klimo() const { return *FKlimo; }
  TFreeComPorts &FreePorts() { return *FFreePorts; }
  TJob &Job() { return *FJob; }
  const TMeasurements &Measurements() const { return FMeasurements; }
  // Replaces the store's records (the last MaxMeasurements of them are kept) and refreshes what
  // shows them: the file menu, the value fields' count and the chart.
  void ReplaceMeasurements(const std::vector<TMeasurement> &records);
  // Where a new connection takes its first records from instead of starting with an empty store:
  // a recording's last ones, so the picture of the last hours survives a restart. Without a
  // source (the default) a connection empties the store.
  void SetStoreSource(std::function<std::vector<TMeasurement>()> source) {
    FStoreSource = std::move(source);
  }
  const QTimer &PollTimer() const { return FPollTimer; }

  // The rules evaluated after every stored poll; the list stays the caller's and outlives the
  // acquisition (or the next call). Without a list no rules run. An error of a rule's action is
  // logged as a critical error and the poll's handling goes on. The launcher is for tests.
  void SetEvents(TEvents *events, TApplicationLauncher launcher = {});

  // Does nothing unless disconnected and the port is a network port or a number > 0. A success
  // ends any wait for a lost port. Returns when the connection is made or has failed, unless
  // connecting in the background.
  void Connect(const TPortAddress &port);
  // For a window, which must never wait for the box: opening the port, the handshake and the
  // first poll of every connect (the reconnect after a loss included) run on a thread of their
  // own while the state is csConnecting; the rest follows on this thread, from its event loop,
  // as it does within Connect otherwise. Off by default (klimoctl, tests).
  void SetConnectInBackground(bool value) { FConnectInBackground = value; }
  // Does nothing unless connected.
  void Disconnect();
  void ApplyPollInterval();
  // Turns the free-port monitor on exactly when the view wants it and no connection exists.
  void UpdatePortMonitoring();
  // Waits for a running poll, dropping its result: the driver is free afterwards.
  void WaitForPoll();

  // The poll timer's work; public so tests can drive it without waiting for the timer.
  void PollTimerTick();

  // Whether a connection that ended because its port went away is made again, on its own, as
  // soon as that port is back: for a monitor left running unattended. Off by default.
  bool ReconnectAfterLoss() const { return FReconnectAfterLoss; }
  void SetReconnectAfterLoss(bool value) { FReconnectAfterLoss = value; }
  // The lost port being waited for, if any.
  std::optional<TPortAddress> AwaitedPort() const { return FAwaitedPort; }
  const QTimer &ReconnectTimer() const { return FReconnectTimer; }
  // The reconnect timer's work: looks (without opening anything) whether the awaited local port
  // is there and free, and connects to it when it is; a network port cannot be looked at without
  // connecting, so it is simply connected to again. Public for tests, like PollTimerTick.
  void ReconnectTimerTick();
  // Seconds between two looks for a lost port.
  static constexpr int ReconnectIntervalMs = 3000;

  // The texts of the device page's value fields and of the status bar's device panels. They are
  // kept, never read from the driver on demand: taken from the driver whenever the worker leaves
  // it alone (at start, around connecting, after disconnecting) and made from the poll's result
  // after every successful poll, so a refresh while a poll runs (a saved event file updates the
  // status bar) never reads values the worker is writing. The count is always the store's
  // current one.
  TLatestValueTexts LatestValueTexts() const;
  TStatusTexts StatusTexts() const { return FStatusTexts; }

signals:
  // The handling of a successful poll, announced step by step in this order:
  // 1. The poll's record is in the store (the file menu and the value fields show it).
  void measurementStored(const TMeasurement &measurement);
  // 2. The charge line was switched from the poll's battery voltage, so the whole state of the
  //    poll is known (the status bar, the chart and the MQTT state show it). The rules follow.
  void pollStateKnown(const TPollState &state);
  // 3. While the rules are evaluated: a rule fired; its count has gone up, its actions follow.
  void ruleFired(const TEvent &rule);
  // 4. The end of every poll's handling, successful or failed (the tray animation, klimoctl's
  //    count). After a success the first-poll flag is already cleared.
  void pollFinished(const TPollResult &result);

private:
  void Init();
  // Connect, for the user or (resuming) for a port that came back after a loss. A resumed
  // connection continues the session: the store, the rules' counts and the first-poll flag stay
  // as they are, and a failure is logged once instead of shown in a box.
  void ConnectPort(const TPortAddress &port, bool resuming);
  // What connecting to the box brought. Worked out by ConnectDriver, which touches the driver
  // alone and so may run on the connect thread.
  struct TConnectOutcome {
    enum TKind : std::uint8_t { ckConnected, ckCouldNotOpen, ckNoResponse, ckFailed };
    TKind Kind = ckFailed;
    int SystemError = 0; // of a port that would not open
    // A fault of the program after the connection was made (switching the charge line), raised
    // again where the connect was asked for.
    std::exception_ptr Fault;
  };
  bool BeginConnect();
  TConnectOutcome ConnectDriver(const TPortAddress &port);
  void FinishConnect(const TPortAddress &port, bool resuming, const TConnectOutcome &outcome);
  void HandleDeviceLost();
  void StopAwaitingPort();
  void TakeSnapshot();
  void PollJobFinished(const TPollResult &result);
  // Switches the charge line from a battery voltage, when the driver is connected.
  void UpdateCharging(std::optional<double> batteryVoltage);

  TAcquisitionView &FView;
  std::shared_ptr<TSerialPlatform> FPlatform;
  TConnectionState FConnectionState = csDisconnected;
  bool FFirstPollAfterConnect = false;
  bool FAccessHintShown = false;
  bool FReconnectAfterLoss = false;
  bool FConnectInBackground = false;
  std::optional<TPortAddress> FAwaitedPort;
  // Only the first failed attempt to resume is logged; the port is tried every few seconds.
  bool FResumeFailureLogged = false;
  QTimer FReconnectTimer;
  TMeasurements FMeasurements;
  std::function<std::vector<TMeasurement>()> FStoreSource;
  TLatestValueTexts FValueTexts;
  TStatusTexts FStatusTexts;
  QTimer FPollTimer;
  // Destroyed in reverse order: the job runner (whose worker uses the driver) before the driver.
  std::unique_ptr<TKlimo> FKlimo;
  std::unique_ptr<TPollEngine> FPollEngine;
  std::unique_ptr<TFreeComPorts> FFreePorts;
  std::unique_ptr<TJob> FJob;
  // After the job runner: its pass may wait for a poll.
  std::unique_ptr<TEventMonitor> FEventMonitor;
  // The background connect: its outcome comes back through the calls, which go after the
  // thread (joined in the destructor, before the driver goes).
  TQueuedCalls FConnectCalls;
  std::thread FConnectThread;
};
