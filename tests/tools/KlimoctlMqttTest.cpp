/*
 * Runs the klimoctl binary's watch command as a child process against a simulated box and a local
 * mosquitto broker, then checks what reaches MQTT subscribers and what watch prints and returns.
 * The fixture makes one temporary ports directory that both the simulator and klimoctl (through
 * KLIMO_ZAZAVER_PORTS) use, starts the simulator before watch, and gathers stdout into Output and
 * stderr into Error. TStalledBroker supplies a loopback port whose TCP handshake never completes,
 * so the tests can check that connect time limits and SIGTERM keep watch from hanging. In these
 * tests exit status 2 marks failures at start, such as a refused login, an unaccepted certificate
 * or bad options; 0 marks a normal end.
 */
#include "common/TestEventLoop.h"
#include "events/EventFile.h"
#include "events/Events.h"
#include "klimobox-sim/KlimoboxSimulator.h"
#include "mqtt/MosquittoBroker.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <iostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// klimoctl and the broker are started while the simulator's thread runs; the children only exec,
// so the fork of a threaded process is safe here, and ThreadSanitizer must not kill it for that.
extern "C" const char *__tsan_default_options() { // NOLINT(bugprone-reserved-identifier)
  return "die_after_fork=0";
}

namespace {

using namespace std::chrono_literals;

// Handed to watch with --mqtt-topic; the state, event and availability topics below it are what
// the subscribers wait for.
const QString Base = QStringLiteral("lab/box");
const QString StateTopic = Base + QStringLiteral("/state");
const QString EventTopic = Base + QStringLiteral("/event");
const QString AvailabilityTopic = Base + QStringLiteral("/availability");

// ISO 8601 with the offset, to the second.
const QString TimePattern = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");

// The payload with its time replaced by TIME; the time must have the documented form.
QString WithoutTime(const QString &payload) {
  // Static, so it is compiled once. Only a quoted time in TimePattern's form is replaced, so a
  // time in any other form stays in the text and makes the list comparison fail.
  static const QRegularExpression time(QStringLiteral("\"time\":\"") + TimePattern +
                                       QStringLiteral("\""));
  QString text = payload;
  text.replace(time, QStringLiteral("\"time\":TIME"));
  return text;
}

int PollsOf(const TReceivedMessage &state) {
  // Takes N from "polls":N} at the end of a state payload; returns -1 when the field is missing.
  static const QRegularExpression polls(QStringLiteral(R"("polls":(\d+)\})"));
  const auto match = polls.match(state.Payload);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// A "broker" on 127.0.0.1 whose TCP handshake never completes: a listening socket with a
// backlog of 0 that never accepts, its queue filled by connects of our own. The kernel drops
// every further SYN, so a client's connect waits for its retries, about two minutes.
class TStalledBroker {
public:
  // Binding without a port lets the kernel pick a free loopback port, which getsockname reads
  // back. Any failed step returns early and leaves FPort at 0, which the tests reject with
  // ASSERT_GT. The three filler connects are nonblocking, so the constructor does not wait for
  // handshakes that the listener never completes.
  TStalledBroker() {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(FListener, 0) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      return;
    FPort = ntohs(address.sin_port);
    for (int i = 0; i < 3; ++i) {
      const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
      FFillers.push_back(filler);
    }
  }
  // The fillers stay open for the object's lifetime so the queue stays full; closing them and the
  // listener frees the port.
  ~TStalledBroker() {
    for (const int fd : FFillers)
      ::close(fd);
    if (FListener >= 0)
      ::close(FListener);
  }
  // A copy would close the same descriptors a second time, so copying is deleted.
  TStalledBroker(const TStalledBroker &) = delete;
  TStalledBroker &operator=(const TStalledBroker &) = delete;

  int Port() const { return FPort; }

  // The connects to it that wait for the handshake (SYN-SENT), of any process of this machine.
  int WaitingConnects() const {
    // Reads the kernel's IPv4 TCP table; -1 means it could not be opened.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
      return -1;
    const QString remote = QStringLiteral("0100007F:%1").arg(FPort, 4, 16, QLatin1Char('0'));
    int count = 0;
    for (const QByteArray &line : table.readAll().split('\n')) {
      const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
      // After simplified(), field 0 is the slot, 2 the remote address and 3 the state, where 02 is
      // SYN-SENT. The count therefore includes the fillers as well as any client's connect, and
      // the header line never matches.
      if (fields.size() > 3 && fields[2].compare(remote, Qt::CaseInsensitive) == 0 &&
          fields[3] == QLatin1String("02"))
        ++count;
    }
    return count;
  }

private:
  int FListener = -1;
  int FPort = 0;
  // Sockets connected only to keep the listener's queue full; the destructor closes them.
  std::vector<int> FFillers;
};

// klimoctl watch as a process against a simulated box of this test and a broker of its own, both
// on what this test creates: a ports directory and a port of 127.0.0.1.
class KlimoctlMqttTest : public testing::Test {
protected:
  // A missing mosquitto skips the test instead of failing it. Port 12 inside the test's own
  // PortsDir is what watch's --port 12 reaches through KLIMO_ZAZAVER_PORTS, so no real port of the
  // machine is involved.
  void SetUp() override {
    if (TMosquittoBroker::Program().isEmpty())
      GTEST_SKIP() << "mosquitto is not installed (Debian package mosquitto)";
    ASSERT_TRUE(Dir.isValid());
    Options.Port = 12;
    Options.PortsDir = Dir.path().toStdString();
  }

  void StartSimulator() {
    Simulator = std::make_unique<TKlimoboxSimulator>(Options);
    Simulator->Start();
  }

  // The password variable is always removed first, so a value from the test runner's environment
  // cannot reach a case; it is set again only for a non-empty password.
  void StartWatch(const QStringList &args, const QString &password = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KLIMO_ZAZAVER_PORTS"), Dir.path());
    environment.remove(QStringLiteral("KLIMO_ZAZAVER_MQTT_PASSWORD"));
    if (!password.isEmpty())
      environment.insert(QStringLiteral("KLIMO_ZAZAVER_MQTT_PASSWORD"), password);
    Watch.setProcessEnvironment(environment);
    Watch.start(
        QStringLiteral(KLIMOCTL_PATH),
        QStringList{QStringLiteral("watch"), QStringLiteral("--port"), QStringLiteral("12")} +
            args);
    ASSERT_TRUE(Watch.waitForStarted());
  }

  QString BrokerUrl(int port) const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(port); }

  // Waits until watch wrote a line holding the text.
  bool WaitForOutput(const QString &text, std::chrono::milliseconds limit = 60s) {
    // Output accumulates across calls, so text read earlier also satisfies a later wait; tests
    // clear Output when they need a fresh start.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Output.contains(text)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Gives up once the deadline has passed or watch has exited, so a crashed watch does not
      // cost the full limit.
      if (left.count() <= 0 || Watch.state() == QProcess::NotRunning)
        return false;
      // Waits only for the time that is left and reads only stdout; FinishWatch collects stderr.
      if (Watch.waitForReadyRead(static_cast<int>(left.count())))
        Output += QString::fromUtf8(Watch.readAllStandardOutput());
    }
    return true;
  }

