/*
 * Checks the simulator at each layer: the model's conversions and readings, the script and
 * argument parsers, TSimulatedBox answering single command bytes, TKlimoboxSimulator serving a
 * pseudo-terminal behind a COMn symbolic link in a ports directory, and the built program run as a
 * child process. Box tests hand bytes straight to Answer, with a clock that advances 10 ms per
 * command. Terminal tests reach the simulator only through TerminalClient, which opens the link
 * the way a serial port would. Each terminal test gets its own temporary ports directory, so
 * entries never collide between tests.
 */
#include "klimobox-sim/KlimoboxModel.h"
#include "klimobox-sim/KlimoboxSimulator.h"
#include "klimobox-sim/SimulatedBox.h"
#include "klimobox-sim/SimulatorOptions.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The program's conversions, written out here so that the model is checked against the formulas
// and not against its own inverses.
double DividerOhms(int raw) { return std::max(10000.0 * (255 - raw) / raw, 100.0); }
// Thermistor equation with B = 4300 and 10 kOhm at 298 K. Byte 128 gives 10000 * 127 / 128 =
// 9921.875 Ohm, just under 10 kOhm, which is about 25.2 °C.
double CelsiusOf(int raw) {
  return 1.0 / (std::log(DividerOhms(raw) / 10000.0) / 4300.0 + 1.0 / 298.0) - 273.0;
}
double LuxOf(int raw) {
  // c follows from the divider resistance, and the result is e to the smaller root of x^2 + b x +
  // c, so this must agree with the root RawFromLight solves for.
  const double c = std::log(1350000.0 / DividerOhms(raw)) / 0.015;
  const double b = -69.46666666666667;
  return std::exp(-b / 2 - std::sqrt(b * b / 4 - c));
}

TEST(KlimoboxModel, InverseConversionsHitTheKnownBytes) {
  // The byte goes through the formula and back, so a rounding slip either way would show as 127 or
  // 129.
  EXPECT_EQ(RawFromTemperature(CelsiusOf(128)), 128);
  EXPECT_EQ(RawFromTemperature(-1.54), 50);
  EXPECT_EQ(RawFromLight(162.0), 128);
  EXPECT_EQ(RawFromLight(711.5), 200);
  EXPECT_EQ(RawFromLight(0.548), 1);
  // 255 * 10078.74 / 20078.74 = 127.99..., which rounds to 128.
  EXPECT_EQ(RawFromResistance(10078.74), 128);
  EXPECT_EQ(RawFromResistance(0), 0);
  // Zero ohms gives byte 0, while any negative value means open circuit and gives 255.
  EXPECT_EQ(RawFromResistance(-1), 255);
  // 99.6 / 1.2 = 83, 4.0 / 4 * 255 = 255 and (4.5 - 0.4) * 10 = 41.
  EXPECT_EQ(RawFromNoise(99.6), 83);
  EXPECT_EQ(RawFromVoltage(4.0), 255);
  EXPECT_EQ(RawFromBattery(4.5), 41);
  // Out of reach values stay inside what the program accepts.
  EXPECT_EQ(RawFromTemperature(500), 254);
  EXPECT_EQ(RawFromTemperature(-200), 1);
  EXPECT_EQ(RawFromLight(1e9), 254);
  EXPECT_EQ(RawFromNoise(1000), 254);
  // 254 rather than 255, which would read as open circuit.
  EXPECT_EQ(RawFromResistance(1e12), 254);
}

