#include "KlimoctlProcess.h"
#include "common/TestEventLoop.h"
#include "common/TmpfsMount.h"
#include "events/EventFile.h"
#include "events/Events.h"
#include "events/StartConfirmations.h"
#include "klimobox-sim/KlimoboxSimulator.h"
#include "recording/Recording.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sqlite3.h>

// klimoctl is started while the simulator's thread runs; the child only execs, so the fork of a
// threaded process is safe here, and ThreadSanitizer must not kill it for that.
extern "C" const char *__tsan_default_options() { return "die_after_fork=0"; }

namespace {

using namespace std::chrono_literals;

// klimoctl as a process against a simulated box that lives in this test, in a ports directory of
// its own.
class KlimoctlDeviceTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Options.Port = 11;
    Options.PortsDir = Dir.path().toStdString();
    // Until a simulator takes its place, an entry that leads nowhere: the port is not there, and
    // its name never falls back to a device of the machine's own (/dev/ttyUSB10 by the table).
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/nonexistent/tty"), Dir.filePath(QStringLiteral("COM11"))));
  }

  TKlimoboxSimulator &StartSimulator() {
    Simulator = std::make_unique<TKlimoboxSimulator>(Options);
    Simulator->Start();
    return *Simulator;
  }

  void Launch(QProcess &process, const QStringList &args) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KLIMO_ZAZAVER_PORTS"), Dir.path());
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
};

const QString PollFailed =
    QStringLiteral("Bei der Kommunikation mit dem Klimobox ist ein Fehler aufgetreten!\n");

// One line, the keys in their fixed order, numbers in plain JSON form.
const QRegularExpression MeasurementLine(QString::fromUtf8(
    R"re(^\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d","temperature":(-?[0-9.e+-]+),)re"
    R"re("light":[0-9.e+-]+,"noise":[0-9.e+-]+,"voltage":[0-9.e+-]+,)re"
    R"re("resistance":-?[0-9.e+-]+,"switch":"(open|closed)","battery":[0-9.e+-]+\}$)re"));

TEST_F(KlimoctlDeviceTest, PollPrintsOneLinePerPoll) {
  StartSimulator();
  const TKlimoctlRun run = Klimoctl({"poll", "--port", "11", "--count", "3"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
  ASSERT_EQ(run.Out.size(), 3);
  for (const QString &line : run.Out) {
    const auto match = MeasurementLine.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const double temperature = match.captured(1).toDouble();
    EXPECT_TRUE(temperature > 15 && temperature < 27) << temperature;
  }
  // The handshake of the connection and three polls of 67 bytes.
  EXPECT_EQ(Simulator->ReceivedCount(), 1U + 3U * 67U);
}

TEST_F(KlimoctlDeviceTest, ScriptedValuesComeOutExactly) {
  Options.Script = TSimulatorScript::Parse("temperature 128\nlight 128\nnoise 20\nvoltage 51\n"
                                           "resistance 255\nswitch 0\nbattery 36\n");
  StartSimulator();
  const TKlimoctlRun run = Klimoctl({"poll", "--port=11"});
  ASSERT_EQ(run.Out.size(), 1);
  const QString line = run.Out[0];
  EXPECT_TRUE(line.contains(QString::fromUtf8(R"("noise":24,"voltage":0.8,"resistance":-1,)")))
      << line.toStdString();
  EXPECT_TRUE(line.contains(QString::fromUtf8(R"("switch":"closed","battery":4})")))
      << line.toStdString();
  EXPECT_TRUE(line.contains(QString::fromUtf8(R"("temperature":25.16)"))) << line.toStdString();
}

TEST_F(KlimoctlDeviceTest, BoxThatDoesNotAnswerCannotBeConnected) {
  Options.StopAfter = 0;
  StartSimulator();
  const TKlimoctlRun run = Klimoctl({"poll", "--port", "11"});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Err, QStringLiteral("Der Klimobox antwortet nicht.\n"));
  EXPECT_TRUE(run.Out.isEmpty());
}

TEST_F(KlimoctlDeviceTest, WrongHandshakeCannotBeConnected) {
  Options.BadHandshake = true;
  StartSimulator();
  const TKlimoctlRun run = Klimoctl({"beep", "--port", "11"});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Err, QStringLiteral("Es konnte keine Verbindung zum Klimobox aufgebaut werden.\n"));
}

