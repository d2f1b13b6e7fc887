#pragma once

#include "events/EventDocument.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// A standard open or save dialog as the program's commands describe it (title, default suffix,
// filter, proposed name). Returns the chosen path, or nothing when the user cancelled. Save
// dialogs ask before replacing a file; open dialogs accept existing files only.
std::optional<QString> ShowFileDialog(QWidget *parent, const TEventFileDialog &dialog);

// Tests choose files without a user: while a handler is installed it answers instead.
using TFileDialogHandler = std::function<std::optional<QString>(const TEventFileDialog &)>;
void SetFileDialogHandler(TFileDialogHandler handler);