  int FinishWatch() {
    // The 60 s limit keeps a hung watch from hanging the test; whatever is still buffered is read
    // after the process ends.
    EXPECT_TRUE(Watch.waitForFinished(60000));
    Output += QString::fromUtf8(Watch.readAllStandardOutput());
    Error += QString::fromUtf8(Watch.readAllStandardError());
    // A crash or kill gives -1, which none of the expected exit codes (0 or 2) equals.
    return Watch.exitStatus() == QProcess::NormalExit ? Watch.exitCode() : -1;
  }

  // Kills a watch left running by a failed assertion, so no child outlives the test.
  void TearDown() override {
    if (Watch.state() != QProcess::NotRunning) {
      Watch.kill();
      Watch.waitForFinished();
    }
  }

  // A rule "Warm": temperature above 20 °C.
  QString WarmRuleFile() {
    // Builds one message rule through the events API and writes it into the test directory; the
    // returned path goes to --events.
    TEvents events;
    auto event = std::make_unique<TEvent>();
    event->SetQuantity(mqTemperature);
    event->SetName(QStringLiteral("Warm"));
    event->SetThreshold(20);
    event->SetTrigger(etAbove);
    event->SetActions({eaMessage});
    events.Add(std::move(event));
    QString fileName = Dir.filePath(QStringLiteral("warm.kme"));
    WriteEventFile(fileName, events);
    return fileName;
  }

