// The components' message loop inside GLib's and Qt's: a post from another
// thread and a timer that falls due are dispatched by the toolkit's loop,
// and a loop with nothing to do is not kept busy.

#include "sonolog/toolkits/glib/MessageLoopSource.h"
#include "sonolog/toolkits/qt/MessageLoopNotifier.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace sonolog::app;
using namespace std::chrono_literals;

class ToolkitLoopTest : public ::testing::Test {
protected:
  ToolkitLoopTest() { Application().DispatchPending(); }
  ~ToolkitLoopTest() override { DeallocateHWnd(FWindow); }

  // The messages the window received, by number.
  std::string FLog;
  HWND FWindow = AllocateHWnd([this](TMessage& Message) { FLog += std::to_string(Message.Msg) + ";"; });
};

TEST_F(ToolkitLoopTest, AGMainContextDispatchesPostsAndDueTimers) {
  // The timers' clock is the test's, so that a timer falls due when the test says.
  std::chrono::steady_clock::time_point now{};
  const TTimerClock previous = SetTimerClock([&now] { return now; });
  GMainContext* context = g_main_context_new();
  GSource* source = sonolog::glib::AttachMessageLoop(context);

  std::thread([this] { PostMessageA(FWindow, WM_USER, 0, 0); }).join();
  EXPECT_TRUE(g_main_context_iteration(context, TRUE));
  EXPECT_EQ(FLog, std::to_string(WM_USER) + ";");
  EXPECT_FALSE(g_main_context_iteration(context, FALSE)) << "nothing to do, yet the source was ready";

  SetTimer(FWindow, 1, 100);
  g_main_context_iteration(context, FALSE);
  EXPECT_FALSE(g_main_context_iteration(context, FALSE)) << "dispatched before the timer was due";
  now += 100ms;
  EXPECT_TRUE(g_main_context_iteration(context, FALSE));
  EXPECT_EQ(FLog, std::to_string(WM_USER) + ";" + std::to_string(WM_TIMER) + ";");

  KillTimer(FWindow, 1);
  g_source_destroy(source);
  g_source_unref(source);
  g_main_context_unref(context);
  SetTimerClock(previous);
  Application().DispatchPending();
}

TEST_F(ToolkitLoopTest, QtsEventLoopDispatchesPostsAndDueTimers) {
  int argc = 1;
  char name[] = "toolkit_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  sonolog::qt::TMessageLoopNotifier loop;

  std::thread([this] { PostMessageA(FWindow, WM_USER, 0, 0); }).join();
  const auto runUntil = [this](const std::string& Log) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (FLog != Log && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return FLog == Log;
  };
  EXPECT_TRUE(runUntil(std::to_string(WM_USER) + ";")) << FLog;

  // The shortest period there is, on the real clock: Qt's own timer waits for it.
  SetTimer(FWindow, 1, USER_TIMER_MINIMUM);
  EXPECT_TRUE(runUntil(std::to_string(WM_USER) + ";" + std::to_string(WM_TIMER) + ";")) << FLog;
  KillTimer(FWindow, 1);
}

} // namespace
