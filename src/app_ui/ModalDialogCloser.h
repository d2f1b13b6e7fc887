#pragma once

#include <QObject>
#include <QTimer>

// While started, closes every modal dialog as its Escape key would (a question is answered "no",
// an error box acknowledged), innermost first, and each one that opens later as soon as its event
// loop runs. The program starts it when it is told to quit while its start still shows dialogs
// (the question about a file's program starts, a failed connect), so that the start runs through
// without waiting for anyone and the program can then end in order.
class TModalDialogCloser : public QObject {
  Q_OBJECT
public:
  explicit TModalDialogCloser(QObject *parent = nullptr);

  void Start();
  void Stop();
  bool Active() const { return FTimer.isActive(); }

private:
  void CloseModalDialogs();

  QTimer FTimer;
};
