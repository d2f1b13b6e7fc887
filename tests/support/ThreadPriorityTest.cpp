/*
 * Checks NiceOfPriority. Normal and Inherit return the base nice value unchanged, and the other
 * priorities move by a step from the base. The result is clamped to -20 to 19.
 */
#include "support/ThreadPriority.h"

#include <gtest/gtest.h>

namespace {

struct TNiceCase {
  const char *Name;
  int BaseNice;
  QThread::Priority Priority;
  int Nice;
};

// Low from 2 gives 7, a step of +5, and Highest from 3 gives -7, a step of -10. Idle from 5 and
// TimeCritical from -10 reach the limits.
const TNiceCase NiceCases[] = {
    {"normal_leaves_the_thread_alone", 7, QThread::NormalPriority, 7},
    {"inherit_leaves_the_thread_alone", -3, QThread::InheritPriority, -3},
    {"low_counts_from_the_base", 2, QThread::LowPriority, 7},
    {"highest_counts_from_the_base", 3, QThread::HighestPriority, -7},
    {"idle_never_goes_past_19", 5, QThread::IdlePriority, 19},
    {"time_critical_never_goes_past_minus_20", -10, QThread::TimeCriticalPriority, -20},
};

TEST(ThreadPriority, NiceValueIsAStepFromTheBaseWithinTheKernelsRange) {
  for (const TNiceCase &c : NiceCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(NiceOfPriority(c.BaseNice, c.Priority), c.Nice);
  }
}

} // namespace
