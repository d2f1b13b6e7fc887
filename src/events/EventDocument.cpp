#include "events/EventDocument.h"

#include "support/SpecialFolder.h"
#include "support/StringUtils.h"

namespace {
const QString EventFileFilter =
    QStringLiteral("Klimo Zazaver-Ereignisse (*.kme);;Alle Dateien (*)");
const QString EventFileSuffix = QStringLiteral("kme");
} // namespace

TEventDocument::TEventDocument(TEventDocumentView &view)
    : FView(view), FEventFileName(UntitledEventFileName()) {}

QString TEventDocument::UntitledEventFileName() {
  return PersonalFolder() + QStringLiteral("/Unbekannt.kme");
}

void TEventDocument::ResetEventFileName() {
  FEventFileName = UntitledEventFileName();
  FUntitled = true;
  FView.UpdateCaption();
}

TEventFileDialog TEventDocument::OpenDialog() {
  return {TEventFileDialog::fdOpen, QStringLiteral("Ereignisse öffnen"), EventFileSuffix,
          EventFileFilter, QString()};
}

TEventFileDialog TEventDocument::SaveDialog() const {
  return {TEventFileDialog::fdSave, QStringLiteral("Ereignisse speichern unter"), EventFileSuffix,
          EventFileFilter, FEventFileName};
}

bool TEventDocument::QuerySaveEvents() {
  if (!FModified)
    return true;
  switch (FView.AskYesNoCancel(QStringLiteral("Änderungen in ") + ExtractFileName(FEventFileName) +
                               QStringLiteral(" speichern?"))) {
  case TEventDocumentView::anYes: return SaveEventFile();
  case TEventDocumentView::anNo: return true;
  case TEventDocumentView::anCancel: break;
  }
  return false;
}

void TEventDocument::NewEventFile() {
  if (!QuerySaveEvents())
    return;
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
  TEvents loaded;
  const TEventFileResult result = ReadEventFile(fileName, loaded);
  if (result != efOk) {
    FView.ShowError(EventFileOpenErrorText(result, fileName));
    return result;
  }
  FEvents.ReplaceEvents(std::move(loaded));
  FEventFileName = fileName;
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
  if (!WriteEventFile(FEventFileName, FEvents)) {
    FView.ShowError(EventFileSaveErrorText(FEventFileName));
    return false;
  }
  FModified = false;
  FView.UpdateFileMenu();
  FView.UpdateStatusBar();
  return true;
}

bool TEventDocument::SaveEventFileAs() {
  const auto fileName = FView.ChooseFileName(SaveDialog());
  if (!fileName)
    return false;
  FEventFileName = *fileName;
  FUntitled = false;
  FView.UpdateCaption();
  return SaveEventFile();
}

TKlimoZazaverEvent &TEventDocument::AddEvent(std::unique_ptr<TKlimoZazaverEvent> event) {
  TKlimoZazaverEvent &added = FEvents.Add(std::move(event));
  EventsChanged();
  return added;
}

void TEventDocument::ChangeEvent(TKlimoZazaverEvent &event, const TEventProperties &properties) {
  SetEventProperties(event, properties);
  EventsChanged();
}

int TEventDocument::DeleteEvents(const std::vector<const TKlimoZazaverEvent *> &events) {
  int removed = 0;
  for (const TKlimoZazaverEvent *event : events)
    if (FEvents.Remove(event))
      ++removed;
  if (removed > 0)
    EventsChanged();
  return removed;
}

void TEventDocument::RenameEvent(TKlimoZazaverEvent &event, const QString &name) {
  event.SetName(name);
  EventsChanged();
}

void TEventDocument::EventsChanged() {
  FModified = true;
  FView.UpdateFileMenu();
  FView.UpdateStatusBar();
}
