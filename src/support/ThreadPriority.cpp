/*
 * Maps QThread priority levels to nice steps and adds a step to a base nice value, clamped to
 * -20..19.
 */
#include "support/ThreadPriority.h"

#include <algorithm>

int NiceStepOfPriority(QThread::Priority priority) {
  switch (priority) {
  case QThread::IdlePriority: return 19;
  case QThread::LowestPriority: return 10;
  case QThread::LowPriority: return 5;
  case QThread::HighPriority: return -5;
  case QThread::HighestPriority: return -10;
  case QThread::TimeCriticalPriority: return -15;
  case QThread::NormalPriority:
  case QThread::InheritPriority: return 0;
  }
  // Reached only for a value outside the enumeration, which leaves the thread unchanged.
  return 0;
}

int NiceOfPriority(int baseNice, QThread::Priority priority) {
  // With base 15, IdlePriority gives 15 + 19 = 34, which the clamp brings to 19.
  return std::clamp(baseNice + NiceStepOfPriority(priority), -20, 19);
}
