/*
 * Carries out the event document's file commands and list edits, keeping the events, the file
 * name, the untitled and modified flags and the view in step. Opening reads into a separate list,
 * so a failed read leaves the shown events as they were. That list replaces the current one only
 * after DecideStarts has settled which starts stay suspended. Saving an untitled document goes
 * through the save-as dialog, and a written file may confirm its bytes. New and open ask through
 * QuerySaveEvents before discarding anything.
 */
#include "events/EventDocument.h"

#include "support/SpecialFolder.h"
#include "support/StringUtils.h"

#include <QFileInfo>

#include <utility>

namespace {
const QString EventFileFilter =
    QStringLiteral("Klimo Zazaver-Ereignisse (*.kme);;Alle Dateien (*)");
const QString EventFileSuffix = QStringLiteral("kme");
} // namespace

TEventDocument::TEventDocument(TEventDocumentView &view, TStartConfirmations confirmations)
    : FView(view), FConfirmations(std::move(confirmations)) {
  // Setting the name here, not only the field, makes the program folder follow the untitled name's
  // folder from the start.
  SetEventFileName(UntitledEventFileName());
}

void TEventDocument::SetEventFileName(const QString &fileName) {
  FEventFileName = fileName;
  // Confirmations cover the programs that relative paths resolve to, so changing the name also
  // changes what a rule would start.
  FEvents.SetProgramFolder(QFileInfo(fileName).absolutePath());
}

QString TEventDocument::UntitledEventFileName() {
  return PersonalFolder() + QStringLiteral("/Unbekannt.kme");
}

void TEventDocument::ResetEventFileName() {
  SetEventFileName(UntitledEventFileName());
  FUntitled = true;
  FView.UpdateCaption();
}

TFileDialogRequest TEventDocument::OpenDialog() {
  return {TFileDialogRequest::fdOpen, QStringLiteral("Ereignisse öffnen"), EventFileSuffix,
          EventFileFilter, QString()};
}

TFileDialogRequest TEventDocument::SaveDialog() const {
  return {TFileDialogRequest::fdSave, QStringLiteral("Ereignisse speichern unter"), EventFileSuffix,
          EventFileFilter, FEventFileName};
}

bool TEventDocument::QuerySaveEvents() {
  if (!FModified)
    return true;
  // Control characters in the name are written out so a file name cannot break the question's
  // text.
  switch (FView.AskYesNoCancel(QStringLiteral("Änderungen in ") +
                               VisibleControlCharacters(ExtractFileName(FEventFileName)) +
                               QStringLiteral(" speichern?"))) {
  // A failed save, or a save-as dialog that was cancelled, returns false, so the caller abandons
  // its command just as on Cancel.
  case TEventDocumentView::anYes: return SaveEventFile();
  case TEventDocumentView::anNo: return true;
  case TEventDocumentView::anCancel: break;
  }
  return false;
}

void TEventDocument::NewEventFile() {
  if (!QuerySaveEvents())
    return;
  // Clearing comes before EventsReplaced, which is told that the old events are already freed.
  FEvents.Clear();
  FView.EventsReplaced();
  ResetEventFileName();
  FModified = false;
  FView.UpdateFileMenu();
  FView.UpdateStatusBar();
}

void TEventDocument::OpenEventFileDialog() {
  if (const auto fileName = FView.ChooseFileName(OpenDialog()))
    OpenEventFile(*fileName);
}

std::optional<TEventFileResult> TEventDocument::OpenEventFile(const QString &fileName) {
  if (!QuerySaveEvents())
    return std::nullopt;
  // Reading into a local list keeps the current events intact on any error. The image keeps the
  // exact bytes read, on which the confirmation subject is built.
  TEvents loaded;
  QByteArray image;
  const TEventFileResult result = ReadEventFile(fileName, loaded, &image);
  if (result != efOk) {
    FView.ShowError(EventFileOpenErrorText(result, fileName));
    return result;
  }
  // Decided on the loaded list, whose program folder ReadEventFile has set to the file's folder,
  // so the subject resolves programs as the opened document will.
  DecideStarts(fileName, image, loaded);
  FEvents.ReplaceEvents(std::move(loaded));
  // Set after the replacement so FEvents takes its program folder from the new file.
  SetEventFileName(fileName);
  FUntitled = false;
  FModified = false;
  FView.EventsReplaced();
  FView.UpdateCaption();
  FView.UpdateFileMenu();
  FView.UpdateStatusBar();
  return result;
}

