#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// The program's standard message box, titled "Klimo Zazaver", shown modally. Returns the button
// pressed. Without a default button Qt picks one (Yes before No). The text is always plain text:
// it often names a file or a rule, and markup or a link in such a name must show as it is written.
QMessageBox::StandardButton
ShowMessageDialog(QWidget *parent, const QString &text, TMsgDlgType type,
                  QMessageBox::StandardButtons buttons,
                  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A warning question about a list that may be long (the program starts of an event file):
// titled "Klimo Zazaver", the intro, the lines in a read-only box, one line each, then the
// question, with the buttons "Ja" and "Nein", "Nein" the default. All of it is plain text. The
// dialog fits on the screen of its parent; a long list scrolls inside its box and the buttons
// stay in view. Returns Yes or No (also when the dialog is closed).
QMessageBox::StandardButton ShowListQuestion(QWidget *parent, const QString &intro,
                                             const QStringList &lines, const QString &question);
// The whole text of such a question as one text: the intro, an empty line, the lines, an empty
// line, the question. A test's handler receives this.
QString ListQuestionText(const QString &intro, const QStringList &lines, const QString &question);

// Tests answer message boxes without a user: while a handler is installed it is called instead of
// showing the box, for a list question with its whole text, mtWarning and Yes | No. Pass nullptr
// to remove it.
using TMessageDialogHandler = std::function<QMessageBox::StandardButton(
    const QString &text, TMsgDlgType type, QMessageBox::StandardButtons buttons)>;
void SetMessageDialogHandler(TMessageDialogHandler handler);
