#include "events/StartConfirmations.h"

#include "events/ProgramStart.h"
#include "support/StringUtils.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <utility>

namespace {
// Organisation and application of the configuration, the same for the program and klimoctl.
const QString ConfigName = QStringLiteral("Klimo Zazaver");
const QString ConfirmedKey = QStringLiteral("EventFiles/ConfirmedApplicationStarts");
} // namespace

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
  const QSettings settings(FSettingsFile, QSettings::IniFormat);
  return settings.value(ConfirmedKey).toStringList().contains(ContentHash(image));
}

bool TStartConfirmations::Confirm(QByteArrayView image) {
  QSettings settings(FSettingsFile, QSettings::IniFormat);
  QStringList confirmed = settings.value(ConfirmedKey).toStringList();
  const QString hash = ContentHash(image);
  // The newest at the end, so the oldest go first when the list is full.
  confirmed.removeAll(hash);
  confirmed.append(hash);
  while (confirmed.size() > FMaxConfirmations)
    confirmed.removeFirst();
  settings.setValue(ConfirmedKey, confirmed);
  settings.sync();
  return settings.status() == QSettings::NoError;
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
    const TKlimoZazaverEvent &event = events[i];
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
