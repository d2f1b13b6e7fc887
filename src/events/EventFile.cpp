/*
 * Reads, checks, builds and writes event files. A file is a header (magic bytes, one version byte,
 * a little-endian 32-bit count) followed by that many QDataStream records. Reading takes the whole
 * file into memory within the size limit and parses it with every event's start suspended. It also
 * hands back the raw bytes for start confirmation. Writing builds the same layout in memory, saves
 * it and returns the written bytes. Failed reads map to German messages for the open error box.
 */
#include "events/EventFile.h"

#include "support/SaveFile.h"
#include "support/StringUtils.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <utility>

TEventFileResult ParseEventFile(QByteArrayView data, TEvents &events) {
  // The size is checked before the header bytes are compared or read.
  if (data.size() < EventFileHeaderSize || data.size() > EventFileMaxSize)
    return efInvalidFormat;
  if (std::memcmp(data.data(), EventFileMagic, EventFileMagicSize) != 0)
    return efInvalidFormat;
  // Any version byte other than EventFileVersion, lower ones included, gives efLaterVersion.
  if (static_cast<std::uint8_t>(data[EventFileMagicSize]) != EventFileVersion)
    return efLaterVersion;
  const auto count = qFromLittleEndian<qint32>(data.data() + EventFileMagicSize + 1);
  // Checked before anything is added, so a negative or huge count cannot grow the list.
  if (count < 0 || count > MaxEvents)
    return efInvalidFormat;

  const QByteArray records =
      QByteArray::fromRawData(data.data() + EventFileHeaderSize, data.size() - EventFileHeaderSize);
  QDataStream stream(records);
  try {
    for (qint32 i = 0; i < count; ++i) {
      // Added before reading, so a record that fails leaves the events read so far in the list.
      // Suspension is set first because ReadFromStream keeps the runtime state.
      TEvent &event = events.Add(std::make_unique<TEvent>());
      event.SetStartSuspended(true);
      event.ReadFromStream(stream);
    }
  } catch (const ERead &) {
    return efInvalidFormat;
  }
  return efOk;
}

TEventFileResult ReadEventFile(const QString &fileName, TEvents &events, QByteArray *image) {
  const QFileInfo info(fileName);
  if (!info.isFile())
    return efCouldNotOpen;
  // Relative program paths of the rules are meant from the file's folder, wherever the reader
  // was started.
  events.SetProgramFolder(info.absolutePath());
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return efCouldNotOpen;
  const qint64 size = file.size();
  // The size from the file system rejects most files before any read; the read loop below catches
  // files that changed since.
  if (size < EventFileHeaderSize || size > EventFileMaxSize)
    return efInvalidFormat;
  // One byte more than allowed shows a file that grew after its size was taken.
  QByteArray data(EventFileMaxSize + 1, Qt::Uninitialized);
  qint64 total = 0;
  // For example, a 100-byte file reads 100 bytes and then 0, ending with total 100. A file grown
  // past the limit fills all EventFileMaxSize + 1 bytes, and ParseEventFile rejects it.
  while (total < data.size()) {
    const qint64 got = file.read(data.data() + total, data.size() - total);
    if (got < 0)
      return efCouldNotOpen;
    if (got == 0)
      break;
    total += got;
  }
  data.truncate(total);
  const TEventFileResult result = ParseEventFile(data, events);
  // The bytes are handed back even when parsing failed.
  if (image)
    *image = std::move(data);
  return result;
}

QByteArray BuildEventFile(const TEvents &events) {
  QByteArray image;
  image.append(EventFileMagic, EventFileMagicSize);
  image.append(static_cast<char>(EventFileVersion));
  char count[4];
  // Written as a little-endian 32-bit count to match what ParseEventFile reads.
  qToLittleEndian<qint32>(events.Count(), count);
  image.append(count, sizeof count);
  // Append mode puts the records after the header already in the array.
  QDataStream stream(&image, QIODevice::WriteOnly | QIODevice::Append);
  for (int i = 0; i < events.Count(); ++i)
    events[i].WriteToStream(stream);
  return image;
}

void WriteEventFile(const QString &fileName, const TEvents &events, QByteArray *image) {
  QByteArray built;
  try {
    built = BuildEventFile(events);
  } catch (const ERead &error) {
    // An unstorable text raises ERead while building, before the file is touched; it is reported
    // as a failed save of this file.
    throw ECouldNotSaveFile(fileName, error.Message());
  }
  SaveFileAtomically(fileName, built);
  // The image is set only when SaveFileAtomically returned without raising.
  if (image)
    *image = std::move(built);
}

QString EventFileOpenErrorText(TEventFileResult result, const QString &fileName) {
  const QString name = VisibleControlCharacters(ExtractFileName(fileName));
  switch (result) {
  // efOk has no message and falls through to the empty string.
  case efOk: break;
  case efCouldNotOpen:
    return QStringLiteral("Die Datei ") + name + QStringLiteral(" konnte nicht geöffnet werden.");
  case efInvalidFormat:
    return QStringLiteral("Die Datei ") + name +
           QStringLiteral(" hat ein ungültiges Format und kann nicht geöffnet werden.");
  case efLaterVersion:
    return QStringLiteral("Die Datei ") + name +
           QStringLiteral(" wurde mit einer höheren Version von Klimo Zazaver erzeugt und kann "
                          "nicht geöffnet werden.");
  }
  return {};
}
