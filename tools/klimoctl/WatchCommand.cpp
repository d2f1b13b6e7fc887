#include "Commands.h"
#include "Console.h"
#include "DeviceArguments.h"
#include "MqttArguments.h"
#include "WatchMqtt.h"
#include "acquisition/Acquisition.h"
#include "acquisition/MeasurementExport.h"
#include "events/EventFile.h"
#include "events/Events.h"
#include "events/StartConfirmations.h"
#include "mqtt/Mqtt.h"
#include "platform/QuitSignals.h"
#include "recording/Recorder.h"
#include "support/Exceptions.h"
#include "support/LogFormat.h"

#include <QDateTime>
#include <QEventLoop>

#include <functional>
#include <memory>

namespace {

// The monitor without a window: every line the message log would get goes to standard output,
// message boxes go to standard error.
class TWatchView : public TAcquisitionView {
public:
  TWatchView(int interval, TEvents &events) : FInterval(interval), FEvents(events) {}

  // A rule's name may hold a line break or a terminal escape: PrintLine writes them out.
  void Log(TColor, const QString &text) override {
    PrintLine(LogTimeStamp(QDateTime::currentDateTime()) + text);
  }
  // The box's first paragraph only: the reason and any advice after it are in the log lines
  // printed just before.
  void ShowError(const QString &text) override {
    PrintError(text.section(QStringLiteral("\n\n"), 0, 0));
  }
  std::optional<int> SelectedPollInterval() const override { return FInterval; }
  void ResetFireCounts() override { FEvents.ResetFireCounts(); }
  void DeviceLost(const TPortAddress &) override {
    Lost = true;
    if (OnDeviceLost)
      OnDeviceLost();
  }

  // The box's port went away; the acquisition has disconnected (and waits for it with
  // --reconnect).
  std::function<void()> OnDeviceLost;
  bool Lost = false;

private:
  int FInterval;
  TEvents &FEvents;
};

} // namespace

int RunWatchCommand(const QStringList &allArgs) {
  const TParsedMqttArguments mqttParsed = TakeMqttArguments(allArgs);
  if (!mqttParsed.Ok()) {
    PrintError(mqttParsed.Error);
    return 2;
  }
  const QStringList &args = mqttParsed.Rest;
  const TParsedDeviceArguments parsed = ParseDeviceArguments(TDeviceCommand::Watch, args);
  if (!parsed.Ok()) {
    PrintError(parsed.Error);
    return 2;
  }
  const TDeviceArguments &arguments = parsed.Arguments;

  TEvents events;
  if (!arguments.EventsFile.isEmpty()) {
    QByteArray image;
    const TEventFileResult result = ReadEventFile(arguments.EventsFile, events, &image);
    if (result != efOk) {
      PrintError(EventFileOpenErrorText(result, arguments.EventsFile));
      return 2;
    }
    // Programs start only from files the user confirmed, or when asked for explicitly.
    const QString notice = AcceptConfirmedStarts(events, image, arguments.EventsFile,
                                                 arguments.AllowPrograms, TStartConfirmations());
    if (!notice.isEmpty())
      PrintError(notice);
  }

  TWatchView view(arguments.Interval, events);
  // The recording before anything else is started: a file that is not ours, is written by
  // another program or may not be written ends the run before the box is touched.
  std::unique_ptr<TRecorder> recorder;
  if (!arguments.RecordFile.isEmpty()) {
    try {
      recorder = std::make_unique<TRecorder>(
          arguments.RecordFile,
          [&view](TColor color, const QString &text) { view.Log(color, text); });
    } catch (const ERecording &error) {
      PrintError(error.Message());
      return 2;
    }
  }
  QEventLoop loop;
  std::unique_ptr<TWatchMqtt> mqtt;
  // From here on SIGINT and SIGTERM end the watch in order, also while it waits for the broker.
  // Without them a signal would end it without disconnecting or exporting: refuse to start.
  bool quitRequested = false;
  std::unique_ptr<TQuitSignals> quitSignals;
  try {
    quitSignals = std::make_unique<TQuitSignals>([&] {
      quitRequested = true;
      loop.quit();
      if (mqtt)
        mqtt->CancelStart();
    });
  } catch (const ECouldNotWatchQuitSignals &error) {
    PrintError(error.Message());
    return 2;
  }

  // The broker first: a refused login ends the run before the box is touched.
  if (!mqttParsed.Arguments.Url.isEmpty()) {
    QString error;
    mqtt = TWatchMqtt::Create(
        mqttParsed.Arguments, arguments.Port,
        [&view](TColor color, const QString &text) { view.Log(color, text); }, error);
    if (!mqtt) {
      PrintError(error);
      return 2;
    }
    try {
      mqtt->Start();
    } catch (const EMqtt &failure) {
      PrintError(failure.Message());
      return 2;
    }
    // Stopped while waiting for the broker: the box was never touched, nothing to export.
    if (quitRequested) {
      mqtt->Stop();
      return 0;
    }
  }
  TAcquisition acquisition(view);
  acquisition.SetReconnectAfterLoss(arguments.Reconnect);
  // The rules as in the program: an error of a rule's action is logged in red and the watch
  // runs on.
  acquisition.SetEvents(&events);
  if (mqtt)
    mqtt->Attach(acquisition);
  if (recorder)
    recorder->Attach(acquisition);

  int polls = 0;
  bool pollFailed = false;
  QObject::connect(&acquisition, &TAcquisition::pollFinished, &loop,
                   [&](const TPollResult &result) {
                     if (!result.Succeeded())
                       pollFailed = true;
                     if (arguments.Count > 0 && ++polls >= arguments.Count)
                       loop.quit();
                   });
  // Without --reconnect a box that is gone ends the run: waiting for it is for unattended use.
  view.OnDeviceLost = [&] {
    if (!arguments.Reconnect)
      loop.quit();
  };

  acquisition.Connect(arguments.Port);
  if (acquisition.ConnectionState() != csConnected) {
    if (mqtt)
      mqtt->Stop();
    return 2;
  }
  if (!quitRequested)
    loop.exec();
  acquisition.Disconnect();

  // The export before the broker's goodbye: however long the broker takes, the measurements
  // are safe first. A failed export is not a success: the caller learns it from the status, and
  // the old file is left as it was.
  int status = 0;
  if (!arguments.ExportFile.isEmpty()) {
    try {
      WriteMeasurementFile(arguments.ExportFile, acquisition.Measurements());
    } catch (const ECouldNotSaveFile &error) {
      PrintError(error.Message());
      status = 1;
    }
  }
  if (mqtt)
    mqtt->Stop();
  // A failed poll, a lost box included, is status 1 as for poll; the export has been written.
  if (status == 0 && (pollFailed || view.Lost))
    status = 1;
  return status;
}
