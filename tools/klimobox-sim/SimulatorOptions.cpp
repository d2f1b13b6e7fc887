/*
 * Turns the simulator's command line and script files into TSimulatorOptions, raising ESimulator
 * with a one-line message at the first problem. ParseSimulatorArguments walks the arguments once
 * and reads each option's value from the next argument. A --script file is loaded on the spot
 * through TSimulatorScript::Load, which reads the whole file and hands the text to Parse. Numbers
 * go through from_chars and must use the whole string, so stray characters are refused rather than
 * ignored. One channel table serves both name lookups and so also the script's keywords.
 */
#include "klimobox-sim/SimulatorOptions.h"

#include <QString>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

// The script keywords are exactly these names, compared case-sensitively, so "Temperature" is an
// unknown channel.
const std::array<std::pair<TSimChannel, const char *>, 7> ChannelNames = {{
    {TSimChannel::Temperature, "temperature"},
    {TSimChannel::Light, "light"},
    {TSimChannel::Noise, "noise"},
    {TSimChannel::Voltage, "voltage"},
    {TSimChannel::Resistance, "resistance"},
    {TSimChannel::Battery, "battery"},
    {TSimChannel::Switch, "switch"},
}};

// Every parse error in this file leaves through here, as the ESimulator type that main catches.
[[noreturn]] void Fail(const std::string &text) { throw ESimulator(QString::fromStdString(text)); }

// Whole decimal numbers only: "12", not "12x", " 12" or "+12".
template <typename T> std::optional<T> ParseNumber(const std::string &text) {
  T value{};
  // from_chars takes no leading whitespace or plus sign, and for an unsigned T no minus sign
  // either, so "-1" fails instead of wrapping; a value beyond T's range sets an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "12x" parses 12 but stops at the x.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

std::optional<double> ParseRate(const std::string &text) {
  double value = 0;
  // Accepts the general floating format, e.g. "0.25" or "1e-2"; the range is checked by the
  // caller.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

} // namespace

const char *SimChannelName(TSimChannel channel) {
  for (const auto &[value, name] : ChannelNames)
    if (value == channel)
      return name;
  // Reached only for a value that is not in the table.
  return "";
}

std::optional<TSimChannel> SimChannelFromName(const std::string &name) {
  for (const auto &[value, text] : ChannelNames)
    if (name == text)
      return value;
  return std::nullopt;
}

TSimulatorScript TSimulatorScript::Parse(const std::string &text) {
  TSimulatorScript script;
  std::istringstream lines(text);
  std::string line;
  // Counts every line read, blank and comment lines included, so the number in a message matches
  // the file.
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const auto where = [&] { return "Skript, Zeile " + std::to_string(number) + ": "; };
    // Everything from the first '#' on is dropped, so a comment may follow values on the same
    // line.
    if (const auto hash = line.find('#'); hash != std::string::npos)
      line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    // A line with no word left after comment removal is skipped.
    if (!(words >> keyword))
      continue;
    // at-end applies to the whole script, not to one channel; when it appears more than once the
    // last line wins. It takes exactly one word.
    if (keyword == "at-end") {
      std::string mode;
      std::string extra;
      if (!(words >> mode) || (mode != "cycle" && mode != "hold") || (words >> extra))
        Fail(where() + "nach at-end muss cycle oder hold stehen.");
      script.Hold = mode == "hold";
      continue;
    }
    const auto channel = SimChannelFromName(keyword);
    if (!channel)
      Fail(where() + "unbekannter Kanal \"" + keyword + "\".");
    // operator[] creates the list on first use and returns the existing one otherwise, so a second
    // line for a channel appends: "temperature 1 2" then "temperature 3" gives 1 2 3.
    std::vector<std::uint8_t> &values = script.Values[*channel];
    std::string word;
    bool any = false;
    while (words >> word) {
      // Parsed as unsigned and range-checked afterwards, so 256 is reported as not a byte instead
      // of wrapping to 0.
      const auto value = ParseNumber<unsigned>(word);
      if (!value || *value > 255)
        Fail(where() + "\"" + word + "\" ist kein Byte (0 bis 255).");
      values.push_back(static_cast<std::uint8_t>(*value));
      any = true;
    }
    // A channel line must carry at least one byte, so no accepted script holds an empty list.
    if (!any)
      Fail(where() + "der Kanal " + keyword + " braucht mindestens einen Wert.");
  }
  return script;
}

