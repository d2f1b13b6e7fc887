#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

// The main thread's receiver of worker messages: a QObject living on the main thread to which
// any thread posts two integers. The integers travel in a queue guarded by a std::mutex (the
// QEvent is only the wake-up), so ThreadSanitizer sees the hand-over. Messages arrive in the
// order they were posted; those still queued when the object dies are dropped.
class TMessageWindow : public QObject {
  Q_OBJECT
public:
  using THandler = std::function<void(int, int)>;

  explicit TMessageWindow(THandler handler, QObject *parent = nullptr);
  ~TMessageWindow() override;

  // Any thread.
  void Post(int first, int second);

protected:
  void customEvent(QEvent *event) override;

private:
  THandler FHandler;
  std::mutex FMutex;
  std::deque<std::pair<int, int>> FQueue;
};