// The line names the port and the system's reason, so that a missing device and one the user
// may not open read differently.
TEST_F(KlimoctlDeviceTest, MissingPortCannotBeOpened) {
  const TKlimoctlRun run = Klimoctl({"output", "on", "--port", "11"});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_TRUE(
      run.Err.startsWith(QStringLiteral("Die Schnittstelle COM11 konnte nicht geöffnet werden: ")))
      << run.Err.toStdString();
  EXPECT_TRUE(run.Err.endsWith(QStringLiteral(").\n"))) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("(Systemfehler "))) << run.Err.toStdString();
  EXPECT_EQ(run.Err.count(QLatin1Char('\n')), 1);
}

// The first poll needs both of its attempts (simulator polls 1 and 2 fail); the second succeeds.
TEST_F(KlimoctlDeviceTest, FailedPollIsReportedAndTheRunGoesOn) {
  Options.FailPolls = {1, 2};
  StartSimulator();
  const TKlimoctlRun run = Klimoctl({"poll", "--port", "11", "--count", "2"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, PollFailed);
  ASSERT_EQ(run.Out.size(), 1);
  EXPECT_TRUE(MeasurementLine.match(run.Out[0]).hasMatch());
}

TEST_F(KlimoctlDeviceTest, UnpluggingDuringARunFailsThePollsWithoutACrash) {
  StartSimulator();
  QProcess process;
  Launch(process, {"poll", "--port", "11", "--count", "3", "--interval", "1"});
  // The first byte of the second poll: the first poll has had all its replies.
  ASSERT_TRUE(Simulator->WaitForCommands(1 + 67 + 1, 30s));
  Simulator->Stop();
  const TKlimoctlRun run = FinishKlimoctl(process);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_GE(run.Out.size(), 1) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.startsWith(PollFailed)) << run.Err.toStdString();
}

TEST_F(KlimoctlDeviceTest, BeepAndOutputReachTheBox) {
  StartSimulator();
  EXPECT_EQ(Klimoctl({"beep", "--port", "11"}).ExitCode, 0);
  EXPECT_EQ(Simulator->Beeps(), 1);
  EXPECT_EQ(Klimoctl({"output", "on", "--port", "11"}).ExitCode, 0);
  EXPECT_TRUE(Simulator->OutputOn());
  EXPECT_EQ(Klimoctl({"output", "off", "--port", "11"}).ExitCode, 0);
  EXPECT_FALSE(Simulator->OutputOn());
}

TEST_F(KlimoctlDeviceTest, PortsListsTheSimulatedBox) {
  StartSimulator();
  const TKlimoctlRun run = Klimoctl({"ports"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.Out.contains(QStringLiteral("COM11"))) << run.Out.join(' ').toStdString();
  int previous = 0;
  for (const QString &name : run.Out) {
    ASSERT_TRUE(name.startsWith(QStringLiteral("COM"))) << name.toStdString();
    const int number = name.mid(3).toInt();
    EXPECT_GT(number, previous);
    previous = number;
  }
  // Once the box is unplugged its port is gone.
  Simulator->Stop();
  EXPECT_FALSE(Klimoctl({"ports"}).Out.contains(QStringLiteral("COM11")));
}

TEST_F(KlimoctlDeviceTest, WrongArgumentsGiveOneLineAndStatusTwo) {
  const TKlimoctlRun run = Klimoctl({"poll", "--port", "65"});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Err,
            QStringLiteral("Ungültige Schnittstellennummer: 65 (erlaubt sind 1 bis 64).\n"));
}

// A control character left in klimoctl's output: a line break inside a message, or an escape
// a terminal would obey (C0, DEL, C1).
bool HoldsControlCharacter(const QString &text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
      return true;
  return false;
}