// A day and a half of readings, for a few seeds: every byte is one the program accepts, and the
// values it turns into are those of an ordinary room.
TEST(KlimoboxModel, ReadingsStayValidAndPlausibleOverADay) {
  // Steps of 7.3 s over 129600 s give about 17,750 rounds per seed, and each round reads the
  // channels in the same order, so the random stream is used alike for every seed.
  for (const std::uint64_t seed : {1ULL, 2ULL, 12345ULL}) {
    SCOPED_TRACE(seed);
    // Start time 0 is midnight, so the run covers two nights, the day between them and the next
    // morning.
    TKlimoboxModel model(seed, 0);
    double minLux = 1e9, maxLux = 0;
    bool sawOpenCircuit = false, sawSwitchOpen = false, sawSwitchClosed = false;
    for (double t = 0; t < 1.5 * 86400; t += 7.3) {
      const int temperature = model.Read(TSimChannel::Temperature, t);
      // 0 and 255 are the bytes InvalidRate spoils temperature and light to, so clean readings
      // must stay strictly between them.
      ASSERT_TRUE(temperature > 0 && temperature < 255) << t;
      const double celsius = CelsiusOf(temperature);
      // The model swings 21 ± 1.1 °C plus noise of sigma 0.15, well inside 17 to 25.
      ASSERT_TRUE(celsius > 17 && celsius < 25) << celsius;

      const int light = model.Read(TSimChannel::Light, t);
      ASSERT_TRUE(light > 0 && light < 255) << t;
      minLux = std::min(minLux, LuxOf(light));
      maxLux = std::max(maxLux, LuxOf(light));

      const int noise = model.Read(TSimChannel::Noise, t);
      // The level is clamped to 100 % and 100 / 1.2 rounds to 83, so 255 can never appear.
      ASSERT_LT(noise, 255);

      const double volts = model.Read(TSimChannel::Voltage, t) / 255.0 * 4;
      ASSERT_TRUE(volts > 1.1 && volts < 1.9) << volts;

      const int resistance = model.Read(TSimChannel::Resistance, t);
      // 255 is counted, not converted: the divider formula below would divide by zero.
      if (resistance == 255) {
        sawOpenCircuit = true;
      } else {
        // The 4700 Ohm wave of ±5 % spans about 4465 to 4935 Ohm.
        const double ohms = resistance * 10000.0 / (255 - resistance);
        ASSERT_TRUE(ohms > 4000 && ohms < 5500) << ohms;
      }

      const int contact = model.Read(TSimChannel::Switch, t);
      ASSERT_TRUE(contact == 0 || contact == 1);
      (contact == 1 ? sawSwitchOpen : sawSwitchClosed) = true;

      // The inverse of RawFromBattery; the 3.8 to 4.5 V cycle plus noise and 0.1 V steps lands
      // within these bounds.
      const double battery = model.Read(TSimChannel::Battery, t) / 10.0 + 0.4;
      ASSERT_TRUE(battery >= 3.6 && battery <= 4.7) << battery;
    }
    // At night the model gives 1.5 lx; at noon up to 451.5 lx, and 226.5 lx even under the
    // thickest clouds.
    EXPECT_LT(minLux, 3);   // night
    EXPECT_GT(maxLux, 200); // day
    // About one one-minute slot in 25 reads open, among some 2160 slots, and one 90 s slot in 3
    // has the switch open.
    EXPECT_TRUE(sawOpenCircuit);
    EXPECT_TRUE(sawSwitchOpen && sawSwitchClosed);
  }
}

// a and b share seed and start, and c differs only in seed. All three read the same channels at
// the same times in the same order, because Read's noise depends on how many draws came before.
TEST(KlimoboxModel, SameSeedSameReadings) {
  TKlimoboxModel a(7, 3600), b(7, 3600), c(8, 3600);
  bool differs = false;
  for (int i = 0; i < 200; ++i) {
    const auto channel = static_cast<TSimChannel>(i % 7);
    const auto fromA = a.Read(channel, i);
    ASSERT_EQ(fromA, b.Read(channel, i));
    // A single differing byte among 200 is enough to show that the seed matters.
    differs = differs || fromA != c.Read(channel, i);
  }
  EXPECT_TRUE(differs);
}

// Comments after '#' and blank lines are skipped, a channel may appear on several lines, and
// "at-end hold" sets Hold.
TEST(SimulatorScript, ParsesChannelsAndEndMode) {
  const auto script = TSimulatorScript::Parse("# Anfang\n"
                                              "temperature 128 129 # Kommentar\n"
                                              "\n"
                                              "switch 0 1\n"
                                              "temperature 255\n"
                                              "at-end hold\n");
  EXPECT_TRUE(script.Hold);
  // The second temperature line appends 255 to 128 and 129 rather than replacing them.
  EXPECT_EQ(script.Values.at(TSimChannel::Temperature), (std::vector<std::uint8_t>{128, 129, 255}));
  EXPECT_EQ(script.Values.at(TSimChannel::Switch), (std::vector<std::uint8_t>{0, 1}));
  // A channel without a line has no entry at all, not an empty list.
  EXPECT_FALSE(script.Values.contains(TSimChannel::Light));
  EXPECT_FALSE(TSimulatorScript::Parse("light 1").Hold);
}

