#include "app_base_ui/Hints.h"

#include <QAction>
#include <QCoreApplication>
#include <QStatusTipEvent>
#include <QWidget>

namespace {

class TStatusTipForwarder final : public QObject {
public:
  explicit TStatusTipForwarder(QWidget *dialog) : QObject(dialog), FDialog(dialog) {
    dialog->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == FDialog) {
      if (event->type() == QEvent::StatusTip)
        return Forward(static_cast<QStatusTipEvent *>(event)->tip());
      // An owner that is not on screen shows no tip; one that is being destroyed hides itself
      // before it frees its dialogs and must not be sent anything then.
      if (event->type() == QEvent::Hide && FDialog->parentWidget() &&
          FDialog->parentWidget()->window()->isVisible())
        Forward(QString());
    }
    return QObject::eventFilter(watched, event);
  }

private:
  bool Forward(const QString &tip) {
    QWidget *owner = FDialog->parentWidget();
    if (!owner)
      return false;
    // A dialog over a dialog passes it on again, until a window with a status bar takes it.
    QStatusTipEvent forwarded(tip);
    QCoreApplication::sendEvent(owner->window(), &forwarded);
    return true;
  }

  QWidget *FDialog;
};

} // namespace

QString ShortHint(const QString &hint) { return hint.section(QLatin1Char('|'), 0, 0); }

QString LongHint(const QString &hint) {
  const auto bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.mid(bar + 1);
}

void SetHint(QWidget *widget, const QString &hint) {
  widget->setToolTip(ShortHint(hint));
  widget->setStatusTip(LongHint(hint));
}

void SetHint(QAction *action, const QString &hint) {
  action->setToolTip(ShortHint(hint));
  action->setStatusTip(LongHint(hint));
}

void ForwardStatusTips(QWidget *dialog) { new TStatusTipForwarder(dialog); }
