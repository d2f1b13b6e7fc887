/*
 * Tests of THookManager, the keyboard watcher keyed by registration pointers; the addresses of two
 * ints serve as the keys. They check that the filter is installed exactly while handlers are
 * registered. They check that duplicate or unknown keys raise, and that installing or removing
 * from another thread is refused. Every handler must see each window key event once, with the
 * window still receiving it, and a handler may unregister itself while it is being called.
 * Recorder builds handlers that check the sender and append their arguments in order.
 */
#include "support/Hooks.h"

#include "common/ThrownMessage.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The arguments of one handler call. The defaulted == lets whole vectors of calls be compared with
// EXPECT_EQ.
struct TKeyCall {
  int Key;
  bool AltDown;
  bool WasDown;
  bool KeyDown;
  friend bool operator==(const TKeyCall &, const TKeyCall &) = default;
};

// A widget that counts the key presses that reach it.
class TKeyWidget : public QWidget {
public:
  // Counting shows that the hook passes events on rather than swallowing them.
  int Presses = 0;

protected:
  void keyPressEvent(QKeyEvent *event) override {
    ++Presses;
    QWidget::keyPressEvent(event);
  }
};

class HooksTest : public testing::Test {
protected:
  // The handler captures calls by reference, so the vector must outlive the registration. Each
  // call also checks that the sender is this fixture's manager.
  THookEvent Recorder(std::vector<TKeyCall> &calls) {
    return [this, &calls](THookManager *sender, int key, bool alt, bool was, bool down) {
      EXPECT_EQ(sender, &Hooks);
      calls.push_back({key, alt, was, down});
    };
  }

  THookManager Hooks;
  // First and Second are used only for their distinct addresses, as registration keys.
  int First = 0;
  int Second = 0;
};

// The filter appears with the first registration, stays while any remain, and goes with the last;
// Count then returns to 0.
TEST_F(HooksTest, TheFilterIsThereWhileHandlersAre) {
  EXPECT_FALSE(Hooks.Installed());
  Hooks.Register(&First, nullptr);
  EXPECT_TRUE(Hooks.Installed());
  Hooks.Register(&Second, nullptr);
  Hooks.Unregister(&First);
  EXPECT_TRUE(Hooks.Installed());
  Hooks.Unregister(&Second);
  EXPECT_FALSE(Hooks.Installed());
  EXPECT_EQ(Hooks.Count(), 0);
}

// Registering the same key twice raises. Unregistering a key that was never registered, or was
// already removed, also raises. The message is read through the base type EHooks.
TEST_F(HooksTest, RegistrationMistakesRaise) {
  Hooks.Register(&First, nullptr);
  EXPECT_THROW(Hooks.Register(&First, nullptr), EEventAlreadyRegistered);
  EXPECT_THROW(Hooks.Unregister(&Second), EEventNotRegistered);
  Hooks.Unregister(&First);
  EXPECT_THROW(Hooks.Unregister(&First), EEventNotRegistered);
  EXPECT_EQ(ThrownMessage<EHooks>([&] { Hooks.Unregister(&First); }),
            QString::fromUtf8("Ein Hook-Ereignis wurde nicht registriert."));
}

TEST_F(HooksTest, OnlyTheMainThreadsKeyboardCanBeWatched) {
  bool installRefused = false;
  // A manager created on another thread cannot install, and Register throws ECouldNotInstallHook.
  std::thread([&] {
    THookManager other;
    try {
      other.Register(&First, nullptr);
    } catch (const ECouldNotInstallHook &) {
      installRefused = true;
    }
  }).join();
  EXPECT_TRUE(installRefused);

  Hooks.Register(&First, nullptr);
  bool removeRefused = false;
  // Removal from another thread is refused for a manager installed on the main thread. The
  // registration stays (Count 1) until the main thread removes it.
  std::thread([&] {
    try {
      Hooks.Unregister(&First);
    } catch (const ECouldNotUninstallHook &) {
      removeRefused = true;
    }
  }).join();
  EXPECT_TRUE(removeRefused);
  EXPECT_EQ(Hooks.Count(), 1);
  Hooks.Unregister(&First);
}

TEST_F(HooksTest, EveryHandlerSeesEachKeyEventOnceAndTheWindowStillGetsIt) {
  TKeyWidget widget;
  widget.show();
  widget.setFocus();
  std::vector<TKeyCall> first;
  std::vector<TKeyCall> second;
  Hooks.Register(&First, Recorder(first));
  Hooks.Register(&Second, Recorder(second));

  // The release of A comes with AltDown false, WasDown true and KeyDown false.
  QTest::keyPress(widget.windowHandle(), Qt::Key_A, Qt::AltModifier);
  QTest::keyRelease(widget.windowHandle(), Qt::Key_A);
  QTest::keyPress(widget.windowHandle(), Qt::Key_Control);
  // The auto-repeat flag makes the second Control press arrive with WasDown true.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, QString(), true);
  QCoreApplication::sendEvent(widget.windowHandle(), &repeat);
  // Sent to a widget directly, an event is not a keyboard event of a window.
  QKeyEvent direct(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
  // This event reaches the widget, counted in Presses, but neither handler records it.
  QCoreApplication::sendEvent(&widget, &direct);

  // QTest presses the Alt key before the A.
  const std::vector<TKeyCall> expected = {{Qt::Key_Alt, true, false, true},
                                          {Qt::Key_A, true, false, true},
                                          {Qt::Key_A, false, true, false},
                                          {Qt::Key_Control, false, false, true},
                                          {Qt::Key_Control, false, true, true}};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(widget.Presses, 5); // Alt, A, Ctrl, the repeat and B
  Hooks.Unregister(&First);
  Hooks.Unregister(&Second);
}

// keyClick sends a press and a release. A single call shows that the release no longer reached the
// handler once it had removed itself, and the filter went with it.
TEST_F(HooksTest, AHandlerMayUnregisterItselfWhileCalled) {
  QWidget widget;
  widget.show();
  int calls = 0;
  Hooks.Register(&First, [this, &calls](THookManager *, int, bool, bool, bool) {
    ++calls;
    Hooks.Unregister(&First);
  });
  QTest::keyClick(widget.windowHandle(), Qt::Key_X);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(Hooks.Installed());
}

} // namespace
