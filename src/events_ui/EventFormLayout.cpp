/*
 * Geometry helpers for the event dialogs: placing controls on their grid without clipping
 * captions, finding where a group box's content starts, fixing a dialog's size and flags, and
 * centring it on its owner's screen.
 */
#include "events_ui/EventFormLayout.h"

#include <QDialog>
#include <QGroupBox>
#include <QScreen>

#include <algorithm>

QRect PlaceControl(QWidget *control, int left, int top, int width, int height) {
  const QSize hint = control->sizeHint();
  const QRect rect(left, top, std::max(width, hint.width()), std::max(height, hint.height()));
  control->setGeometry(rect);
  return rect;
}

QRect PlaceFixedWidth(QWidget *control, int left, int top, int width, int height) {
  const QRect rect(left, top, width, std::max(height, control->sizeHint().height()));
  control->setGeometry(rect);
  return rect;
}

int GroupContentTop(const QGroupBox *group) {
  // With a 12-pixel font this gives max(20, 18) = 20; a 16-pixel font pushes the content down to
  // 22.
  return std::max(20, group->fontMetrics().height() + 6);
}

void MakeFixedDialog(QDialog *dialog, int clientWidth, int clientHeight) {
  const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                Qt::MSWindowsFixedSizeDialogHint;
  // New flags hide a shown window; a dialog that only changes its size stays in view.
  if (dialog->windowFlags() != flags)
    dialog->setWindowFlags(flags);
  dialog->setFixedSize(clientWidth, clientHeight);
}

void CentreOnOwnerScreen(QDialog *dialog) {
  const QWidget *owner = dialog->parentWidget();
  // Without an owner the dialog's own screen is used; with no screen at all the dialog is left
  // where it is.
  QScreen *screen = owner ? owner->screen() : dialog->screen();
  if (!screen)
    return;
  QRect frame = dialog->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  dialog->move(frame.topLeft());
}
