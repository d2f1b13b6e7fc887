#include "acquisition/EventMonitor.h"

#include "acquisition/Acquisition.h"
#include "acquisition/Job.h"
#include "common/TestEventLoop.h"
#include "device/FakeKlimobox.h"
#include "device/FakeSerialPlatform.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr std::uint8_t BeepCommand = 14;

// The acquisition's view as the window and klimoctl wire it: each stored poll goes to the event
// monitor. Records the log and the end of every poll's handling.
class TMonitorView : public TAcquisitionView {
public:
  void Log(TColor color, const QString &text) override {
    LogLines << QStringLiteral("%1: %2").arg(color).arg(text);
  }
  void ShowError(const QString &text) override { Errors << text; }
  // Long enough that the timer never polls on its own; the test polls.
  std::optional<int> SelectedPollInterval() const override { return 60; }
  void EvaluateEvents() override {
    if (Monitor)
      Monitor->EvaluateEvents();
  }
  void PollFinished(bool succeeded) override { Finished.push_back(succeeded); }

  TEventMonitor *Monitor = nullptr;
  QStringList LogLines;
  QStringList Errors;
  std::vector<bool> Finished;
};

class EventMonitorTest : public testing::Test {
protected:
  void SetUp() override {
    AnswerAsKlimobox(*Fake); // about 25 °C
    Acquisition = std::make_unique<TAcquisition>(View, Fake);
    Monitor = std::make_unique<TEventMonitor>(
        *Acquisition, Events, [this](TColor color, const QString &text) { View.Log(color, text); },
        [this](const QString &fileName, const QString &) { Launched << fileName; });
    View.Monitor = Monitor.get();
  }
  void TearDown() override {
    Acquisition->Disconnect();
    Monitor.reset();
    Acquisition.reset();
  }

  TKlimoZazaverEvent &AddWarmRule() {
    auto event = std::make_unique<TKlimoZazaverEvent>();
    event->SetName(QStringLiteral("Warm"));
    event->SetThreshold(20.0);
    event->SetActions({eaMessage, eaBeep, eaStartApplication});
    event->SetApplication(QStringLiteral("/opt/lüfter"));
    return Events.Add(std::move(event));
  }
  // Waits until the running poll job was handled.
  bool WaitForPollHandled(std::size_t polls) {
    return ProcessEventsUntil([&] { return View.Finished.size() >= polls; });
  }
  std::size_t Beeps() const {
    std::size_t beeps = 0;
    for (const TFakeSerialCall &call : Fake->CallsOf(fcWrite))
      beeps += call.Bytes == std::vector<std::uint8_t>{BeepCommand};
    return beeps;
  }

  std::shared_ptr<TFakeSerialPlatform> Fake = std::make_shared<TFakeSerialPlatform>();
  TMonitorView View;
  TEvents Events;
  QStringList Launched;
  std::unique_ptr<TAcquisition> Acquisition;
  std::unique_ptr<TEventMonitor> Monitor;
};

TEST_F(EventMonitorTest, ABeepWithoutReplyAtTheFirstPollDoesNotReArmTheRule) {
  TKlimoZazaverEvent &warm = AddWarmRule();
  Monitor->OnActionError = [this](const QString &message) {
    View.Log(LogColorError, QStringLiteral("kritisch: ") + message);
  };
  Fake->QueueReplies(BeepCommand, {NoReply});

  Acquisition->Connect(1);
  ASSERT_EQ(Acquisition->ConnectionState(), csConnected) << View.Errors.join(u'\n').toStdString();
  View.LogLines.clear();
  ASSERT_TRUE(WaitForPollHandled(1));

  EXPECT_EQ(View.LogLines,
            (QStringList{QStringLiteral("0: Das Ereignis \"Warm\" wurde ausgelöst."),
                         QStringLiteral("255: kritisch: Der Klimobox antwortet nicht.")}));
  EXPECT_EQ(View.Finished, std::vector<bool>{true}) << "the poll's handling completes";
  EXPECT_FALSE(Acquisition->FirstPollAfterConnect());
  EXPECT_EQ(warm.FireCount(), 1);
  ASSERT_TRUE(warm.HasLastValue());
  EXPECT_GT(warm.LastValue(), 20.0);
  EXPECT_TRUE(Launched.isEmpty()) << "the pass ended at the beep";
  EXPECT_EQ(Beeps(), 1U);

  // The next poll reads the same value: nothing fires, nothing is started.
  View.LogLines.clear();
  Acquisition->PollTimerTick();
  ASSERT_TRUE(WaitForPollHandled(2));
  EXPECT_EQ(View.Finished, (std::vector<bool>{true, true}));
  EXPECT_TRUE(View.LogLines.isEmpty()) << View.LogLines.join(u'\n').toStdString();
  EXPECT_EQ(warm.FireCount(), 1);
  EXPECT_EQ(Beeps(), 1U);
  EXPECT_TRUE(Launched.isEmpty());
}

TEST_F(EventMonitorTest, WithoutAnErrorHandlerTheErrorTravelsOn) {
  TKlimoZazaverEvent &warm = AddWarmRule();
  // The test runs the evaluation itself, outside the event loop.
  View.Monitor = nullptr;
  Acquisition->Connect(1);
  ASSERT_EQ(Acquisition->ConnectionState(), csConnected);
  ASSERT_TRUE(WaitForPollHandled(1));
  Fake->QueueReplies(BeepCommand, {NoReply});
  EXPECT_THROW(Monitor->EvaluateEvents(), EKlimoZazaver);
  EXPECT_EQ(warm.FireCount(), 1);
  EXPECT_TRUE(warm.HasLastValue());
}

} // namespace
