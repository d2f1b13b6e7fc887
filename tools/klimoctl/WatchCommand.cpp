#include "Commands.h"
#include "DeviceArguments.h"
#include "acquisition/Acquisition.h"
#include "acquisition/EventMonitor.h"
#include "acquisition/MeasurementExport.h"
#include "app/LogFormat.h"
#include "events/EventFile.h"
#include "events/Events.h"
#include "events/StartConfirmations.h"
#include "support/Exceptions.h"
#include "support/QuitSignals.h"

#include <QDateTime>
#include <QEventLoop>

#include <cstdio>
#include <functional>

namespace {

void PrintError(const QString &text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The monitor without a window: every line the message log would get goes to standard output,
// message boxes go to standard error.
class TWatchView : public TAcquisitionView {
public:
  TWatchView(int interval, TEvents &events) : FInterval(interval), FEvents(events) {}

  void Log(TColor, const QString &text) override {
    const QString line = LogTimeStamp(QDateTime::currentDateTime()) + text;
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
  }
  void ShowError(const QString &text) override { PrintError(text); }
  std::optional<int> SelectedPollInterval() const override { return FInterval; }
  void ResetFireCounts() override { FEvents.ResetFireCounts(); }
  void EvaluateEvents() override {
    if (Monitor)
      Monitor->EvaluateEvents();
  }
  void PollFinished(bool) override {
    if (OnPollFinished)
      OnPollFinished();
  }

  TEventMonitor *Monitor = nullptr;
  std::function<void()> OnPollFinished;

private:
  int FInterval;
  TEvents &FEvents;
};

} // namespace

int RunWatchCommand(const QStringList &args) {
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
  TAcquisition acquisition(view);
  TEventMonitor monitor(acquisition, events,
                        [&view](TColor color, const QString &text) { view.Log(color, text); });
  // Like the program: an error of a rule's action is logged in red and the watch runs on.
  monitor.OnActionError = [&view](const QString &message) {
    view.Log(LogColorError, CriticalErrorText(message));
  };
  view.Monitor = &monitor;

  QEventLoop loop;
  int polls = 0;
  view.OnPollFinished = [&] {
    if (arguments.Count > 0 && ++polls >= arguments.Count)
      loop.quit();
  };
  const TQuitSignals quitSignals([&loop] { loop.quit(); });

  acquisition.Connect(arguments.Port);
  if (acquisition.ConnectionState() != csConnected)
    return 2;
  loop.exec();
  acquisition.Disconnect();

  // A failed export is not a success: the caller learns it from the status.
  if (!arguments.ExportFile.isEmpty() &&
      !WriteMeasurementFile(arguments.ExportFile, acquisition.Measurements())) {
    PrintError(MeasurementFileSaveErrorText(arguments.ExportFile));
    return 1;
  }
  return 0;
}
