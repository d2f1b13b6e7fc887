#include "app_ui/MainForm.h"

#include "acquisition/MeasurementExport.h"
#include "app_base_ui/Hints.h"
#include "app_ui/AboutForm.h"
#include "app_ui/AppIcons.h"
#include "app_ui/Application.h"
#include "app_ui/DevicePage.h"
#include "app_ui/FileDialog.h"
#include "app_ui/HelpCommands.h"
#include "app_ui/Layout.h"
#include "app_ui/Logger.h"
#include "app_ui/NetworkPortForm.h"
#include "app_ui/TrayIcon.h"
#include "chart_page_ui/ChartPage.h"
#include "device/Klimo.h"
#include "device/Serial.h"
#include "recording/RecordingSession.h"
#include "support/HelpRequest.h"
#include "support/LogFormat.h"
#include "support/SaveFile.h"
#include "support/StringUtils.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const char DefaultStatusText[] = "Drücken Sie F1, um die Hilfe zu öffnen.";

// Status bar panel widths on a classic desktop font; a wider font gets the room its text needs.
constexpr std::array<int, 6> PanelWidths = {0, 84, 97, 61, 77, 20};

// The help topics of the pages "Klimobox", "Diagramm", "Ereignisse" and "Meldungen".
constexpr std::array<int, 4> PageHelpContexts = {1003, 1000, 1001, 1002};
} // namespace

TMainForm::TMainForm(const TStartOptions &options, std::shared_ptr<TSerialPlatform> platform) {
  setWindowIcon(AppIcon(QStringLiteral("MAINICON")));
  // The event page works on the document, so the document exists before the pages.
  FDocument = std::make_unique<TEventDocument>(*this);
  BuildMenu();
  BuildHelpMenu();
  BuildPages();
  BuildStatusBar();
  BuildTrayIcon();
  TApplication::SetCriticalErrorHandler(
      [this](const QString &message) { Log(LogColorError, CriticalErrorText(message)); });
  SetHelpHandler([](int contextId) { ShowHelpTopic(contextId); });
  QApplication::instance()->installEventFilter(new THelpKeyFilter(this));

  FDocument->ResetEventFileName();

  FAcquisition = std::make_unique<TAcquisition>(*this, std::move(platform));
  // A monitor left running overnight survives a USB cable pulled and plugged in again.
  FAcquisition->SetReconnectAfterLoss(true);
  // The window never waits for the box: a slow one (or one that does not answer) would freeze it
  // for the handshake's time limits.
  FAcquisition->SetConnectInBackground(true);
  FAcquisition->SetEvents(&FDocument->Events());
  BuildChartPage();
  // What a poll brings, in the order the acquisition announces it; the window only shows it.
  connect(FAcquisition.get(), &TAcquisition::measurementStored, this, [this] {
    UpdateFileMenu();
    UpdateLatestValues();
  });
  connect(FAcquisition.get(), &TAcquisition::pollStateKnown, this, [this] {
    UpdateStatusBar();
    FChartPage->UpdateChartAfterPoll();
  });
  connect(FAcquisition.get(), &TAcquisition::ruleFired, FEventPage,
          [this](const TEvent &rule) { FEventPage->UpdateEventItem(rule); });
  connect(FAcquisition.get(), &TAcquisition::pollFinished, this, [this](const TPollResult &result) {
    if (result.Succeeded())
      AdvanceTrayAnimation();
    // The recorder appends after the status bar showed the poll: whether that worked shows now.
    UpdateRecordingPanel();
  });
  // The recording before any connection: its last records fill the store, and a connection made
  // at the start begins with them.
  FRecording = std::make_unique<TRecordingSession>(
      *FAcquisition, [this](TColor color, const QString &text) { Log(color, text); });
  FRecording->Resume(options.RecordFile);
  UpdateStatusBar();

  TPortAddress startPort(options.ComPort.value_or(0));
  if (options.NetworkPort)
    if (const std::optional<TPortAddress> address =
            TPortAddress::ParseNetwork(*options.NetworkPort)) {
      startPort = *address;
      RememberNetworkPort(startPort);
    }
  FillPortCombo(startPort);
  FillIntervalCombo(options.PollInterval);
  setAcceptDrops(true);

  UpdateFileMenu();
  UpdateConnectionControls();
  UpdateLatestValues();
  FAcquisition->ApplyPollInterval();

  Log(LogColorInfo, QStringLiteral("Klimo Zazaver wurde gestartet."));

  // The size: the initial client width, and the height at which the value group ends one page
  // margin above the bottom of its page. It is also the smallest size.
  adjustSize();
  const QSize initial(
      std::max({InitialClientWidth, minimumSizeHint().width(), statusBar()->sizeHint().width()}),
      sizeHint().height());
  resize(initial);
  setMinimumSize(initial);
  FitStatusBar();

  if (!options.Hidden)
    ShowMainWindow();
  else if (!FTrayIcon->Docked())
    // Without a notification area a hidden window could not be reached: it starts minimised.
    showMinimized();
  if (options.EventFile)
    OpenEventFile(*options.EventFile);
  if (options.Connect)
    Connect();
  FAcquisition->UpdatePortMonitoring();
  UpdateHelpContext();
}