// Whatever is wrong with the arguments, klimoctl says so in one German line on stderr, with any
// control character of the argument written out, and ends with status 2 (events: 1, the file
// cannot be opened): no abort, no core dump, no password repeated.
TEST_F(KlimoctlDeviceTest, BadArgumentsGiveOneEscapedLineAndStatusTwo) {
  const struct {
    const char *Name;
    QStringList Args;
    QString Err;
  } cases[] = {
      {"TabInTopic",
       {"watch", "--port", "11", "--mqtt", "mqtt://127.0.0.1:1", "--mqtt-topic", "lab\tbox"},
       "Ungültiges MQTT-Thema: lab\\tbox (nicht leer, ohne + und #, ohne Steuerzeichen, ohne / "
       "am Ende)."},
      {"EscapeInTopic",
       {"watch", "--port", "11", "--mqtt=mqtt://127.0.0.1:1", "--mqtt-topic=a\x1b]0;x\x07"},
       "Ungültiges MQTT-Thema: a\\x1b]0;x\\x07 (nicht leer, ohne + und #, ohne Steuerzeichen, "
       "ohne / am Ende)."},
      {"PasswordInWrongAddress",
       {"watch", "--port", "11", "--mqtt", "mqtt://anna:Geheim123@127.0.0.1:0"},
       "Ungültige MQTT-Adresse: mqtt://anna:***@127.0.0.1:0 (ungültiger Port)."},
      {"ForgedLineInAddress",
       {"watch", "--port", "11", "--mqtt", "mqtt://anna:Geheim123@host\n[01.01.2000/00:00:00] x"},
       "Ungültige MQTT-Adresse: mqtt://anna:***@host\\n[01.01.2000/00:00:00] x (erwartet "
       "mqtt://[Benutzer[:Passwort]@]Rechner[:Port] oder mqtts://…)."},
      {"EscapeInPortNumber",
       {"poll", "--port", "\x1b[31m1"},
       "Ungültige Schnittstellennummer: \\x1b[31m1 (erlaubt sind 1 bis 64)."},
      {"EscapeInOption",
       {"poll", "--port", "11", "--\x1b]0;x\x07"},
       "Unbekannte Option: --\\x1b]0;x\\x07"},
      {"BidiOverrideInArgument",
       {"beep", "--port", "11", QString::fromUtf8("\u202Eevil")},
       "Unerwartetes Argument: \\u202eevil"},
      {"LineBreakInFileName",
       {"events", "a\nb.kme"},
       "Die Datei a\\nb.kme konnte nicht geöffnet werden."},
      {"C1InExportName",
       {"watch", "--port", "11", "--export", QString::fromUtf8("x\u009B2J"), "--export", "y"},
       "Die Option --export ist mehrfach angegeben."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const TKlimoctlRun run = Klimoctl(c.Args);
    EXPECT_EQ(run.ExitCode, c.Args[0] == QLatin1String("events") ? 1 : 2);
    EXPECT_EQ(run.Err, c.Err + QLatin1Char('\n'));
    EXPECT_FALSE(HoldsControlCharacter(run.Err.chopped(1))) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty()) << run.Out.join(u'\n').toStdString();
  }
}

// A rule "Warm": temperature above 20 °C, with a log message.
QString WarmRuleFile(const QTemporaryDir &dir) {
  TEvents events;
  auto event = std::make_unique<TEvent>();
  event->SetQuantity(mqTemperature);
  event->SetName(QStringLiteral("Warm"));
  event->SetThreshold(20);
  event->SetTrigger(etAbove);
  event->SetActions({eaMessage});
  events.Add(std::move(event));
  const QString fileName = dir.filePath(QStringLiteral("warm.kme"));
  WriteEventFile(fileName, events);
  return fileName;
}

