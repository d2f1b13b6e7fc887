#include "ConnectWait.h"
#include "Ser2NetServer.h"
#include "app/CommandLine.h"
#include "app_ui/DevicePage.h"
#include "app_ui/Logger.h"
#include "app_ui/MainForm.h"
#include "app_ui/NetworkPortForm.h"
#include "common/TestEventLoop.h"
#include "device_testing/SealedSerialPlatform.h"
#include "klimobox-sim/KlimoboxSimulator.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

// ser2net is started while the window's threads run; the child only execs, so the fork of a
// threaded process is safe here, and ThreadSanitizer must not kill it for that.
extern "C" const char *__tsan_default_options() { return "die_after_fork=0"; }

namespace {

const QString AskEntry = QStringLiteral("Netzwerk-Schnittstelle...");

// The window against a simulated box that ser2net offers on 127.0.0.1 over RFC 2217. Local
// ports come only from the test's own ports directory.
class MainFormNetworkTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    ASSERT_FALSE(TSer2NetServer::Program().isEmpty())
        << "ser2net is missing: scripts/install-deps installs it";
    // The recent list lives in the configuration this test program shares between its tests.
    QFile::remove(TRecentNetworkPorts::DefaultFile());
    SetMessageDialogHandler([this](const QString &text, TMsgDlgType, QMessageBox::StandardButtons) {
      Dialogs << text;
      return QMessageBox::Ok;
    });
  }
  void TearDown() override {
    Form.reset();
    Server.Stop();
    Simulators.clear();
    SetMessageDialogHandler(nullptr);
    EXPECT_TRUE(Platform->ForeignPaths().empty());
  }

  TKlimoboxSimulator &StartSimulator(int port) {
    TSimulatorOptions options;
    options.Port = port;
    options.PortsDir = Dir.path().toStdString();
    auto &simulator = Simulators[port];
    simulator = std::make_unique<TKlimoboxSimulator>(options);
    simulator->Start();
    return *simulator;
  }
  // A box that is not in the ports directory, only behind ser2net.
  void StartNetworkBox() {
    TSimulatorOptions options;
    options.Port = 40;
    options.PortsDir = Remote.path().toStdString();
    NetworkBox = std::make_unique<TKlimoboxSimulator>(options);
    NetworkBox->Start();
    ASSERT_TRUE(Server.Start(QString::fromStdString(NetworkBox->PtyPath())))
        << Server.Log().toStdString();
  }
  TMainForm &CreateForm(const QStringList &args = {}) {
    TCommandLineParameters commandLine(args);
    Form = std::make_unique<TMainForm>(ParseStartOptions(commandLine), Platform);
    WaitForConnectAttempt(*Form);
    return *Form;
  }
  TDevicePage &Page() { return Form->DevicePage(); }
  QStringList PortItems() {
    QStringList items;
    for (int i = 0; i < Page().PortCombo->count(); ++i)
      items << Page().PortCombo->itemText(i);
    return items;
  }
  QStringList LogLines() {
    return Form->Logger().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // Chooses "Netzwerk-Schnittstelle..." and lets the dialog be answered: answer runs for the
  // dialog once it is open, as often as it keeps the dialog open.
  void AskForNetworkPort(const std::function<void(TNetworkPortForm &)> &answer) {
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto *form = qobject_cast<TNetworkPortForm *>(QApplication::activeModalWidget())) {
        answered = true;
        answer(*form);
      }
    });
    poll.start();
    Page().PortCombo->setCurrentIndex(Page().PortCombo->count() - 1);
    ASSERT_TRUE(ProcessEventsUntil([&] {
      return answered &&
             qobject_cast<TNetworkPortForm *>(QApplication::activeModalWidget()) == nullptr;
    }));
  }

  QTemporaryDir Dir;
  QTemporaryDir Remote;
  std::shared_ptr<TPortsDirectoryPlatform> Platform =
      std::make_shared<TPortsDirectoryPlatform>(Dir.path().toStdString());
  std::map<int, std::unique_ptr<TKlimoboxSimulator>> Simulators;
  std::unique_ptr<TKlimoboxSimulator> NetworkBox;
  TSer2NetServer Server;
  QStringList Dialogs;
  std::unique_ptr<TMainForm> Form;
};

TEST_F(MainFormNetworkTest, ComOptionConnectsThroughTheServerAndRemembersThePort) {
  StartSimulator(3);
  StartNetworkBox();
  TMainForm &form = CreateForm({"/com:" + Server.Address(), "/connect"});
  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected)
      << LogLines().join('\n').toStdString();
  EXPECT_EQ(PortItems(), (QStringList{"COM3", Server.Address(), AskEntry}));
  EXPECT_EQ(Page().PortCombo->currentText(), Server.Address());
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.Acquisition().Measurements().Count() >= 2; }));
  EXPECT_GT(NetworkBox->Polls(), 0U);
  EXPECT_EQ(Simulators[3]->ReceivedCount(), 0U) << "the local box was left alone";
  form.Disconnect();

  // The next start offers it again, from the configuration.
  Form.reset();
  CreateForm();
  EXPECT_EQ(PortItems(), (QStringList{"COM3", Server.Address(), AskEntry}));
  EXPECT_EQ(Page().PortCombo->currentText(), QStringLiteral("COM3"));
}

