#include "acquisition/EventMonitor.h"

#include "acquisition/Acquisition.h"
#include "acquisition/Job.h"
#include "common/TestEventLoop.h"
#include "device_testing/FakeKlimobox.h"
#include "device_testing/FakeSerialPlatform.h"
#include "support/LogFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr std::uint8_t BeepCommand = 14;

// Records the log.
class TMonitorView : public TAcquisitionView {
public:
  void Log(TColor color, const QString &text) override {
    LogLines << QStringLiteral("%1: %2").arg(color).arg(text);
  }
  void ShowError(const QString &text) override { Errors << text; }
  // Long enough that the timer never polls on its own; the test polls.
  std::optional<int> SelectedPollInterval() const override { return 60; }

  QStringList LogLines;
  QStringList Errors;
};

class EventMonitorTest : public testing::Test {
protected:
  void SetUp() override {
    AnswerAsKlimobox(*Fake); // about 25 °C
    Acquisition = std::make_unique<TAcquisition>(View, Fake);
    // As the window and klimoctl wire it: the acquisition evaluates the rules after each poll.
    Acquisition->SetEvents(
        &Events, [this](const QString &fileName, const QString &) { Launched << fileName; });
    QObject::connect(Acquisition.get(), &TAcquisition::pollFinished,
                     [this](const TPollResult &result) { Finished.push_back(result.Succeeded()); });
  }
  void TearDown() override {
    Acquisition->Disconnect();
    Acquisition.reset();
  }

  TEvent &AddWarmRule() {
    auto event = std::make_unique<TEvent>();
    event->SetName(QStringLiteral("Warm"));
    event->SetThreshold(20.0);
    event->SetActions({eaMessage, eaBeep, eaStartApplication});
    event->SetApplication(QStringLiteral("/opt/lüfter"));
    return Events.Add(std::move(event));
  }
  // Waits until the running poll job was handled.
  bool WaitForPollHandled(std::size_t polls) {
    return ProcessEventsUntil([&] { return Finished.size() >= polls; });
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
  std::vector<bool> Finished;
  std::unique_ptr<TAcquisition> Acquisition;
};

TEST_F(EventMonitorTest, ABeepWithoutReplyAtTheFirstPollDoesNotReArmTheRule) {
  TEvent &warm = AddWarmRule();
  Fake->QueueReplies(BeepCommand, {NoReply});

  Acquisition->Connect(1);
  ASSERT_EQ(Acquisition->ConnectionState(), csConnected) << View.Errors.join(u'\n').toStdString();
  View.LogLines.clear();
  ASSERT_TRUE(WaitForPollHandled(1));

  EXPECT_EQ(View.LogLines,
            (QStringList{QStringLiteral("0: Das Ereignis \"Warm\" wurde ausgelöst."),
                         QStringLiteral("255: ") +
                             CriticalErrorText(QStringLiteral("Der Klimobox antwortet nicht."))}));
  EXPECT_EQ(Finished, std::vector<bool>{true}) << "the poll's handling completes";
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
  EXPECT_EQ(Finished, (std::vector<bool>{true, true}));
  EXPECT_TRUE(View.LogLines.isEmpty()) << View.LogLines.join(u'\n').toStdString();
  EXPECT_EQ(warm.FireCount(), 1);
  EXPECT_EQ(Beeps(), 1U);
  EXPECT_TRUE(Launched.isEmpty());
}

// After a poll the charge line is switched before the rules' actions talk to the box, and every
// rule that fired is announced before its actions run.
TEST_F(EventMonitorTest, TheChargeLineGoesBeforeTheRulesActions) {
  AddWarmRule();
  // The poll while connecting reads 4.4 V (charging stays off), the job's poll 3.3 V.
  Fake->QueueReplies(25, {40, 40, 40, 40, 40});
  Fake->SetDefaultReply(25, 30);
  std::vector<std::size_t> callsWhenFired;
  QObject::connect(Acquisition.get(), &TAcquisition::ruleFired,
                   [&](const TEvent &) { callsWhenFired.push_back(Fake->Calls().size()); });

  Acquisition->Connect(1);
  ASSERT_EQ(Acquisition->ConnectionState(), csConnected) << View.Errors.join(u'\n').toStdString();
  ASSERT_TRUE(WaitForPollHandled(1));

  const std::vector<TFakeSerialCall> calls = Fake->Calls();
  const auto charging = std::find_if(calls.begin(), calls.end(), [](const TFakeSerialCall &call) {
    return call.Kind == fcSetModemLine && call.Line == mlDTR && call.On;
  });
  const auto beep = std::find_if(calls.begin(), calls.end(), [](const TFakeSerialCall &call) {
    return call.Kind == fcWrite && call.Bytes == std::vector<std::uint8_t>{BeepCommand};
  });
  ASSERT_NE(charging, calls.end());
  ASSERT_NE(beep, calls.end());
  EXPECT_LT(charging, beep);
  ASSERT_EQ(callsWhenFired.size(), 1U);
  EXPECT_LE(callsWhenFired[0], static_cast<std::size_t>(beep - calls.begin()))
      << "announced before the beep went out";
}

TEST_F(EventMonitorTest, WithoutAnErrorHandlerTheErrorTravelsOn) {
  TEvent &warm = AddWarmRule();
  // The test runs the evaluation itself, outside the event loop, with a monitor of its own.
  Acquisition->SetEvents(nullptr);
  TEventMonitor monitor(
      *Acquisition, Events, [this](TColor color, const QString &text) { View.Log(color, text); },
      [this](const QString &fileName, const QString &) { Launched << fileName; });
  Acquisition->Connect(1);
  ASSERT_EQ(Acquisition->ConnectionState(), csConnected);
  ASSERT_TRUE(WaitForPollHandled(1));
  Fake->QueueReplies(BeepCommand, {NoReply});
  TMeasuredValues warmValues;
  warmValues.Temperature = 25;
  EXPECT_THROW(monitor.EvaluateEvents(warmValues, false), EKlimoZazaver);
  EXPECT_EQ(warm.FireCount(), 1);
  EXPECT_TRUE(warm.HasLastValue());
}

} // namespace
