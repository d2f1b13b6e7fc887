#pragma once

#include "acquisition/Acquisition.h"
#include "acquisition/RecentNetworkPorts.h"
#include "app/StartOptions.h"
#include "app_base_ui/MessageDialog.h"
#include "events/EventDocument.h"
#include "events_ui/EventPage.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class TChartPage;
class TDevicePage;
class TLogger;
class TRecordingSession;
class TSerialPlatform;
class TTrayIcon;

// The program's only top-level window. It builds the pages, menus and status bar and wires them to
// the objects that do the work; the state and logic live in those objects.
class TMainForm final : public QMainWindow,
                        public TAcquisitionView,
                        public TEventDocumentView,
                        public TEventPageHost {
  Q_OBJECT
public:
  // Runs the whole start-up sequence. A platform may be passed for tests.
  explicit TMainForm(const TStartOptions &options,
                     std::shared_ptr<TSerialPlatform> platform = nullptr);
  ~TMainForm() override;

  // Appends "[dd.mm.yyyy/hh:nn:ss] text" to the message log: the stamp bold, both in colour.
  void Log(TColor color, const QString &text) override;
  QMessageBox::StandardButton
  MessageDialog(const QString &text, TMsgDlgType type, QMessageBox::StandardButtons buttons,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
  // Called with true before and with false after every modal dialog or message box; while one is
  // open the tray icon refuses clicks.
  void SetModalState(bool modal) override;
  bool ModalState() const { return FModalDepth > 0; }

  void Connect();
  void Disconnect();
  void OpenEventFile(const QString &fileName);
  void ExportMeasurements();
  // "Aufzeichnung...": the file dialog, then the recording into the chosen file.
  void ChooseRecording();
  void StopRecording();
  // The free local ports, then the network ports used recently, then the entry that asks for a
  // new network port. The preferred port is selected when listed (a local port number of 0:
  // the port selected now), else the first port.
  void FillPortCombo(const TPortAddress &preferred);
  // "Netzwerk-Schnittstelle...": asks for a network port, then lists and selects it.
  void AddNetworkPort();
  // The port of the selected entry; nothing when none or the asking entry is selected.
  std::optional<TPortAddress> SelectedPort() const;
  TRecentNetworkPorts &RecentNetworkPorts() { return *FRecentPorts; }
  void ShowMainWindow();

  // The notification area: the window hides there and comes back from there.
  void HideMainWindow();
  void ToggleMainWindow();
  void UpdateTrayMenu();
  void AdvanceTrayAnimation() override;
  void ShowTrayIdleIcon() override;
  TTrayIcon &TrayIcon() { return *FTrayIcon; }
  QMenu &TrayMenu() { return *FTrayMenu; }
  // Help and about box.
  void ShowAbout();
  void UpdateHelpContext();

  // TAcquisitionView
  void ShowError(const QString &text) override;
  std::optional<int> SelectedPollInterval() const override;
  bool PortMonitoringWanted() const override;
  void UpdateConnectionControls() override;
  void FillPortCombo() override { FillPortCombo(0); }
  void SelectPort(const TPortAddress &port) override { FillPortCombo(port); }
  void UpdateFileMenu() override;
  void UpdateLatestValues() override;
  void UpdateStatusBar() override;
  void ResetFireCounts() override;
  void UpdateChart() override;

  // TEventDocumentView
  TAnswer AskYesNoCancel(const QString &text) override;
  // Only while the window is on screen: a start with /hidden never waits on a question, also
  // where, without a notification area, it starts minimised instead of hidden.
  bool CanAsk() const override { return isVisible() && !isMinimized(); }
  TAnswer AskStarts(const TStartsQuestion &question) override;
  std::optional<QString> ChooseFileName(const TFileDialogRequest &dialog) override;
  void UpdateCaption() override;
  void EventsReplaced() override;

  TEventDocument &Document() { return *FDocument; }

  TAcquisition &Acquisition() { return *FAcquisition; }
  TRecordingSession &Recording() { return *FRecording; }
  QLabel &RecordingPanel() { return *FRecordingPanel; }
  TDevicePage &DevicePage() { return *FDevicePage; }
  TChartPage &ChartPage() { return *FChartPage; }
  TEventPage &EventPage() { return *FEventPage; }
  TLogger &Logger() { return *FLogger; }
  QTabWidget &Pages() { return *FPages; }
  QLabel &StatusPanel(int index) { return *FStatusPanels[static_cast<std::size_t>(index)]; }

signals:
  // The window was closed for good (not hidden): the program ends.
  void Closed();

protected:
  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void BuildMenu();
  void BuildPages();
  void BuildChartPage();
  void BuildEventPage();
  void BuildStatusBar();
  void FillIntervalCombo(std::optional<int> pollInterval);
  // "Aufzeichnung: ein" or "unterbrochen" while a recording runs; hidden otherwise.
  void UpdateRecordingPanel();
  // Makes the window at least as wide as the status bar's panels.
  void FitStatusBar();
  void PortSelectionChanged(int index);
  // Puts a network port first in the recent list; a list that cannot be saved is logged.
  void RememberNetworkPort(const TPortAddress &port);
  void PageChanged();
  void BuildHelpMenu();
  void BuildTrayIcon();

  // The number of modal dialogs and message boxes open, one over the other.
  int FModalDepth = 0;

  QTabWidget *FPages = nullptr;
  TDevicePage *FDevicePage = nullptr;
  TChartPage *FChartPage = nullptr;
  TEventPage *FEventPage = nullptr;
  TLogger *FLogger = nullptr;
  QAction *FSaveAction = nullptr;
  QAction *FExportAction = nullptr;
  QAction *FStopRecordingAction = nullptr;
  // Shown only while a recording runs.
  QLabel *FRecordingPanel = nullptr;
  std::array<QLabel *, 6> FStatusPanels{};
  std::unique_ptr<TEventDocument> FDocument;
  std::unique_ptr<TAcquisition> FAcquisition;
  // Goes before the acquisition it records.
  std::unique_ptr<TRecordingSession> FRecording;
  // Before anything that fills the port list.
  std::unique_ptr<TRecentNetworkPorts> FRecentPorts = std::make_unique<TRecentNetworkPorts>();
  // The name of the port selected last, to go back to when asking for a network port is
  // cancelled.
  QString FSelectedPortName;
  std::unique_ptr<TTrayIcon> FTrayIcon;
  QMenu *FTrayMenu = nullptr;
  QAction *FTrayToggleAction = nullptr;
  // The next frame of the tray animation, 0..3; never reset, so a new connection continues.
  int FTrayFrame = 0;
};
