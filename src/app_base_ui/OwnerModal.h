#pragma once

class QDialog;

// The program's dialogs block the window that owns them (the main window), not every window of
// the program.
//
// Help is a top-level window of its own, and F1 or "Hilfe" in a dialog opens it while the dialog
// stays open. An application-modal dialog blocks that window too: the user could neither scroll
// it, nor follow its links, nor close it, nor bring it forward with F1 again until the dialog was
// closed. Qt::WindowModal blocks only the dialog's owner and the owner's own ancestors, and
// QDialog::exec() keeps a modality set beforehand (it makes only a non-modal dialog
// application-modal), so the caller still waits in exec() for the result as before.
//
// The other way round does not work: a help window with a modality of its own, shown after the
// dialog, would block the dialog under it instead (Qt blocks every window below the newest modal
// one), and a help window owned by the dialog would close with it. What else the main window
// offers besides its own window, the tray icon and its menu, refuses clicks while the main window
// is in its modal state. A dialog without an owner is application-modal, as Qt treats a
// window-modal dialog without a parent.
void MakeOwnerModal(QDialog *dialog);
