/*
 * Finds the program's HTML help file among a list of candidates and has a replaceable viewer show
 * one section of it by context id. ShowTopic checks in order that a viewer is set, that a
 * candidate file exists and that the file holds the section's anchor, and only then calls the
 * viewer. One process-wide instance is created lazily by HTMLHelp and destroyed by FreeHTMLHelp.
 * The viewer's windows are closed whenever the viewer is replaced or the object is destroyed.
 */
#include "app/HTMLHelp.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <utility>

#ifndef KZ_HELP_DATA_DIR
// Empty unless the build defines it, which leaves the data-folder candidate out of
// DefaultHelpFiles.
#define KZ_HELP_DATA_DIR ""
#endif
#ifndef KZ_HELP_RELATIVE_DIR
#define KZ_HELP_RELATIVE_DIR ""
#endif

THTMLHelp::THTMLHelp(QStringList helpFiles) : FHelpFiles(std::move(helpFiles)) {}

THTMLHelp::~THTMLHelp() {
  if (FViewer)
    FViewer->CloseAll();
}

QStringList THTMLHelp::DefaultHelpFiles() {
  QStringList files;
  const QString program = QCoreApplication::applicationFilePath();
  if (!program.isEmpty())
    files << program + QStringLiteral(".html");
  const QString relativeDir = QString::fromUtf8(KZ_HELP_RELATIVE_DIR);
  // The relative folder is resolved against the executable's folder, and absoluteFilePath turns
  // the result into one absolute path.
  if (!program.isEmpty() && !relativeDir.isEmpty())
    files << QFileInfo(QCoreApplication::applicationDirPath() + u'/' + relativeDir +
                       QStringLiteral("/klimo-zazaver.html"))
                 .absoluteFilePath();
  const QString dataDir = QString::fromUtf8(KZ_HELP_DATA_DIR);
  if (!dataDir.isEmpty())
    files << dataDir + QStringLiteral("/klimo-zazaver.html");
  return files;
}

// For example, 1006 gives "hilfe-1006".
QString THTMLHelp::TopicAnchor(int contextId) {
  return QStringLiteral("hilfe-") + QString::number(contextId);
}

QString THTMLHelp::HelpFile() const {
  for (const QString &file : FHelpFiles)
    if (QFileInfo(file).isFile())
      return file;
  // With no candidates at all, value(0) gives an empty string, which HelpFileExists treats as
  // missing.
  return FHelpFiles.value(0);
}

bool THTMLHelp::HelpFileExists() const {
  const QString file = HelpFile();
  return !file.isEmpty() && QFileInfo(file).isFile();
}

bool THTMLHelp::HasTopic(int contextId) const {
  QFile file(HelpFile());
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray anchor = TopicAnchor(contextId).toUtf8();
  const QByteArray html = file.readAll();
  // This is a plain byte search over the whole file for a name or id attribute with exactly this
  // value in double quotes. The closing quote is part of the pattern, so "hilfe-10" does not match
  // "hilfe-100".
  return html.contains("name=\"" + anchor + '"') || html.contains("id=\"" + anchor + '"');
}

void THTMLHelp::ShowTopic(int contextId) {
  if (!Available())
    throw ENotAvailable();
  if (!HelpFileExists())
    throw EFileNotFound();
  // FViewer is not null here, because Available was checked first.
  if (!HasTopic(contextId) || !FViewer->ShowTopic(HelpFile(), TopicAnchor(contextId)))
    throw ECommandFailed();
}

void THTMLHelp::CloseAll() {
  if (!Available())
    throw ENotAvailable();
  FViewer->CloseAll();
}

void THTMLHelp::SetViewer(std::unique_ptr<THelpViewer> viewer) {
  // The old viewer closes its windows before it is destroyed by the assignment below.
  if (FViewer)
    FViewer->CloseAll();
  FViewer = std::move(viewer);
}

namespace {
std::unique_ptr<THTMLHelp> &HelpInstance() {
  static std::unique_ptr<THTMLHelp> instance;
  return instance;
}
} // namespace

THTMLHelp &HTMLHelp() {
  // After FreeHTMLHelp, the next call creates a fresh instance, which has no viewer until
  // SetViewer is called again.
  if (!HelpInstance())
    HelpInstance() = std::make_unique<THTMLHelp>();
  return *HelpInstance();
}

void FreeHTMLHelp() { HelpInstance().reset(); }
