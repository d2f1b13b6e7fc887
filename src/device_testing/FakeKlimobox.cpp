/*
 * Makes the fake answer like a healthy Klimobox: command 1 gets 0x20, commands 10 to 14, 16 and 17
 * get 0, and read commands 20 to 26 each return one raw channel byte.
 */
#include "device_testing/FakeKlimobox.h"

void AnswerAsKlimobox(TFakeSerialPlatform &fake, const TFakeKlimoboxRaw &raw) {
  fake.SetDefaultReply(1, 0x20);
  for (const std::uint8_t command : {10, 11, 12, 13, 14, 16, 17})
    fake.SetDefaultReply(command, 0);
  fake.SetDefaultReply(20, raw.Voltage);
  fake.SetDefaultReply(21, raw.LightExposure);
  fake.SetDefaultReply(22, raw.Temperature);
  fake.SetDefaultReply(23, raw.Resistance);
  fake.SetDefaultReply(24, raw.NoiseExposure);
  fake.SetDefaultReply(25, raw.BatteryVoltage);
  fake.SetDefaultReply(26, raw.Switch);
}
