#include "klimobox-sim/SimulatedBox.h"

namespace {

enum : std::uint8_t {
  cmdHandshake = 1,
  cmdOutputOn = 10,
  cmdOutputOff = 11,
  cmdPhaseStart = 12,
  cmdBeep = 14,
  cmdVoltage = 20,
  cmdLight = 21,
  cmdTemperature = 22,
  cmdResistance = 23,
  cmdNoise = 24,
  cmdBattery = 25,
  cmdSwitch = 26,
};

constexpr std::uint8_t HandshakeReply = 0x20;
constexpr std::uint8_t BadHandshakeReply = 0x21;

std::optional<TSimChannel> ChannelOfCommand(std::uint8_t command) {
  switch (command) {
  case cmdVoltage: return TSimChannel::Voltage;
  case cmdLight: return TSimChannel::Light;
  case cmdTemperature: return TSimChannel::Temperature;
  case cmdResistance: return TSimChannel::Resistance;
  case cmdNoise: return TSimChannel::Noise;
  case cmdBattery: return TSimChannel::Battery;
  case cmdSwitch: return TSimChannel::Switch;
  default: return std::nullopt;
  }
}

// A byte the program must reject for the channel; channels that accept every byte have none.
std::optional<std::uint8_t> InvalidByte(TSimChannel channel, std::uint64_t pick) {
  switch (channel) {
  case TSimChannel::Temperature:
  case TSimChannel::Light: return pick % 2 == 0 ? 0 : 255;
  case TSimChannel::Noise: return 255;
  case TSimChannel::Switch: return static_cast<std::uint8_t>(2 + pick % 254);
  default: return std::nullopt;
  }
}

} // namespace

TSimulatedBox::TSimulatedBox(const TSimulatorOptions &options, double startSecondsOfDay)
    : FOptions(options), FModel(options.Seed, startSecondsOfDay),
      FFaults(options.Seed ^ 0x5DEECE66DULL) {}

std::uint8_t TSimulatedBox::Reading(TSimChannel channel, double t) {
  std::uint8_t value = 0;
  const std::vector<std::uint8_t> *scripted = nullptr;
  if (FOptions.Script) {
    const auto found = FOptions.Script->Values.find(channel);
    if (found != FOptions.Script->Values.end() && !found->second.empty())
      scripted = &found->second;
  }
  if (scripted) {
    std::size_t &position = FScriptPosition[channel];
    if (position >= scripted->size())
      position = FOptions.Script->Hold ? scripted->size() - 1 : 0;
    value = (*scripted)[position++];
  } else {
    value = FModel.Read(channel, t);
  }
  if (FOptions.InvalidRate > 0 &&
      std::uniform_real_distribution<double>(0, 1)(FFaults) < FOptions.InvalidRate) {
    if (const auto invalid = InvalidByte(channel, FFaults()))
      value = *invalid;
  }
  return value;
}

std::optional<std::uint8_t> TSimulatedBox::Reply(std::uint8_t command, double t) {
  if (command == cmdHandshake) {
    // A handshake ends a failing poll: the program re-synchronises this way.
    FFailing = false;
    return FOptions.BadHandshake ? BadHandshakeReply : HandshakeReply;
  }
  if (command == cmdPhaseStart) {
    // Each poll fails or not on its own, whatever the one before did.
    ++FPolls;
    FFailing = FOptions.FailPolls.contains(FPolls);
  }
  if (FFailing)
    return std::nullopt;
  if (const auto channel = ChannelOfCommand(command))
    return Reading(*channel, t);
  switch (command) {
  case cmdOutputOn: FOutputOn = true; break;
  case cmdOutputOff: FOutputOn = false; break;
  case cmdBeep: ++FBeeps; break;
  default: break;
  }
  // Acknowledgements carry nothing; unknown bytes get the same answer so that a client never
  // waits for a reply that does not come.
  return 0;
}

std::optional<std::uint8_t> TSimulatedBox::Answer(std::uint8_t command, double t) {
  ++FReceived;
  if (FOptions.StopAfter && FAnswered >= *FOptions.StopAfter)
    return std::nullopt;
  const auto reply = Reply(command, t);
  if (reply)
    ++FAnswered;
  return reply;
}
