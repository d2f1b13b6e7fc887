#include "acquisition/EventMonitor.h"

#include "acquisition/Acquisition.h"
#include "acquisition/Job.h"
#include "app/LogFormat.h"
#include "common/TestEventLoop.h"
#include "device/FakeKlimobox.h"
#include "device/FakeSerialPlatform.h"

#include <gtest/gtest.h>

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
  TKlimoZazaverEvent &warm = AddWarmRule();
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

TEST_F(EventMonitorTest, WithoutAnErrorHandlerTheErrorTravelsOn) {
  TKlimoZazaverEvent &warm = AddWarmRule();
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