TEST_F(KlimoctlDeviceTest, WatchFiresRulesOnCrossingsOnlyAndLogsLikeTheProgram) {
  // Eight temperature readings per poll: the poll while connecting, then warm, warm, cold, warm
  // (128 is about 25 °C, 60 about 2.5 °C).
  std::string script = "at-end hold\ntemperature";
  for (const int raw : {128, 128, 128, 60, 128})
    for (int sample = 0; sample < 8; ++sample)
      script += " " + std::to_string(raw);
  Options.Script = TSimulatorScript::Parse(script + "\n");
  StartSimulator();
  const QString exportFile = Dir.filePath(QStringLiteral("Messwerte.txt"));

  const TKlimoctlRun run = Klimoctl({"watch", "--port", "11", "--events", WarmRuleFile(Dir),
                                     "--count", "4", "--export", exportFile});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QRegularExpression stamp(QStringLiteral(R"(^\[\d\d\.\d\d\.\d{4}/\d\d:\d\d:\d\d\] )"));
  QStringList texts;
  for (const QString &line : run.Out) {
    EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    texts << line.mid(22);
  }
  EXPECT_EQ(texts, (QStringList{"Es wurde eine Verbindung zum Klimobox aufgebaut.",
                                "Das Ereignis \"Warm\" wurde ausgelöst.",
                                "Das Ereignis \"Warm\" wurde ausgelöst.",
                                "Die Verbindung zum Klimobox wurde getrennt."}));

  QFile file(exportFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().count("\r\n"), 5) << "the header and four records";
}

// A rule's name is the file's text: a terminal escape (ESC and C1 OSC) or a line break with a
// forged time stamp must neither steer the terminal nor make a second log line. watch writes
// them out; events keeps them in its JSON strings as \u escapes.
TEST_F(KlimoctlDeviceTest, RuleNamesWithControlCharactersComeOutEscaped) {
  Options.Script = TSimulatorScript::Parse("at-end hold\ntemperature 128\n"); // about 25 °C
  StartSimulator();
  const QString name = QString::fromUtf8("Warm\x1b]0;übernommen\x07\u009D2;x\x07\n"
                                         "[01.01.2000/00:00:00] Gefälscht");
  TEvents events;
  auto event = std::make_unique<TEvent>();
  event->SetName(name);
  event->SetThreshold(20);
  event->SetActions({eaMessage});
  events.Add(std::move(event));
  const QString fileName = Dir.filePath(QStringLiteral("escape.kme"));
  WriteEventFile(fileName, events);

  const TKlimoctlRun watch =
      Klimoctl({"watch", "--port", "11", "--events", fileName, "--count", "1"});
  EXPECT_EQ(watch.ExitCode, 0) << watch.Err.toStdString();
  EXPECT_FALSE(HoldsControlCharacter(watch.Err)) << watch.Err.toStdString();
  const QRegularExpression stamp(QStringLiteral(R"(^\[\d\d\.\d\d\.\d{4}/\d\d:\d\d:\d\d\] )"));
  for (const QString &line : watch.Out) {
    EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    EXPECT_FALSE(HoldsControlCharacter(line)) << line.toStdString();
  }
  ASSERT_EQ(watch.Out.size(), 3) << watch.Out.join(u'\n').toStdString();
  EXPECT_EQ(watch.Out[1].mid(22),
            QString::fromUtf8("Das Ereignis \"Warm\\x1b]0;übernommen\\x07\\x9d2;x\\x07\\n"
                              "[01.01.2000/00:00:00] Gefälscht\" wurde ausgelöst."));

  const TKlimoctlRun json = Klimoctl({"events", fileName});
  EXPECT_EQ(json.ExitCode, 0) << json.Err.toStdString();
  ASSERT_EQ(json.Out.size(), 1);
  EXPECT_FALSE(HoldsControlCharacter(json.Out[0])) << json.Out[0].toStdString();
  EXPECT_TRUE(json.Out[0].contains(QString::fromUtf8(
      R"("name":"Warm\u001b]0;übernommen\u0007\u009d2;x\u0007\n[01.01.2000/00:00:00] Gefälscht")")))
      << json.Out[0].toStdString();
}

