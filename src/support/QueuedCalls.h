#pragma once

#include <QObject>

#include <functional>

// Runs functions on the thread this object lives on, posted from any thread: each call travels
// with the values it captured in an event of Qt's own queue, so calls arrive in the order they
// were posted, and those still queued when the object dies are dropped with it.
//
// This is what QMetaObject::invokeMethod with a queued connection does. We post our own event
// because Qt is not built for ThreadSanitizer: its queue hands a call over behind locks the
// sanitizer cannot see, so the captured values would look like a race. The event publishes its
// call through an atomic the sanitizer does see.
class TQueuedCalls : public QObject {
  Q_OBJECT
public:
  explicit TQueuedCalls(QObject *parent = nullptr);
  ~TQueuedCalls() override;

  // Any thread.
  void Post(std::function<void()> call);

protected:
  void customEvent(QEvent *event) override;
};