// Each text must throw ESimulator with a message that begins with the line prefix, so the user
// learns which line was bad.
TEST(SimulatorScript, RejectsBadLinesNamingThem) {
  const struct {
    const char *Name;
    const char *Text;
  } cases[] = {
      {"unknown channel", "temperature 1\nhumidity 3"},
      {"byte too large", "light 256"},
      {"not a number", "noise 12a"},
      {"negative", "noise -1"},
      {"no values", "voltage"},
      {"bad end mode", "at-end loop"},
  };
  for (const auto &row : cases) {
    SCOPED_TRACE(row.Name);
    try {
      TSimulatorScript::Parse(row.Text);
      // Reached only when Parse returned without throwing.
      ADD_FAILURE() << "accepted";
    } catch (const ESimulator &error) {
      EXPECT_TRUE(error.Message().startsWith("Skript, Zeile ")) << error.what();
    }
  }
}

// Every option, each with its value. The empty second argument supplies no fallback ports
// directory.
TEST(SimulatorArguments, AcceptsEveryOption) {
  const auto parsed =
      ParseSimulatorArguments({"--port", "7", "--ports-dir", "/tmp/p", "--seed", "42",
                               "--stop-after", "10", "--bad-handshake", "--invalid-rate", "0.25",
                               "--fail-polls", "2,3", "--baud", "9600", "--log", "/tmp/log"},
                              "");
  const TSimulatorOptions &options = parsed.Options;
  EXPECT_FALSE(parsed.Help);
  EXPECT_EQ(options.Port, 7);
  EXPECT_EQ(options.PortsDir, "/tmp/p");
  EXPECT_EQ(options.Seed, 42U);
  EXPECT_EQ(options.StopAfter, 10U);
  EXPECT_TRUE(options.BadHandshake);
  EXPECT_DOUBLE_EQ(options.InvalidRate, 0.25);
  // --fail-polls takes a comma-separated list of poll numbers.
  EXPECT_EQ(options.FailPolls, (std::set<std::uint64_t>{2, 3}));
  EXPECT_EQ(options.Baud, 9600);
  EXPECT_EQ(options.LogFile, "/tmp/log");
  // No option given here sets RecordCommands, so it stays false.
  EXPECT_FALSE(options.RecordCommands);

  // Without --ports-dir, the second argument fills PortsDir.
  EXPECT_EQ(ParseSimulatorArguments({"--port", "1"}, "/env/ports").Options.PortsDir, "/env/ports");
  EXPECT_TRUE(ParseSimulatorArguments({"--help"}, "").Help);
}

// Each row must throw ESimulator. The later rows pass /tmp as the fallback directory, so they fail
// only for the reason named; ports 0 and 65 fall outside the accepted range.
TEST(SimulatorArguments, RejectsBadOnes) {
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    const char *Env;
  } cases[] = {
      {"no port", {"--ports-dir", "/tmp"}, ""},
      {"port 0", {"--port", "0", "--ports-dir", "/tmp"}, ""},
      {"port 65", {"--port", "65", "--ports-dir", "/tmp"}, ""},
      {"port not a number", {"--port", "x", "--ports-dir", "/tmp"}, ""},
      {"value missing", {"--ports-dir", "/tmp", "--port"}, ""},
      {"no ports directory", {"--port", "1"}, ""},
      {"rate above 1", {"--port", "1", "--invalid-rate", "1.5"}, "/tmp"},
      {"empty poll in list", {"--port", "1", "--fail-polls", "2,,3"}, "/tmp"},
      {"poll 0", {"--port", "1", "--fail-polls", "0"}, "/tmp"},
      {"baud 0", {"--port", "1", "--baud", "0"}, "/tmp"},
      {"missing script", {"--port", "1", "--script", "/nonexistent/script"}, "/tmp"},
      {"unknown option", {"--port", "1", "--colour"}, "/tmp"},
  };
  for (const auto &row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_THROW(ParseSimulatorArguments(row.Args, row.Env), ESimulator);
  }
}

// The box's answers, without a terminal.
class SimulatedBoxTest : public testing::Test {
protected:
  // Each command arrives 10 ms after the one before. Time keeps counting across every box that a
  // test creates.
  std::optional<std::uint8_t> Send(TSimulatedBox &box, std::uint8_t command) {
    return box.Answer(command, Time += 0.01);
  }
  double Time = 0;
  TSimulatorOptions Options;
};

