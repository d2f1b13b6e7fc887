#pragma once

#include "app_base_ui/MessageDialog.h"
#include "common/TestEventLoop.h"
#include "events/EventDocument.h"
#include "events_ui/EventPage.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

// The main window's side of the page and the document, recording what it is told.
class TRecordingWindow : public TEventDocumentView, public TEventPageHost {
public:
  QStringList Errors;
  QList<bool> ModalStates;
  int StatusBarUpdates = 0;
  int FileMenuUpdates = 0;

  TAnswer AskYesNoCancel(const QString &) override { return anNo; }
  void ShowError(const QString &text) override { Errors << text; }
  // The file the next save-as dialog chooses (none: cancelled).
  std::optional<QString> ChosenFile;
  // The page's rebuild after a new or opened file.
  std::function<void()> OnEventsReplaced;

  std::optional<QString> ChooseFileName(const TFileDialogRequest &) override { return ChosenFile; }
  void EventsReplaced() override {
    if (OnEventsReplaced)
      OnEventsReplaced();
  }
  void UpdateStatusBar() override { ++StatusBarUpdates; }
  void UpdateFileMenu() override { ++FileMenuUpdates; }
  void SetModalState(bool modal) override { ModalStates << modal; }
};

// Answers the modal dialogs the code under test opens, one step per dialog in the order they
// appear. A dialog without a step is recorded and rejected, so a test never hangs on it.
class TDialogScript {
public:
  using TStep = std::function<void(QDialog &)>;

  TDialogScript() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }

  std::deque<TStep> Steps;
  // The window titles of every dialog seen.
  QStringList Seen;

private:
  void Poll() {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog || dialog == FLast || !dialog->isVisible())
      return;
    FLast = dialog;
    Seen << dialog->windowTitle();
    if (Steps.empty()) {
      dialog->reject();
      return;
    }
    const TStep step = Steps.front();
    Steps.pop_front();
    step(*dialog);
  }

  QTimer FTimer;
  QPointer<QDialog> FLast;
};

// Message boxes of the dialogs (ShowMessageDialog) are recorded and answered with OK.
class TMessageRecorder {
public:
  TMessageRecorder() {
    SetMessageDialogHandler([this](const QString &text, TMsgDlgType, QMessageBox::StandardButtons) {
      Messages << text;
      return QMessageBox::Ok;
    });
  }
  ~TMessageRecorder() { SetMessageDialogHandler(nullptr); }
  TMessageRecorder(const TMessageRecorder &) = delete;
  TMessageRecorder &operator=(const TMessageRecorder &) = delete;

  QStringList Messages;
};
