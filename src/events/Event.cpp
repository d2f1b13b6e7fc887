/*
 * Turns an event's settings into German display texts and into a binary record for storage. The
 * record holds, in order: a quantity byte, the name, the threshold as an 8-byte little-endian
 * double, a trigger byte, an action mask byte, an output byte, then the application and the
 * parameters. Each string is stored as Windows-1252 bytes ended by 0. ReadFromStream and
 * WriteToStream follow this layout in the same order and throw on short or invalid data.
 */
#include "events/Event.h"

#include "support/Format.h"
#include "support/StringUtils.h"

#include <QDataStream>
#include <QtEndian>

#include <bit>

// A null character is refused because the stored form uses 0 to end each string.
bool IsStorableEventChar(QChar c) { return !c.isNull() && IsWindows1252Char(c); }

bool IsStorableEventText(QStringView text) {
  for (const QChar c : text)
    if (!IsStorableEventChar(c))
      return false;
  return true;
}

QString TEvent::QuantityText() const { return QuantityName(FQuantity); }

QString TEvent::TriggerText(const QLocale &locale) const {
  // For the switch, etAbove means the switch closing, and no threshold is shown.
  if (FQuantity == mqSwitch)
    return FTrigger == etAbove ? QStringLiteral("Schließen des Schalters")
                               : QStringLiteral("Öffnen des Schalters");
  const QString prefix = FTrigger == etAbove ? QStringLiteral("Überschreiten von ")
                                             : QStringLiteral("Unterschreiten von ");
  return prefix + FormatFloat(QStringLiteral("0.0"), FThreshold, locale) + QLatin1Char(' ') +
         QuantityUnit(FQuantity);
}

QString TEvent::FireCountText() const { return QString::number(FFireCount); }

QString TEvent::ActionsText() const {
  QStringList parts;
  if (FActions.Contains(eaMessage))
    parts << QStringLiteral("Meldung ausgeben");
  if (FActions.Contains(eaBeep))
    parts << (parts.isEmpty() ? QStringLiteral("Akustisches Signal ausgeben")
                              : QStringLiteral("akustisches Signal ausgeben"));
  if (FActions.Contains(eaSwitchOutput))
    parts << (FOutputAction == oaSwitchOn ? QStringLiteral("Ausgabeleitung einschalten")
                                          : QStringLiteral("Ausgabeleitung ausschalten"));
  if (FActions.Contains(eaStartApplication))
    parts << QStringLiteral("Anwendung starten");
  return parts.isEmpty() ? QStringLiteral("keine") : parts.join(QStringLiteral(", "));
}

namespace {

[[noreturn]] void RaiseReadError() { throw ERead(QString::fromUtf8(EventReadErrorText)); }
[[noreturn]] void RaiseWriteError() { throw ERead(QString::fromUtf8(EventWriteErrorText)); }

std::uint8_t ReadByte(QDataStream &stream) {
  char byte;
  if (stream.readRawData(&byte, 1) != 1)
    RaiseReadError();
  return static_cast<std::uint8_t>(byte);
}

// The bytes up to the next 0, which ends the string; the stream must hold that 0.
QString ReadString(QDataStream &stream) {
  QByteArray bytes;
  // Reading stops at the first 0, so a stored string never contains one. A stream that ends before
  // the 0 throws via ReadByte.
  for (;;) {
    const std::uint8_t byte = ReadByte(stream);
    if (byte == 0)
      return FromWindows1252(bytes);
    bytes.append(static_cast<char>(byte));
  }
}

double ReadDouble(QDataStream &stream) {
  char bytes[8];
  if (stream.readRawData(bytes, sizeof bytes) != sizeof bytes)
    RaiseReadError();
  // The eight bytes are read raw and converted from little-endian, so the result depends neither
  // on the host nor on the stream's byte-order setting.
  return std::bit_cast<double>(qFromLittleEndian<quint64>(bytes));
}

QByteArray StoredString(const QString &text) {
  if (!IsStorableEventText(text))
    RaiseWriteError();
  QByteArray bytes = ToWindows1252(text);
  bytes.append('\0');
  return bytes;
}

} // namespace

// Fields are assigned as they are read, so an exception leaves the fields read before it already
// overwritten.
void TEvent::ReadFromStream(QDataStream &stream) {
  const std::uint8_t quantity = ReadByte(stream);
  // Each enum byte is checked against its range before the cast; here any value from
  // MeasuredQuantityCount upward is rejected.
  if (quantity >= MeasuredQuantityCount)
    RaiseReadError();
  FQuantity = static_cast<TMeasuredQuantity>(quantity);
  FName = ReadString(stream);
  FThreshold = ReadDouble(stream);
  const std::uint8_t trigger = ReadByte(stream);
  if (trigger > etBelow)
    RaiseReadError();
  FTrigger = static_cast<TEventTrigger>(trigger);
  FActions = TEventActions::FromMask(ReadByte(stream));
  const std::uint8_t output = ReadByte(stream);
  if (output > oaSwitchOff)
    RaiseReadError();
  FOutputAction = static_cast<TOutputAction>(output);
  FApplication = ReadString(stream);
  FParameters = ReadString(stream);
}

void TEvent::WriteToStream(QDataStream &stream) const {
  // The whole record is built first, so a string that cannot be stored throws before any byte
  // reaches the stream.
  QByteArray record;
  record.append(static_cast<char>(FQuantity));
  record.append(StoredString(FName));
  char threshold[8];
  qToLittleEndian(std::bit_cast<quint64>(FThreshold), threshold);
  record.append(threshold, sizeof threshold);
  record.append(static_cast<char>(FTrigger == etBelow ? 1 : 0));
  record.append(static_cast<char>(FActions.Mask()));
  record.append(static_cast<char>(FOutputAction == oaSwitchOff ? 1 : 0));
  record.append(StoredString(FApplication));
  record.append(StoredString(FParameters));
  // Both a partial raw write and a stream left in an error state count as failure.
  if (stream.writeRawData(record.constData(), static_cast<int>(record.size())) != record.size() ||
      stream.status() != QDataStream::Ok)
    RaiseWriteError();
}
