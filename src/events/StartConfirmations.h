#pragma once

#include "events/Events.h"
#include "support/SaveFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>

// The event files whose application starts the user confirmed. A confirmation belongs to the
// file's content (its SHA-256), not to its name, so a file changed afterwards, by anyone, counts
// as unconfirmed again. The confirmations live in the user's configuration, which the program
// and klimoctl share (klimoctl only reads them); one the configuration did not take is kept in
// this object instead, so it still holds until the program ends. Main thread only. Should two
// windows confirm at the very same moment, one confirmation may be lost; its file is then only
// asked about again.
class TStartConfirmations {
public:
  // The most contents remembered; beyond it the oldest confirmation is dropped first.
  static constexpr int DefaultMaxConfirmations = 500;

  // The user's configuration (DefaultSettingsFile).
  TStartConfirmations();
  // Another settings file (INI format) or limit, for tests.
  explicit TStartConfirmations(QString settingsFile,
                               int maxConfirmations = DefaultMaxConfirmations);

  // "Klimo Zazaver/Klimo Zazaver.conf" in the user's configuration folder (XDG_CONFIG_HOME,
  // normally ~/.config).
  static QString DefaultSettingsFile();
  // The SHA-256 of a file's content, in hexadecimal.
  static QString ContentHash(QByteArrayView image);

  const QString &SettingsFile() const { return FSettingsFile; }
  bool IsConfirmed(QByteArrayView image) const;
  // Remembers the content as confirmed in the configuration, saved through SaveFileAtomically.
  // When that fails, the file stays as it was, the confirmation is kept in this object only and
  // ECouldNotSaveFile is raised.
  void Confirm(QByteArrayView image);

private:
  void Store(const QString &hash) const;

  QString FSettingsFile;
  int FMaxConfirmations;
  // Confirmed, but not stored.
  QSet<QString> FSessionConfirmed;
};

// The configuration file's text with the list of confirmed contents set to Hashes, in the INI
// form QSettings reads and writes: the entry ConfirmedApplicationStarts of the section
// [EventFiles] is replaced where it stands (added when missing); every other line is kept as it
// is.
QByteArray ReplaceConfirmedStarts(QByteArrayView settings, const QStringList &hashes);

// The message when the configuration did not take a confirmation: it holds until the program
// ends; the error's message gives the reason.
QString ConfirmationNotStoredText(const ECouldNotSaveFile &error);

// Whether some event would start an application and may not (HasSuspendedStart).
bool HasSuspendedStarts(const TEvents &events);
// Whether some event starts an application at all.
bool HasApplicationStarts(const TEvents &events);
// Lifts the suspension of every event's start.
void AcceptStarts(TEvents &events);

// What a confirmation of a file's starts stands for, to be passed to IsConfirmed and Confirm: the
// file's content (Image), and when some rule starts a program by a relative path, also the
// programs those paths resolve to in the events' program folder (ResolvedProgram). The same
// content in another folder would start other programs, so it is asked about anew there; a file
// whose programs are all absolute or bare names is confirmed by its content alone, wherever it
// lies, as before.
QByteArray StartConfirmationSubject(QByteArrayView image, const TEvents &events);

// The question before a file with unconfirmed starts opens. The parts are shown apart: the list
// may be long and scrolls in a box of its own.
struct TStartsQuestion {
  // "Die Ereignisse der Datei NAME starten Anwendungen:"
  QString Intro;
  // Each suspended start, one line each in file order (ProgramStartLine): the rule's name, the
  // program as it will be started and its arguments as the program gets them.
  QStringList Starts;
  // The question itself, with what "Nein" means.
  QString Question;

  // The whole question as one text: the intro, an empty line, the starts one per line, an empty
  // line, the question.
  QString Text() const;
};
TStartsQuestion StartsQuestion(const QString &fileName, const TEvents &events);
QString StartsQuestionText(const QString &fileName, const TEvents &events);
// The red line when a file's starts are suspended without asking (nobody sees the window).
QString StartsSuspendedText(const QString &fileName);

// For a run without a window, which cannot ask (klimoctl watch): accepts the starts of freshly
// read events when the content (image, with the events' programs: StartConfirmationSubject) is
// confirmed or the caller allows unconfirmed starts
// explicitly (allowUnconfirmed); otherwise they stay suspended. Returns the line that tells the
// user what happens to unconfirmed starts, or nothing when there are none.
QString AcceptConfirmedStarts(TEvents &events, QByteArrayView image, const QString &fileName,
                              bool allowUnconfirmed, const TStartConfirmations &confirmations);