TMainForm::~TMainForm() {
  TApplication::SetCriticalErrorHandler(nullptr);
  SetHelpHandler(nullptr);
  FAcquisition->Disconnect();
  FRecording.reset();
  FAcquisition.reset();
  try {
    FTrayIcon->SetVisible(false);
  } catch (const ETrayIcon &) { // NOLINT(bugprone-empty-catch): the program ends anyway
  }
  FTrayIcon.reset();
}

void TMainForm::BuildMenu() {
  QMenu *file = menuBar()->addMenu(QStringLiteral("&Datei"));
  const auto add = [&](const QString &caption, const QString &hint, auto slot) {
    QAction *action = file->addAction(caption, this, slot);
    SetHint(action, hint);
    return action;
  };
  add(QStringLiteral("&Neue Ereignisse"), QStringLiteral("Verwirft die aktuellen Ereignisse."),
      [this] { FDocument->NewEventFile(); });
  add(QStringLiteral("Ereignisse ö&ffnen..."), QStringLiteral("Öffnet eine Datei mit Ereignissen."),
      [this] { FDocument->OpenEventFileDialog(); });
  FSaveAction = add(QStringLiteral("Ereignisse &speichern"),
                    QStringLiteral("Speichert die Ereignisse in eine Datei."),
                    [this] { FDocument->SaveEventFile(); });
  add(QStringLiteral("Ereignisse speichern &unter..."),
      QStringLiteral("Speichert die Ereignisse unter neuem Namen."),
      [this] { FDocument->SaveEventFileAs(); });
  file->addSeparator();
  FExportAction = add(QStringLiteral("&Messwerte exportieren..."),
                      QStringLiteral("Exportiert die Messwerte in eine Textdatei."),
                      [this] { ExportMeasurements(); });
  add(QStringLiteral("&Aufzeichnung..."),
      QStringLiteral("Zeichnet alle Messwerte fortlaufend in eine Datei auf."),
      [this] { ChooseRecording(); });
  FStopRecordingAction =
      add(QStringLiteral("Aufzeichnung b&eenden"),
          QStringLiteral("Beendet die Aufzeichnung der Messwerte."), [this] { StopRecording(); });
  file->addSeparator();
  add(QStringLiteral("&Beenden"), QStringLiteral("Beendet Klimo Zazaver."), [this] { close(); });
}

void TMainForm::BuildHelpMenu() {
  QMenu *help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
  SetHint(help->addAction(QStringLiteral("&Hilfethemen"), this, [] { RequestHelp(1005); }),
          QStringLiteral("Öffnet die Startseite der Hilfe."));
  help->addSeparator();
  SetHint(help->addAction(QStringLiteral("&Über..."), this, &TMainForm::ShowAbout),
          QStringLiteral("Zeigt Informationen über Klimo Zazaver an."));
}

