#include "platform/app/Application.h"
#include "platform/app/EventPump.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace app;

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

} // namespace
