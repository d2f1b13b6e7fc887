#pragma once

#include <QObject>

class QWidget;
class THTMLHelp;

// Shows a help topic and turns every failure into the program's message box ("Klimo Zazaver",
// OK); the program goes on either way. Without a help object the process's one is used.
void ShowHelpTopic(int contextId);
void ShowHelpTopic(int contextId, THTMLHelp &help);

// The help context that F1 on the widget asks for: its own or that of its nearest ancestor that
// has one; 0 when none has.
int FindHelpContext(const QWidget *widget);

// Installed on the application: F1 asks for the help context of the focused widget (or of the
// active window when nothing has the focus). Without a context the key goes on as usual.
class THelpKeyFilter final : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};