void TMainForm::BuildTrayIcon() {
  FTrayMenu = new QMenu(this);
  FTrayToggleAction = FTrayMenu->addAction(QStringLiteral("&Klimo Zazaver öffnen"), this,
                                           &TMainForm::ToggleMainWindow);
  FTrayMenu->setDefaultAction(FTrayToggleAction);
  QFont bold = FTrayToggleAction->font();
  bold.setBold(true);
  FTrayToggleAction->setFont(bold);
  FTrayMenu->addSeparator();
  FTrayMenu->addAction(QStringLiteral("&Hilfe"), this, [] { RequestHelp(1004); });
  FTrayMenu->addAction(QStringLiteral("&Über Klimo Zazaver..."), this, &TMainForm::ShowAbout);
  FTrayMenu->addSeparator();
  FTrayMenu->addAction(QStringLiteral("Klimo Zazaver &beenden"), this, [this] { close(); });

  FTrayIcon = std::make_unique<TTrayIcon>();
  FTrayIcon->SetHint(QStringLiteral("Klimo Zazaver"));
  FTrayIcon->SetIconName(QStringLiteral("TRAYOFF"));
  FTrayIcon->OnDblClick = [this] { ToggleMainWindow(); };
  FTrayIcon->SetPopupMenu(FTrayMenu);
  FTrayIcon->SetVisible(true);
  UpdateTrayMenu();
}

void TMainForm::BuildPages() {
  auto *central = new QWidget(this);
  auto *layout = new QVBoxLayout(central);
  layout->setContentsMargins(WindowMargin, WindowMargin, WindowMargin, WindowMargin);
  FPages = new QTabWidget(central);
  layout->addWidget(FPages);
  setCentralWidget(central);

  FDevicePage = new TDevicePage(FPages);
  FPages->addTab(FDevicePage, QStringLiteral("Klimobox"));
  BuildEventPage();

  auto *logPage = new QWidget(FPages);
  auto *logLayout = new QVBoxLayout(logPage);
  logLayout->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
  FLogger = new TLogger(logPage);
  FLogger->MaxLines = 1000;
  SetHint(FLogger, QStringLiteral("Meldungen|Zeigt die ausgegebenen Meldungen an."));
  logLayout->addWidget(FLogger);
  FPages->addTab(logPage, QStringLiteral("Meldungen"));

  connect(FPages, &QTabWidget::currentChanged, this, &TMainForm::PageChanged);
  connect(FDevicePage->PortCombo, &QComboBox::currentIndexChanged, this,
          &TMainForm::PortSelectionChanged);
  connect(FDevicePage->ConnectButton, &QPushButton::clicked, this, &TMainForm::Connect);
  connect(FDevicePage->DisconnectButton, &QPushButton::clicked, this, &TMainForm::Disconnect);
  connect(FDevicePage->IntervalCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (FAcquisition && FAcquisition->ConnectionState() == csConnected)
      FAcquisition->ApplyPollInterval();
  });
}

// The chart reads the measurement store, which exists only once the acquisition does; the page
// takes its place after "Klimobox".
void TMainForm::BuildChartPage() {
  FChartPage = new TChartPage(FAcquisition->Measurements(), FPages);
  SetHelpContext(FChartPage, 1000);
  FPages->insertTab(FPages->indexOf(FDevicePage) + 1, FChartPage, QStringLiteral("Diagramm"));
}

void TMainForm::BuildEventPage() {
  FEventPage = new TEventPage(*FDocument, *this, FPages);
  FPages->addTab(FEventPage, QStringLiteral("Ereignisse"));
}

