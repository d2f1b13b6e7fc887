#include "app_ui/ModalDialogCloser.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

TModalDialogCloser::TModalDialogCloser(QObject *parent) : QObject(parent) {
  // Often enough that no one notices a dialog that opens after the request, seldom enough to
  // cost nothing.
  FTimer.setInterval(20);
  connect(&FTimer, &QTimer::timeout, this, &TModalDialogCloser::CloseModalDialogs);
}

void TModalDialogCloser::Start() {
  FTimer.start();
  CloseModalDialogs();
}

void TModalDialogCloser::Stop() { FTimer.stop(); }

void TModalDialogCloser::CloseModalDialogs() {
  // A dialog that refuses to close stays the active one; the loop then ends instead of spinning.
  QWidget *closed = nullptr;
  while (QWidget *modal = QApplication::activeModalWidget()) {
    if (modal == closed)
      return;
    closed = modal;
    if (auto *dialog = qobject_cast<QDialog *>(modal))
      dialog->reject();
    else
      modal->close();
  }
}
