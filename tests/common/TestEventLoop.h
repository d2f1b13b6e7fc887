#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>

// Runs the main thread's event loop until the condition holds or the limit passes. Tests wait on
// events this way instead of sleeping a fixed time; the limit only guards against a hang.
template <typename TCondition>
bool ProcessEventsUntil(TCondition condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  QDeadlineTimer deadline(limit);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}