  QTemporaryDir Dir;
  TSimulatorOptions Options;
  std::unique_ptr<TKlimoboxSimulator> Simulator;
  TMosquittoBroker Broker;
  QProcess Watch;
  QString Output;
  QString Error;
};

TEST_F(KlimoctlMqttTest, StateAndEventMessagesAreExactAndOnlyStateAndAvailabilityAreRetained) {
  // Eight temperature readings per poll: the poll while connecting and the first stored poll are
  // cold (60, about 2.5 °C), the second and third warm (128, about 25 °C): "Warm" fires once.
  std::string script = "at-end hold\ntemperature";
  // With at-end hold the last value repeats once the script runs out, so the third stored poll
  // also reads 128 even though only three values are listed.
  for (const int raw : {60, 60, 128})
    for (int sample = 0; sample < 8; ++sample)
      script += " " + std::to_string(raw);
  // The other quantities are constant, so state payloads differ only in temperature, time and
  // polls.
  script += "\nlight 128\nnoise 20\nvoltage 51\nresistance 255\nswitch 0\nbattery 36\n";
  Options.Script = TSimulatorScript::Parse(script);
  StartSimulator();
  ASSERT_TRUE(Broker.Start());
  // Subscribed before watch starts, so it receives online and every live state, not only retained
  // messages.
  TMqttSubscriber live(Broker.Port(), Base + QStringLiteral("/#"));
  ASSERT_TRUE(live.Subscribed());

  // --count 3 ends watch after three stored polls, which are the three state messages expected
  // below.
  StartWatch({"--events", WarmRuleFile(), "--count", "3", "--mqtt", BrokerUrl(Broker.Port()),
              "--mqtt-topic", Base});
  EXPECT_EQ(FinishWatch(), 0) << Error.toStdString();
  // offline is published last, on the clean end; waiting for it means Messages() holds everything
  // before it.
  ASSERT_GE(live.WaitFor([](const TReceivedMessage &m) { return m.Payload == "offline"; }), 0);

  QStringList seen;
  for (const TReceivedMessage &message : live.Messages())
    seen << message.Topic + QLatin1Char(' ') + WithoutTime(message.Payload);
  // Fixed sensor values give exact numbers; %1 takes the temperature and %2 the poll count of each
  // expected state.
  const QString state = QStringLiteral(
      R"({"time":TIME,"temperature":%1,"light":162.01769180056027,"noise":24,"voltage":0.8,)"
      R"("resistance":null,"switch":"geschlossen","switch_open":false,"battery":4,)"
      R"("charging":false,"polls":%2})");
  const QString cold = QStringLiteral("2.496474800803228");
  const QString warm = QStringLiteral("25.162066121634425");
  // Comparing the exact list also checks order and content: states are numbered 1 to 3 with no
  // state for the poll made while connecting, and the event comes right after the state of the
  // poll it fired on.
  EXPECT_EQ(seen, (QStringList{
                      AvailabilityTopic + " online",
                      StateTopic + ' ' + state.arg(cold).arg(1),
                      StateTopic + ' ' + state.arg(warm).arg(2),
                      EventTopic + R"( {"rule":"Warm","quantity":"temperature","threshold":20,)"
                                   R"("trigger":"above","value":25.162066121634425,)"
                                   R"("fire_count":1,"time":TIME})",
                      StateTopic + ' ' + state.arg(warm).arg(3),
                      AvailabilityTopic + " offline",
                  }));
  // The event carries the time of the poll it fired on.
  const auto timeOf = [](const QString &payload) {
    // Takes the 25 characters after "time":", the length of a time in TimePattern's form such as
    // 2026-12-13T06:00:00+01:00.
    return payload.section(QStringLiteral("\"time\":\""), 1).left(25);
  };
  // Index 2 is the second state (the first warm poll) and index 3 is the event.
  EXPECT_EQ(timeOf(live.Messages()[2].Payload), timeOf(live.Messages()[3].Payload));

  // A subscriber that comes later gets the retained state and availability, and no event: the
  // marker published after it subscribed arrives after everything retained.
  TMqttSubscriber late(Broker.Port(), Base + QStringLiteral("/#"));
  ASSERT_TRUE(late.Subscribed());
  ASSERT_TRUE(PublishWithMosquittoPub(Broker.Port(), Base + QStringLiteral("/marker"), "x"));
  ASSERT_GE(late.WaitForTopic(Base + QStringLiteral("/marker")), 0);
  QStringList retained;
  for (const TReceivedMessage &message : late.Messages())
    if (message.Retained)
      retained << message.Topic + QLatin1Char(' ') + WithoutTime(message.Payload);
  // Sorted, because the order in which retained messages arrive is not asserted.
  retained.sort();
  // Only the last state remains retained, and availability reads offline because the clean end
  // replaced the retained online.
  EXPECT_EQ(retained, (QStringList{AvailabilityTopic + " offline",
                                   StateTopic + ' ' + state.arg(warm).arg(3)}));
}