void TMainForm::BuildStatusBar() {
  QStatusBar *bar = statusBar();
  bar->setSizeGripEnabled(false);
  SetHint(bar, QStringLiteral("Hilfstexte und Anwendungszustand|Zeigt Hilfstexte und den Zustand "
                              "der Anwendung an."));
  const QStringList widest = {QString(),
                              QStringLiteral("Verbunden: nein"),
                              QStringLiteral("Batteriesp.: unbek."),
                              QStringLiteral("Laden: nein"),
                              QStringLiteral("Geändert: nein"),
                              QString()};
  for (std::size_t i = 0; i < FStatusPanels.size(); ++i) {
    auto *panel = new QLabel(bar);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    if (i == 0) {
      panel->setText(QString::fromUtf8(DefaultStatusText));
      // Room for the default text, so the initial window never cuts it.
      panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(panel->text()) + 12);
      bar->addWidget(panel, 1);
    } else {
      const int textWidth = panel->fontMetrics().horizontalAdvance(widest.at(static_cast<int>(i)));
      panel->setFixedWidth(std::max(PanelWidths[i], textWidth + 12));
      bar->addPermanentWidget(panel);
    }
    FStatusPanels[i] = panel;
  }
  FRecordingPanel = new QLabel(bar);
  FRecordingPanel->setFrameShape(QFrame::Panel);
  FRecordingPanel->setFrameShadow(QFrame::Sunken);
  bar->addPermanentWidget(FRecordingPanel);
  FRecordingPanel->hide();
}

void TMainForm::FillIntervalCombo(std::optional<int> pollInterval) {
  const TIntervalList list = BuildIntervalList(pollInterval);
  QComboBox *combo = FDevicePage->IntervalCombo;
  const QSignalBlocker blocker(combo);
  combo->clear();
  for (const TIntervalEntry &entry : list.Entries)
    combo->addItem(entry.Text, entry.Seconds);
  combo->setCurrentIndex(list.Selected);
}

namespace {
// The last entry of the port list: it asks for a new network port. Its data is empty, a port's
// is the port's name.
const QString NetworkPortEntry = QStringLiteral("Netzwerk-Schnittstelle...");
} // namespace

void TMainForm::FillPortCombo(const TPortAddress &preferred) {
  QComboBox *combo = FDevicePage->PortCombo;
  const QString preferredName = preferred.IsNetwork() || preferred.Number() > 0
                                    ? preferred.Name()
                                    : combo->currentData().toString();
  if (combo->view() && combo->view()->isVisible()) {
    combo->hidePopup();
    setFocus();
  }
  {
    const QSignalBlocker blocker(combo);
    combo->clear();
    const TFreeComPorts &ports = FAcquisition->FreePorts();
    for (int i = 0; i < ports.Count(); ++i)
      combo->addItem(ports.Items(i).Name(), ports.Items(i).Name());
    for (const TPortAddress &port : FRecentPorts->Entries())
      combo->addItem(port.Name(), port.Name());
    const int portCount = combo->count();
    combo->addItem(NetworkPortEntry, QString());
    int index = preferredName.isEmpty() ? -1 : combo->findData(preferredName);
    if (index < 0 || index >= portCount)
      index = portCount > 0 ? 0 : -1;
    combo->setCurrentIndex(index);
    FSelectedPortName = combo->currentData().toString();
  }
  UpdateConnectionControls();
}

std::optional<TPortAddress> TMainForm::SelectedPort() const {
  const QComboBox *combo = FDevicePage->PortCombo;
  if (combo->currentIndex() < 0)
    return std::nullopt;
  return TPortAddress::Parse(combo->currentData().toString());
}

void TMainForm::PortSelectionChanged(int index) {
  QComboBox *combo = FDevicePage->PortCombo;
  if (index >= 0 && combo->itemData(index).toString().isEmpty()) {
    // Asked after this signal's handling: the list is not refilled inside its own signal.
    QMetaObject::invokeMethod(this, &TMainForm::AddNetworkPort, Qt::QueuedConnection);
    return;
  }
  FSelectedPortName = combo->currentData().toString();
  UpdateConnectionControls();
}

void TMainForm::AddNetworkPort() {
  QComboBox *combo = FDevicePage->PortCombo;
  // The list shows the port selected before while the question is open, and keeps it when the
  // question is cancelled.
  {
    const QSignalBlocker blocker(combo);
    const int previous = FSelectedPortName.isEmpty() ? -1 : combo->findData(FSelectedPortName);
    combo->setCurrentIndex(previous);
  }
  UpdateConnectionControls();
  if (FAcquisition->ConnectionState() != csDisconnected)
    return;
  std::optional<TPortAddress> address;
  SetModalState(true);
  {
    TNetworkPortForm form(this);
    form.exec();
    address = form.Address();
  }
  SetModalState(false);
  if (!address)
    return;
  RememberNetworkPort(*address);
  FillPortCombo(*address);
}