// 43200 s is noon as seconds of day. The handshake plus one pass over all 256 bytes makes 257
// commands, each answered. Bytes 20 to 26 return readings and go unchecked, and every other byte
// except 1 returns 0.
TEST_F(SimulatedBoxTest, AnswersEveryByteWithOneByte) {
  TSimulatedBox box(Options, 43200);
  EXPECT_EQ(Send(box, 1), 0x20);
  for (int command = 0; command < 256; ++command) {
    SCOPED_TRACE(command);
    const auto reply = Send(box, static_cast<std::uint8_t>(command));
    ASSERT_TRUE(reply.has_value());
    if (command == 1) {
      EXPECT_EQ(*reply, 0x20);
    } else if (command < 20 || command > 26) {
      EXPECT_EQ(*reply, 0);
    }
  }
  EXPECT_EQ(box.Received(), 257U);
  EXPECT_EQ(box.Answered(), 257U);
}

// 10 switches the output on, 11 switches it off, and each 14 counts one beep.
TEST_F(SimulatedBoxTest, KeepsOutputAndBeepState) {
  TSimulatedBox box(Options, 0);
  Send(box, 10);
  EXPECT_TRUE(box.OutputOn());
  Send(box, 11);
  EXPECT_FALSE(box.OutputOn());
  Send(box, 14);
  Send(box, 14);
  EXPECT_EQ(box.Beeps(), 2);
}

TEST_F(SimulatedBoxTest, BadHandshakeAnswersSomethingElse) {
  Options.BadHandshake = true;
  TSimulatedBox box(Options, 0);
  EXPECT_EQ(Send(box, 1), 0x21);
}

TEST_F(SimulatedBoxTest, StopsAnsweringAfterTheGivenCount) {
  Options.StopAfter = 3;
  TSimulatedBox box(Options, 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Send(box, 22).has_value());
  EXPECT_FALSE(Send(box, 22).has_value());
  EXPECT_FALSE(Send(box, 1).has_value()); // not even a handshake brings it back
  // Bytes left unanswered still count as received: three answered plus two ignored makes 5.
  EXPECT_EQ(box.Received(), 5U);
}

// Polls are counted from 1 at each command 12. A failing poll leaves every byte silent until a
// handshake (1) or the next 12 starts another poll.
TEST_F(SimulatedBoxTest, FailingPollStaysSilentUntilTheNextHandshakeOrPoll) {
  Options.FailPolls = {2, 4};
  TSimulatedBox box(Options, 0);
  EXPECT_TRUE(Send(box, 12).has_value()); // poll 1
  EXPECT_TRUE(Send(box, 22).has_value());
  EXPECT_FALSE(Send(box, 12).has_value()); // poll 2 fails from its first byte
  EXPECT_FALSE(Send(box, 22).has_value());
  EXPECT_EQ(Send(box, 1), 0x20);
  EXPECT_TRUE(Send(box, 12).has_value()); // poll 3: the retry
  EXPECT_TRUE(Send(box, 22).has_value());
  EXPECT_FALSE(Send(box, 12).has_value()); // poll 4
  EXPECT_TRUE(Send(box, 12).has_value());  // poll 5 answers without a handshake before it
  // Five 12s were sent, so five polls count, failed ones included.
  EXPECT_EQ(box.Polls(), 5U);
}

// Scripted bytes replace the model for their channels: 22 reads temperature and 26 the switch.
TEST_F(SimulatedBoxTest, ScriptedBytesCycleOrHold) {
  Options.Script = TSimulatorScript::Parse("temperature 100 101 102\nswitch 1");
  TSimulatedBox cycling(Options, 0);
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i)
    seen.push_back(*Send(cycling, 22));
  // Without hold the list wraps around: 100, 101, 102, then 100 again.
  EXPECT_EQ(seen, (std::vector<int>{100, 101, 102, 100, 101}));
  EXPECT_EQ(Send(cycling, 26), 1);

  Options.Script->Hold = true;
  TSimulatedBox holding(Options, 0);
  seen.clear();
  for (int i = 0; i < 5; ++i)
    seen.push_back(*Send(holding, 22));
  // With Hold, the last byte, 102, repeats once the list is used up.
  EXPECT_EQ(seen, (std::vector<int>{100, 101, 102, 102, 102}));
}

// With InvalidRate 1, every reading of a channel that can be invalid is spoiled. Temperature (22)
// and light (21) become 0 or 255, resistance (24) reads open circuit and the switch (26) reads 2
// or more. Voltage (20) stays between 1 and 2 V, and the handshake is untouched.
TEST_F(SimulatedBoxTest, InvalidRateSpoilsOnlyChannelsThatCanBeInvalid) {
  Options.InvalidRate = 1;
  TSimulatedBox box(Options, 0);
  for (int i = 0; i < 50; ++i) {
    const int temperature = *Send(box, 22);
    EXPECT_TRUE(temperature == 0 || temperature == 255);
    const int light = *Send(box, 21);
    EXPECT_TRUE(light == 0 || light == 255);
    EXPECT_EQ(*Send(box, 24), 255);
    EXPECT_GE(*Send(box, 26), 2);
    const double volts = *Send(box, 20) / 255.0 * 4;
    EXPECT_TRUE(volts > 1 && volts < 2);
  }
  EXPECT_EQ(Send(box, 1), 0x20);
}

