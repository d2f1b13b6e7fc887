#include "support/MessageWindow.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
// The platform's first user message number: the one message our workers post.
const QEvent::Type MessageEventType = static_cast<QEvent::Type>(QEvent::User + 1024);
} // namespace

TMessageWindow::TMessageWindow(THandler handler, QObject *parent)
    : QObject(parent), FHandler(std::move(handler)) {}

TMessageWindow::~TMessageWindow() {
  // Deleting events a worker made: under the lock, as in customEvent.
  std::lock_guard lock(FMutex);
  QCoreApplication::removePostedEvents(this, MessageEventType);
}

void TMessageWindow::Post(int first, int second) {
  QEvent *event = nullptr;
  {
    std::lock_guard lock(FMutex);
    FQueue.emplace_back(first, second);
    // Made under the lock, which the main thread takes before it looks at the event: so the
    // event's construction is ordered before its use and its deletion for ThreadSanitizer too
    // (Qt's own queue lock is invisible to it).
    event = new QEvent(MessageEventType);
  }
  QCoreApplication::postEvent(this, event);
}

void TMessageWindow::customEvent(QEvent *event) {
  std::pair<int, int> message;
  {
    std::lock_guard lock(FMutex);
    if (event->type() != MessageEventType || FQueue.empty())
      return;
    message = FQueue.front();
    FQueue.pop_front();
  }
  if (FHandler)
    FHandler(message.first, message.second);
}
