#pragma once

#include <QByteArray>

#include <deque>

// The most event messages kept while the broker cannot be reached. At one poll a second that is
// well over a minute of rules firing on every poll; beyond it the oldest go first, so that a
// broker away for days costs no more memory than this.
inline constexpr int MaxQueuedMqttEvents = 100;

// Event messages waiting for the broker, oldest first, never more than the bound.
class TMqttEventQueue {
public:
  explicit TMqttEventQueue(int capacity = MaxQueuedMqttEvents) : FCapacity(capacity) {}

  // Appends; when full, drops the oldest and counts it.
  void Push(QByteArray payload);
  // Everything waiting, oldest first; the queue is empty afterwards.
  std::deque<QByteArray> TakeAll();
  // How many were dropped since the last call; the count starts again at 0.
  int TakeDropped();

  int Count() const { return static_cast<int>(FItems.size()); }

private:
  int FCapacity;
  int FDropped = 0;
  std::deque<QByteArray> FItems;
};