// A client of the terminal that does what the serial port does: open the entry exclusively, make
// it raw, one byte out, one byte back within a time-out.
class TerminalClient {
public:
  explicit TerminalClient(const std::string &path) {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps reads from blocking. Raw mode passes bytes unchanged and without echo.
    FFd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FFd < 0)
      return;
    termios settings{};
    tcgetattr(FFd, &settings);
    cfmakeraw(&settings);
    tcsetattr(FFd, TCSANOW, &settings);
  }
  ~TerminalClient() {
    if (FFd >= 0)
      close(FFd);
  }
  bool IsOpen() const { return FFd >= 0; }
  // The reply, nothing when the time-out passed, -1 when the terminal failed (unplugged).
  std::optional<int> Exchange(std::uint8_t command, int timeoutMs = 500) {
    // Once the master side is gone, the write fails at once and gives -1 instead of a wait.
    if (write(FFd, &command, 1) != 1)
      return -1;
    return Read(timeoutMs);
  }
  // poll returns 0 only on time-out. A hang-up or error also wakes it, and the read that follows
  // then fails and yields -1.
  std::optional<int> Read(int timeoutMs) {
    pollfd fd = {FFd, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) == 0)
      return std::nullopt;
    std::uint8_t byte = 0;
    return read(FFd, &byte, 1) == 1 ? std::optional<int>(byte) : std::optional<int>(-1);
  }

private:
  int FFd = -1;
};

class SimulatorTerminalTest : public testing::Test {
protected:
  // Each test gets a new temporary directory and port 5, so the entry is COM5 inside it and
  // disappears with the fixture.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Options.Port = 5;
    Options.PortsDir = Dir.path().toStdString();
  }
  std::string Entry() const { return Options.PortsDir + "/COM5"; }

  QTemporaryDir Dir;
  TSimulatorOptions Options;
};

TEST_F(SimulatorTerminalTest, PublishesTheTerminalAndAnswersThroughIt) {
  TKlimoboxSimulator simulator(Options);
  simulator.Start();
  EXPECT_EQ(simulator.PortName(), "COM5");
  EXPECT_EQ(simulator.EntryPath(), Entry());
  // The entry is a symbolic link whose target is the pseudo-terminal's slave path.
  ASSERT_TRUE(std::filesystem::is_symlink(Entry()));
  EXPECT_EQ(std::filesystem::read_symlink(Entry()).string(), simulator.PtyPath());

  {
    // The inner scope closes the first client before the second one opens; the master then reports
    // a hang-up, which the simulator has to ride out.
    TerminalClient client(Entry());
    ASSERT_TRUE(client.IsOpen());
    EXPECT_EQ(client.Exchange(1), 0x20);
    EXPECT_EQ(client.Exchange(14), 0);
    EXPECT_EQ(client.Exchange(10), 0);
  }
  // The second client after the first closed: the box is still there.
  TerminalClient again(Entry());
  EXPECT_EQ(again.Exchange(1), 0x20);
  // The commands from both clients appear together, in the order they were sent.
  EXPECT_EQ(simulator.ReceivedCommands(), (std::vector<std::uint8_t>{1, 14, 10, 1}));
  EXPECT_EQ(simulator.Beeps(), 1);
  EXPECT_TRUE(simulator.OutputOn());
}

// Stop removes the entry before it ends the thread and closes the master.
TEST_F(SimulatorTerminalTest, StoppingIsUnplugging) {
  TKlimoboxSimulator simulator(Options);
  simulator.Start();
  TerminalClient client(Entry());
  ASSERT_EQ(client.Exchange(1), 0x20);
  simulator.Stop();
  // symlink_status looks at the link itself, so even a dangling entry would count as present;
  // exists alone would follow the link.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Entry())));
  // The terminal is gone: the client's next exchange fails instead of waiting.
  EXPECT_EQ(client.Exchange(1), -1);
}

