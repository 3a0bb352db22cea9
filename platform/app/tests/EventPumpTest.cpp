#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/EventPump.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace sonolog::app;

// A window system of its own: Wait sleeps until Wake, and every wait and
// poll posts the events the test queued for it, as a host would post input.
class TFakePump : public TEventPump {
public:
  explicit TFakePump(HWND Target) : FTarget(Target) {}

  void Wake() override {
    std::lock_guard guard(FLock);
    FWoken = true;
    FWakes++;
    FChanged.notify_all();
  }
  void Poll() override {
    FLog += "Poll;";
    PostPending();
  }
  void Wait(std::optional<std::chrono::milliseconds> Timeout) override {
    FLog += Timeout ? "WaitFor;" : "Wait;";
    std::unique_lock guard(FLock);
    if (Timeout) {
      FChanged.wait_for(guard, *Timeout, [this] { return FWoken; });
    } else {
      FChanged.wait(guard, [this] { return FWoken; });
    }
    FWoken = false;
    guard.unlock();
    PostPending();
  }

  // An event of the window system, posted as message Msg at the next poll or wait.
  void Queue(UINT Msg) { FPending = Msg; }
  std::string& Log() { return FLog; }
  int Wakes() {
    std::lock_guard guard(FLock);
    return FWakes;
  }

private:
  void PostPending() {
    if (FPending == 0) return;
    PostMessageA(FTarget, FPending, 0, 0);
    FPending = 0;
  }

  HWND FTarget;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FWoken = false;
  int FWakes = 0;
  UINT FPending = 0;
  std::string FLog;
};

class EventPumpTest : public ::testing::Test {
protected:
  void SetUp() override { Application().ProcessMessages(); }
  void TearDown() override {
    SetEventPump(nullptr);
    Application().ProcessMessages();
    DeallocateHWnd(FWindow);
  }

  std::string FMessages;
  HWND FWindow = AllocateHWnd([this](TMessage& Message) { FMessages += std::to_string(Message.Msg) + ";"; });
  TFakePump FPump{FWindow};
};

