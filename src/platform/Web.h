#pragma once

#include "support/Exceptions.h"

#include <QString>
#include <QStringList>

// Opening a web address in the user's browser and a prepared message in the user's e-mail
// program. The desktop's associations decide which programs these are (xdg-mime); nothing
// here shows a message, every failure is one of the exceptions below.

KZ_BASE_EXCEPTION(EWeb, EKlimoZazaver)

// No program is associated with files of the extension (or the associated one is missing).
class EAssociatedExecutableNotFound : public EWeb {
public:
  explicit EAssociatedExecutableNotFound(const QString &extension);
};

KZ_BASE_EXCEPTION(ELaunchURL, EWeb)
KZ_EXCEPTION(ENoBrowserFound, ELaunchURL, "Es wurde kein Web-Browser gefunden.")
KZ_EXCEPTION(ECouldNotLaunchBrowser, ELaunchURL, "Der Web-Browser konnte nicht gestartet werden.")

KZ_BASE_EXCEPTION(ELaunchEmail, EWeb)
KZ_EXCEPTION(ENoEmailClientFound, ELaunchEmail, "Es wurde kein Email-Client gefunden.")
KZ_EXCEPTION(ENoToAdressSpecified, ELaunchEmail, "Es wurde keine Email-Adresse angegeben.")
KZ_EXCEPTION(ECouldNotLaunchEmailClient, ELaunchEmail,
             "Der Email-Client konnte nicht gestartet werden.")

// A program and its arguments, ready for the process launcher.
struct TDesktopCommand {
  QString Program;
  QStringList Arguments;
};

// The desktop entry (for example "firefox-esr.desktop") that opens the MIME type, as
// "xdg-mime query default" reports it; empty when none is registered or xdg-mime is missing.
QString DefaultApplication(const QString &mimeType);

// The command of a desktop entry's Exec line opening Target: the line is split as desktop entries
// quote it; %u, %U, %f and %F become Target (Target is appended when the line has none of them),
// %% becomes %, the other field codes are dropped. The program is resolved along PATH to its
// full path. Raises EAssociatedExecutableNotFound (with Extension in the message) when the entry
// cannot be found or read, has no Exec line, or its program does not exist.
TDesktopCommand DesktopEntryCommand(const QString &desktopId, const QString &target,
                                    const QString &extension);

// The full path of the program associated with files of the extension ("htm").
QString FindAssociatedExecutable(const QString &extension);

// Percent-encoding for mailto: URLs: "-", ".", digits, "@" and the ASCII letters stay, every other
// byte of the text's UTF-8 form becomes "%" and two upper-case hexadecimal digits.
QString EncodeURLText(const QString &text);

// "mailto:" + the encoded recipient, then those of CC, BCC, Subject and Body that are not empty,
// in this order, as "?Key=value" for the first and "&Key=value" for the others.
QString MailtoURL(const QString &emailTo, const QString &emailCC, const QString &emailBCC,
                  const QString &emailSubject, const QString &emailBody);

// One argument per item, quoted so that the process launcher's splitting gives them back
// unchanged (blanks and double quotes included).
QString QuoteParameters(const QStringList &arguments);

// Starts the program associated with HTML files with URL, without waiting. Raises
// ENoBrowserFound or ECouldNotLaunchBrowser.
void LaunchURL(const QString &url);

// Opens the mailto: URL of the arguments with xdg-open, without waiting. Raises
// ENoEmailClientFound when no program handles mailto: (checked first), ENoToAdressSpecified for
// an empty recipient and ECouldNotLaunchEmailClient when xdg-open cannot be started.
void LaunchEmail(const QString &emailTo, const QString &emailCC, const QString &emailBCC,
                 const QString &emailSubject, const QString &emailBody);
