#pragma once

#include "support/Exceptions.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Every failure of the simulator's set-up: bad arguments, a bad script, a pty or ports directory
// that cannot be used. The message says what went wrong in one line.
class ESimulator : public EKlimoZazaver {
public:
  using EKlimoZazaver::EKlimoZazaver;
};

// The channels whose raw reading the box sends back.
enum class TSimChannel { Temperature, Light, Noise, Voltage, Resistance, Battery, Switch };

// The script's name of a channel ("temperature", "light", ...) and back.
const char *SimChannelName(TSimChannel channel);
std::optional<TSimChannel> SimChannelFromName(const std::string &name);

// Raw reply bytes per channel, taken in turn for every reading of that channel. Channels without
// a line follow the physical model.
struct TSimulatorScript {
  std::map<TSimChannel, std::vector<std::uint8_t>> Values;
  // At the end of a channel's list: start over (false) or keep sending the last byte (true).
  bool Hold = false;

  // Lines "<channel> <byte> <byte> ...", "at-end cycle" or "at-end hold", blank lines and
  // "#" comments. A channel named twice continues its list. Raises ESimulator naming the line.
  static TSimulatorScript Parse(const std::string &text);
  static TSimulatorScript Load(const std::string &fileName);
};

struct TSimulatorOptions {
  int Port = 1;
  std::string PortsDir;
  std::uint64_t Seed = 1;
  std::optional<TSimulatorScript> Script;
  // Stop answering once this many replies have been sent (since the start).
  std::optional<std::uint64_t> StopAfter;
  // Reply 0x21 instead of 0x20 to the handshake.
  bool BadHandshake = false;
  // Probability (0 to 1) that a sensor reading is replaced by a byte the program must reject.
  double InvalidRate = 0;
  // Numbers (from 1) of the polls that fail: a poll begins with phase byte 12; from there the box
  // stays silent until the next handshake or the next poll. Every attempt counts, a retry
  // included.
  std::set<std::uint64_t> FailPolls;
  // 0: answer at once; otherwise each byte takes 10 bit times each way at this rate.
  int Baud = 0;
  // Every received command byte as a decimal number on its own line ("" = no log).
  std::string LogFile;
  // Keep the received bytes in memory for ReceivedCommands (tests); the program turns it off.
  bool RecordCommands = true;
};

// What the command line asked for.
struct TSimulatorArguments {
  TSimulatorOptions Options;
  bool Help = false;
};

// Parses klimobox-sim's arguments (without the program name). The ports directory falls back to
// envPortsDir (the value of KLIMO_ZAZAVER_PORTS, empty when unset). Raises ESimulator.
TSimulatorArguments ParseSimulatorArguments(const std::vector<std::string> &args,
                                            const std::string &envPortsDir);

// The --help text, including the script format.
const char *SimulatorUsage();