TEST_F(KlimoctlDeviceTest, WatchExportOnAFullDiskFailsAndKeepsTheOldFile) {
  TTmpfsMount disk;
  if (!disk.Mount(64))
    GTEST_SKIP() << disk.SkipReason().toStdString();
  const QString exportFile = disk.FilePath(QStringLiteral("Messwerte.txt"));
  const QByteArray old = "die Messwerte von gestern\r\n";
  {
    QFile file(exportFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(old), old.size());
  }
  ASSERT_TRUE(disk.Fill());
  StartSimulator();

  const TKlimoctlRun run =
      Klimoctl({"watch", "--port", "11", "--count", "1", "--export", exportFile});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, QStringLiteral("Die Datei Messwerte.txt konnte nicht gespeichert werden: ") +
                         QString::fromLocal8Bit(std::strerror(ENOSPC)) + QStringLiteral(".\n"));
  QFile file(exportFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), old);
}

TEST_F(KlimoctlDeviceTest, WatchEndsOnSigtermWithTheDisconnectLine) {
  StartSimulator();
  QProcess process;
  Launch(process, {"watch", "--port", "11"});
  ASSERT_TRUE(process.waitForReadyRead(10000)) << "the connect line comes first";
  process.terminate();
  const TKlimoctlRun run = FinishKlimoctl(process);
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_FALSE(run.Out.isEmpty());
  EXPECT_TRUE(
      run.Out.last().endsWith(QStringLiteral("Die Verbindung zum Klimobox wurde getrennt.")));
}

const QString LostLine = QStringLiteral(
    "Die Schnittstelle COM11 ist nicht mehr vorhanden (Gerät entfernt oder Verbindung "
    "unterbrochen); die Verbindung zum Klimobox wird getrennt.");

// A box that goes away ends watch, which disconnects, writes its export and reports status 1,
// instead of logging a failed poll every second for ever.
TEST_F(KlimoctlDeviceTest, WatchEndsWithStatusOneAfterItsExportWhenTheBoxGoesAway) {
  StartSimulator();
  const QString exportFile = Dir.filePath(QStringLiteral("Messwerte.txt"));
  QProcess process;
  Launch(process, {"watch", "--port", "11", "--export", exportFile});
  QByteArray output;
  ASSERT_TRUE(ReadUntil(process, output, QStringLiteral("aufgebaut.")));
  Simulator->Stop();
  const TKlimoctlRun run = FinishKlimoctl(process);
  output += run.Out.join('\n').toUtf8();
  EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
  const QStringList texts = LogTexts(output);
  EXPECT_EQ(texts.mid(texts.size() - 2),
            (QStringList{LostLine, "Die Verbindung zum Klimobox wurde getrennt."}))
      << texts.join('\n').toStdString();
  EXPECT_TRUE(QFile::exists(exportFile));
}

// With --reconnect watch waits for the box and goes on once it is back on its port.
TEST_F(KlimoctlDeviceTest, WatchWithReconnectWaitsForTheBoxAndGoesOn) {
  StartSimulator();
  QProcess process;
  Launch(process, {"watch", "--port", "11", "--reconnect"});
  QByteArray output;
  ASSERT_TRUE(ReadUntil(process, output, QStringLiteral("aufgebaut.")));
  Simulator->Stop();
  // The entry stays there, leading nowhere, so the name never falls back to the machine's own
  // /dev/ttyUSB10 while watch looks for the port.
  ASSERT_TRUE(
      QFile::link(QStringLiteral("/nonexistent/tty"), Dir.filePath(QStringLiteral("COM11"))));
  ASSERT_TRUE(ReadUntil(process, output, QStringLiteral("wieder vorhanden ist")));
  StartSimulator();
  ASSERT_TRUE(ReadUntil(process, output, QStringLiteral("wiederhergestellt.")))
      << output.toStdString();
  const std::uint64_t before = Simulator->Polls();
  ASSERT_TRUE(Simulator->WaitForCommands(Simulator->ReceivedCount() + 67, 30s)) << "polls go on";
  EXPECT_GT(Simulator->Polls(), before);
  process.terminate();
  const TKlimoctlRun run = FinishKlimoctl(process);
  EXPECT_EQ(run.ExitCode, 1) << "a poll failed on the way";
  const QStringList texts = LogTexts(output);
  EXPECT_TRUE(texts.contains(LostLine)) << texts.join('\n').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral(
      "Sobald die Schnittstelle COM11 wieder vorhanden ist, wird die Verbindung neu aufgebaut.")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Die Schnittstelle COM11 ist wieder vorhanden; die "
                                            "Verbindung zum Klimobox wurde wiederhergestellt.")));
}