TSimulatorScript TSimulatorScript::Load(const std::string &fileName) {
  // Binary mode passes the bytes through unchanged; Parse does all interpretation.
  std::ifstream file(fileName, std::ios::binary);
  if (!file)
    Fail("Die Skriptdatei " + fileName + " kann nicht gelesen werden.");
  std::ostringstream text;
  text << file.rdbuf();
  return Parse(text.str());
}

TSimulatorArguments ParseSimulatorArguments(const std::vector<std::string> &args,
                                            const std::string &envPortsDir) {
  TSimulatorArguments result;
  TSimulatorOptions &options = result.Options;
  // The command-line simulator never keeps received bytes in memory; only code that builds
  // TSimulatorOptions itself gets the default true.
  options.RecordCommands = false;
  bool havePort = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &name = args[i];
    // Advances i past the value so the loop skips it; any string is taken, even one starting with
    // --, so "--log --help" logs to a file named --help.
    const auto value = [&]() -> const std::string & {
      if (i + 1 >= args.size())
        Fail("Die Option " + name + " braucht einen Wert.");
      return args[++i];
    };
    // --help does not stop the loop: a later unknown option still raises, but a missing --port or
    // ports directory does not, because the result is returned before those checks.
    if (name == "--help" || name == "-h") {
      result.Help = true;
    } else if (name == "--port") {
      const std::string &text = value();
      const auto port = ParseNumber<int>(text);
      if (!port || *port < 1 || *port > 64)
        Fail("Ungültige Schnittstellennummer \"" + text + "\" (erlaubt sind 1 bis 64).");
      options.Port = *port;
      havePort = true;
    } else if (name == "--ports-dir") {
      options.PortsDir = value();
      // An explicitly empty directory is an error here, while an absent option falls back to the
      // environment below.
      if (options.PortsDir.empty())
        Fail("Die Option --ports-dir braucht ein Verzeichnis.");
    } else if (name == "--seed") {
      const std::string &text = value();
      const auto seed = ParseNumber<std::uint64_t>(text);
      if (!seed)
        Fail("Ungültiger Startwert \"" + text + "\" (erwartet wird eine ganze Zahl ab 0).");
      options.Seed = *seed;
    } else if (name == "--script") {
      // The script is read and checked while parsing, so a bad file fails before the simulator
      // starts.
      options.Script = TSimulatorScript::Load(value());
    } else if (name == "--stop-after") {
      const std::string &text = value();
      const auto count = ParseNumber<std::uint64_t>(text);
      if (!count)
        Fail("Ungültige Anzahl \"" + text +
             "\" für --stop-after (erwartet wird eine ganze Zahl "
             "ab 0).");
      // 0 is allowed: the box then sends no reply at all, since its answered count is already at
      // the limit.
      options.StopAfter = *count;
    } else if (name == "--bad-handshake") {
      options.BadHandshake = true;
    } else if (name == "--invalid-rate") {
      const std::string &text = value();
      const auto rate = ParseRate(text);
      // Written as a negated range test so that NaN, which from_chars accepts as "nan", fails both
      // comparisons and is refused; "inf" fails the upper bound.
      if (!rate || !(*rate >= 0 && *rate <= 1))
        Fail("Ungültige Rate \"" + text + "\" für --invalid-rate (erlaubt sind 0 bis 1).");
      options.InvalidRate = *rate;
    } else if (name == "--fail-polls") {
      const std::string &text = value();
      std::istringstream items(text);
      std::string item;
      // A repeated --fail-polls replaces the earlier list instead of adding to it; duplicates
      // within one list merge in the set.
      options.FailPolls.clear();
      // An empty item, as in "2,,3", fails the number parse; a trailing comma yields no extra item
      // because getline extracts nothing at the end.
      while (std::getline(items, item, ',')) {
        const auto poll = ParseNumber<std::uint64_t>(item);
        if (!poll || *poll == 0)
          Fail("Ungültige Liste \"" + text +
               "\" für --fail-polls (erwartet werden Nummern ab 1, "
               "durch Kommas getrennt).");
        options.FailPolls.insert(*poll);
      }
      // Reached for an empty value such as --fail-polls "", where the loop sees no item.
      if (options.FailPolls.empty())
        Fail("Die Option --fail-polls braucht mindestens eine Nummer.");
    } else if (name == "--baud") {
      const std::string &text = value();
      const auto baud = ParseNumber<int>(text);
      if (!baud || *baud < 1)
        Fail("Ungültige Übertragungsrate \"" + text + "\" (erwartet wird eine ganze Zahl ab 1).");
      // At 9600 baud a byte's 10 bits take about 1.04 ms in each direction.
      options.Baud = *baud;
    } else if (name == "--log") {
      options.LogFile = value();
    } else {
      Fail("Unbekannte Option \"" + name + "\".");
    }
  }
  if (result.Help)
    return result;
  if (!havePort)
    Fail("Die Option --port fehlt.");
  // The environment value is used only when no --ports-dir was given; an empty one leaves the
  // directory empty and fails next.
  if (options.PortsDir.empty())
    options.PortsDir = envPortsDir;
  if (options.PortsDir.empty())
    Fail("Kein Verzeichnis für die Schnittstellen: --ports-dir angeben oder KLIMO_ZAZAVER_PORTS "
         "setzen.");
  return result;
}

