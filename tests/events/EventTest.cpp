/*
 * Tests a TEvent's defaults, runtime counters and display texts, and the binary record it reads
 * and writes. Written and ReadInto wrap WriteToStream and ReadFromStream around a QDataStream over
 * a byte array. ReadInto turns a thrown ERead into its message so cases can compare texts. The
 * record tests fix the byte layout and Windows-1252 strings with a zero terminator. They also
 * cover an exact round trip of every field and bit pattern, rejection of bad or short records, and
 * refusal to write texts outside the code page.
 */
#include "events/Event.h"

#include "support/StringUtils.h"

#include <QDataStream>
#include <QIODevice>

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace {

QByteArray Written(const TEvent &event) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  event.WriteToStream(stream);
  return bytes;
}

// Reads one record from the bytes into the event; returns the error message, or an empty text.
QString ReadInto(TEvent &event, const QByteArray &bytes) {
  // The stream reads from the given bytes, and a failed read is seen only as a thrown ERead.
  QDataStream stream(bytes);
  try {
    event.ReadFromStream(stream);
  } catch (const ERead &e) {
    return e.Message();
  }
  return {};
}

// Reading and writing both report failure by throwing ERead, each with its own message.
const QString ReadMessage =
    QStringLiteral("Bei dem Lesen eines Ereignisses aus einem Stream ist ein Fehler aufgetreten.");
const QString WriteMessage = QStringLiteral(
    "Bei dem Schreiben eines Ereignisses in einen Stream ist ein Fehler aufgetreten.");

// A new event measures temperature, triggers above, switches the output on, has empty texts and no
// actions, fires zero times and has no last value.
TEST(Event, StartsWithEveryFieldZeroOrEmpty) {
  const TEvent event;
  EXPECT_EQ(event.Quantity(), mqTemperature);
  EXPECT_TRUE(event.Name().isEmpty());
  EXPECT_EQ(event.Threshold(), 0.0);
  EXPECT_EQ(event.Trigger(), etAbove);
  EXPECT_TRUE(event.Actions().Empty());
  EXPECT_EQ(event.OutputAction(), oaSwitchOn);
  EXPECT_TRUE(event.Application().isEmpty());
  EXPECT_TRUE(event.Parameters().isEmpty());
  EXPECT_EQ(event.FireCount(), 0);
  EXPECT_FALSE(event.HasLastValue());
}

TEST(Event, RuntimeState) {
  TEvent event;
  event.IncrementFireCount();
  event.IncrementFireCount();
  EXPECT_EQ(event.FireCountText(), QStringLiteral("2"));
  event.ResetFireCount();
  EXPECT_EQ(event.FireCountText(), QStringLiteral("0"));
  event.SetLastValue(-3.5);
  EXPECT_TRUE(event.HasLastValue());
  EXPECT_EQ(event.LastValue(), -3.5);
}

TEST(Event, QuantityText) {
  // The names are indexed by the quantity's value, so their order must follow the values in
  // AllMeasuredQuantities.
  const char *names[] = {"Temperatur", "Licht", "Lärm", "Spannung", "Widerstand", "Schalter"};
  for (const TMeasuredQuantity quantity : AllMeasuredQuantities) {
    TEvent event;
    event.SetQuantity(quantity);
    EXPECT_EQ(event.QuantityText(), QString::fromUtf8(names[quantity]));
  }
}