// A run of K polls in which one failed is status 1, as for poll.
TEST_F(KlimoctlDeviceTest, WatchCountEndsWithStatusOneWhenAPollFailed) {
  // The first poll is the one while connecting; the job's first poll and its retry fail.
  Options.FailPolls = {2, 3};
  StartSimulator();
  const TKlimoctlRun run = Klimoctl({"watch", "--port", "11", "--count", "2"});
  EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
  EXPECT_TRUE(LogTexts(run.Out.join('\n').toUtf8())
                  .contains(QStringLiteral(
                      "Bei der Kommunikation mit dem Klimobox ist ein Fehler aufgetreten!")));
}

TEST_F(KlimoctlDeviceTest, WatchReportsWhatStopsItFromStarting) {
  const TKlimoctlRun noBox = Klimoctl({"watch", "--port", "11"});
  EXPECT_EQ(noBox.ExitCode, 2);
  EXPECT_EQ(noBox.Err,
            QStringLiteral("Die angegebene Schnittstelle konnte nicht geöffnet werden.\n"));

  StartSimulator();
  const TKlimoctlRun badRules =
      Klimoctl({"watch", "--port", "11", "--events", Dir.filePath(QStringLiteral("fehlt.kme"))});
  EXPECT_EQ(badRules.ExitCode, 2);
  EXPECT_EQ(badRules.Err, QStringLiteral("Die Datei fehlt.kme konnte nicht geöffnet werden.\n"));
}

TEST_F(KlimoctlDeviceTest, WatchStartsProgramsOnlyFromConfirmedFilesOrWhenAllowed) {
  Options.Script = TSimulatorScript::Parse("at-end hold\ntemperature 128\n"); // about 25 °C
  StartSimulator();
  const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
  ASSERT_FALSE(touch.isEmpty());
  const QString marker = Dir.filePath(QStringLiteral("gestartet"));
  TEvents events;
  auto event = std::make_unique<TEvent>();
  event->SetName(QStringLiteral("Lüfter"));
  event->SetThreshold(20);
  event->SetActions({eaStartApplication});
  event->SetApplication(touch);
  event->SetParameters(marker);
  events.Add(std::move(event));
  const QString fileName = Dir.filePath(QStringLiteral("lüfter.kme"));
  QByteArray image;
  WriteEventFile(fileName, events, &image);

  const QString suspendedLine = QStringLiteral("Das Ereignis \"Lüfter\" hat die Anwendung \"") +
                                touch +
                                QStringLiteral("\" nicht gestartet, weil dieser Start nicht "
                                               "bestätigt wurde.");
  const struct {
    const char *Name;
    bool Confirmed;
    bool Allow;
    QString Err;
    bool Started;
  } cases[] = {
      {"Unconfirmed", false, false,
       QStringLiteral("Die Datei lüfter.kme enthält nicht bestätigte Anwendungsstarts; sie werden "
                      "nicht ausgeführt. Bestätigen Sie die Datei in Klimo Zazaver oder "
                      "erlauben Sie die Starts mit --allow-programs.\n"),
       false},
      {"Allowed", false, true,
       QStringLiteral("Die Anwendungsstarts der Datei lüfter.kme sind nicht bestätigt und werden "
                      "wegen --allow-programs ausgeführt.\n"),
       true},
      {"Confirmed", true, false, QString(), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // The configuration is the test's own (the test main points XDG_CONFIG_HOME at it), and
    // klimoctl inherits it.
    QFile::remove(TStartConfirmations::DefaultSettingsFile());
    QFile::remove(marker);
    if (c.Confirmed) {
      TStartConfirmations().Confirm(image);
    }
    QStringList args{"watch", "--port", "11", "--events", fileName, "--count", "1"};
    if (c.Allow)
      args << QStringLiteral("--allow-programs");
    const TKlimoctlRun run = Klimoctl(args);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_EQ(run.Out.filter(suspendedLine).size(), c.Started ? 0 : 1)
        << run.Out.join(u'\n').toStdString();
    if (c.Started) {
      EXPECT_TRUE(ProcessEventsUntil([&] { return QFile::exists(marker); }));
    }
  }
  QFile::remove(TStartConfirmations::DefaultSettingsFile());
}

} // namespace

