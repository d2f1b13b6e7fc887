#pragma once

#include <QString>

#include <functional>
#include <optional>

class QFileInfo;
class QWidget;

// The open dialog of "Durchsuchen...": titled "Anwendung auswählen", starting at the proposed
// file, offering executable files first and all files second; the chosen file must exist.
// Returns the chosen path, or nothing when the user cancelled.
std::optional<QString> ChooseApplicationFile(QWidget *parent, const QString &proposedFile);

// Whether the dialog lists an entry: folders always, files only when executable unless all
// files are asked for.
bool ListedAsApplication(const QFileInfo &info, bool allFiles);

// Tests choose without a user: while a handler is installed it answers instead (it gets the
// proposed file).
using TApplicationFileDialogHandler = std::function<std::optional<QString>(const QString &)>;
void SetApplicationFileDialogHandler(TApplicationFileDialogHandler handler);
