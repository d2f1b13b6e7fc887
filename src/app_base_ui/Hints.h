#pragma once

#include <QString>

class QAction;
class QWidget;

// A hint is "short|long": the short part is the tooltip, the long part goes to the status bar.
// A hint without "|" is both.
QString ShortHint(const QString &hint);
QString LongHint(const QString &hint);
void SetHint(QWidget *widget, const QString &hint);
void SetHint(QAction *action, const QString &hint);

// Qt hands the status tip of a control up to the control's window and no further, and a dialog
// has no status bar. Installed on a dialog, this passes the status tips of its controls on to the
// window that owns it, whose status bar shows them as it shows those of its own controls, and
// clears the owner's tip when the dialog hides (the pointer leaves no control on the way out of a
// dialog that closes under it). Without an owner the tips go nowhere, as before.
void ForwardStatusTips(QWidget *dialog);