namespace {

// PRAGMA integrity_check as the sqlite3 tool would run it.
QString IntegrityCheck(const QString &fileName) {
  sqlite3 *db = nullptr;
  QString result = QStringLiteral("<cannot open>");
  if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READWRITE,
                      nullptr) == SQLITE_OK) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      result = QString::fromUtf8(
          reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))); // NOLINT
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

// Runs SQL on a database file, created when missing.
bool ExecuteSql(const QString &fileName, const char *sql) {
  sqlite3 *db = nullptr;
  const bool done = sqlite3_open(QFile::encodeName(fileName).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return done;
}

std::int64_t RecordedCount(const QString &fileName) {
  try {
    return TRecording(fileName, TRecording::rmRead).Count();
  } catch (const ERecording &) {
    return -1;
  }
}

} // namespace

TEST_F(KlimoctlDeviceTest, WatchRecordsEveryPollAndTheNextRunAppends) {
  StartSimulator();
  const QString recording = Dir.filePath(QStringLiteral("klima.sqlite"));
  const QString exportFile = Dir.filePath(QStringLiteral("Messwerte.txt"));
  TKlimoctlRun run = Klimoctl({"watch", "--port", "11", "--count", "3", "--record", recording});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  run = Klimoctl(
      {"watch", "--port", "11", "--count", "2", "--record", recording, "--export", exportFile});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(IntegrityCheck(recording), QStringLiteral("ok"));

  run = Klimoctl({"history", recording});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  ASSERT_EQ(run.Out.size(), 6) << "the header and five polls";
  EXPECT_TRUE(run.Out[0].startsWith(QStringLiteral("Zeitpunkt,Temperatur (°C),")));
  const QRegularExpression csv(QStringLiteral(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d),-?\d+(\.\d+)?,[^,]*,[^,]*,[^,]*,[^,]*,)"
      R"((offen|geschlossen),[0-9.]+,COM11$)"));
  for (const QString &line : run.Out.mid(1))
    EXPECT_TRUE(csv.match(line).hasMatch()) << line.toStdString();

  run = Klimoctl({"history", recording, "--format=json"});
  ASSERT_EQ(run.Out.size(), 5);
  EXPECT_TRUE(run.Out[0].endsWith(QStringLiteral(",\"port\":\"COM11\"}")))
      << run.Out[0].toStdString();

  // The text form is the export's: the second run's export holds its two polls, which end the
  // history.
  QProcess process;
  Launch(process, {"history", recording, "--format", "text"});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QByteArray text = process.readAllStandardOutput();
  QFile exported(exportFile);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  const QList<QByteArray> exportLines = exported.readAll().split('\n');
  const QList<QByteArray> historyLines = text.split('\n');
  ASSERT_EQ(exportLines.size(), 4); // header, two polls, nothing after the last CR LF
  ASSERT_EQ(historyLines.size(), 7);
  EXPECT_EQ(historyLines.first(), exportLines.first());
  EXPECT_EQ(historyLines.mid(4), exportLines.mid(1));
}

