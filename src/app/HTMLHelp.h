#pragma once

#include "support/Exceptions.h"

#include <QString>
#include <QStringList>

#include <memory>

KZ_BASE_EXCEPTION(EHTMLHelp, EKlimoZazaver)
KZ_EXCEPTION(ENotAvailable, EHTMLHelp, "HTML Help ist nicht verfügbar.")
KZ_EXCEPTION(EFileNotFound, EHTMLHelp, "Die Hilfedatei wurde nicht gefunden.")
KZ_EXCEPTION(ECommandFailed, EHTMLHelp, "Ein Befehl an HTML Help ist fehlgeschlagen.")

// The window that shows help pages. The window program provides one; without it help cannot be
// shown.
class THelpViewer {
public:
  virtual ~THelpViewer() = default;
  // Shows the section Anchor of the HTML file in front of the other windows; false when it could
  // not.
  virtual bool ShowTopic(const QString &fileName, const QString &anchor) = 0;
  virtual void CloseAll() = 0;
};

// The program's help: one HTML file with one section per context id (anchor "hilfe-" + id).
class THTMLHelp {
public:
  // The help files to look for, in this order; the first one that exists is used.
  explicit THTMLHelp(QStringList helpFiles = DefaultHelpFiles());
  // Closes the viewer's windows.
  ~THTMLHelp();
  THTMLHelp(const THTMLHelp &) = delete;
  THTMLHelp &operator=(const THTMLHelp &) = delete;

  // The executable's path + ".html" (built beside it), then the installed copy under the data
  // folder.
  static QStringList DefaultHelpFiles();
  static QString TopicAnchor(int contextId);

  // The first of the help files that exists, or the first one when none does.
  QString HelpFile() const;
  bool Available() const { return static_cast<bool>(FViewer); }
  bool HelpFileExists() const;
  // The help file holds the section of the context id.
  bool HasTopic(int contextId) const;

  // Raises ENotAvailable without a viewer, EFileNotFound without the file, ECommandFailed when the
  // file has no section for the id or the viewer fails.
  void ShowTopic(int contextId);
  // Raises ENotAvailable without a viewer.
  void CloseAll();

  void SetViewer(std::unique_ptr<THelpViewer> viewer);

private:
  QStringList FHelpFiles;
  std::unique_ptr<THelpViewer> FViewer;
};

// The process's help, made on first use; FreeHTMLHelp closes its windows and frees it (the window
// program does so before its application object ends).
THTMLHelp &HTMLHelp();
void FreeHTMLHelp();
