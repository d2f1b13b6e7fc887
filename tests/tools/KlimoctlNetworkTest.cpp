#include "KlimoctlProcess.h"
#include "Ser2NetServer.h"
#include "events/EventFile.h"
#include "events/Events.h"
#include "klimobox-sim/KlimoboxSimulator.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// klimoctl is started while the simulator's thread runs; the child only execs, so the fork of a
// threaded process is safe here, and ThreadSanitizer must not kill it for that.
extern "C" const char *__tsan_default_options() { return "die_after_fork=0"; }

namespace {

using namespace std::chrono_literals;

// klimoctl as a process against a simulated box that Debian's ser2net offers on 127.0.0.1 over
// RFC 2217, as a Raspberry Pi beside the box would.
class KlimoctlNetworkTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    ASSERT_FALSE(TSer2NetServer::Program().isEmpty())
        << "ser2net is missing: scripts/install-deps installs it";
    Options.Port = 12;
    Options.PortsDir = Dir.path().toStdString();
  }

  // The simulator, and ser2net in front of its terminal.
  void StartBox() {
    Simulator = std::make_unique<TKlimoboxSimulator>(Options);
    Simulator->Start();
    ASSERT_TRUE(Server.Start(QString::fromStdString(Simulator->PtyPath())))
        << Server.Log().toStdString();
  }

  void Launch(QProcess &process, const QStringList &args) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No local port of the machine's own can answer for a number by mistake.
    environment.insert(QStringLiteral("KLIMO_ZAZAVER_PORTS"), Dir.path());
    // Under LeakSanitizer the list of suppressions it used (gensio's record of a control line
    // request ser2net never answers, see cmake/lsan.supp) would end up on klimoctl's stderr.
    if (environment.contains(QStringLiteral("LSAN_OPTIONS")))
      environment.insert(QStringLiteral("LSAN_OPTIONS"),
                         environment.value(QStringLiteral("LSAN_OPTIONS")) +
                             QStringLiteral(":print_suppressions=0"));
    StartKlimoctl(process, args, environment);
  }

  TKlimoctlRun Klimoctl(const QStringList &args) {
    QProcess process;
    Launch(process, args);
    return FinishKlimoctl(process);
  }

  QTemporaryDir Dir;
  TSimulatorOptions Options;
  std::unique_ptr<TKlimoboxSimulator> Simulator;
  TSer2NetServer Server;
};

QString LostLine(const QString &address) {
  return QStringLiteral("Die Schnittstelle %1 ist nicht mehr vorhanden (Gerät entfernt oder "
                        "Verbindung unterbrochen); die Verbindung zum Klimobox wird getrennt.")
      .arg(address);
}

