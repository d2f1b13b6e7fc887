#include "events/StartConfirmations.h"

#include "events/ProgramStart.h"
#include "support/StringUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <optional>
#include <utility>

namespace {
// Organisation and application of the configuration, the same for the program and klimoctl.
const QString ConfigName = QStringLiteral("Klimo Zazaver");
// The entry as QSettings names it: the key in the section [EventFiles].
const QString ConfirmedSection = QStringLiteral("EventFiles");
const QString ConfirmedName = QStringLiteral("ConfirmedApplicationStarts");
// The configuration holds a few kilobytes; a bigger one is not read into memory to be rewritten.
constexpr qint64 MaxSettingsFileSize = qint64{1024} * 1024;

// The file's content; nothing, with the reason, when it exists but cannot be read. A missing
// file is an empty one.
std::optional<QByteArray> ReadSettingsFile(const QString &settingsFile, QString &reason) {
  QFile file(settingsFile);
  if (!file.exists())
    return QByteArray();
  if (!file.open(QIODevice::ReadOnly)) {
    reason = file.errorString();
    return std::nullopt;
  }
  QByteArray content = file.read(MaxSettingsFileSize + 1);
  if (file.error() != QFileDevice::NoError) {
    reason = file.errorString();
    return std::nullopt;
  }
  if (content.size() > MaxSettingsFileSize) {
    reason = QStringLiteral("Die Datei ist größer als 1 MiB");
    return std::nullopt;
  }
  return content;
}

bool IsSectionLine(QByteArrayView trimmed) { return trimmed.startsWith('['); }

bool IsConfirmedEntryLine(QByteArrayView trimmed) {
  const qsizetype equals = trimmed.indexOf('=');
  return equals > 0 && trimmed.first(equals).trimmed() == ConfirmedName.toLatin1();
}

// The hashes stored in the configuration's text. The entry is read as QSettings wrote it, a
// list joined by ", " (one hash alone has no comma). Anything that is no hash (edited by hand,
// or by a hostile program) is dropped, so the entry is always written back as plain
// hexadecimal words. Read here rather than through QSettings, whose cache of the file may
// miss a rewrite within the same millisecond.
QStringList StoredHashes(QByteArrayView settings) {
  static const QRegularExpression Hash(QStringLiteral("^[0-9a-f]{64}$"));
  const QByteArray section = '[' + ConfirmedSection.toLatin1() + ']';
  QByteArray value;
  bool inSection = false;
  bool continuation = false; // the line before ends in "\": this one goes on with its entry
  bool inEntry = false;      // ... and that entry is the list
  for (const QByteArray &line : settings.toByteArray().split('\n')) {
    QByteArray trimmed = line.trimmed();
    const bool isContinuation = continuation;
    continuation = trimmed.endsWith('\\');
    if (continuation)
      trimmed.chop(1);
    if (isContinuation) {
      if (inEntry)
        value += trimmed;
      continue;
    }
    inEntry = inSection && IsConfirmedEntryLine(trimmed);
    if (IsSectionLine(trimmed))
      inSection = trimmed == section;
    else if (inEntry)
      value = trimmed.mid(trimmed.indexOf('=') + 1);
  }
  QStringList hashes;
  for (const QByteArray &item : value.split(',')) {
    const QString hash = QString::fromLatin1(item.trimmed());
    if (Hash.match(hash).hasMatch() && !hashes.contains(hash))
      hashes << hash;
  }
  return hashes;
}

} // namespace

QByteArray ReplaceConfirmedStarts(QByteArrayView settings, const QStringList &hashes) {
  const QByteArray section = '[' + ConfirmedSection.toLatin1() + ']';
  // QSettings writes a string list as its items joined by ", "; hexadecimal needs no quoting.
  const QByteArray entry =
      ConfirmedName.toLatin1() + '=' + hashes.join(QStringLiteral(", ")).toLatin1() + '\n';
  QList<QByteArray> lines = settings.toByteArray().split('\n');
  if (lines.last().isEmpty())
    lines.removeLast(); // what follows the last line end is no line
  QByteArray result;
  bool inSection = false;
  bool written = false;
  bool continuation = false; // the entry before ends in "\" and goes on in this line
  bool dropping = false;     // ... and that entry is the one replaced
  for (const QByteArray &line : lines) {
    const QByteArray trimmed = line.trimmed();
    const bool isContinuation = continuation;
    continuation = trimmed.endsWith('\\');
    if (isContinuation) {
      if (!dropping)
        result += line + '\n';
      continue;
    }
    dropping = false;
    if (IsSectionLine(trimmed)) {
      // A section that lacked the entry gets it at its end.
      if (inSection && !written) {
        result += entry;
        written = true;
      }
      inSection = trimmed == section;
    } else if (inSection && IsConfirmedEntryLine(trimmed)) {
      if (!written)
        result += entry;
      written = true;
      dropping = true;
      continue;
    }
    result += line + '\n';
  }
  if (!written) {
    if (!inSection) {
      if (!result.isEmpty() && !result.endsWith("\n\n"))
        result += '\n';
      result += section + '\n';
    }
    result += entry;
  }
  return result;
}

TStartConfirmations::TStartConfirmations() : TStartConfirmations(DefaultSettingsFile()) {}

TStartConfirmations::TStartConfirmations(QString settingsFile, int maxConfirmations)
    : FSettingsFile(std::move(settingsFile)), FMaxConfirmations(maxConfirmations) {}

QString TStartConfirmations::DefaultSettingsFile() {
  // Not QSettings' own (organisation, application) lookup: klimoctl has another application
  // name, and both must read the same file.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QLatin1Char('/') + ConfigName + QLatin1Char('/') + ConfigName + QStringLiteral(".conf");
}