TEST_F(KlimoctlMqttTest, KilledWatchLeavesItsLastWillOffline) {
  StartSimulator();
  ASSERT_TRUE(Broker.Start());
  TMqttSubscriber live(Broker.Port(), AvailabilityTopic);
  ASSERT_TRUE(live.Subscribed());
  StartWatch({"--mqtt", BrokerUrl(Broker.Port()), "--mqtt-topic", Base});
  ASSERT_GE(live.WaitFor([](const TReceivedMessage &m) { return m.Payload == "online"; }), 0);
  // Killed only after online arrived, so watch was connected when it died.
  Watch.kill(); // SIGKILL: no clean end, the broker publishes the will
  Watch.waitForFinished();
  EXPECT_GE(live.WaitFor([](const TReceivedMessage &m) { return m.Payload == "offline"; }), 0);

  // A new subscriber receives the will's offline as a retained message, which shows the will was
  // set with the retain flag.
  TMqttSubscriber late(Broker.Port(), AvailabilityTopic);
  ASSERT_GE(late.WaitForTopic(AvailabilityTopic), 0);
  EXPECT_TRUE(late.Messages()[0].Retained);
  EXPECT_EQ(late.Messages()[0].Payload, QStringLiteral("offline"));
}

TEST_F(KlimoctlMqttTest, DiscoveryConfigsAreRetainedForEveryValue) {
  StartSimulator();
  ASSERT_TRUE(Broker.Start());
  StartWatch(
      {"--count", "1", "--mqtt", BrokerUrl(Broker.Port()), "--mqtt-topic", Base, "--ha-discovery"});
  // Watch has ended before this subscriber connects, so the configs can only arrive as retained
  // messages.
  EXPECT_EQ(FinishWatch(), 0) << Error.toStdString();

  TMqttSubscriber configs(Broker.Port(), QStringLiteral("homeassistant/#"));
  ASSERT_TRUE(configs.Subscribed());
  // switch and charging are binary sensors and the other six are plain sensors; the node lab_box
  // is the topic base lab/box with / replaced by _.
  const QStringList expected = {
      "homeassistant/sensor/lab_box/temperature/config",
      "homeassistant/sensor/lab_box/light/config",
      "homeassistant/sensor/lab_box/noise/config",
      "homeassistant/sensor/lab_box/voltage/config",
      "homeassistant/sensor/lab_box/resistance/config",
      "homeassistant/binary_sensor/lab_box/switch/config",
      "homeassistant/sensor/lab_box/battery/config",
      "homeassistant/binary_sensor/lab_box/charging/config",
  };
  for (const QString &topic : expected) {
    const int index = configs.WaitForTopic(topic);
    ASSERT_GE(index, 0) << topic.toStdString();
    // Each of the eight configs must carry the retain flag.
    EXPECT_TRUE(configs.Messages()[static_cast<std::size_t>(index)].Retained)
        << topic.toStdString();
  }
  // The temperature config was already received in the loop, so WaitForTopic returns its index at
  // once.
  const TReceivedMessage &temperature =
      configs.Messages()[static_cast<std::size_t>(configs.WaitForTopic(expected[0]))];
  EXPECT_EQ(temperature.Payload,
            QStringLiteral(
                R"({"name":"Temperatur","unique_id":"lab_box_temperature",)"
                R"("state_topic":"lab/box/state","value_template":"{{ value_json.temperature }}",)"
                R"("device_class":"temperature","unit_of_measurement":"°C",)"
                R"("state_class":"measurement","availability_topic":"lab/box/availability",)"
                R"("device":{"identifiers":["lab_box"],"name":"Klimobox box",)"
                R"("manufacturer":"Klimo Zazaver","model":"Klimobox"}})"));
}

