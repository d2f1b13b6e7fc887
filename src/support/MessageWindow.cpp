#include "support/MessageWindow.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
// The platform's first user message number: the one message our workers post.
const QEvent::Type MessageEventType = static_cast<QEvent::Type>(QEvent::User + 1024);
} // namespace

TMessageWindow::TMessageWindow(THandler handler, QObject *parent)
    : QObject(parent), FHandler(std::move(handler)) {}

TMessageWindow::~TMessageWindow() { QCoreApplication::removePostedEvents(this, MessageEventType); }

void TMessageWindow::Post(int first, int second) {
  {
    std::lock_guard lock(FMutex);
    FQueue.emplace_back(first, second);
  }
  QCoreApplication::postEvent(this, new QEvent(MessageEventType));
}

void TMessageWindow::customEvent(QEvent *event) {
  if (event->type() != MessageEventType) {
    QObject::customEvent(event);
    return;
  }
  std::pair<int, int> message;
  {
    std::lock_guard lock(FMutex);
    if (FQueue.empty())
      return;
    message = FQueue.front();
    FQueue.pop_front();
  }
  if (FHandler)
    FHandler(message.first, message.second);
}
