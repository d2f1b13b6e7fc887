#include "platform/QuitSignals.h"

#include "common/TestEventLoop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {
void (*CurrentHandler(int signal))(int) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  return action.sa_handler;
}
} // namespace

class QuitSignalsTest : public testing::TestWithParam<int> {};

TEST_P(QuitSignalsTest, SignalReachesTheMainThreadAndTheDefaultComesBack) {
  const int signal = GetParam();
  int calls = 0;
  {
    const TQuitSignals quitSignals([&calls] { ++calls; });
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_TRUE(ProcessEventsUntil([&calls] { return calls > 0; }));
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(CurrentHandler(signal), SIG_DFL)
      << "a signal after the end must not write to a closed pipe";
}

INSTANTIATE_TEST_SUITE_P(QuitSignals, QuitSignalsTest, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int> &info) {
                           return info.param == SIGINT ? std::string("SIGINT")
                                                       : std::string("SIGTERM");
                         });

// Signals that arrive faster than the main thread reads fill the pipe, and the handler's write
// fails; the interrupted code must still see its own errno.
TEST(QuitSignals, ErrnoSurvivesAHandlerWhoseWriteFails) {
  int calls = 0;
  const TQuitSignals quitSignals([&calls] { ++calls; });
  // Twice the 64 KiB a pipe holds by default, so the later writes surely find it full.
  constexpr int Signals = 2 * 65536;
  int changed = 0;
  for (int i = 0; i < Signals; ++i) {
    errno = EDOM;
    ASSERT_EQ(std::raise(SIGTERM), 0);
    if (errno != EDOM)
      ++changed;
  }
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(ProcessEventsUntil([&calls] { return calls > 0; }));
}
