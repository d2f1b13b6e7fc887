#include "support/QueuedCalls.h"

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <utility>

namespace {

const QEvent::Type CallEventType = static_cast<QEvent::Type>(QEvent::User + 1025);

// One posted call. Made by the posting thread, run and deleted by the receiving one (Qt deletes
// an event where it delivers or drops it): the release store at the end of the posting orders
// everything the poster wrote before what the receiver reads and frees.
class TCallEvent : public QEvent {
public:
  explicit TCallEvent(std::function<void()> call) : QEvent(CallEventType), FCall(std::move(call)) {}
  ~TCallEvent() override { FPublished.load(std::memory_order_acquire); }
  TCallEvent(const TCallEvent &) = delete;
  TCallEvent &operator=(const TCallEvent &) = delete;

  void Publish() { FPublished.store(true, std::memory_order_release); }
  void Run() {
    FPublished.load(std::memory_order_acquire);
    if (FCall)
      FCall();
  }

private:
  std::function<void()> FCall;
  std::atomic<bool> FPublished{false};
};

} // namespace

TQueuedCalls::TQueuedCalls(QObject *parent) : QObject(parent) {}

TQueuedCalls::~TQueuedCalls() {
  // Dropped here rather than in QObject's destructor, while this is still a TQueuedCalls.
  QCoreApplication::removePostedEvents(this, CallEventType);
}

void TQueuedCalls::Post(std::function<void()> call) {
  auto *event = new TCallEvent(std::move(call));
  event->Publish();
  QCoreApplication::postEvent(this, event);
}

void TQueuedCalls::customEvent(QEvent *event) {
  if (event->type() == CallEventType)
    static_cast<TCallEvent *>(event)->Run();
}
