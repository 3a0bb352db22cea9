// TTimer on the message loop, driven by the message layer's test clock.

#include "platform/controls/Timer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/app/Application.h"
#include "platform/app/EventPump.h"

namespace controls {
namespace {

using namespace std::chrono_literals;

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
  TTimer Timer(nullptr);
  EXPECT_TRUE(Timer.Enabled());
  EXPECT_EQ(Timer.Interval(), 1000u);
  // No handler, no timer.
  EXPECT_EQ(app::TimerCount(), 0u);
  Timer.SetInterval(100);
  Timer.SetOnTimer(Tick("t"));
  EXPECT_EQ(app::TimerCount(), 1u);
  EXPECT_EQ(After(99ms), "");
  EXPECT_EQ(After(1ms), "t;");
  EXPECT_EQ(After(100ms), "t;");
  // A late loop gets one tick.
  EXPECT_EQ(After(1000ms), "t;");

  Timer.SetEnabled(false);
  EXPECT_EQ(After(500ms), "");
  Timer.SetEnabled(true);
  EXPECT_EQ(After(99ms), "");
  EXPECT_EQ(After(1ms), "t;");

  // A new interval starts the period anew.
  FNow += 60ms;
  Timer.SetInterval(50);
  EXPECT_EQ(After(49ms), "");
  EXPECT_EQ(After(1ms), "t;");

  Timer.SetInterval(0);
  EXPECT_EQ(app::TimerCount(), 0u);
  EXPECT_EQ(After(10s), "");
  Timer.SetInterval(20);
  Timer.SetOnTimer({});
  EXPECT_EQ(app::TimerCount(), 0u);
}

TEST_F(TimerTest, TwoTimersRunApartAndADestroyedOneStops) {
  TTimer Fast(nullptr);
  auto* Slow = new TTimer(nullptr);
  Fast.SetInterval(30);
  Fast.SetOnTimer(Tick("fast"));
  Slow->SetInterval(70);
  Slow->SetOnTimer(Tick("slow"));
  EXPECT_EQ(After(30ms), "fast;");
  EXPECT_EQ(After(30ms), "fast;");
  EXPECT_EQ(After(10ms), "slow;");
  delete Slow;
  EXPECT_EQ(After(200ms), "fast;");
}

TEST_F(TimerTest, AFailingHandlerGoesToTheApplicationAndTheTimerRunsOn) {
  std::string Failures;
  const auto Previous =
      app::Application().SetOnException([&Failures](const std::exception& E) { Failures += E.what(); });
  TTimer Timer(nullptr);
  Timer.SetInterval(10);
  Timer.SetOnTimer([](rtl::TObject*) { throw std::runtime_error("meter gone"); });
  After(10ms);
  After(10ms);
  EXPECT_EQ(Failures, "meter gonemeter gone");
  app::Application().SetOnException(Previous);
}

TEST_F(TimerTest, AHandlerMayDestroyItsTimer) {
  auto* Timer = new TTimer(nullptr);
  int Calls = 0;
  Timer->SetInterval(10);
  Timer->SetOnTimer([&](rtl::TObject* Sender) {
    ++Calls;
    EXPECT_EQ(Sender, Timer);
    delete Timer;
  });
  After(10ms);
  After(10ms);
  EXPECT_EQ(Calls, 1);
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
  TClockPump Pump(FNow);
  app::SetEventPump(&Pump);
  TTimer Timer(nullptr);
  Timer.SetInterval(250);
  int Ticks = 0;
  Timer.SetOnTimer([&Ticks](rtl::TObject*) {
    if (++Ticks == 2) app::Application().Terminate();
  });
  EXPECT_NO_THROW(app::Application().Run());
  app::SetEventPump(nullptr);
  EXPECT_EQ(Ticks, 2);
  EXPECT_EQ(Pump.Waits(), "250;250;");
}

TEST_F(TimerTest, PublishedPropertiesCarryThePlatformsDefaults) {
  const rtl::TPropList& List = TTimer::PublishedProperties();
  ASSERT_EQ(List.size(), 3u);
  EXPECT_EQ(List[0].Name + ":" + List[0].TypeName, "Enabled:Boolean");
  EXPECT_EQ(List[0].Default, 1);
  EXPECT_EQ(List[1].Name + ":" + List[1].TypeName, "Interval:Cardinal");
  EXPECT_EQ(List[1].Default, 1000);
  EXPECT_EQ(List[2].Name + ":" + List[2].TypeName, "OnTimer:TNotifyEvent");
  TTimer Timer(nullptr);
  List[1].SetOrd(Timer, 4294967295);
  EXPECT_EQ(Timer.Interval(), 4294967295u);
  EXPECT_THROW(List[1].SetOrd(Timer, -1), rtl::ERangeError);
  EXPECT_THROW(List[1].SetOrd(Timer, 4294967296), rtl::ERangeError);
}

} // namespace
} // namespace controls