// Describes the rules the parsers above enforce, so it must change with them.
const char *SimulatorUsage() {
  return R"(Aufruf: klimobox-sim --port N [Optionen]

Spielt einen Klimobox an einem Pseudo-Terminal. Das Terminal erscheint als Verweis COMN im
Schnittstellenverzeichnis; sobald Befehle angenommen werden, steht "ready COMN <Pfad>" auf der
Standardausgabe. SIGINT oder SIGTERM beendet den Simulator und entfernt den Verweis.

Optionen:
  --port N            Schnittstellennummer 1 bis 64 (Pflicht)
  --ports-dir DIR     Schnittstellenverzeichnis (sonst $KLIMO_ZAZAVER_PORTS)
  --seed S            Startwert des Zufallsmodells (Vorgabe 1)
  --script DATEI      Rohwerte je Kanal aus einer Datei (siehe unten)
  --stop-after N      nach N Antworten nicht mehr antworten
  --bad-handshake     auf den Handshake mit 0x21 statt 0x20 antworten
  --invalid-rate P    Anteil ungültiger Sensorbytes, 0 bis 1
  --fail-polls LISTE  diese Abfragen scheitern lassen, z. B. 2,3 (eine Abfrage beginnt mit
                      Byte 12; bis zum nächsten Handshake oder zur nächsten Abfrage bleibt
                      der Klimobox stumm; jeder Versuch zählt, auch die Wiederholung nach
                      dem Handshake)
  --baud N            jedes Byte so langsam wie die Leitung (10 Bit je Byte und Richtung)
  --log DATEI         jedes empfangene Befehlsbyte dezimal in eine Zeile schreiben
  --help              diesen Text zeigen

Skriptdatei: eine Zeile je Kanal, der Kanalname und dann Rohbytes (0 bis 255):
  temperature 128 128 130
  switch 0 1 1
  at-end hold
Kanäle: temperature, light, noise, voltage, resistance, battery, switch. Jede Messung eines
Kanals nimmt das nächste Byte seiner Liste; am Ende beginnt die Liste von vorn ("at-end cycle",
Vorgabe) oder das letzte Byte bleibt ("at-end hold"). Kanäle ohne Zeile folgen dem Modell.
"#" leitet einen Kommentar ein. Die Bytes werden nicht geprüft: auch ungültige Werte sind
erlaubt.

Antworten: jedes Befehlsbyte bekommt genau ein Byte; der Handshake (1) 0x20, die Lesebefehle
(20 bis 26) den Rohwert, alle anderen Bytes (auch unbekannte) 0.
)";
}
