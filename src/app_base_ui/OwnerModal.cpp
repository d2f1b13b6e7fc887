/*
 * Makes a dialog block only its owner window and that owner's ancestors, through Qt::WindowModal.
 */
#include "app_base_ui/OwnerModal.h"

#include <QDialog>

void MakeOwnerModal(QDialog *dialog) { dialog->setWindowModality(Qt::WindowModal); }