TEST_F(KlimoctlMqttTest, BrokerRestartMidRunLosesNoPollsAndStateArrivesAgain) {
  StartSimulator();
  ASSERT_TRUE(Broker.Start());
  // Kept so the broker can start again on the port watch was given.
  const int port = Broker.Port();
  std::unique_ptr<TMqttSubscriber> subscriber = std::make_unique<TMqttSubscriber>(port, StateTopic);
  StartWatch({"--mqtt", BrokerUrl(port), "--mqtt-topic", Base});
  const int first = subscriber->WaitForTopic(StateTopic);
  ASSERT_GE(first, 0);
  const int pollsBefore = PollsOf(subscriber->Messages()[static_cast<std::size_t>(first)]);
  // The first subscriber is dropped before the broker stops, so the later check sees only what a
  // fresh connection receives.
  subscriber.reset();

  Broker.Stop();
  ASSERT_TRUE(WaitForOutput(QStringLiteral("Die Verbindung zum MQTT-Broker 127.0.0.1:%1 ist "
                                           "unterbrochen")
                                .arg(port)))
      << Output.toStdString();
  // Polling goes on while the broker is away.
  ASSERT_TRUE(Simulator->WaitForCommands(Simulator->ReceivedCount() + 2U * 67U, 60s));
  // Start(port) reuses the old port, the address watch keeps trying.
  ASSERT_TRUE(Broker.Start(port));
  subscriber = std::make_unique<TMqttSubscriber>(port, StateTopic);
  ASSERT_TRUE(WaitForOutput(
      QStringLiteral("Die Verbindung zum MQTT-Broker 127.0.0.1:%1 ist wiederhergestellt.")
          .arg(port)))
      << Output.toStdString();
  const int after = subscriber->WaitForTopic(StateTopic);
  ASSERT_GE(after, 0);
  // The state published on reconnect holds the polls made meanwhile.
  EXPECT_GE(PollsOf(subscriber->Messages()[static_cast<std::size_t>(after)]), pollsBefore + 2);

  // terminate sends SIGTERM; status 0 means watch treats it as a normal end.
  Watch.terminate();
  EXPECT_EQ(FinishWatch(), 0);
  // No error line about the box's communication, and the interruption is reported exactly once
  // across the outage and reconnect.
  EXPECT_FALSE(Output.contains(QStringLiteral("Bei der Kommunikation"))) << Output.toStdString();
  EXPECT_EQ(Output.count(QStringLiteral("unterbrochen")), 1) << Output.toStdString();
}

TEST_F(KlimoctlMqttTest, BrokerDownAtStartIsReachedLater) {
  StartSimulator();
  // FreePort gives a port with nothing listening yet, so watch's first connects fail.
  const int port = TMosquittoBroker::FreePort();
  StartWatch({"--mqtt", BrokerUrl(port), "--mqtt-topic", Base});
  ASSERT_TRUE(
      WaitForOutput(QStringLiteral("Der MQTT-Broker 127.0.0.1:%1 ist nicht erreichbar").arg(port)))
      << Output.toStdString();
  // Watch polls the box even while the broker is unreachable.
  ASSERT_TRUE(WaitForOutput(QStringLiteral("Es wurde eine Verbindung zum Klimobox aufgebaut.")));
  // The broker comes up on the same port only afterwards, so a state must arrive through a later
  // retry.
  ASSERT_TRUE(Broker.Start(port));
  TMqttSubscriber subscriber(port, StateTopic);
  EXPECT_GE(subscriber.WaitForTopic(StateTopic), 0);
  EXPECT_TRUE(WaitForOutput(
      QStringLiteral("Es wurde eine Verbindung zum MQTT-Broker 127.0.0.1:%1 aufgebaut.")
          .arg(port)));
  Watch.terminate();
  EXPECT_EQ(FinishWatch(), 0);
}