// The trigger text is the direction followed by the threshold with one decimal in the given locale
// and the quantity's unit, so 49.96 shows as 50,0 and -0.25 as -0,3. A switch ignores its
// threshold and names closing or opening.
TEST(Event, TriggerText) {
  const struct {
    const char *Name;
    TMeasuredQuantity Quantity;
    TEventTrigger Trigger;
    double Threshold;
    const char *German;
    const char *English;
  } cases[] = {
      {"TemperatureAbove", mqTemperature, etAbove, 20, "Überschreiten von 20,0 °C",
       "Überschreiten von 20.0 °C"},
      {"VoltageBelow", mqVoltage, etBelow, 2, "Unterschreiten von 2,0 V",
       "Unterschreiten von 2.0 V"},
      {"RoundedToOneDecimal", mqLightExposure, etAbove, 49.96, "Überschreiten von 50,0 lx",
       "Überschreiten von 50.0 lx"},
      {"NoGroupSeparator", mqResistance, etBelow, 25000.04, "Unterschreiten von 25000,0 Ohm",
       "Unterschreiten von 25000.0 Ohm"},
      {"Noise", mqNoiseExposure, etAbove, -0.25, "Überschreiten von -0,3 %",
       "Überschreiten von -0.3 %"},
      {"SwitchClosing", mqSwitch, etAbove, 7.5, "Schließen des Schalters",
       "Schließen des Schalters"},
      {"SwitchOpening", mqSwitch, etBelow, 7.5, "Öffnen des Schalters", "Öffnen des Schalters"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TEvent event;
    event.SetQuantity(c.Quantity);
    event.SetTrigger(c.Trigger);
    event.SetThreshold(c.Threshold);
    EXPECT_EQ(event.TriggerText(QLocale(QLocale::German)), QString::fromUtf8(c.German));
    EXPECT_EQ(event.TriggerText(QLocale(QLocale::English)), QString::fromUtf8(c.English));
  }
}

// Actions are listed in a fixed order (message, beep, output, application), whatever order the set
// was built in. Only the first item is capitalised, the output wording follows OutputAction, and
// an empty set reads "keine".
TEST(Event, ActionsText) {
  const struct {
    const char *Name;
    TEventActions Actions;
    TOutputAction Output;
    const char *Text;
  } cases[] = {
      {"None", {}, oaSwitchOn, "keine"},
      {"BeepAloneIsCapitalised", {eaBeep}, oaSwitchOn, "Akustisches Signal ausgeben"},
      {"BeepAfterMessageIsLowerCase",
       {eaMessage, eaBeep},
       oaSwitchOn,
       "Meldung ausgeben, akustisches Signal ausgeben"},
      {"OutputOn", {eaSwitchOutput}, oaSwitchOn, "Ausgabeleitung einschalten"},
      {"OutputOff", {eaSwitchOutput}, oaSwitchOff, "Ausgabeleitung ausschalten"},
      {"BeepFirstThenOthers",
       {eaStartApplication, eaBeep, eaSwitchOutput},
       oaSwitchOff,
       "Akustisches Signal ausgeben, Ausgabeleitung ausschalten, Anwendung starten"},
      {"All",
       {eaMessage, eaBeep, eaSwitchOutput, eaStartApplication},
       oaSwitchOn,
       "Meldung ausgeben, akustisches Signal ausgeben, Ausgabeleitung einschalten, Anwendung "
       "starten"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TEvent event;
    event.SetActions(c.Actions);
    event.SetOutputAction(c.Output);
    EXPECT_EQ(event.ActionsText(), QString::fromUtf8(c.Text));
  }
}

// Fixes the exact record of an event whose three strings are empty, so any change to the layout
// shows up here.
TEST(EventRecord, EmptyEventIsFifteenBytes) {
  TEvent event;
  event.SetQuantity(mqSwitch);
  event.SetThreshold(1.5);
  event.SetTrigger(etBelow);
  event.SetActions({eaMessage, eaStartApplication});
  event.SetOutputAction(oaSwitchOff);
  const QByteArray expected("\x05\x00"
                            "\x00\x00\x00\x00\x00\x00\xF8\x3F"
                            "\x01\x09\x01\x00\x00",
                            15);
  EXPECT_EQ(Written(event), expected);
}

// The name starts at byte 1. "Lärm €" takes 7 bytes with its terminator, so after the 8 threshold
// bytes and the trigger, actions and output bytes the application starts at 1 + 7 + 8 + 3 = 19.
TEST(EventRecord, StringsAreWindows1252WithTerminator) {
  TEvent event;
  event.SetName(QStringLiteral("Lärm €"));
  event.SetApplication(QStringLiteral("/usr/bin/x"));
  event.SetParameters(QStringLiteral("„a“"));
  const QByteArray bytes = Written(event);
  EXPECT_EQ(bytes.mid(1, 7), QByteArray("L\xE4rm \x80\x00", 7));
  EXPECT_EQ(bytes.mid(19), QByteArray("/usr/bin/x\x00\x84"
                                      "a\x93\x00",
                                      15));
}

TEST(EventRecord, RoundTripIsExactAndLeavesRuntimeStateAlone) {
  // Every byte but the terminator, decoded: the whole code page.
  QByteArray allBytes;
  // Every byte but zero, which ends a string, is decoded into the parameters so that the whole
  // code page must survive the round trip.
  for (int b = 1; b < 256; ++b)
    allBytes.append(static_cast<char>(b));

  // Several of these values cannot be told apart by a plain double comparison, so the check below
  // compares their bits.
  const double thresholds[] = {20.0,
                               -0.0,
                               1e-310,
                               std::bit_cast<double>(0x7FF0000000000001ull),
                               -std::numeric_limits<double>::infinity(),
                               0.1};
  for (const double threshold : thresholds) {
    SCOPED_TRACE(threshold);
    TEvent original;
    original.SetQuantity(mqResistance);
    original.SetName(QStringLiteral("  Straße (2) "));
    original.SetThreshold(threshold);
    original.SetTrigger(etBelow);
    original.SetActions({eaBeep, eaSwitchOutput});
    original.SetOutputAction(oaSwitchOff);
    original.SetApplication(QStringLiteral("/opt/Mess Programme/auswerten"));
    original.SetParameters(FromWindows1252(allBytes));

    // The copy is given runtime state before reading, to show that reading a record leaves the
    // fire count and last value alone.
    TEvent copy;
    copy.IncrementFireCount();
    copy.SetLastValue(42.0);
    ASSERT_EQ(ReadInto(copy, Written(original)), QString());
    EXPECT_EQ(copy.Quantity(), original.Quantity());
    EXPECT_EQ(copy.Name(), original.Name());
    EXPECT_EQ(std::bit_cast<quint64>(copy.Threshold()), std::bit_cast<quint64>(threshold));
    EXPECT_EQ(copy.Trigger(), original.Trigger());
    EXPECT_EQ(copy.Actions(), original.Actions());
    EXPECT_EQ(copy.OutputAction(), original.OutputAction());
    EXPECT_EQ(copy.Application(), original.Application());
    EXPECT_EQ(copy.Parameters(), original.Parameters());
    EXPECT_EQ(copy.FireCount(), 1);
    EXPECT_TRUE(copy.HasLastValue());
    EXPECT_EQ(copy.LastValue(), 42.0);
    // Writing the read copy must give the original bytes back.
    EXPECT_EQ(Written(copy), Written(original));
  }
}

// A record with the given byte at one offset replaced (offsets of an empty-strings record).
QByteArray RecordWith(int offset, char byte) {
  // With all strings empty, offset 0 holds the quantity, 10 the trigger, 11 the actions and 12 the
  // output action.
  QByteArray record("\x00\x00"
                    "\x00\x00\x00\x00\x00\x00\x00\x00"
                    "\x00\x00\x00\x00\x00",
                    15);
  record[offset] = byte;
  return record;
}

TEST(EventRecord, ActionBitsAboveThreeAreIgnored) {
  TEvent event;
  // All eight action bits are set, but only the four known actions are kept, and writing the event
  // gives 0x0F.
  ASSERT_EQ(ReadInto(event, RecordWith(11, '\xFF')), QString());
  EXPECT_EQ(event.Actions(),
            (TEventActions{eaMessage, eaBeep, eaSwitchOutput, eaStartApplication}));
  EXPECT_EQ(Written(event)[11], '\x0F');
}

TEST(EventRecord, BadBytesAndShortRecordsFailWithTheReadMessage) {
  // Quantity 5 is accepted, so cutting this record short makes it fail by length only.
  const QByteArray valid = RecordWith(0, '\x05');
  const struct {
    const char *Name;
    QByteArray Bytes;
  } cases[] = {
      {"QuantitySix", RecordWith(0, '\x06')},
      {"QuantityFF", RecordWith(0, '\xFF')},
      {"TriggerTwo", RecordWith(10, '\x02')},
      {"OutputTwo", RecordWith(12, '\x02')},
      {"Empty", QByteArray()},
      {"EndsInsideName", QByteArray("\x01"
                                    "abc",
                                    4)},
      {"EndsInsideThreshold", valid.left(6)},
      {"EndsBeforeTrigger", valid.left(10)},
      {"EndsBeforeOutput", valid.left(12)},
      {"EndsBeforeApplication", valid.left(13)},
      {"ParametersWithoutTerminator", valid.left(14) + "params"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TEvent event;
    EXPECT_EQ(ReadInto(event, c.Bytes), ReadMessage);
  }
}

TEST(EventRecord, FieldsReadBeforeAFailureKeepTheirValues) {
  // Quantity 3, the name "Volt" and eight threshold bytes are read before the trigger byte 7
  // fails.
  QByteArray bytes("\x03Volt\x00", 6);
  bytes += QByteArray(8, '\0') + QByteArray("\x07", 1);
  TEvent event;
  EXPECT_EQ(ReadInto(event, bytes), ReadMessage);
  EXPECT_EQ(event.Quantity(), mqVoltage);
  EXPECT_EQ(event.Name(), QStringLiteral("Volt"));
}

// Each of these texts holds a character Windows-1252 cannot store, or an embedded zero that would
// end the string early. Each is tried in each of the three text fields.
TEST(EventRecord, TextsOutsideTheCodePageAreNeverWritten) {
  const QString bad[] = {QStringLiteral("Ω"), QStringLiteral("a\U0001F600"),
                         QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")};
  for (const QString &text : bad) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_FALSE(IsStorableEventText(text));
    for (int field = 0; field < 3; ++field) {
      TEvent event;
      if (field == 0)
        event.SetName(text);
      else if (field == 1)
        event.SetApplication(text);
      else
        event.SetParameters(text);
      QByteArray bytes;
      QDataStream stream(&bytes, QIODevice::WriteOnly);
      try {
        event.WriteToStream(stream);
        ADD_FAILURE() << "no exception";
      } catch (const ERead &e) {
        EXPECT_EQ(e.Message(), WriteMessage);
      }
      // The text is checked before anything is written, so a failed write leaves the stream empty.
      EXPECT_TRUE(bytes.isEmpty());
    }
  }
  // Every character here exists in Windows-1252, so the text can be stored.
  EXPECT_TRUE(IsStorableEventText(QStringLiteral("Grüße, 20 °C – „ok“ ™")));
  EXPECT_FALSE(IsStorableEventChar(QChar(u'\0')));
}

} // namespace