TEST_F(EventPumpTest, APostFromAnotherThreadWakesTheLoopWaitingOnThePump) {
  SetEventPump(&FPump);
  // The loop waits on the pump alone; the queue's own wait would never see a Wake.
  auto loop = std::async(std::launch::async, [] { return GetMessage().Message.Msg; });
  std::thread poster([this] { PostMessageA(FWindow, WM_USER + 7, 0, 0); });
  poster.join();
  ASSERT_EQ(loop.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(loop.get(), WM_USER + 7);
  EXPECT_GE(FPump.Wakes(), 1);
}

TEST_F(EventPumpTest, GetMessageTakesAQueuedMessageWithoutWaiting) {
  SetEventPump(&FPump);
  PostMessageA(FWindow, WM_USER + 1, 0, 0);
  EXPECT_EQ(GetMessage().Message.Msg, WM_USER + 1);
  EXPECT_EQ(FPump.Log(), "");
}

TEST_F(EventPumpTest, ProcessMessagesPollsTheWindowSystemFirstAndDispatchesInOrder) {
  PostMessageA(FWindow, WM_USER + 1, 0, 0);
  SetEventPump(&FPump);
  FPump.Queue(WM_USER + 2);
  Application().ProcessMessages();
  EXPECT_EQ(FPump.Log(), "Poll;");
  EXPECT_EQ(FMessages, std::to_string(WM_USER + 1) + ";" + std::to_string(WM_USER + 2) + ";");
}

TEST_F(EventPumpTest, WaitMessageWaitsOnThePumpAndSeesWhatItPosted) {
  SetEventPump(&FPump);
  FPump.Queue(WM_USER + 3);
  FPump.Wake();
  EXPECT_TRUE(WaitMessage(std::chrono::milliseconds(10000)));
  EXPECT_EQ(FPump.Log(), "WaitFor;");
  // A queued message needs no wait.
  EXPECT_TRUE(WaitMessage(std::chrono::milliseconds(10000)));
  EXPECT_EQ(FPump.Log(), "WaitFor;");
}

TEST_F(EventPumpTest, SetEventPumpReturnsTheOneItReplacesAndNullptrRemovesIt) {
  EXPECT_EQ(SetEventPump(&FPump), nullptr);
  EXPECT_EQ(EventPump(), &FPump);
  EXPECT_EQ(SetEventPump(nullptr), &FPump);
  PostMessageA(FWindow, WM_USER, 0, 0);
  EXPECT_EQ(FPump.Wakes(), 0);
}

// A window system whose time is the test's, for timers on a loop that waits
// through a pump. Wait(Timeout) returns at once on a Wake; otherwise, while
// time passes, it moves the timers' clock on by Timeout, as if that long went
// by without an event, and while time stands still it blocks until Wake.
// Wait without a timeout blocks until Wake, or throws while time passes:
// then a running timer should have bounded it. Every wait is logged and
// counted, so that a test can follow a loop on another thread.
class TClockPump : public TEventPump {
public:
  TClockPump(HWND Target, bool TimePasses) : FTarget(Target), FTimePasses(TimePasses) {}

  std::chrono::steady_clock::time_point Now() {
    std::lock_guard guard(FLock);
    return FNow;
  }
  void Advance(std::chrono::milliseconds Step) {
    std::lock_guard guard(FLock);
    FNow += Step;
  }

  void Wake() override {
    std::lock_guard guard(FLock);
    FWoken = true;
    FChanged.notify_all();
  }
  void Poll() override {
    UINT pending = 0;
    {
      std::lock_guard guard(FLock);
      FLog += "Poll;";
      // A poll takes every event there is, the wake-ups among them.
      FWoken = false;
      pending = std::exchange(FPending, 0);
    }
    if (pending != 0) PostMessageA(FTarget, pending, 0, 0);
  }
  void Wait(std::optional<std::chrono::milliseconds> Timeout) override {
    UINT pending = 0;
    {
      std::unique_lock guard(FLock);
      FLog += Timeout ? "WaitFor(" + std::to_string(Timeout->count()) + ");" : "Wait;";
      ++FWaits;
      FChanged.notify_all();
      if (!Timeout && FTimePasses) throw std::logic_error("waited for ever with a timer running");
      if (Timeout && FTimePasses) {
        if (!FWoken) FNow += *Timeout;
      } else {
        FChanged.wait(guard, [this] { return FWoken; });
      }
      FWoken = false;
      pending = std::exchange(FPending, 0);
    }
    if (pending != 0) PostMessageA(FTarget, pending, 0, 0);
  }

  // An event of the window system, posted as message Msg at the next poll or wait.
  void Queue(UINT Msg) {
    std::lock_guard guard(FLock);
    FPending = Msg;
  }
  std::string Log() {
    std::lock_guard guard(FLock);
    return FLog;
  }
  // Whether the loop has entered its Count-th wait; gives up after a long
  // while, so that a loop that never gets there fails the test.
  bool Entered(int Count) {
    std::unique_lock guard(FLock);
    return FChanged.wait_for(guard, std::chrono::seconds(10), [&] { return FWaits >= Count; });
  }

private:
  HWND FTarget;
  const bool FTimePasses;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::chrono::steady_clock::time_point FNow{std::chrono::hours(3)};
  bool FWoken = false;
  int FWaits = 0;
  UINT FPending = 0;
  std::string FLog;
};

class PumpTimerTest : public ::testing::Test {
protected:
  void SetUp() override { Application().ProcessMessages(); }
  void TearDown() override {
    SetEventPump(nullptr);
    DeallocateHWnd(FWindow);
    Application().ProcessMessages();
    if (FClockSet) SetTimerClock(FPrevious);
  }

  TClockPump& Install(bool TimePasses) {
    FPump = std::make_unique<TClockPump>(FWindow, TimePasses);
    TClockPump* pump = FPump.get();
    FPrevious = SetTimerClock([pump] { return pump->Now(); });
    FClockSet = true;
    SetEventPump(pump);
    return *pump;
  }

  int FTicks = 0;
  HWND FWindow = AllocateHWnd([this](TMessage& Message) {
    if (Message.Msg == WM_TIMER && ++FTicks == 3) Application().Terminate();
  });
  std::unique_ptr<TClockPump> FPump;
  TTimerClock FPrevious;
  bool FClockSet = false;
};

TEST_F(PumpTimerTest, ATimerFiresOnALoopThatWaitsThroughThePumpUntilItIsDue) {
  TClockPump& pump = Install(true);
  SetTimer(FWindow, 1, 100);
  // Each wait lasts until the timer is due, not until an event comes.
  EXPECT_NO_THROW(Application().Run());
  EXPECT_EQ(FTicks, 3);
  EXPECT_EQ(pump.Log(), "WaitFor(100);WaitFor(100);WaitFor(100);");
  Application().ProcessMessages();

  // WaitMessage ends its wait when the timer falls due, long before its timeout.
  KillTimer(FWindow, 1);
  SetTimer(FWindow, 2, 30);
  EXPECT_TRUE(WaitMessage(std::chrono::hours(1)));
  EXPECT_EQ(pump.Log(), "WaitFor(100);WaitFor(100);WaitFor(100);Poll;WaitFor(30);");
}

TEST_F(PumpTimerTest, InputComesBeforeADueTimer) {
  TClockPump& pump = Install(true);
  SetTimer(FWindow, 1, 10);
  pump.Advance(std::chrono::milliseconds(10));
  pump.Queue(WM_USER + 5);
  EXPECT_EQ(GetMessage().Message.Msg, WM_USER + 5);
  EXPECT_EQ(GetMessage().Message.Msg, WM_TIMER);
  EXPECT_EQ(pump.Log(), "Poll;Poll;");
}

TEST_F(PumpTimerTest, TimersSetOrKilledOnAnotherThreadWakeTheLoopWaitingInThePump) {
  TClockPump& pump = Install(false);
  auto loop = std::async(std::launch::async, [] { return GetMessage().Message.Msg; });
  // No timer: the loop waits for an event alone.
  ASSERT_TRUE(pump.Entered(1));
  SetTimer(FWindow, 1, 50);
  // Woken, it waits again, now only until the timer is due.
  const bool measured = pump.Entered(2);
  KillTimer(FWindow, 1);
  const bool unbounded = measured && pump.Entered(3);
  // The message that ends the loop, whatever the waits did.
  PostMessageA(FWindow, WM_USER + 9, 0, 0);
  ASSERT_EQ(loop.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(loop.get(), WM_USER + 9);
  EXPECT_TRUE(measured);
  EXPECT_TRUE(unbounded);
  EXPECT_EQ(pump.Log(), "Wait;WaitFor(50);Wait;");
}

} // namespace
