/*
 * Shows the program's open or save dialog, or, while a handler set by SetFileDialogHandler is
 * installed, returns that handler's answer without showing anything; the handler lives in a
 * function-local static that stays empty until it is set.
 */
#include "app/FileDialog.h"

#include <QFileDialog>

namespace {
TFileDialogHandler &Handler() {
  static TFileDialogHandler handler;
  return handler;
}
} // namespace

void SetFileDialogHandler(TFileDialogHandler handler) { Handler() = std::move(handler); }

std::optional<QString> ShowFileDialog(QWidget *parent, const TEventFileDialog &dialog) {
  if (Handler())
    return Handler()(dialog);
  QFileDialog fileDialog(parent, dialog.Title);
  const bool save = dialog.Kind == TEventFileDialog::fdSave;
  fileDialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Save accepts any name, so a new file can be chosen; open accepts only files that already
  // exist.
  fileDialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  fileDialog.setDefaultSuffix(dialog.DefaultSuffix);
  fileDialog.setNameFilter(dialog.Filter);
  if (!dialog.FileName.isEmpty())
    fileDialog.selectFile(dialog.FileName);
  // Cancelling, or accepting with nothing selected, both give no path.
  if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
    return std::nullopt;
  return fileDialog.selectedFiles().constFirst();
}
