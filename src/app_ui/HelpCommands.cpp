/*
 * Shows help topics with every failure turned into a message box, and maps the F1 key to the help
 * context of the focused widget. The key filter finds a context by walking up the parent chain
 * within one window and hands it to RequestHelp.
 */
#include "app_ui/HelpCommands.h"

#include "app/HTMLHelp.h"
#include "app_base_ui/MessageDialog.h"
#include "support/HelpRequest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

void ShowHelpTopic(int contextId) { ShowHelpTopic(contextId, HTMLHelp()); }

void ShowHelpTopic(int contextId, THTMLHelp &help) {
  QString text;
  TMsgDlgType type = mtError;
  // Only a missing help viewer gives an information box; a missing file, a missing topic or any
  // other std::exception gives an error box.
  try {
    help.ShowTopic(contextId);
    return;
  } catch (const ENotAvailable &) {
    text = QStringLiteral("Für die Anzeige der Hilfe wird ein Hilfefenster benötigt, das in "
                          "dieser Umgebung nicht geöffnet werden kann.");
    type = mtInformation;
  } catch (const EFileNotFound &) {
    text = QStringLiteral(
        "Die Hilfedatei wurde nicht gefunden. Bitte installieren Sie Klimo Zazaver neu.");
  } catch (const ECommandFailed &) {
    text = QStringLiteral("Das Hilfethema wurde nicht gefunden.");
  } catch (const std::exception &) {
    text = QStringLiteral("Bei dem Öffnen der Hilfe ist ein unbekannter Fehler aufgetreten.");
  }
  ShowMessageDialog(QApplication::activeWindow(), text, type, QMessageBox::Ok);
}

int FindHelpContext(const QWidget *widget) {
  for (; widget; widget = widget->parentWidget()) {
    // A context of 0 means none is set here; the search stops at the widget's window and never
    // reaches a parent window.
    if (const int context = HelpContext(widget))
      return context;
    if (widget->isWindow())
      break;
  }
  return 0;
}

bool THelpKeyFilter::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // Only F1 without modifiers counts; Shift+F1 and the like pass through untouched.
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
      const QWidget *start = QApplication::focusWidget();
      if (!start)
        start = QApplication::activeWindow();
      if (!start)
        start = qobject_cast<const QWidget *>(watched);
      // Returning true consumes the key, and only when a context was found.
      if (const int context = FindHelpContext(start)) {
        RequestHelp(context);
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}
