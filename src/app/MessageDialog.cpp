/*
 * Shows a modal message box titled "Klimo Zazaver" with an icon chosen by the message type. While
 * a test handler is installed, it returns that handler's answer instead; the handler gets the
 * text, type and buttons but not the default button.
 */
#include "app/MessageDialog.h"

namespace {
TMessageDialogHandler &Handler() {
  static TMessageDialogHandler handler;
  return handler;
}

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
  case mtWarning: return QMessageBox::Warning;
  case mtError: return QMessageBox::Critical;
  case mtInformation: return QMessageBox::Information;
  case mtConfirmation: return QMessageBox::Question;
  }
  // Reached only for a value outside the four enumerators.
  return QMessageBox::NoIcon;
}
} // namespace

void SetMessageDialogHandler(TMessageDialogHandler handler) { Handler() = std::move(handler); }

QMessageBox::StandardButton ShowMessageDialog(QWidget *parent, const QString &text,
                                              TMsgDlgType type,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
  if (Handler())
    return Handler()(text, type, buttons);
  QMessageBox box(IconOf(type), QStringLiteral("Klimo Zazaver"), text, buttons, parent);
  if (defaultButton != QMessageBox::NoButton)
    box.setDefaultButton(defaultButton);
  // exec returns the value of the standard button that closed the box, which is cast back to the
  // enum.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}
