// A loop of the application's own runs the components through the loop
// descriptor and the timeout: the descriptor is readable after every post,
// from any thread, and every change to the timers, until DispatchPending;
// the timeout says when the next timer is due; a pump installed beside it is
// woken as well.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/EventPump.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace sonolog::app;
using namespace std::chrono_literals;

bool Readable(int Descriptor) {
  pollfd ready{Descriptor, POLLIN, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}

class LoopDescriptorTest : public ::testing::Test {
protected:
  LoopDescriptorTest() {
    FPrevious = SetTimerClock([this] { return FNow; });
    Application().DispatchPending();
  }
  ~LoopDescriptorTest() override {
    DeallocateHWnd(FWindow);
    SetTimerClock(FPrevious);
    Application().DispatchPending();
  }

  std::chrono::steady_clock::time_point FNow{};
  TTimerClock FPrevious;
  std::string FMessages;
  HWND FWindow = AllocateHWnd([this](TMessage& Message) { FMessages += std::to_string(Message.Msg) + ";"; });
  const int FDescriptor = MessageLoopDescriptor();
};

TEST_F(LoopDescriptorTest, APostFromAnyThreadMakesItReadableUntilDispatched) {
  EXPECT_FALSE(Readable(FDescriptor));
  EXPECT_EQ(MessageLoopTimeout(), std::nullopt) << "no timer runs: no deadline";
  std::thread([this] { PostMessageA(FWindow, WM_USER, 0, 0); }).join();
  EXPECT_TRUE(Readable(FDescriptor));
  EXPECT_EQ(MessageLoopTimeout(), 0ms) << "a queued message is due now";
  Application().DispatchPending();
  EXPECT_EQ(FMessages, std::to_string(WM_USER) + ";");
  EXPECT_FALSE(Readable(FDescriptor));
}

TEST_F(LoopDescriptorTest, TimersGiveTheTimeoutAndWakeTheLoopWhenTheyChange) {
  SetTimer(FWindow, 7, 100);
  EXPECT_TRUE(Readable(FDescriptor)) << "a new timer changes the deadline";
  Application().DispatchPending();
  EXPECT_EQ(FMessages, "") << "not due yet";
  EXPECT_EQ(MessageLoopTimeout(), 100ms);
  FNow += 60ms;
  EXPECT_EQ(MessageLoopTimeout(), 40ms);
  FNow += 40ms;
  EXPECT_EQ(MessageLoopTimeout(), 0ms);
  Application().DispatchPending();
  EXPECT_EQ(FMessages, std::to_string(WM_TIMER) + ";");
  EXPECT_EQ(MessageLoopTimeout(), 100ms) << "due again one period on";

  std::thread([this] { KillTimer(FWindow, 7); }).join();
  EXPECT_TRUE(Readable(FDescriptor)) << "a timer stopped on another thread";
  Application().DispatchPending();
  EXPECT_EQ(MessageLoopTimeout(), std::nullopt);
}

// A window host's pump and a loop of the application's own may both be in
// use: a post wakes both.
TEST_F(LoopDescriptorTest, APumpBesideItIsWokenToo) {
  class TCountingPump : public TEventPump {
  public:
    void Wake() override { ++Wakes; }
    void Poll() override {}
    void Wait(std::optional<std::chrono::milliseconds>) override {}
    int Wakes = 0;
  } pump;
  TEventPump* previous = SetEventPump(&pump);
  PostMessageA(FWindow, WM_USER, 0, 0);
  EXPECT_EQ(pump.Wakes, 1);
  EXPECT_TRUE(Readable(FDescriptor));
  Application().DispatchPending();
  SetEventPump(previous);
  EXPECT_EQ(FMessages, std::to_string(WM_USER) + ";");
}

} // namespace