TEST_F(KlimoctlDeviceTest, WatchRefusesARecordingItCannotWriteBeforeTouchingTheBox) {
  StartSimulator();
  const QString notOurs = Dir.filePath(QStringLiteral("notizen.txt"));
  {
    QFile file(notOurs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
  }
  const TKlimoctlRun run = Klimoctl({"watch", "--port", "11", "--count", "1", "--record", notOurs});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Err,
            QStringLiteral("Die Datei notizen.txt ist keine Aufzeichnung von Klimo Zazaver.\n"));
  EXPECT_EQ(Simulator->ReceivedCount(), 0U);
}

// A recording that cannot be read gives its reason and nothing on standard output, not even the
// header of a table that cannot follow: a file that is none, and one that claims to be a
// recording (its identity and version) without the table's columns, which fails only when read.
TEST_F(KlimoctlDeviceTest, HistoryOfAnUnreadableRecordingPrintsOnlyTheReason) {
  const QString notOurs = Dir.filePath(QStringLiteral("notizen.txt"));
  {
    QFile file(notOurs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
  }
  const QString impostor = Dir.filePath(QStringLiteral("falsch.sqlite"));
  ASSERT_TRUE(ExecuteSql(impostor, "CREATE TABLE measurement (id INTEGER PRIMARY KEY, x TEXT);"
                                   "PRAGMA application_id = 1264218723; PRAGMA user_version = 1;"));
  const struct {
    QString File;
    QString Reason;
  } cases[] = {
      {notOurs, QStringLiteral("Die Datei notizen.txt ist keine Aufzeichnung von Klimo Zazaver.")},
      {impostor, QStringLiteral("Die Aufzeichnung falsch.sqlite konnte nicht geöffnet werden")},
  };
  for (const auto &c : cases)
    for (const char *format : {"csv", "json", "text"}) {
      SCOPED_TRACE(c.File.toStdString() + " " + format);
      const TKlimoctlRun history = Klimoctl({"history", c.File, "--format", format});
      EXPECT_EQ(history.ExitCode, 2);
      EXPECT_TRUE(history.Out.isEmpty()) << history.Out.join('\n').toStdString();
      EXPECT_TRUE(history.Err.startsWith(c.Reason)) << history.Err.toStdString();
    }
}

// kill -9 in the middle of a recording: the file is intact and holds every poll but the one under
// way; a second watch on the same file meanwhile is refused with a clear message.
TEST_F(KlimoctlDeviceTest, WatchKilledWhileRecordingLeavesAnIntactFile) {
  StartSimulator();
  const QString recording = Dir.filePath(QStringLiteral("klima.sqlite"));
  QProcess process;
  Launch(process, {"watch", "--port", "11", "--record", recording});
  ASSERT_TRUE(
      ProcessEventsUntil([&] { return RecordedCount(recording) >= 3; }, std::chrono::seconds(30)));

  const TKlimoctlRun second = Klimoctl({"watch", "--port", "12", "--record", recording});
  EXPECT_EQ(second.ExitCode, 2);
  EXPECT_EQ(second.Err, QStringLiteral("In die Aufzeichnung klima.sqlite schreibt bereits ein "
                                       "anderes Programm; eine Datei nimmt nur eine Aufzeichnung "
                                       "auf.\n"));

  process.kill();
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
  // The handshake and then 67 bytes a poll: the polls begun before the kill.
  const auto begun = static_cast<std::int64_t>((Simulator->ReceivedCount() - 1) / 67);
  EXPECT_EQ(IntegrityCheck(recording), QStringLiteral("ok"));
  const std::int64_t recorded = RecordedCount(recording);
  EXPECT_GE(recorded, 3);
  EXPECT_GE(recorded, begun - 1) << "at most the poll under way is missing";
  EXPECT_LE(recorded, begun);

  // The killed process's lock went with its descriptors: the next recording appends.
  TRecordedMeasurement row;
  row.UtcMSecs = QDateTime::currentMSecsSinceEpoch();
  TRecording(recording, TRecording::rmAppend).Append({&row, 1});
  EXPECT_EQ(RecordedCount(recording), recorded + 1);
}