bool TEventDocument::SaveEventFile() {
  if (FUntitled)
    return SaveEventFileAs();
  QByteArray image;
  try {
    WriteEventFile(FEventFileName, FEvents, &image);
  } catch (const ECouldNotSaveFile &error) {
    FView.ShowError(error.Message());
    return false;
  }
  FModified = false;
  FView.UpdateFileMenu();
  FView.UpdateStatusBar();
  // The user saves what the window shows: the starts it lets run are theirs.
  if (HasApplicationStarts(FEvents) && !::HasSuspendedStarts(FEvents))
    ConfirmStarts(StartConfirmationSubject(image, FEvents));
  return true;
}

void TEventDocument::ConfirmStarts(QByteArrayView image) {
  try {
    FConfirmations.Confirm(image);
  } catch (const ECouldNotSaveFile &error) {
    // The error is shown rather than passed on, so a written file still counts as saved.
    FView.ShowError(ConfirmationNotStoredText(error));
  }
}

void TEventDocument::DecideStarts(const QString &fileName, QByteArrayView image, TEvents &events) {
  const QByteArray subject = StartConfirmationSubject(image, events);
  // A file with no suspended application start, for example one of beep rules only, opens without
  // a question.
  if (!::HasSuspendedStarts(events) || FConfirmations.IsConfirmed(subject)) {
    AcceptStarts(events);
    return;
  }
  if (!FView.CanAsk()) {
    // The file still opens, with its starts suspended and a red line in the log.
    FView.Log(LogColorError, StartsSuspendedText(fileName));
    return;
  }
  // Any answer but Yes leaves the starts suspended; the file opens either way.
  if (FView.AskStarts(StartsQuestion(fileName, events)) == TEventDocumentView::anYes) {
    // Should the configuration not take it, the answer still holds until the program ends.
    ConfirmStarts(subject);
    AcceptStarts(events);
  }
}

bool TEventDocument::SaveEventFileAs() {
  const auto fileName = FView.ChooseFileName(SaveDialog());
  if (!fileName)
    return false;
  // The name is set before writing so the program folder and the confirmation subject follow the
  // new folder. A failed write keeps the new name.
  SetEventFileName(*fileName);
  FUntitled = false;
  FView.UpdateCaption();
  return SaveEventFile();
}

// A rule the user made or edited in this program shows its program and parameters in the
// dialog, so its start counts as accepted.
TEvent &TEventDocument::AddEvent(std::unique_ptr<TEvent> event) {
  // Should Add raise ETooManyEvents, the event is freed with its pointer and nothing is marked
  // modified.
  AcceptEvent(*event);
  TEvent &added = FEvents.Add(std::move(event));
  EventsChanged();
  return added;
}

void TEventDocument::ChangeEvent(TEvent &event, const TEventProperties &properties) {
  SetEventProperties(event, properties);
  AcceptEvent(event);
  EventsChanged();
}

int TEventDocument::DeleteEvents(const std::vector<const TEvent *> &events) {
  int removed = 0;
  // Remove returns false for an event not in the list, so a pointer given twice counts once: {a,
  // a} gives 1.
  for (const TEvent *event : events)
    if (FEvents.Remove(event))
      ++removed;
  if (removed > 0)
    EventsChanged();
  return removed;
}

void TEventDocument::RenameEvent(TEvent &event, const QString &name) {
  event.SetName(name);
  EventsChanged();
}

void TEventDocument::EventsChanged() {
  // The caption is not refreshed, because the file name stays the same.
  FModified = true;
  FView.UpdateFileMenu();
  FView.UpdateStatusBar();
}