TEST_F(MainFormNetworkTest, DialogChecksTheSyntaxThenAddsSelectsAndConnects) {
  StartSimulator(3);
  StartNetworkBox();
  CreateForm();
  QStringList problems;
  AskForNetworkPort([&](TNetworkPortForm &dialog) {
    if (problems.isEmpty()) {
      dialog.HostEdit->setText(QStringLiteral("bad host!"));
      dialog.PortEdit->setText(QString::number(Server.Port()));
    } else if (problems.size() == 1) {
      dialog.HostEdit->setText(QStringLiteral("127.0.0.1"));
      dialog.PortEdit->setText(QStringLiteral("70000"));
    } else {
      dialog.PortEdit->setText(QString::number(Server.Port()));
    }
    dialog.OkButton->click();
    if (dialog.isVisible()) {
      problems << dialog.ProblemLabel->text();
      // The dialog makes room for the problem instead of squeezing the fields.
      QCoreApplication::processEvents();
      EXPECT_GE(dialog.HostEdit->height(), dialog.HostEdit->sizeHint().height());
      EXPECT_GE(dialog.height(), dialog.heightForWidth(dialog.width()));
    }
  });
  EXPECT_EQ(problems, (QStringList{"Der Rechner ist ungültig: erlaubt sind ein Name, eine "
                                   "IPv4-Adresse oder eine IPv6-Adresse.",
                                   "Der Port ist ungültig: erlaubt ist eine Zahl von 1 bis "
                                   "65535."}));
  EXPECT_EQ(PortItems(), (QStringList{"COM3", Server.Address(), AskEntry}));
  EXPECT_EQ(Page().PortCombo->currentText(), Server.Address());
  ASSERT_TRUE(Page().ConnectButton->isEnabled());
  Page().ConnectButton->click();
  WaitForConnectAttempt(*Form);
  EXPECT_EQ(Form->Acquisition().ConnectionState(), csConnected)
      << LogLines().join('\n').toStdString();
  EXPECT_TRUE(Dialogs.isEmpty()) << Dialogs.join('\n').toStdString();
}

TEST_F(MainFormNetworkTest, CancelledDialogKeepsTheListAndTheSelection) {
  StartSimulator(3);
  StartSimulator(5);
  CreateForm({"/com:5"});
  AskForNetworkPort([](TNetworkPortForm &dialog) {
    dialog.HostEdit->setText(QStringLiteral("pi.local"));
    dialog.CancelButton->click();
  });
  EXPECT_EQ(PortItems(), (QStringList{"COM3", "COM5", AskEntry}));
  EXPECT_EQ(Page().PortCombo->currentText(), QStringLiteral("COM5"));
  EXPECT_TRUE(Page().ConnectButton->isEnabled());
}

// The window goes on working while a connect waits for a server that never answers; the connect
// then fails as a port that would not open, naming the address and the reason.
TEST_F(MainFormNetworkTest, SilentServerFailsTheConnectWithoutFreezingTheWindow) {
  const TSilentServer silent;
  ASSERT_TRUE(silent.Listening());
  const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.Port());
  CreateForm({"/com:" + address});
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(100);
  Page().ConnectButton->click();
  EXPECT_EQ(Form->Acquisition().ConnectionState(), csConnecting);
  WaitForConnectAttempt(*Form);
  EXPECT_GT(ticks, 10) << "the event loop ran while connecting";
  EXPECT_EQ(Form->Acquisition().ConnectionState(), csDisconnected);
  const QString reason = QStringLiteral("%1 (Systemfehler %2)")
                             .arg(QString::fromLocal8Bit(std::strerror(ETIMEDOUT)))
                             .arg(ETIMEDOUT);
  EXPECT_TRUE(LogLines().last().endsWith(
      QStringLiteral("Die Schnittstelle %1 konnte nicht geöffnet werden: %2.")
          .arg(address, reason)))
      << LogLines().join('\n').toStdString();
  EXPECT_EQ(Dialogs, QStringList{QStringLiteral("Die angegebene Schnittstelle konnte nicht "
                                                "geöffnet werden.\n\nGrund: %1.")
                                     .arg(reason)});
}

// A server that goes away is a box that went away; the window tries again every few seconds and
// goes on once the server is back.
TEST_F(MainFormNetworkTest, ServerThatComesBackIsConnectedAgain) {
  StartNetworkBox();
  TMainForm &form = CreateForm({"/com:" + Server.Address(), "/connect"});
  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected);
  const int port = Server.Port();
  Server.Kill();
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.Acquisition().AwaitedPort().has_value(); }));
  EXPECT_EQ(form.Acquisition().ConnectionState(), csDisconnected);
  ASSERT_TRUE(Server.Start(QString::fromStdString(NetworkBox->PtyPath()), port))
      << Server.Log().toStdString();
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return form.Acquisition().ConnectionState() == csConnected;
  })) << LogLines().join('\n').toStdString();
  EXPECT_TRUE(LogLines().last().endsWith(ReconnectedText(*TPortAddress::Parse(Server.Address()))));
  EXPECT_EQ(Page().PortCombo->currentText(), Server.Address());
}

} // namespace
