#pragma once

#include <QRect>

class QDialog;
class QGroupBox;
class QWidget;

// The event dialogs place their controls on a pixel grid drawn for a small classic font. A
// control never gets less than its grid size, but a caption that needs more room with the
// running font makes its control grow, so nothing is clipped; the controls after it move on.

// Sets the geometry: the given size, grown to the control's size hint where that is larger.
// Returns the geometry set.
QRect PlaceControl(QWidget *control, int left, int top, int width, int height);
// The same with the width left as given (edits whose width the grid fixes).
QRect PlaceFixedWidth(QWidget *control, int left, int top, int width, int height);

// Where the first control inside a group box starts: 20 below its top, or below the caption
// when the font needs more.
int GroupContentTop(const QGroupBox *group);

// Fixed-size dialog without minimise and maximise buttons.
void MakeFixedDialog(QDialog *dialog, int clientWidth, int clientHeight);
// Centres the dialog on the screen that shows its owner (the main window).
void CentreOnOwnerScreen(QDialog *dialog);
