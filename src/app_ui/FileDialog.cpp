#include "app_ui/FileDialog.h"

#include "app_base_ui/MessageDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
TFileDialogHandler &Handler() {
  static TFileDialogHandler handler;
  return handler;
}

// A save dialog of the widget kind refuses a folder that does not exist and stays open, as the
// user would expect from the platform's own dialogs; Qt's accepts such a name and the write
// would only fail later.
class TFileDialog : public QFileDialog {
public:
  using QFileDialog::QFileDialog;

  void accept() override {
    if (acceptMode() == AcceptSave && !selectedFiles().isEmpty())
      if (const std::optional<QString> problem =
              MissingSaveFolderText(selectedFiles().constFirst())) {
        ShowMessageDialog(this, *problem, mtWarning, QMessageBox::Ok);
        return;
      }
    QFileDialog::accept();
  }
};
} // namespace

void SetFileDialogHandler(TFileDialogHandler handler) { Handler() = std::move(handler); }

std::optional<QString> MissingSaveFolderText(const QString &fileName) {
  const QFileInfo folder(QFileInfo(fileName).absolutePath());
  if (folder.isDir())
    return std::nullopt;
  return QStringLiteral("Der Ordner %1 ist nicht vorhanden.")
      .arg(QDir::toNativeSeparators(folder.filePath()));
}

std::unique_ptr<QFileDialog> CreateFileDialog(QWidget *parent, const TFileDialogRequest &dialog) {
  auto fileDialog = std::make_unique<TFileDialog>(parent, dialog.Title);
  const bool save = dialog.Kind == TFileDialogRequest::fdSave;
  fileDialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  fileDialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  fileDialog->setOption(QFileDialog::DontConfirmOverwrite, save && !dialog.ConfirmOverwrite);
  fileDialog->setDefaultSuffix(dialog.DefaultSuffix);
  fileDialog->setNameFilter(dialog.Filter);
  if (!dialog.FileName.isEmpty())
    fileDialog->selectFile(dialog.FileName);
  return fileDialog;
}

std::optional<QString> ShowFileDialog(QWidget *parent, const TFileDialogRequest &dialog) {
  if (Handler())
    return Handler()(dialog);
  const std::unique_ptr<QFileDialog> fileDialog = CreateFileDialog(parent, dialog);
  for (;;) {
    if (fileDialog->exec() != QDialog::Accepted || fileDialog->selectedFiles().isEmpty())
      return std::nullopt;
    const QString fileName = fileDialog->selectedFiles().constFirst();
    // A dialog of the desktop's own may have let such a name through: ask again.
    const std::optional<QString> problem =
        dialog.Kind == TFileDialogRequest::fdSave ? MissingSaveFolderText(fileName) : std::nullopt;
    if (!problem)
      return fileName;
    ShowMessageDialog(parent, *problem, mtWarning, QMessageBox::Ok);
  }
}
