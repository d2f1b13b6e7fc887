/*
 * Checks TakeMqttArguments, which takes the MQTT options out of a klimoctl argument list. The
 * options it knows fill Arguments, every other argument goes to Rest in its original order, and
 * misuse gives one German error line.
 */
#include "MqttArguments.h"

#include <gtest/gtest.h>

namespace {

TEST(KlimoctlMqttArgumentsTest, TakesItsOptionsAndLeavesTheRestInOrder) {
  const TParsedMqttArguments parsed = TakeMqttArguments(
      {"--port", "3", "--mqtt", "mqtt://h", "--count=2", "--ha-discovery", "--mqtt-topic=a/b"});
  ASSERT_TRUE(parsed.Ok()) << parsed.Error.toStdString();
  EXPECT_EQ(parsed.Arguments.Url, QStringLiteral("mqtt://h"));
  EXPECT_EQ(parsed.Arguments.TopicBase, QStringLiteral("a/b"));
  EXPECT_TRUE(parsed.Arguments.HomeAssistantDiscovery);
  // --port stays next to its separate value 3 and --count=2 stays intact, so options unknown here
  // pass through in both the separate and the = form.
  EXPECT_EQ(parsed.Rest, (QStringList{"--port", "3", "--count=2"}));

  const TParsedMqttArguments none = TakeMqttArguments({"--port", "3"});
  ASSERT_TRUE(none.Ok());
  // Without --mqtt the URL stays empty and this is not an error.
  EXPECT_TRUE(none.Arguments.Url.isEmpty());
  EXPECT_EQ(none.Rest, (QStringList{"--port", "3"}));
}

TEST(KlimoctlMqttArgumentsTest, WrongUseGivesOneLine) {
  struct TCase {
    QStringList Args;
    const char *Error;
  };
  // The fourth case shows --ha-discovery is a flag that takes no = value; the last rejects
  // --mqtt-topic when --mqtt is absent.
  const TCase cases[] = {
      {{"--mqtt"}, "Die Option --mqtt braucht einen Wert."},
      {{"--mqtt="}, "Die Option --mqtt braucht einen Wert."},
      {{"--mqtt", "mqtt://a", "--mqtt", "mqtt://b"}, "Die Option --mqtt ist mehrfach angegeben."},
      {{"--mqtt", "mqtt://a", "--ha-discovery=1"}, "Die Option --ha-discovery hat keinen Wert."},
      {{"--mqtt-topic", "a"},
       "Die Optionen --mqtt-topic und --ha-discovery gelten nur mit --mqtt."},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    EXPECT_EQ(TakeMqttArguments(c.Args).Error, QString::fromUtf8(c.Error));
  }
}

} // namespace