TEST_F(KlimoctlNetworkTest, PollsGiveTheSimulatorsValues) {
  Options.Script = TSimulatorScript::Parse("temperature 128\nlight 128\nnoise 20\nvoltage 51\n"
                                           "resistance 255\nswitch 0\nbattery 36\n");
  StartBox();
  const TKlimoctlRun run = Klimoctl({"poll", "--port", Server.Address(), "--count", "2"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
  ASSERT_EQ(run.Out.size(), 2);
  for (const QString &line : run.Out) {
    EXPECT_TRUE(line.contains(QString::fromUtf8(R"("temperature":25.16)"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromUtf8(R"("noise":24,"voltage":0.8,"resistance":-1,)")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromUtf8(R"("switch":"closed","battery":4})")))
        << line.toStdString();
  }
  // Every byte of the handshake and of both polls went through, and nothing else.
  EXPECT_EQ(Simulator->ReceivedCount(), 1U + 2U * 67U);
}

TEST_F(KlimoctlNetworkTest, BeepAndOutputReachTheBox) {
  StartBox();
  EXPECT_EQ(Klimoctl({"beep", "--port", Server.Address()}).ExitCode, 0);
  EXPECT_EQ(Simulator->Beeps(), 1);
  EXPECT_EQ(Klimoctl({"output", "on", "--port=" + Server.Address()}).ExitCode, 0);
  EXPECT_TRUE(Simulator->OutputOn());
  EXPECT_EQ(Klimoctl({"output", "off", "--port", Server.Address()}).ExitCode, 0);
  EXPECT_FALSE(Simulator->OutputOn());
}

TEST_F(KlimoctlNetworkTest, WatchFiresARule) {
  Options.Script = TSimulatorScript::Parse("at-end hold\ntemperature 128\n"); // about 25 °C
  StartBox();
  TEvents events;
  auto event = std::make_unique<TEvent>();
  event->SetQuantity(mqTemperature);
  event->SetName(QStringLiteral("Warm"));
  event->SetThreshold(20);
  event->SetTrigger(etAbove);
  event->SetActions({eaMessage});
  events.Add(std::move(event));
  const QString rules = Dir.filePath(QStringLiteral("warm.kme"));
  WriteEventFile(rules, events);

  const TKlimoctlRun run =
      Klimoctl({"watch", "--port", Server.Address(), "--events", rules, "--count", "2"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(LogTexts(run.Out.join('\n').toUtf8()),
            (QStringList{"Es wurde eine Verbindung zum Klimobox aufgebaut.",
                         "Das Ereignis \"Warm\" wurde ausgelöst.",
                         "Die Verbindung zum Klimobox wurde getrennt."}));
}

// A server that goes away mid-watch is a box that went away: the poll fails, the connection is
// closed, and without --reconnect the run ends with status 1.
TEST_F(KlimoctlNetworkTest, ServerKilledMidWatchEndsTheRun) {
  StartBox();
  QProcess process;
  Launch(process, {"watch", "--port", Server.Address()});
  QByteArray output;
  ASSERT_TRUE(ReadUntil(process, output, QStringLiteral("aufgebaut.")));
  ASSERT_TRUE(Simulator->WaitForCommands(1 + 67, 30s)) << "a poll went through";
  Server.Kill();
  const TKlimoctlRun run = FinishKlimoctl(process);
  output += run.Out.join('\n').toUtf8();
  EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
  const QStringList texts = LogTexts(output);
  EXPECT_EQ(texts.mid(texts.size() - 2),
            (QStringList{LostLine(Server.Address()), "Die Verbindung zum Klimobox wurde "
                                                     "getrennt."}))
      << texts.join('\n').toStdString();
}

// With --reconnect watch tries the server again every few seconds and goes on once it is back.
TEST_F(KlimoctlNetworkTest, WatchWithReconnectGoesOnWhenTheServerIsBack) {
  StartBox();
  QProcess process;
  Launch(process, {"watch", "--port", Server.Address(), "--reconnect"});
  QByteArray output;
  ASSERT_TRUE(ReadUntil(process, output, QStringLiteral("aufgebaut.")));
  Server.Kill();
  ASSERT_TRUE(ReadUntil(process, output, QStringLiteral("wieder vorhanden ist")))
      << output.toStdString();
  ASSERT_TRUE(Server.Start(QString::fromStdString(Simulator->PtyPath()), Server.Port()))
      << Server.Log().toStdString();
  ASSERT_TRUE(ReadUntil(process, output, QStringLiteral("wiederhergestellt.")))
      << output.toStdString();
  const std::uint64_t before = Simulator->Polls();
  ASSERT_TRUE(Simulator->WaitForCommands(Simulator->ReceivedCount() + 67, 30s)) << "polls go on";
  EXPECT_GT(Simulator->Polls(), before);
  process.terminate();
  const TKlimoctlRun run = FinishKlimoctl(process);
  EXPECT_EQ(run.ExitCode, 1) << "a poll failed on the way";
  const QStringList texts = LogTexts(output);
  EXPECT_TRUE(texts.contains(QStringLiteral("Die Schnittstelle %1 ist wieder vorhanden; die "
                                            "Verbindung zum Klimobox wurde wiederhergestellt.")
                                 .arg(Server.Address())))
      << texts.join('\n').toStdString();
}

// A server that cannot be reached fails the connect as a port that would not open: one line with
// the address and the system's reason, status 2, within the connect's time limit.
TEST_F(KlimoctlNetworkTest, UnreachableServersFailTheConnectWithTheirReason) {
  const TSilentServer silent;
  ASSERT_TRUE(silent.Listening());
  struct TCase {
    const char *Name;
    int Port;
    int Error;
  };
  const TCase cases[] = {
      {"nobody listens", TSer2NetServer::FreePort(), ECONNREFUSED},
      {"accepts and never answers", silent.Port(), ETIMEDOUT},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(c.Port);
    const TKlimoctlRun run = Klimoctl({"poll", "--port", address});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Err, QStringLiteral("Die Schnittstelle %1 konnte nicht geöffnet werden: %2 "
                                      "(Systemfehler %3).\n")
                           .arg(address, QString::fromLocal8Bit(std::strerror(c.Error)))
                           .arg(c.Error));
    EXPECT_TRUE(run.Out.isEmpty());
  }
}

} // namespace
