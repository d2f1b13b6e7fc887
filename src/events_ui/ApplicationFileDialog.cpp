/*
 * Lets the user pick a program file, either through a Qt file dialog or, when a handler is
 * installed, by asking that handler instead. The handler sits in a function-local static that
 * ChooseApplicationFile checks first. The dialog lists files through a proxy model that hides
 * non-executable files until the user picks the second name filter; the filterSelected signal
 * switches the proxy between the two modes.
 */
#include "events_ui/ApplicationFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace {
// Created on first use; an empty std::function here means no handler is installed, so the real
// dialog runs.
TApplicationFileDialogHandler &Handler() {
  static TApplicationFileDialogHandler handler;
  return handler;
}

const QString ExecutablesFilter = QStringLiteral("Ausführbare Dateien (*)");
const QString AllFilesFilter = QStringLiteral("Alle Dateien (*)");

// Linux programs carry no extension, so the first filter goes by the execute bit; a name
// pattern cannot say that, hence a filter on the dialog's file model.
class TExecutableFilter : public QSortFilterProxyModel {
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  // invalidateFilter makes the proxy re-run filterAcceptsRow on every row, so the list follows the
  // new mode at once.
  void SetAllFiles(bool allFiles) {
    FAllFiles = allFiles;
    invalidateFilter();
  }

protected:
  bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    // Without a QFileSystemModel underneath there is no file information to judge, so the row is
    // shown.
    if (!files)
      return true;
    return ListedAsApplication(files->fileInfo(files->index(row, 0, parent)), FAllFiles);
  }

private:
  bool FAllFiles = false;
};
} // namespace

void SetApplicationFileDialogHandler(TApplicationFileDialogHandler handler) {
  Handler() = std::move(handler);
}

bool ListedAsApplication(const QFileInfo &info, bool allFiles) {
  return allFiles || info.isDir() || info.isExecutable();
}

std::optional<QString> ChooseApplicationFile(QWidget *parent, const QString &proposedFile) {
  if (Handler())
    return Handler()(proposedFile);
  QFileDialog dialog(parent, QStringLiteral("Anwendung auswählen"));
  // The filter model only works with Qt's own dialog.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  auto *filter = new TExecutableFilter(&dialog);
  dialog.setProxyModel(filter);
  dialog.setNameFilters({ExecutablesFilter, AllFilesFilter});
  // Both name filters match every name, so the chosen filter's text only sets the proxy's mode.
  QObject::connect(&dialog, &QFileDialog::filterSelected, filter,
                   [filter](const QString &name) { filter->SetAllFiles(name == AllFilesFilter); });
  if (!proposedFile.isEmpty()) {
    const QFileInfo info(proposedFile);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return dialog.selectedFiles().constFirst();
}
