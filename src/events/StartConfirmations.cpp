#include "events/StartConfirmations.h"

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

QString StartsQuestionText(const QString &fileName, const TEvents &events) {
  QString text = QStringLiteral("Die Ereignisse der Datei ") + ExtractFileName(fileName) +
                 QStringLiteral(" starten Anwendungen:\n");
  for (int i = 0; i < events.Count(); ++i) {
    const TKlimoZazaverEvent &event = events[i];
    if (!event.HasSuspendedStart())
      continue;
    text += QStringLiteral("\n\"") + event.Name() + QStringLiteral("\": ") + event.Application();
    text += event.Parameters().isEmpty()
                ? QStringLiteral(" (ohne Parameter)")
                : QStringLiteral(" mit den Parametern ") + event.Parameters();
  }
  text += QStringLiteral("\n\nSollen diese Anwendungen gestartet werden, wenn ihre Ereignisse "
                         "ausgelöst werden? Bei \"Nein\" wird die Datei geöffnet, aber keine "
                         "dieser Anwendungen gestartet.");
  return text;
}

QString StartsSuspendedText(const QString &fileName) {
  return QStringLiteral("Die Datei ") + ExtractFileName(fileName) +
         QStringLiteral(" enthält nicht bestätigte Anwendungsstarts. Sie werden nicht "
                        "ausgeführt, bis die Datei in Klimo Zazaver geöffnet und bestätigt wird.");
}

QString AcceptConfirmedStarts(TEvents &events, QByteArrayView image, const QString &fileName,
                              bool allowUnconfirmed, const TStartConfirmations &confirmations) {
  if (!HasSuspendedStarts(events) || confirmations.IsConfirmed(image)) {
    AcceptStarts(events);
    return {};
  }
  const QString name = ExtractFileName(fileName);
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
