#pragma once

#include "support/FileDialogRequest.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

// A standard open or save dialog as the program's commands describe it (title, default suffix,
// filter, proposed name). Returns the chosen path, or nothing when the user cancelled. Save
// dialogs ask before replacing a file; open dialogs accept existing files only.
std::optional<QString> ShowFileDialog(QWidget *parent, const TFileDialogRequest &dialog);

// The dialog ShowFileDialog runs, for tests that drive it themselves. A save dialog refuses a
// name in a folder that does not exist (a warning box, and the dialog stays open).
std::unique_ptr<QFileDialog> CreateFileDialog(QWidget *parent, const TFileDialogRequest &dialog);
// The warning for a file name whose folder does not exist; nothing when it does.
std::optional<QString> MissingSaveFolderText(const QString &fileName);

// Tests choose files without a user: while a handler is installed it answers instead.
using TFileDialogHandler = std::function<std::optional<QString>(const TFileDialogRequest &)>;
void SetFileDialogHandler(TFileDialogHandler handler);
