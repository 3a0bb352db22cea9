// The stop signals turn SIGINT, SIGTERM and SIGHUP into a polled request
// while they are caught, and give the old dispositions back afterwards.

#include "StopSignals.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace sonolog {
namespace {

sighandler_t Disposition(int Number) {
  struct sigaction current {};
  sigaction(Number, nullptr, &current);
  return current.sa_handler;
}

TEST(StopSignalsTest, SignalsAreCountedAndTheFirstIsKeptWhileCaught) {
  TStopSignals signals;
  EXPECT_FALSE(signals.Requested());
  ASSERT_EQ(std::raise(SIGTERM), 0);
  // A second signal, as a second Ctrl-C while saving, is counted and nothing more.
  ASSERT_EQ(std::raise(SIGINT), 0);
  ASSERT_EQ(std::raise(SIGHUP), 0);
  EXPECT_TRUE(signals.Requested());
  EXPECT_EQ(signals.Signal(), SIGTERM);
  EXPECT_EQ(signals.Count(), 3);
}

TEST(StopSignalsTest, TheOldDispositionsComeBackAndANewObjectStartsClear) {
  const sighandler_t oldInterrupt = std::signal(SIGINT, SIG_IGN);
  const sighandler_t oldTerminate = std::signal(SIGTERM, SIG_IGN);
  const sighandler_t oldHangUp = std::signal(SIGHUP, SIG_IGN);
  {
    TStopSignals signals;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_NE(Disposition(signal), SIG_IGN) << signal;
    std::raise(SIGHUP);
    EXPECT_EQ(signals.Signal(), SIGHUP);
    EXPECT_THROW(TStopSignals second, std::logic_error);
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_EQ(Disposition(signal), SIG_IGN) << signal;
  {
    TStopSignals again;
    EXPECT_FALSE(again.Requested());
    EXPECT_EQ(again.Count(), 0);
  }
  std::signal(SIGINT, oldInterrupt);
  std::signal(SIGTERM, oldTerminate);
  std::signal(SIGHUP, oldHangUp);
}

// The waits have no bound that would end them by themselves within the test's
// time: only the signal's wake can end them, as nothing is posted and no
// timer runs.
TEST(StopSignalsTest, ASignalFromAnotherThreadEndsEitherWait) {
  const std::pair<const char*, std::function<void(const TStopSignals&)>> waits[] = {
      {"WaitFor", [](const TStopSignals& Signals) { Signals.WaitFor(std::chrono::hours(1)); }},
      {"WaitMessage", [](const TStopSignals& Signals) { Signals.WaitMessage(); }},
  };
  for (const auto& [name, wait] : waits) {
    TStopSignals signals;
    app::Application().ProcessMessages();
    app::ClearMessageLoopDescriptor();
    std::thread raiser([] { std::raise(SIGTERM); });
    wait(signals);
    raiser.join();
    EXPECT_EQ(signals.Signal(), SIGTERM) << name;
  }
}

TEST(StopSignalsTest, APostEndsTheMessageWaitWithoutASignal) {
  TStopSignals signals;
  bool handled = false;
  const app::HWND window = app::AllocateHWnd([&](app::TMessage&) { handled = true; });
  app::Application().ProcessMessages();
  app::ClearMessageLoopDescriptor();
  std::thread poster([window] { app::PostMessageA(window, app::WM_USER, 0, 0); });
  signals.WaitMessage();
  poster.join();
  app::Application().ProcessMessages();
  EXPECT_TRUE(handled);
  EXPECT_FALSE(signals.Requested());
  app::DeallocateHWnd(window);
}

} // namespace
} // namespace sonolog
