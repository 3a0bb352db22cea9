// TTimer on the message loop, driven by the message layer's test clock.

#include "sonolog/platform/controls/Timer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/EventPump.h"

namespace sonolog::controls {
namespace {

using namespace std::chrono_literals;

// Tests TTimer against the application's message loop while time comes from a test clock, so a
// tick can come only when the test moves that clock. The fixture drains pending messages and then
// swaps its own clock in at SetUp. At TearDown it drains again and restores the previous clock, so
// no tick crosses between tests. After moves the clock on, runs the loop once and returns the
// names that the Tick handlers appended. TClockPump covers a loop that blocks, where time passes
// only through the pump's waits.
class TimerTest : public ::testing::Test {
protected:
  void SetUp() override {
    app::Application().ProcessMessages();
    FPrevious = app::SetTimerClock([this] { return FNow; });
  }
  void TearDown() override {
    app::Application().ProcessMessages();
    app::SetTimerClock(FPrevious);
  }

  // Moves the clock on and runs the loop; returns the ticks it brought.
  std::string After(std::chrono::milliseconds Step) {
    FNow += Step;
    // Cleared before the loop runs, so the result holds only this step's ticks.
    FTicks.clear();
    app::Application().ProcessMessages();
    return FTicks;
  }

  rtl::TNotifyEvent Tick(const std::string& Name) {
    return [this, Name](rtl::TObject*) { FTicks += Name + ";"; };
  }

  std::chrono::steady_clock::time_point FNow{std::chrono::hours(2)};
  app::TTimerClock FPrevious;
  std::string FTicks;
};

TEST_F(TimerTest, ItFiresEveryIntervalWhileEnabledAndHandled) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  // No handler, no timer.
  EXPECT_EQ(app::TimerCount(), 0u);
  timer.SetInterval(100);
  timer.SetOnTimer(Tick("t"));
  EXPECT_EQ(app::TimerCount(), 1u);
  // The period counts from the moment the handler was set: at 99 ms nothing has fired, and the
  // 100th ms brings the tick.
  EXPECT_EQ(After(99ms), "");
  EXPECT_EQ(After(1ms), "t;");
  EXPECT_EQ(After(100ms), "t;");
  // A late loop gets one tick.
  EXPECT_EQ(After(1000ms), "t;");

  // The 500 ms spent disabled do not count: re-enabling starts a full period again, so the tick
  // needs another 100 ms.
  timer.SetEnabled(false);
  EXPECT_EQ(After(500ms), "");
  timer.SetEnabled(true);
  EXPECT_EQ(After(99ms), "");
  EXPECT_EQ(After(1ms), "t;");

  // A new interval starts the period anew.
  FNow += 60ms;
  // The 60 ms that have passed since the last tick are dropped, so after SetInterval(50) a full 50
  // ms is needed again.
  timer.SetInterval(50);
  EXPECT_EQ(After(49ms), "");
  EXPECT_EQ(After(1ms), "t;");

