#pragma once

#include "events/EventFile.h"
#include "events/EventProperties.h"
#include "events/Events.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What the standard file dialog of a document command shows.
struct TEventFileDialog {
  enum TKind {
    // Folder and file must exist.
    fdOpen,
    // The folder must exist; replacing an existing file is asked first.
    fdSave,
  };
  TKind Kind = fdOpen;
  QString Title;
  QString DefaultSuffix;
  // In Qt's form: "Name (*.x);;Other (*)".
  QString Filter;
  // The proposed file (save only).
  QString FileName;
};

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
  virtual std::optional<QString> ChooseFileName(const TEventFileDialog &dialog) = 0;

  // The title shows the file-name part of EventFileName.
  virtual void UpdateCaption() {}
  // The status bar shows Modified.
  virtual void UpdateStatusBar() {}
  // The save command is enabled exactly while Modified holds.
  virtual void UpdateFileMenu() {}
  // The whole content of Events was replaced (new or opened file): rebuild the event list page
  // and its commands. The events the page showed are already freed; do not touch them.
  virtual void EventsReplaced() {}
};

// The open event file: the events, the file name and whether they differ from the file, with
// the file commands of the main window. Main thread only.
class TEventDocument {
public:
  // Starts untitled and unmodified with no events.
  explicit TEventDocument(TEventDocumentView &view);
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
  // for the result and leaves events, name and flags as they were. Returns the result, or
  // nothing when the user cancelled the question to save.
  std::optional<TEventFileResult> OpenEventFile(const QString &fileName);
  // True when the file was written.
  bool SaveEventFile();
  bool SaveEventFileAs();

  // The changes of the event list page. Each marks the events modified and refreshes the file
  // menu and the status bar; the page updates its own items.
  // Appends a rule made by the new-event command (raises ETooManyEvents when the list is full).
  TKlimoZazaverEvent &AddEvent(std::unique_ptr<TKlimoZazaverEvent> event);
  // New settings for a rule of the list; its quantity and runtime state stay.
  void ChangeEvent(TKlimoZazaverEvent &event, const TEventProperties &properties);
  // Removes and frees the rules; returns how many were in the list. Nothing is marked when none
  // was removed.
  int DeleteEvents(const std::vector<const TKlimoZazaverEvent *> &events);
  void RenameEvent(TKlimoZazaverEvent &event, const QString &name);

  static TEventFileDialog OpenDialog();
  TEventFileDialog SaveDialog() const;

private:
  void EventsChanged();

  TEventDocumentView &FView;
  TEvents FEvents;
  QString FEventFileName;
  bool FUntitled = true;
  bool FModified = false;
};