TEST_F(KlimoctlMqttTest, RefusedLoginEndsTheStartWithStatusTwo) {
  StartSimulator();
  // The broker now accepts only this user name and password.
  Broker.RequireLogin(QStringLiteral("anna"), QStringLiteral("geheim"));
  ASSERT_TRUE(Broker.Start());
  const QString refused = QStringLiteral(
      "Der MQTT-Broker hat die Anmeldung abgelehnt: Benutzername oder Passwort ist falsch.\n");
  struct TCase {
    const char *Name;
    QString Url;
    QString EnvironmentPassword;
    int ExitCode;
    QString Error;
  };
  const QString host = QStringLiteral("127.0.0.1:%1").arg(Broker.Port());
  // All cases use the one broker; Output and Error are cleared per case because the fixture keeps
  // them. A password from the environment is used when the URL names only the user, and wrong or
  // missing credentials give status 2 with the same single line.
  const TCase cases[] = {
      {"wrong password", "mqtt://anna:falsch@" + host, "", 2, refused},
      {"no login", "mqtt://" + host, "", 2, refused},
      {"wrong password from the environment", "mqtt://anna@" + host, "falsch", 2, refused},
      {"password from the environment", "mqtt://anna@" + host, "geheim", 0, ""},
      {"password in the address", "mqtt://anna:geheim@" + host, "", 0, ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Output.clear();
    Error.clear();
    StartWatch({"--count", "1", "--mqtt", c.Url, "--mqtt-topic", Base}, c.EnvironmentPassword);
    EXPECT_EQ(FinishWatch(), c.ExitCode);
    EXPECT_EQ(Error, c.Error);
  }
}

TEST_F(KlimoctlMqttTest, UntrustedCertificateEndsTheStartWithStatusTwo) {
  StartSimulator();
  // Skips when the self-signed certificate cannot be created.
  if (!Broker.UseSelfSignedCertificate())
    GTEST_SKIP() << "openssl is not installed";
  ASSERT_TRUE(Broker.Start());
  // No option here points watch at the broker's certificate, so the TLS handshake is refused.
  StartWatch({"--count", "1", "--mqtt", QStringLiteral("mqtts://127.0.0.1:%1").arg(Broker.Port())});
  EXPECT_EQ(FinishWatch(), 2);
  EXPECT_EQ(Error, QStringLiteral("Die TLS-Verbindung zum MQTT-Broker ist gescheitert: Das "
                                  "Zertifikat des Brokers wurde nicht anerkannt.\n"));
}

// No simulator is started: every case must be rejected with status 2 from its arguments alone.
TEST_F(KlimoctlMqttTest, WrongMqttOptionsGiveOneLineAndStatusTwo) {
  struct TCase {
    QStringList Args;
    QString Error;
  };
  const TCase cases[] = {
      {{"--mqtt", "http://127.0.0.1"},
       "Ungültige MQTT-Adresse: http://127.0.0.1 (das Schema muss mqtt oder mqtts sein).\n"},
      {{"--mqtt", "mqtt://127.0.0.1", "--mqtt-topic", "a/+/b"},
       "Ungültiges MQTT-Thema: a/+/b (nicht leer, ohne + und #, ohne Steuerzeichen, ohne / am "
       "Ende).\n"},
      {{"--ha-discovery"}, "Die Optionen --mqtt-topic und --ha-discovery gelten nur mit --mqtt.\n"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    Error.clear();
    StartWatch(c.Args);
    EXPECT_EQ(FinishWatch(), 2);
    EXPECT_EQ(Error, c.Error);
  }
}

// Against a broker whose handshake never completes, watch still ends on its own after its polls,
// with the export written: the connect gives up after 10 s, and the end does not wait for the
// broker. (Before, the kernel's SYN retries held the end up for about 134 s.)
TEST_F(KlimoctlMqttTest, StalledBrokerHoldsUpNeitherTheStartNorTheEnd) {
  StartSimulator();
  TStalledBroker stalled;
  ASSERT_GT(stalled.Port(), 0);
  const QString exportFile = Dir.filePath(QStringLiteral("Messwerte.txt"));
  // Two polls, then the end; the export must be written even though the broker never completes a
  // handshake.
  StartWatch({"--count", "2", "--export", exportFile, "--mqtt", BrokerUrl(stalled.Port()),
              "--mqtt-topic", Base});
  // The limit only keeps a broken watch from hanging the test.
  EXPECT_EQ(FinishWatch(), 0) << Error.toStdString();
  EXPECT_TRUE(Output.contains(QStringLiteral("Der MQTT-Broker 127.0.0.1:%1 antwortet nicht; neue "
                                             "Versuche folgen.")
                                  .arg(stalled.Port())))
      << Output.toStdString();
  // Qt's generic "Unknown error" text must not be the reason shown for the stalled broker.
  EXPECT_FALSE(Output.contains(QStringLiteral("Unknown error"))) << Output.toStdString();
  QFile file(exportFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().count("\r\n"), 3) << "the header and two records";
}

// SIGTERM is honoured while watch waits for the stalled broker: at start (before the box is
// touched) and later, while the link keeps trying, with the export written.
TEST_F(KlimoctlMqttTest, SigtermEndsTheWaitForAStalledBroker) {
  StartSimulator();
  TStalledBroker stalled;
  ASSERT_GT(stalled.Port(), 0);
  // Counts the fillers' own SYN-SENT entries first, so any larger count later comes from another
  // connect, here watch's.
  const int fillersWaiting = stalled.WaitingConnects();
  ASSERT_GE(fillersWaiting, 0) << "/proc/net/tcp is not readable";

  StartWatch({"--mqtt", BrokerUrl(stalled.Port()), "--mqtt-topic", Base});
  // Spins the event loop until a new waiting connect appears or 30 s pass.
  ASSERT_TRUE(ProcessEventsUntil([&] { return stalled.WaitingConnects() > fillersWaiting; }, 30s))
      << "watch never tried to connect";
  // SIGTERM while the first connect is still waiting.
  Watch.terminate();
  EXPECT_EQ(FinishWatch(), 0) << Error.toStdString();
  EXPECT_EQ(Error, QString());
  EXPECT_FALSE(Simulator->ReceivedCount() > 0) << "the box was touched";

  const QString exportFile = Dir.filePath(QStringLiteral("Messwerte.txt"));
  Output.clear();
  Error.clear();
  // Second run: SIGTERM only after the box was reached, while the broker link keeps retrying.
  StartWatch({"--export", exportFile, "--mqtt", BrokerUrl(stalled.Port()), "--mqtt-topic", Base});
  ASSERT_TRUE(WaitForOutput(QStringLiteral("antwortet nicht"))) << Output.toStdString();
  ASSERT_TRUE(WaitForOutput(QStringLiteral("Es wurde eine Verbindung zum Klimobox aufgebaut.")));
  Watch.terminate();
  EXPECT_EQ(FinishWatch(), 0) << Error.toStdString();
  // The export file exists after the SIGTERM end.
  EXPECT_TRUE(QFile::exists(exportFile));
}

// TLS to a port that speaks plain MQTT is no certificate problem: the message gives the reason
// OpenSSL or the system found.
TEST_F(KlimoctlMqttTest, TlsToAPlainPortGivesTheRealReason) {
  StartSimulator();
  ASSERT_TRUE(Broker.Start());
  StartWatch({"--count", "1", "--mqtt", QStringLiteral("mqtts://127.0.0.1:%1").arg(Broker.Port())});
  EXPECT_EQ(FinishWatch(), 2);
  const QString prefix = QStringLiteral("Die TLS-Verbindung zum MQTT-Broker ist gescheitert (");
  EXPECT_TRUE(Error.startsWith(prefix)) << Error.toStdString();
  EXPECT_TRUE(Error.endsWith(QStringLiteral(").\n"))) << Error.toStdString();
  // More than four characters beyond the prefix leave at least two for the reason, since ").\n"
  // takes the other three.
  EXPECT_GT(Error.size(), prefix.size() + 4) << Error.toStdString();
  EXPECT_FALSE(Error.contains(QStringLiteral("Zertifikat"))) << Error.toStdString();
  // The whole message is one line.
  EXPECT_EQ(Error.count(QLatin1Char('\n')), 1) << Error.toStdString();
  // Printed so the reason OpenSSL or the system gave shows in the test log.
  std::cout << "TLS to a plain port: " << Error.toStdString();
}

} // namespace