QString TStartConfirmations::ContentHash(QByteArrayView image) {
  return QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
}

bool TStartConfirmations::IsConfirmed(QByteArrayView image) const {
  const QString hash = ContentHash(image);
  if (FSessionConfirmed.contains(hash))
    return true;
  // A configuration that cannot be read confirms nothing: the user is asked.
  QString reason;
  const std::optional<QByteArray> settings = ReadSettingsFile(FSettingsFile, reason);
  return settings && StoredHashes(*settings).contains(hash);
}

void TStartConfirmations::Confirm(QByteArrayView image) {
  const QString hash = ContentHash(image);
  try {
    Store(hash);
  } catch (const ECouldNotSaveFile &) {
    // The user's answer holds all the same, until the program ends.
    FSessionConfirmed.insert(hash);
    throw;
  }
}

void TStartConfirmations::Store(const QString &hash) const {
  // A file that cannot be read is not rewritten: its other entries would be lost.
  QString reason;
  const std::optional<QByteArray> settings = ReadSettingsFile(FSettingsFile, reason);
  if (!settings)
    throw ECouldNotSaveFile(FSettingsFile, reason);
  QStringList confirmed = StoredHashes(*settings);
  // The newest at the end, so the oldest go first when the list is full.
  confirmed.removeAll(hash);
  confirmed.append(hash);
  while (confirmed.size() > FMaxConfirmations)
    confirmed.removeFirst();
  // Not through QSettings: on a full disk it renames a short file over the configuration.
  QDir().mkpath(QFileInfo(FSettingsFile).absolutePath());
  SaveFileAtomically(FSettingsFile, ReplaceConfirmedStarts(*settings, confirmed));
}

QString ConfirmationNotStoredText(const ECouldNotSaveFile &error) {
  return QStringLiteral("Die Bestätigung der Anwendungsstarts konnte nicht gespeichert werden "
                        "und gilt nur, bis Klimo Zazaver beendet wird. ") +
         error.Message();
}

bool HasSuspendedStarts(const TEvents &events) {
  for (int i = 0; i < events.Count(); ++i)
    if (events[i].HasSuspendedStart())
      return true;
  return false;
}

bool HasApplicationStarts(const TEvents &events) {
  for (int i = 0; i < events.Count(); ++i)
    if (events[i].Actions().Contains(eaStartApplication))
      return true;
  return false;
}

void AcceptStarts(TEvents &events) {
  for (int i = 0; i < events.Count(); ++i)
    events[i].SetStartSuspended(false);
}

QByteArray StartConfirmationSubject(QByteArrayView image, const TEvents &events) {
  QByteArray subject = image.toByteArray();
  bool relative = false;
  for (int i = 0; i < events.Count(); ++i) {
    const TEvent &event = events[i];
    if (!event.Actions().Contains(eaStartApplication) ||
        !IsRelativeProgramPath(event.Application()))
      continue;
    // No other content can give the same bytes: a file that began with this image would hold
    // the same rules, relative paths included, and so get programs appended of its own.
    if (!relative) {
      subject.append('\0');
      subject.append("Programme");
      subject.append('\0');
    }
    relative = true;
    subject.append(ResolvedProgram(event.Application(), events.ProgramFolder()).toUtf8());
    subject.append('\0');
  }
  return subject;
}

QString TStartsQuestion::Text() const {
  return Intro + QStringLiteral("\n\n") + Starts.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
         Question;
}

TStartsQuestion StartsQuestion(const QString &fileName, const TEvents &events) {
  TStartsQuestion question;
  question.Intro = QStringLiteral("Die Ereignisse der Datei ") +
                   VisibleControlCharacters(ExtractFileName(fileName)) +
                   QStringLiteral(" starten Anwendungen:");
  for (int i = 0; i < events.Count(); ++i)
    if (events[i].HasSuspendedStart())
      question.Starts << ProgramStartLine(events[i], events.ProgramFolder());
  question.Question =
      QStringLiteral("Sollen diese Anwendungen gestartet werden, wenn ihre Ereignisse "
                     "ausgelöst werden? Bei \"Nein\" wird die Datei geöffnet, aber keine "
                     "dieser Anwendungen gestartet.");
  return question;
}

QString StartsQuestionText(const QString &fileName, const TEvents &events) {
  return StartsQuestion(fileName, events).Text();
}

QString StartsSuspendedText(const QString &fileName) {
  return QStringLiteral("Die Datei ") + VisibleControlCharacters(ExtractFileName(fileName)) +
         QStringLiteral(" enthält nicht bestätigte Anwendungsstarts. Sie werden nicht "
                        "ausgeführt, bis die Datei in Klimo Zazaver geöffnet und bestätigt wird.");
}

QString AcceptConfirmedStarts(TEvents &events, QByteArrayView image, const QString &fileName,
                              bool allowUnconfirmed, const TStartConfirmations &confirmations) {
  if (!HasSuspendedStarts(events) ||
      confirmations.IsConfirmed(StartConfirmationSubject(image, events))) {
    AcceptStarts(events);
    return {};
  }
  const QString name = VisibleControlCharacters(ExtractFileName(fileName));
  if (allowUnconfirmed) {
    AcceptStarts(events);
    return QStringLiteral("Die Anwendungsstarts der Datei ") + name +
           QStringLiteral(" sind nicht bestätigt und werden wegen --allow-programs ausgeführt.");
  }
  return QStringLiteral("Die Datei ") + name +
         QStringLiteral(" enthält nicht bestätigte Anwendungsstarts; sie werden nicht ausgeführt. "
                        "Bestätigen Sie die Datei in Klimo Zazaver oder erlauben Sie die Starts "
                        "mit --allow-programs.");
}
