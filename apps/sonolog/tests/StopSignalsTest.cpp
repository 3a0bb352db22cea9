// The stop signals turn SIGINT, SIGTERM and SIGHUP into a polled request
// while they are caught, and give the old dispositions back afterwards.

#include "StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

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

} // namespace
} // namespace sonolog
