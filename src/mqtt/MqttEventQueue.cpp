/*
 * Bounded first-in-first-out queue of payloads: Push evicts the oldest, and the Take methods hand
 * over and reset.
 */
#include "mqtt/MqttEventQueue.h"

#include <utility>

void TMqttEventQueue::Push(QByteArray payload) {
  // A capacity of zero or less keeps nothing and counts every payload as dropped.
  if (FCapacity <= 0) {
    ++FDropped;
    return;
  }
  while (Count() >= FCapacity) {
    FItems.pop_front();
    ++FDropped;
  }
  FItems.push_back(std::move(payload));
}

std::deque<QByteArray> TMqttEventQueue::TakeAll() { return std::exchange(FItems, {}); }

int TMqttEventQueue::TakeDropped() { return std::exchange(FDropped, 0); }
