#pragma once

#include "klimobox-sim/KlimoboxModel.h"
#include "klimobox-sim/SimulatorOptions.h"

#include <cstdint>
#include <map>
#include <optional>
#include <random>

// The box's answers to command bytes, with the faults the options ask for. No I/O and no clock:
// the caller passes the time of each command.
class TSimulatedBox {
public:
  TSimulatedBox(const TSimulatorOptions &options, double startSecondsOfDay);

  // The one reply byte to a command received t seconds after the start, or nothing when the box
  // stays silent (stop-after reached, inside a failing poll).
  std::optional<std::uint8_t> Answer(std::uint8_t command, double t);

  std::uint64_t Received() const { return FReceived; }
  std::uint64_t Answered() const { return FAnswered; }
  // Phase-start bytes (12) seen so far: the number of the current poll.
  std::uint64_t Polls() const { return FPolls; }
  int Beeps() const { return FBeeps; }
  bool OutputOn() const { return FOutputOn; }

private:
  std::uint8_t Reading(TSimChannel channel, double t);
  std::optional<std::uint8_t> Reply(std::uint8_t command, double t);

  TSimulatorOptions FOptions;
  TKlimoboxModel FModel;
  std::mt19937_64 FFaults;
  std::map<TSimChannel, std::size_t> FScriptPosition;
  std::uint64_t FReceived = 0;
  std::uint64_t FAnswered = 0;
  std::uint64_t FPolls = 0;
  bool FFailing = false;
  int FBeeps = 0;
  bool FOutputOn = false;
};
