#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// The program's standard message box, titled "Klimo Zazaver", shown modally. Returns the button
// pressed. Without a default button Qt picks one (Yes before No).
QMessageBox::StandardButton
ShowMessageDialog(QWidget *parent, const QString &text, TMsgDlgType type,
                  QMessageBox::StandardButtons buttons,
                  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Tests answer message boxes without a user: while a handler is installed it is called instead of
// showing the box. Pass nullptr to remove it.
using TMessageDialogHandler = std::function<QMessageBox::StandardButton(
    const QString &text, TMsgDlgType type, QMessageBox::StandardButtons buttons)>;
void SetMessageDialogHandler(TMessageDialogHandler handler);
