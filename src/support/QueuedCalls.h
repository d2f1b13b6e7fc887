#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;

// Runs functions on the thread this object lives on, posted from any thread: calls arrive in the
// order they were posted, each with the values it captured, and those still queued when the
// object dies are dropped with it.
//
// This is what QMetaObject::invokeMethod with a queued connection does, but the hand-over is one
// ThreadSanitizer can see. Qt is not built for the sanitizer: an event made on the worker and
// read on the owner's thread (by an application-wide event filter, say) looks like a race, since
// the sanitizer does not see the locks of Qt's queue. So the calls wait in a queue of ours under
// a mutex, and the worker only wakes the owner's event loop through an eventfd, whose notifier
// event the owner's thread makes itself.
class TQueuedCalls : public QObject {
  Q_OBJECT
public:
  explicit TQueuedCalls(QObject *parent = nullptr);
  ~TQueuedCalls() override;

  // Any thread.
  void Post(std::function<void()> call);

private:
  // Owner's thread: runs the calls queued so far.
  void RunQueued();
  void Wake();

  std::mutex FMutex;
  std::deque<std::function<void()>> FQueue; // under FMutex
  int FWakeFd = -1;
  QSocketNotifier *FNotifier = nullptr;
};
