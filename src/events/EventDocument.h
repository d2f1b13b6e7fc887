#pragma once

#include "events/EventFile.h"
#include "events/EventProperties.h"
#include "events/Events.h"
#include "events/StartConfirmations.h"
#include "support/FileDialogRequest.h"
#include "support/LogColor.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The user side of the event document: the main window (message boxes, file dialogs, its title,
// status bar, file menu and event list page), a command-line tool, or a test. The dialogs are
// modal; whoever shows them puts the window into its modal state around them. Every call comes
// on the main thread at the moment its name says.
class TEventDocumentView {
public:
  enum TAnswer { anYes, anNo, anCancel };

  virtual ~TEventDocumentView() = default;

  // A confirmation box titled "Klimo Zazaver" with Yes, No and Cancel; closing it is Cancel.
  virtual TAnswer AskYesNoCancel(const QString &text) = 0;
  // An error box titled "Klimo Zazaver" with one OK button.
  virtual void ShowError(const QString &text) = 0;
  // The chosen file, or nothing when the user cancelled.
  virtual std::optional<QString> ChooseFileName(const TFileDialogRequest &dialog) = 0;

  // The title shows the file-name part of EventFileName.
  virtual void UpdateCaption() {}
  // The status bar shows Modified.
  virtual void UpdateStatusBar() {}
  // The save command is enabled exactly while Modified holds.
  virtual void UpdateFileMenu() {}
  // The whole content of Events was replaced (new or opened file): rebuild the event list page
  // and its commands. The events the page showed are already freed; do not touch them.
  virtual void EventsReplaced() {}

  // Whether a question can be asked now. False while the window is hidden (a start with
  // /hidden): nobody would see the box, and the start must not wait on it.
  virtual bool CanAsk() const { return true; }
  // The question about a file's program starts, titled "Klimo Zazaver", with Yes and No, No the
  // default; closing it is No. Its list of starts may be long: it scrolls in a box that fits on
  // the screen. Everything in it is shown as plain text.
  virtual TAnswer AskStarts(const TStartsQuestion & /*question*/) { return anNo; }
  // One line of the message log.
  virtual void Log(TColor /*color*/, const QString & /*text*/) {}
};

// The open event file: the events, the file name and whether they differ from the file, with
// the file commands of the main window. Main thread only.
//
// A rule file can start any program with any arguments, so the document starts programs only
// from rules the user accepted. Every event read from a file comes with its start suspended
// (TEvent::StartSuspended). Opening lifts that for the whole file when the file's
// content was confirmed before; otherwise, if the file has application starts, it asks once
// (AskStarts, listing each start): "Ja" confirms the content for good, "Nein" opens it with the
// starts suspended. When nobody can be asked (CanAsk false) the starts stay suspended and a red
// line says so. Saving a file confirms its new content, unless some start is still suspended.
// Rules created or edited by the user are accepted: see AcceptEvent.
//
// A rule's relative program path is taken from the folder of the event file (the events'
// ProgramFolder follows EventFileName, the untitled name included), and a confirmation covers
// the programs it resolves to (StartConfirmationSubject).
class TEventDocument {
public:
  // Starts untitled and unmodified with no events. Confirmations of application starts are
  // kept in the given place (by default the user's configuration).
  explicit TEventDocument(TEventDocumentView &view,
                          TStartConfirmations confirmations = TStartConfirmations());
  TEventDocument(const TEventDocument &) = delete;
  TEventDocument &operator=(const TEventDocument &) = delete;

  TEvents &Events() { return FEvents; }
  const TEvents &Events() const { return FEvents; }
  const QString &EventFileName() const { return FEventFileName; }
  // True while EventFileName is the proposed name and nothing was opened or saved under it.
  bool Untitled() const { return FUntitled; }
  bool Modified() const { return FModified; }
  // For the commands that change events (new, properties, delete, rename); they run the
  // refreshes they need themselves.
  void SetModified(bool value) { FModified = value; }
  // The user created this event or confirmed its settings in the properties dialog, where its
  // program and parameters were in view: its application start is no longer suspended. The
  // new-event and properties commands call it after the dialog was confirmed with OK (an event
  // made anew starts accepted anyway); renaming in place does not, because it does not show the
  // program. The next save then confirms the file, once no start is suspended any more.
  static void AcceptEvent(TEvent &event) { event.SetStartSuspended(false); }
  // Whether some event's application start is suspended (see above).
  bool HasSuspendedStarts() const { return ::HasSuspendedStarts(FEvents); }

  // The documents folder + "/Unbekannt.kme".
  static QString UntitledEventFileName();
  // EventFileName := the untitled name, Untitled := true, title refreshed.
  void ResetEventFileName();

  // Asks to save changes; false when the user cancelled (or the save failed), and the caller
  // must abandon what it was about to do.
  bool QuerySaveEvents();
  void NewEventFile();
  void OpenEventFileDialog();
  // Replaces the events by the file's when it reads without error; otherwise shows the message
  // for the result and leaves events, name and flags as they were. A file that reads and has
  // unconfirmed application starts is asked about first (see above). Returns the result, or
  // nothing when the user cancelled the question to save.
  std::optional<TEventFileResult> OpenEventFile(const QString &fileName);
  // True when the file was written; a failure shows the message with the system's reason and
  // leaves the file and Modified as they were. The written content is confirmed when it has
  // application starts and none is suspended.
  bool SaveEventFile();
  bool SaveEventFileAs();

  // The changes of the event list page. Each marks the events modified and refreshes the file
  // menu and the status bar; the page updates its own items.
  // Appends a rule made by the new-event command (raises ETooManyEvents when the list is full).
  TEvent &AddEvent(std::unique_ptr<TEvent> event);
  // New settings for a rule of the list; its quantity and runtime state stay.
  void ChangeEvent(TEvent &event, const TEventProperties &properties);
  // Removes and frees the rules; returns how many were in the list. Nothing is marked when none
  // was removed.
  int DeleteEvents(const std::vector<const TEvent *> &events);
  void RenameEvent(TEvent &event, const QString &name);

  static TFileDialogRequest OpenDialog();
  TFileDialogRequest SaveDialog() const;

private:
  void EventsChanged();
  // EventFileName := FileName, and the events take their relative program paths from its folder.
  void SetEventFileName(const QString &fileName);
  // Accepts the starts of freshly read events when their content is confirmed or the user
  // confirms it now; otherwise they stay suspended.
  void DecideStarts(const QString &fileName, QByteArrayView image, TEvents &events);
  // Remembers the content as confirmed; when the configuration does not take it, the user is
  // told that the confirmation holds only until the program ends.
  void ConfirmStarts(QByteArrayView image);

  TEventDocumentView &FView;
  TStartConfirmations FConfirmations;
  TEvents FEvents;
  QString FEventFileName;
  bool FUntitled = true;
  bool FModified = false;
};