  // An interval of 0 removes the timer from the application, just as a missing handler does.
  timer.SetInterval(0);
  EXPECT_EQ(app::TimerCount(), 0u);
  EXPECT_EQ(After(10s), "");
  // A non-zero interval with the handler cleared still leaves no registered timer, because a timer
  // needs both.
  timer.SetInterval(20);
  timer.SetOnTimer({});
  EXPECT_EQ(app::TimerCount(), 0u);
}

TEST_F(TimerTest, TwoTimersRunApartAndADestroyedOneStops) {
  TTimer fast(nullptr);
  auto* slow = new TTimer(nullptr);
  fast.SetInterval(30);
  fast.SetOnTimer(Tick("fast"));
  slow->SetInterval(70);
  slow->SetOnTimer(Tick("slow"));
  // Trace: at 30 and 60 ms only fast is due. At 70 ms slow fires, while fast is not due again
  // until 90 ms.
  EXPECT_EQ(After(30ms), "fast;");
  EXPECT_EQ(After(30ms), "fast;");
  EXPECT_EQ(After(10ms), "slow;");
  delete slow;
  // After the delete, the 200 ms step brings one fast tick, since each loop run gives a timer at
  // most one tick, and nothing from slow.
  EXPECT_EQ(After(200ms), "fast;");
}

TEST_F(TimerTest, AFailingHandlerGoesToTheApplicationAndTheTimerRunsOn) {
  std::string failures;
  const auto previous =
      app::Application().SetOnException([&failures](const std::exception& E) { failures += E.what(); });
  TTimer timer(nullptr);
  timer.SetInterval(10);
  timer.SetOnTimer([](rtl::TObject*) { throw std::runtime_error("meter gone"); });
  After(10ms);
  After(10ms);
  // Both steps reached the handler, so an exception from OnTimer neither stops nor unregisters the
  // timer.
  EXPECT_EQ(failures, "meter gonemeter gone");
  app::Application().SetOnException(previous);
}

TEST_F(TimerTest, AHandlerMayDestroyItsTimer) {
  auto* timer = new TTimer(nullptr);
  int calls = 0;
  timer->SetInterval(10);
  timer->SetOnTimer([&](rtl::TObject* Sender) {
    ++calls;
    EXPECT_EQ(Sender, timer);
    // The timer is deleted from inside its own handler. The second step then proves that no
    // further call comes and that no registration is left.
    delete timer;
  });
  After(10ms);
  After(10ms);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(app::TimerCount(), 0u);
}

// A window system in which time passes only while the loop waits in it: each
// wait moves the test clock on by its timeout. A wait without a timeout would
// never end here, so it throws.
class TClockPump : public app::TEventPump {
public:
  explicit TClockPump(std::chrono::steady_clock::time_point& Now) : FNow(Now) {}
  void Wake() override {}
  void Poll() override {}
  void Wait(std::optional<std::chrono::milliseconds> Timeout) override {
    if (!Timeout) throw std::logic_error("waited for ever with a timer running");
    FWaits += std::to_string(Timeout->count()) + ";";
    FNow += *Timeout;
  }
  const std::string& Waits() const { return FWaits; }

private:
  std::chrono::steady_clock::time_point& FNow;
  std::string FWaits;
};

TEST_F(TimerTest, ItFiresOnALoopThatWaitsInTheWindowSystem) {
  TClockPump pump(FNow);
  // Installed before the timer is created so that Run waits in it. It is removed after Run, so
  // later tests use the default pump.
  app::SetEventPump(&pump);
  TTimer timer(nullptr);
  timer.SetInterval(250);
  int ticks = 0;
  timer.SetOnTimer([&ticks](rtl::TObject*) {
    // Terminate on the second tick ends Run; without it, Run would keep waiting in the pump.
    if (++ticks == 2) app::Application().Terminate();
  });
  EXPECT_NO_THROW(app::Application().Run());
  app::SetEventPump(nullptr);
  EXPECT_EQ(ticks, 2);
  // Each wait lasted exactly one interval, so the loop passes the time until the next due timer as
  // its timeout instead of waiting without one.
  EXPECT_EQ(pump.Waits(), "250;250;");
}

TEST_F(TimerTest, PublishedPropertiesCarryThePlatformsDefaults) {
  const rtl::TPropList& list = TTimer::PublishedProperties();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Name + ":" + list[0].TypeName, "Enabled:Boolean");
  EXPECT_EQ(list[0].Default, 1);
  EXPECT_EQ(list[1].Name + ":" + list[1].TypeName, "Interval:Cardinal");
  EXPECT_EQ(list[1].Default, 1000);
  EXPECT_EQ(list[2].Name + ":" + list[2].TypeName, "OnTimer:TNotifyEvent");
  TTimer timer(nullptr);
  // Interval is a Cardinal: 4294967295 is accepted as the largest value, while one past it or any
  // negative value raises ERangeError.
  list[1].SetOrd(timer, 4294967295);
  EXPECT_EQ(timer.Interval(), 4294967295u);
  EXPECT_THROW(list[1].SetOrd(timer, -1), rtl::ERangeError);
  EXPECT_THROW(list[1].SetOrd(timer, 4294967296), rtl::ERangeError);
}

} // namespace
} // namespace sonolog::controls