TEST_F(SimulatorTerminalTest, ReplacesAStaleEntryButNotALiveOne) {
  // A link to a terminal that does not exist stands for a leftover. Start may replace it because
  // exists, which follows the link, finds nothing.
  std::filesystem::create_symlink("/dev/pts/nonexistent-terminal", Entry());
  TKlimoboxSimulator first(Options);
  first.Start();
  EXPECT_EQ(std::filesystem::read_symlink(Entry()).string(), first.PtyPath());

  TKlimoboxSimulator second(Options);
  // Now the entry leads to a live terminal, so the second Start throws and leaves the first
  // simulator's link as it was.
  EXPECT_THROW(second.Start(), ESimulator);
  EXPECT_EQ(std::filesystem::read_symlink(Entry()).string(), first.PtyPath());
}

TEST_F(SimulatorTerminalTest, RefusesAMissingPortsDirectory) {
  Options.PortsDir += "/missing";
  TKlimoboxSimulator simulator(Options);
  // The directory check comes before the entry is made, so Start throws without creating anything.
  EXPECT_THROW(simulator.Start(), ESimulator);
  EXPECT_FALSE(simulator.Active());
  EXPECT_FALSE(std::filesystem::exists(Options.PortsDir));
}

TEST_F(SimulatorTerminalTest, LogsEveryCommandByte) {
  Options.LogFile = (Dir.path() + "/commands.log").toStdString();
  {
    TKlimoboxSimulator simulator(Options);
    simulator.Start();
    TerminalClient client(Entry());
    client.Exchange(1);
    client.Exchange(22);
    client.Exchange(200);
  }
  std::ifstream log(Options.LogFile);
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "1\n22\n200\n");
}

// The pacing is a lower bound: ten bits per byte each way. At 1200 bit/s one exchange takes at
// least 2 * 8.33 ms; ten exchanges at least 166 ms.
TEST_F(SimulatorTerminalTest, PacedRepliesComeNoEarlierThanTheLineAllows) {
  // At 1200 bit/s one byte takes 10 / 1200 s = 8.33 ms. The command and the reply take one each,
  // so ten exchanges, one after the other, need at least 166.7 ms.
  Options.Baud = 1200;
  TKlimoboxSimulator simulator(Options);
  simulator.Start();
  TerminalClient client(Entry());
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(client.Exchange(1), 0x20);
  const auto elapsed = std::chrono::steady_clock::now() - begin;
  // 10 * 2 * 10 * 1000000 / 1200 = 166666 µs in integer arithmetic.
  EXPECT_GE(elapsed, std::chrono::microseconds(10 * 2 * 10 * 1000000 / 1200));
}

// The program itself: the ready line, the entry, and its removal on SIGTERM.
TEST(SimulatorProgram, AnnouncesItselfAndCleansUpOnTerminate) {
  QTemporaryDir dir;
  QProcess process;
  process.start(QStringLiteral(KLIMOBOX_SIM_PATH), {QStringLiteral("--port"), QStringLiteral("9"),
                                                    QStringLiteral("--ports-dir"), dir.path()});
  ASSERT_TRUE(process.waitForStarted());
  ASSERT_TRUE(process.waitForReadyRead(10000));
  // The first output line names "ready", the port and the pseudo-terminal path, and that path must
  // match the link's target.
  const QString line = QString::fromUtf8(process.readLine()).trimmed();
  const QStringList words = line.split(QLatin1Char(' '));
  ASSERT_EQ(words.size(), 3) << line.toStdString();
  EXPECT_EQ(words[0], QStringLiteral("ready"));
  EXPECT_EQ(words[1], QStringLiteral("COM9"));
  const std::string entry = (dir.path() + "/COM9").toStdString();
  EXPECT_EQ(std::filesystem::read_symlink(entry).string(), words[2].toStdString());

  TerminalClient client(entry);
  EXPECT_EQ(client.Exchange(1), 0x20);

  // terminate sends SIGTERM. The program must end normally with code 0 and remove its entry.
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(entry)));
}

TEST(SimulatorProgram, WithoutPortsDirectoryItRefusesToStart) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Without the variable in the inherited environment, no ports directory reaches the program, so
  // it must refuse with exit code 2 and name the variable on standard error.
  environment.remove(QStringLiteral("KLIMO_ZAZAVER_PORTS"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(KLIMOBOX_SIM_PATH), {QStringLiteral("--port"), QStringLiteral("1")});
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitCode(), 2);
  EXPECT_TRUE(process.readAllStandardError().contains("KLIMO_ZAZAVER_PORTS"));
}

} // namespace
