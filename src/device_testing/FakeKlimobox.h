#pragma once

#include "device_testing/FakeSerialPlatform.h"

#include <cstdint>

// The raw bytes a scripted Klimobox answers to the read commands, one per channel.
struct TFakeKlimoboxRaw {
  std::uint8_t Voltage = 128;       // about 2.0 V
  std::uint8_t LightExposure = 128; // about 162 lx
  std::uint8_t Temperature = 128;   // about 25.2 °C
  std::uint8_t Resistance = 128;    // about 10.1 kOhm
  std::uint8_t NoiseExposure = 40;  // 48 %
  std::uint8_t BatteryVoltage = 40; // 4.4 V
  std::uint8_t Switch = 0;          // closed
};

// Makes the fake answer like a healthy Klimobox: 0x20 to the handshake, 0 to every output,
// phase and series command, and the given raw byte to each read command. These are default
// replies: QueueReplies still overrides them for single commands.
void AnswerAsKlimobox(TFakeSerialPlatform &fake, const TFakeKlimoboxRaw &raw = {});
