#include "events/Events.h"

#include <gtest/gtest.h>

namespace {

TEvent &AddNamed(TEvents &events, const QString &name) {
  auto event = std::make_unique<TEvent>();
  event->SetName(name);
  return events.Add(std::move(event));
}

TEST(Events, KeepsTheOrderOfAdding) {
  TEvents events;
  TEvent &b = AddNamed(events, QStringLiteral("b"));
  AddNamed(events, QStringLiteral("A"));
  TEvent &a = AddNamed(events, QStringLiteral("a"));
  EXPECT_EQ(events.OtherEventNames(),
            (QStringList{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a")}));
  EXPECT_EQ(events.IndexOf(&a), 2);
  EXPECT_TRUE(events.Remove(&b));
  EXPECT_FALSE(events.Remove(&b));
  EXPECT_EQ(events.OtherEventNames(), (QStringList{QStringLiteral("A"), QStringLiteral("a")}));
  EXPECT_EQ(&events[1], &a) << "the remaining events keep their address";
}

TEST(Events, HoldsAtMostOneHundred) {
  TEvents events;
  for (int i = 0; i < MaxEvents; ++i) {
    ASSERT_FALSE(events.Full());
    AddNamed(events, QString::number(i));
  }
  EXPECT_TRUE(events.Full());
  EXPECT_THROW(events.Add(std::make_unique<TEvent>()), ETooManyEvents);
  EXPECT_EQ(events.Count(), MaxEvents);
  events.Remove(&events[0]);
  EXPECT_FALSE(events.Full());
}

TEST(Events, OtherEventNamesLeavesOutTheGivenEvent) {
  TEvents events;
  AddNamed(events, QStringLiteral("Eins"));
  TEvent &two = AddNamed(events, QStringLiteral("Zwei"));
  AddNamed(events, QStringLiteral("Drei"));
  const QStringList others = events.OtherEventNames(&two);
  EXPECT_EQ(others, (QStringList{QStringLiteral("Eins"), QStringLiteral("Drei")}));
  EXPECT_FALSE(EventNameCollides(others, QStringLiteral("zwei")))
      << "an event's own name in other case is no conflict";
}

TEST(Events, NamesCollideWithoutRegardToCase) {
  const struct {
    const char *A, *B;
    bool Same;
  } cases[] = {
      {"Ofen", "ofen", true},   {"ÄRGER", "ärger", true}, {"", "", true},
      {"Ofen", "Ofen ", false}, {"Ofen", "Öfen", false},  {"a", "b", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.A) + " / " + c.B);
    EXPECT_EQ(SameEventName(QString::fromUtf8(c.A), QString::fromUtf8(c.B)), c.Same);
  }
  EXPECT_TRUE(
      EventNameCollides({QStringLiteral("x"), QStringLiteral("Ofen")}, QStringLiteral("OFEN")));
  EXPECT_FALSE(EventNameCollides({}, QString()));
}

TEST(Events, EventNameExistsComparesExactly) {
  TEvents events;
  AddNamed(events, QStringLiteral("Ofen"));
  EXPECT_TRUE(events.EventNameExists(QStringLiteral("Ofen")));
  EXPECT_FALSE(events.EventNameExists(QStringLiteral("ofen")));
  EXPECT_FALSE(events.EventNameExists(QStringLiteral("Ofen ")));
}

TEST(Events, DefaultEventName) {
  const struct {
    const char *Name;
    TMeasuredQuantity Quantity;
    QStringList Taken;
    const char *Expected;
  } cases[] = {
      {"NoEvents", mqTemperature, {}, "Temperaturereignis"},
      {"BaseAndTwoTaken",
       mqTemperature,
       {QStringLiteral("Temperaturereignis"), QStringLiteral("Temperaturereignis (2)")},
       "Temperaturereignis (3)"},
      {"OnlyTwoTaken",
       mqTemperature,
       {QStringLiteral("Temperaturereignis (2)")},
       "Temperaturereignis"},
      {"GapIsFilled",
       mqSwitch,
       {QStringLiteral("Schalterereignis"), QStringLiteral("Schalterereignis (3)")},
       "Schalterereignis (2)"},
      {"OtherCaseIsNotAvoided", mqNoiseExposure, {QStringLiteral("lärmereignis")}, "Lärmereignis"},
      {"Light", mqLightExposure, {}, "Lichtereignis"},
      {"Voltage", mqVoltage, {}, "Spannungsereignis"},
      {"Resistance",
       mqResistance,
       {QStringLiteral("Widerstandsereignis")},
       "Widerstandsereignis (2)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TEvents events;
    for (const QString &name : c.Taken)
      AddNamed(events, name);
    EXPECT_EQ(events.DefaultEventName(c.Quantity), QString::fromUtf8(c.Expected));
  }
}

TEST(Events, DefaultThresholdsByQuantity) {
  EXPECT_EQ(DefaultThresholds[mqTemperature], 20.0);
  EXPECT_EQ(DefaultThresholds[mqLightExposure], 50.0);
  EXPECT_EQ(DefaultThresholds[mqNoiseExposure], 70.0);
  EXPECT_EQ(DefaultThresholds[mqVoltage], 2.0);
  EXPECT_EQ(DefaultThresholds[mqResistance], 2500.0);
  EXPECT_EQ(DefaultThresholds[mqSwitch], 0.0);
}

TEST(Events, ResetFireCountsKeepsLastValues) {
  TEvents events;
  TEvent &a = AddNamed(events, QStringLiteral("a"));
  TEvent &b = AddNamed(events, QStringLiteral("b"));
  a.IncrementFireCount();
  b.IncrementFireCount();
  b.SetLastValue(3);
  events.ResetFireCounts();
  EXPECT_EQ(a.FireCount(), 0);
  EXPECT_EQ(b.FireCount(), 0);
  EXPECT_TRUE(b.HasLastValue());
}

TEST(Events, ReplaceEventsKeepsTheLastNewQuantity) {
  TEvents events;
  EXPECT_EQ(events.LastNewEventQuantity(), mqTemperature);
  events.SetLastNewEventQuantity(mqVoltage);
  AddNamed(events, QStringLiteral("alt"));
  TEvents loaded;
  TEvent &fresh = AddNamed(loaded, QStringLiteral("neu"));
  events.ReplaceEvents(std::move(loaded));
  ASSERT_EQ(events.Count(), 1);
  EXPECT_EQ(&events[0], &fresh);
  EXPECT_EQ(events.LastNewEventQuantity(), mqVoltage);
  events.Clear();
  EXPECT_EQ(events.Count(), 0);
  EXPECT_EQ(events.LastNewEventQuantity(), mqVoltage);
}

} // namespace
