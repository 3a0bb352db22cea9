// Timers on the message loop, driven by a test clock: nothing here sleeps.

#include "sonolog/platform/app/Application.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace sonolog::app;
using namespace std::chrono_literals;

class TimerTest : public ::testing::Test {
protected:
  void SetUp() override {
    FPrevious = SetTimerClock([this] { return FNow; });
    FWindow = AllocateHWnd([this](TMessage& Message) {
      FLog += std::to_string(Message.Msg == WM_TIMER ? 0 : Message.Msg) + ":" + std::to_string(Message.WParam) + ";";
    });
  }
  void TearDown() override {
    DeallocateHWnd(FWindow);
    Application().ProcessMessages();
    SetTimerClock(FPrevious);
  }

  // Moves the test clock on and runs what is waiting; returns what arrived,
  // timers written as 0:ID.
  std::string After(std::chrono::milliseconds Step) {
    FNow += Step;
    FLog.clear();
    Application().ProcessMessages();
    return FLog;
  }

  std::chrono::steady_clock::time_point FNow{std::chrono::hours(1)};
  TTimerClock FPrevious;
  HWND FWindow{};
  std::string FLog;
};

TEST_F(TimerTest, ATimerFiresEachPeriodOnceEvenWhenTheLoopFallsBehind) {
  EXPECT_EQ(SetTimer(FWindow, 7, 100), 7u);
  EXPECT_EQ(After(99ms), "");
  EXPECT_EQ(After(1ms), "0:7;");
  EXPECT_EQ(After(0ms), "");
  // Three periods late: one WM_TIMER, and the next period counts from now.
  EXPECT_EQ(After(350ms), "0:7;");
  EXPECT_EQ(After(99ms), "");
  EXPECT_EQ(After(1ms), "0:7;");
  EXPECT_TRUE(KillTimer(FWindow, 7));
  EXPECT_EQ(After(1000ms), "");
  EXPECT_FALSE(KillTimer(FWindow, 7));
}

TEST_F(TimerTest, PostedMessagesComeFirstAndTheEarliestDueTimerLeads) {
  SetTimer(FWindow, 1, 300);
  SetTimer(FWindow, 2, 100);
  SetTimer(FWindow, 3, 200);
  PostMessageA(FWindow, WM_USER, 9, 0);
  // All three are due; each comes once, the longest overdue first.
  EXPECT_EQ(After(300ms), std::to_string(WM_USER) + ":9;0:2;0:3;0:1;");
}

TEST_F(TimerTest, SettingATimerAgainRestartsItAndPeriodsAreBounded) {
  SetTimer(FWindow, 4, 100);
  FNow += 80ms;
  SetTimer(FWindow, 4, 50);
  EXPECT_EQ(TimerCount(), 1u);
  EXPECT_EQ(After(49ms), "");
  EXPECT_EQ(After(1ms), "0:4;");
  // Below the platform's minimum the period is USER_TIMER_MINIMUM.
  SetTimer(FWindow, 4, 0);
  EXPECT_EQ(After(9ms), "");
  EXPECT_EQ(After(1ms), "0:4;");
  // Identifier 0 is a timer like any other; the result is still nonzero.
  EXPECT_EQ(SetTimer(FWindow, 0, 20), 1u);
  EXPECT_EQ(After(20ms), "0:4;0:0;");
}

TEST_F(TimerTest, ADeadWindowHasNoTimers) {
  const HWND other = AllocateHWnd([](TMessage&) { FAIL() << "a timer of a deallocated window fired"; });
  EXPECT_NE(SetTimer(other, 1, 10), 0u);
  EXPECT_EQ(TimerCount(), 1u);
  DeallocateHWnd(other);
  EXPECT_EQ(TimerCount(), 0u);
  EXPECT_EQ(After(50ms), "");
  EXPECT_EQ(SetTimer(other, 1, 10), 0u);
  EXPECT_EQ(TimerCount(), 0u);
}

TEST_F(TimerTest, WaitingEndsAtOnceForADueTimerAndGetMessageTakesIt) {
  SetTimer(FWindow, 5, 100);
  EXPECT_FALSE(WaitMessage(0ms));
  FNow += 100ms;
  // A due timer ends a long wait before it begins.
  EXPECT_TRUE(WaitMessage(std::chrono::hours(1)));
  const TQueuedMessage message = GetMessage();
  EXPECT_EQ(message.Wnd, FWindow);
  EXPECT_EQ(message.Message.Msg, WM_TIMER);
  EXPECT_EQ(message.Message.WParam, 5u);
  EXPECT_FALSE(WaitMessage(0ms));
}

TEST_F(TimerTest, ProcessMessagesTakesEachDueTimerOnceHoweverLongItsHandlerTakes) {
  int ticks = 0;
  const HWND slow = AllocateHWnd([this, &ticks](TMessage& Message) {
    if (Message.Msg != WM_TIMER) return;
    ++ticks;
    // The handler outlasts its period: the timer is due again on return.
    FNow += 25ms;
    if (ticks == 1) PostMessageA(FWindow, WM_USER, 1, 0);
  });
  SetTimer(slow, 1, 10);
  // The message the handler posts still comes in the same call.
  EXPECT_EQ(After(10ms), std::to_string(WM_USER) + ":1;");
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(After(0ms), "");
  EXPECT_EQ(ticks, 2);
  DeallocateHWnd(slow);
}

TEST_F(TimerTest, RunDispatchesTimersUntilAHandlerTerminates) {
  int ticks = 0;
  const HWND ticker = AllocateHWnd([this, &ticks](TMessage& Message) {
    if (Message.Msg != WM_TIMER) return;
    // Each tick moves the clock to the next one, so Run never has to wait.
    FNow += 40ms;
    if (++ticks == 3) Application().Terminate();
  });
  SetTimer(ticker, 1, 40);
  FNow += 40ms;
  Application().Run();
  EXPECT_EQ(ticks, 3);
  DeallocateHWnd(ticker);
}

} // namespace