void TMainForm::RememberNetworkPort(const TPortAddress &port) {
  try {
    FRecentPorts->Use(port);
  } catch (const ECouldNotSaveFile &error) {
    // Kept for this session all the same.
    Log(LogColorError, error.Message());
  }
}

void TMainForm::Connect() {
  const std::optional<TPortAddress> port = SelectedPort();
  if (!port)
    return;
  if (port->IsNetwork()) {
    RememberNetworkPort(*port);
    FillPortCombo(*port);
  }
  FAcquisition->Connect(*port);
}

void TMainForm::Disconnect() { FAcquisition->Disconnect(); }

void TMainForm::ShowMainWindow() {
  if (isMinimized())
    setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TMainForm::HideMainWindow() { hide(); }

void TMainForm::ToggleMainWindow() {
  if (isVisible() && !isMinimized())
    HideMainWindow();
  else
    ShowMainWindow();
}

void TMainForm::UpdateTrayMenu() {
  if (FTrayToggleAction)
    FTrayToggleAction->setText(isVisible() && !isMinimized()
                                   ? QStringLiteral("&Klimo Zazaver schließen")
                                   : QStringLiteral("&Klimo Zazaver öffnen"));
}

void TMainForm::AdvanceTrayAnimation() {
  try {
    FTrayIcon->SetIconName(QStringLiteral("TRAY") + QString::number(FTrayFrame));
  } catch (const ETrayIcon &) { // NOLINT(bugprone-empty-catch): a picture never stops polling
  }
  FTrayFrame = (FTrayFrame + 1) % 4;
}

void TMainForm::ShowTrayIdleIcon() {
  try {
    FTrayIcon->SetIconName(QStringLiteral("TRAYOFF"));
  } catch (const ETrayIcon &) { // NOLINT(bugprone-empty-catch): a picture never stops polling
  }
}

void TMainForm::ShowAbout() {
  SetModalState(true);
  {
    const std::unique_ptr<TAboutForm> about = CreateProgramAboutForm(this);
    about->exec();
  }
  SetModalState(false);
}

void TMainForm::UpdateHelpContext() {
  const int page = FPages->currentIndex();
  if (page >= 0 && page < static_cast<int>(PageHelpContexts.size()))
    SetHelpContext(FPages, PageHelpContexts[static_cast<std::size_t>(page)]);
}

void TMainForm::Log(TColor color, const QString &text) {
  FLogger->TextColor = color;
  FLogger->TextBold = true;
  FLogger->Write(LogTimeStamp(QDateTime::currentDateTime()));
  FLogger->TextBold = false;
  // One call, one line: a rule's or a file's name must not start lines of its own.
  FLogger->WriteLn(VisibleControlCharacters(text));
}

QMessageBox::StandardButton TMainForm::MessageDialog(const QString &text, TMsgDlgType type,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
  SetModalState(true);
  const auto result = ShowMessageDialog(this, text, type, buttons, defaultButton);
  SetModalState(false);
  return result;
}

void TMainForm::SetModalState(bool modal) {
  // Dialogs nest (a message box over the properties dialog), so the tray comes back only when the
  // outermost one closes.
  if (modal)
    ++FModalDepth;
  else if (FModalDepth > 0)
    --FModalDepth;
  if (FTrayIcon)
    FTrayIcon->SetEnabled(FModalDepth == 0);
}

void TMainForm::ShowError(const QString &text) { MessageDialog(text, mtError, QMessageBox::Ok); }

std::optional<int> TMainForm::SelectedPollInterval() const {
  const QComboBox *combo = FDevicePage->IntervalCombo;
  if (combo->currentIndex() < 0)
    return std::nullopt;
  return combo->currentData().toInt();
}

bool TMainForm::PortMonitoringWanted() const {
  return isVisible() && FPages->currentWidget() == FDevicePage;
}

void TMainForm::UpdateConnectionControls() {
  if (!FAcquisition)
    return;
  const TConnectionState state = FAcquisition->ConnectionState();
  FDevicePage->PortCombo->setEnabled(state == csDisconnected);
  FDevicePage->ConnectButton->setEnabled(state == csDisconnected && SelectedPort().has_value());
  FDevicePage->DisconnectButton->setEnabled(state == csConnected);
}

void TMainForm::UpdateFileMenu() {
  if (FDocument)
    FSaveAction->setEnabled(FDocument->Modified());
  if (FAcquisition)
    FExportAction->setEnabled(!FAcquisition->Measurements().Empty());
  FStopRecordingAction->setEnabled(FRecording && FRecording->Running());
}

void TMainForm::ResetFireCounts() {
  FDocument->Events().ResetFireCounts();
  FEventPage->UpdateEventItems();
}

void TMainForm::EventsReplaced() {
  FEventPage->FillEventList();
  FEventPage->UpdateEventCommands();
}

void TMainForm::UpdateChart() {
  if (FChartPage)
    FChartPage->UpdateChart();
}

void TMainForm::OpenEventFile(const QString &fileName) { FDocument->OpenEventFile(fileName); }

void TMainForm::ExportMeasurements() {
  const TFileDialogRequest dialog{
      TFileDialogRequest::fdSave, QStringLiteral("Messwerte exportieren"), QStringLiteral("txt"),
      QStringLiteral("Textdatei (*.txt);;Alle Dateien (*)"), QStringLiteral("Messwerte.txt")};
  const std::optional<QString> fileName = ShowFileDialog(this, dialog);
  if (!fileName)
    return;
  try {
    WriteMeasurementFile(*fileName, FAcquisition->Measurements());
  } catch (const ECouldNotSaveFile &error) {
    MessageDialog(error.Message(), mtError, QMessageBox::Ok);
  }
}

void TMainForm::ChooseRecording() {
  TFileDialogRequest dialog{
      TFileDialogRequest::fdSave, QStringLiteral("Aufzeichnung"), QStringLiteral("sqlite"),
      QStringLiteral("Aufzeichnungen (*.sqlite);;Alle Dateien (*)"),
      FRecording->Running() ? FRecording->FileName() : QStringLiteral("Messwerte.sqlite")};
  // An existing recording is appended to, never replaced.
  dialog.ConfirmOverwrite = false;
  const std::optional<QString> fileName = ShowFileDialog(this, dialog);
  if (!fileName)
    return;
  try {
    FRecording->Start(*fileName);
  } catch (const ERecording &error) {
    MessageDialog(error.Message(), mtError, QMessageBox::Ok);
  }
  UpdateFileMenu();
  UpdateStatusBar();
}

void TMainForm::StopRecording() {
  FRecording->Stop();
  UpdateFileMenu();
  UpdateStatusBar();
}

TEventDocumentView::TAnswer TMainForm::AskYesNoCancel(const QString &text) {
  switch (MessageDialog(text, mtConfirmation,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
  case QMessageBox::Yes: return anYes;
  case QMessageBox::No: return anNo;
  default: return anCancel;
  }
}

TEventDocumentView::TAnswer TMainForm::AskStarts(const TStartsQuestion &question) {
  SetModalState(true);
  const auto result = ShowListQuestion(this, question.Intro, question.Starts, question.Question);
  SetModalState(false);
  return result == QMessageBox::Yes ? anYes : anNo;
}

std::optional<QString> TMainForm::ChooseFileName(const TFileDialogRequest &dialog) {
  SetModalState(true);
  std::optional<QString> fileName = ShowFileDialog(this, dialog);
  SetModalState(false);
  return fileName;
}

void TMainForm::UpdateLatestValues() {
  const TLatestValueTexts texts = FAcquisition->LatestValueTexts();
  FDevicePage->TemperatureEdit->setText(texts.Temperature);
  FDevicePage->LightExposureEdit->setText(texts.LightExposure);
  FDevicePage->NoiseExposureEdit->setText(texts.NoiseExposure);
  FDevicePage->VoltageEdit->setText(texts.Voltage);
  FDevicePage->ResistanceEdit->setText(texts.Resistance);
  FDevicePage->SwitchEdit->setText(texts.Switch);
  FDevicePage->CountEdit->setText(texts.Count);
}

void TMainForm::UpdateStatusBar() {
  const TStatusTexts texts = FAcquisition->StatusTexts();
  FStatusPanels[1]->setText(texts.Connected);
  FStatusPanels[2]->setText(texts.Battery);
  FStatusPanels[3]->setText(texts.Charging);
  const bool modified = FDocument && FDocument->Modified();
  FStatusPanels[4]->setText(QStringLiteral("Geändert: ") +
                            (modified ? QStringLiteral("ja") : QStringLiteral("nein")));
  UpdateRecordingPanel();
}

void TMainForm::UpdateRecordingPanel() {
  const QString recording = FRecording ? FRecording->StatusText() : QString();
  FRecordingPanel->setText(recording);
  if (FRecordingPanel->isVisibleTo(this) == recording.isEmpty()) {
    FRecordingPanel->setVisible(!recording.isEmpty());
    FitStatusBar();
  }
}

void TMainForm::FitStatusBar() {
  // The panels have fixed widths and the first one room for its default text: the window
  // widens for one more panel rather than let them overlap (a status bar draws panels that do
  // not fit over each other, and its size hint does not count them all).
  const int spacing = statusBar()->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  int needed = 0;
  for (const QLabel *panel : statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
    if (panel->isVisibleTo(statusBar()))
      needed +=
          std::max(panel->minimumWidth(), panel->minimumSizeHint().width()) + std::max(spacing, 0);
  if (minimumWidth() < needed)
    setMinimumWidth(needed);
  if (width() < needed)
    resize(needed, height());
}

void TMainForm::UpdateCaption() {
  setWindowTitle(QStringLiteral("Klimo Zazaver - ") +
                 VisibleControlCharacters(QFileInfo(FDocument->EventFileName()).fileName()));
}

void TMainForm::PageChanged() {
  if (FPages->currentWidget() == FDevicePage && FAcquisition->ConnectionState() == csDisconnected &&
      FAcquisition->FreePorts().Refresh())
    FillPortCombo(0);
  FAcquisition->UpdatePortMonitoring();
  UpdateHelpContext();
}

bool TMainForm::event(QEvent *event) {
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
    FStatusPanels[0]->setText(tip.isEmpty() ? QString::fromUtf8(DefaultStatusText) : tip);
    return true;
  }
  return QMainWindow::event(event);
}

void TMainForm::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  UpdateTrayMenu();
  if (FAcquisition)
    FAcquisition->UpdatePortMonitoring();
}

void TMainForm::hideEvent(QHideEvent *event) {
  QMainWindow::hideEvent(event);
  UpdateTrayMenu();
  if (FAcquisition)
    FAcquisition->UpdatePortMonitoring();
}

void TMainForm::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange)
    UpdateTrayMenu();
  // Minimising hides the window into the notification area, where its icon brings it back. Where
  // there is no notification area it stays an ordinary minimised window, or it could not be
  // reached at all. Hiding waits for the window system to finish the minimise; the window keeps
  // its minimised state while hidden (clearing it would map it again), ShowMainWindow clears it.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && FTrayIcon &&
      FTrayIcon->Docked())
    QTimer::singleShot(0, this, [this] {
      if (isMinimized() && isVisible())
        HideMainWindow();
    });
}

void TMainForm::closeEvent(QCloseEvent *event) {
  if (!FDocument->QuerySaveEvents()) {
    event->ignore();
    return;
  }
  event->accept();
  emit Closed();
}

namespace {
// The first dropped URL that names a local file; a web address or the like is no file to open.
std::optional<QString> FirstDroppedFile(const QMimeData *data) {
  for (const QUrl &url : data->urls())
    if (url.isLocalFile())
      return url.toLocalFile();
  return std::nullopt;
}
} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent *event) {
  if (FirstDroppedFile(event->mimeData()))
    event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event) {
  // Only the first dropped file is opened; the others are ignored.
  const std::optional<QString> fileName = FirstDroppedFile(event->mimeData());
  if (!fileName)
    return;
  event->acceptProposedAction();
  OpenEventFile(*fileName);
}
