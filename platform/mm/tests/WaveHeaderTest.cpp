// The header flags through a buffer's life, and the checks every header-taking
// function makes before anything reaches the driver; both directions.

#include "sonolog/platform/mm/tests/WaveFixture.h"

namespace sonolog::mm::tests {
namespace {

using TWaveHeaders = TWaveBothWays;

TEST_P(TWaveHeaders, FlagsFollowPrepareQueueReturnAndUnprepare) {
  ASSERT_EQ(Open(Direction()), MMSYSERR_NOERROR);
  Run(Direction());
  WAVEHDR& header = NewBuffer(64);
  // Left over from an earlier use of the header; queueing must clear both.
  header.dwFlags = WHDR_DONE;
  header.dwBytesRecorded = 77;

  ASSERT_EQ(Prepare(Direction(), Handle(Direction()), &header), MMSYSERR_NOERROR);
  // Prepare adds WHDR_PREPARED to the flags and keeps WHDR_DONE.
  EXPECT_EQ(header.dwFlags, WHDR_DONE | WHDR_PREPARED);
  ASSERT_EQ(Queue(Direction(), Handle(Direction()), &header), MMSYSERR_NOERROR);
  EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  // Queueing sets the recorded count back to zero, as it does the done flag.
  EXPECT_EQ(header.dwBytesRecorded, 0u);

  ASSERT_TRUE(Complete(Direction()));
  EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_DONE);
  // Input returns with all 64 bytes recorded, while output leaves the count at the zero that
  // queueing set.
  EXPECT_EQ(header.dwBytesRecorded, Direction() == wdIn ? 64u : 0u);
  ASSERT_EQ(Unprepare(Direction(), Handle(Direction()), &header), MMSYSERR_NOERROR);
  // Unprepare removes only WHDR_PREPARED; WHDR_DONE from the return stays.
  EXPECT_EQ(header.dwFlags, WHDR_DONE);
  EXPECT_EQ(Log(), Opened() + ";" + Returned(0));
}

TEST_P(TWaveHeaders, CloseWithABufferQueuedKeepsTheDeviceOpen) {
  ASSERT_EQ(Open(Direction()), MMSYSERR_NOERROR);
  Run(Direction());
  WAVEHDR& header = NewBuffer(16);
  PrepareAndQueue(Direction(), header);

  // With a buffer still queued the close is refused, and the device keeps its buffer.
  EXPECT_EQ(Close(Direction(), Handle(Direction())), WAVERR_STILLPLAYING);
  // Still open: the buffer comes back the ordinary way, and then the close works.
  ASSERT_TRUE(Complete(Direction()));
  UnprepareAll(Direction());
  EXPECT_EQ(Close(Direction(), Handle(Direction())), MMSYSERR_NOERROR);
  EXPECT_EQ(Log(), Opened() + ";" + Returned(0) + ";" + Closed());
}

TEST_P(TWaveHeaders, ResetReturnsEveryBufferBeforeItReturns) {
  ASSERT_EQ(Open(Direction()), MMSYSERR_NOERROR);
  Run(Direction());
  WAVEHDR* headers[] = {&NewBuffer(100), &NewBuffer(100), &NewBuffer(100)};
  for (WAVEHDR* header : headers) PrepareAndQueue(Direction(), *header);
  if (Direction() == wdIn) {
    // Thirty bytes go into the head buffer only, so a reset returns one partly filled buffer and
    // two empty ones.
    ASSERT_TRUE(FDriver.FillInput(30));
  }
  EXPECT_EQ(Log(), Opened());

  ASSERT_EQ(Reset(Direction(), Handle(Direction())), MMSYSERR_NOERROR);
  // The reset has posted all three notifications before it returns; Log below pumps them.
  EXPECT_EQ(app::QueuedMessageCount(), 3u);
  for (WAVEHDR* header : headers) EXPECT_EQ(header->dwFlags, WHDR_PREPARED | WHDR_DONE);
  // Input comes back with what it holds; output comes back unplayed.
  if (Direction() == wdIn) {
    EXPECT_EQ(headers[0]->dwBytesRecorded, 30u);
    EXPECT_EQ(headers[1]->dwBytesRecorded, 0u);
    // A reset also stops input that was running.
    EXPECT_FALSE(FDriver.InputStarted());
  } else {
    // Output buffers come back from a reset without any of their sound having played.
    EXPECT_TRUE(FDriver.Played().empty());
  }
  EXPECT_EQ(Log(), Opened() + ";" + Returned(0) + ";" + Returned(1) + ";" + Returned(2));
  UnprepareAll(Direction());
  EXPECT_EQ(Close(Direction(), Handle(Direction())), MMSYSERR_NOERROR);
}

// One refused or harmless call on a header, with the result and the flags the
// header must have afterwards.
struct THeaderCase {
  const char* Name;
  // Brings the header into the state the case needs, on the open device.
  void (*Given)(TWaveFixture&, TWaveDirection, WAVEHDR&);
  // Call makes the one call under test on the header, on the device opened for the case.
  MMRESULT (*Call)(TWaveFixture&, TWaveDirection, WAVEHDR&);
  MMRESULT Expected;
  // These are the flags the header must have after the call, whether the call was refused or
  // accepted.
  DWORD FlagsAfter;
};

class TWaveHeaderChecks : public TWaveFixture,
                          public ::testing::WithParamInterface<std::tuple<TWaveDirection, THeaderCase>> {};

void Nothing(TWaveFixture&, TWaveDirection, WAVEHDR&) {}
void Prepared(TWaveFixture& F, TWaveDirection D, WAVEHDR& H) {
  ASSERT_EQ(F.Prepare(D, F.Handle(D), &H), MMSYSERR_NOERROR);
}
void Queued(TWaveFixture& F, TWaveDirection D, WAVEHDR& H) { F.PrepareAndQueue(D, H); }

constexpr DWORD P = WHDR_PREPARED;
constexpr DWORD PQ = WHDR_PREPARED | WHDR_INQUEUE;
// Short and Long miss the header size by one byte either way. Each header function refuses them
// with MMSYSERR_INVALPARAM.
constexpr UINT Short = sizeof(WAVEHDR) - 1;
constexpr UINT Long = sizeof(WAVEHDR) + 1;

// Preparing a prepared header and unpreparing an unprepared one succeed without changing the
// flags. Any call on a queued header is refused with WAVERR_STILLPLAYING.
const THeaderCase HeaderCases[] = {
    {"PrepareNull", Nothing, [](auto& F, auto D, auto&) { return F.Prepare(D, F.Handle(D), nullptr); },
     MMSYSERR_INVALPARAM, 0},
    {"PrepareShortSize", Nothing, [](auto& F, auto D, auto& H) { return F.Prepare(D, F.Handle(D), &H, Short); },
     MMSYSERR_INVALPARAM, 0},
    {"PrepareLongSize", Nothing, [](auto& F, auto D, auto& H) { return F.Prepare(D, F.Handle(D), &H, Long); },
     MMSYSERR_INVALPARAM, 0},
    {"PreparePrepared", Prepared, [](auto& F, auto D, auto& H) { return F.Prepare(D, F.Handle(D), &H); },
     MMSYSERR_NOERROR, P},
    {"PrepareQueued", Queued, [](auto& F, auto D, auto& H) { return F.Prepare(D, F.Handle(D), &H); },
     WAVERR_STILLPLAYING, PQ},
    {"UnprepareNull", Prepared, [](auto& F, auto D, auto&) { return F.Unprepare(D, F.Handle(D), nullptr); },
     MMSYSERR_INVALPARAM, P},
    {"UnprepareShortSize", Prepared, [](auto& F, auto D, auto& H) { return F.Unprepare(D, F.Handle(D), &H, Short); },
     MMSYSERR_INVALPARAM, P},
    {"UnprepareUnprepared", Nothing, [](auto& F, auto D, auto& H) { return F.Unprepare(D, F.Handle(D), &H); },
     MMSYSERR_NOERROR, 0},
    {"UnprepareQueued", Queued, [](auto& F, auto D, auto& H) { return F.Unprepare(D, F.Handle(D), &H); },
     WAVERR_STILLPLAYING, PQ},
    {"QueueNull", Prepared, [](auto& F, auto D, auto&) { return F.Queue(D, F.Handle(D), nullptr); },
     MMSYSERR_INVALPARAM, P},
    {"QueueShortSize", Prepared, [](auto& F, auto D, auto& H) { return F.Queue(D, F.Handle(D), &H, Short); },
     MMSYSERR_INVALPARAM, P},
    {"QueueUnprepared", Nothing, [](auto& F, auto D, auto& H) { return F.Queue(D, F.Handle(D), &H); },
     WAVERR_UNPREPARED, 0},
    {"QueueQueued", Queued, [](auto& F, auto D, auto& H) { return F.Queue(D, F.Handle(D), &H); }, WAVERR_STILLPLAYING,
     PQ},
};

TEST_P(TWaveHeaderChecks, RefuseOrIgnoreWithoutTouchingTheHeader) {
  const auto [direction, testCase] = GetParam();
  ASSERT_EQ(Open(direction), MMSYSERR_NOERROR);
  WAVEHDR& header = NewBuffer(8);
  testCase.Given(*this, direction, header);
  // The driver's queue length must be the same after the call, so a refused queue adds nothing to
  // it.
  const auto queuedBefore = direction == wdIn ? FDriver.QueuedInputCount() : FDriver.QueuedOutputCount();
  const int callsBefore = TotalCalls(FDriver);

  EXPECT_EQ(testCase.Call(*this, direction, header), testCase.Expected);
  EXPECT_EQ(header.dwFlags, testCase.FlagsAfter);
  EXPECT_EQ(direction == wdIn ? FDriver.QueuedInputCount() : FDriver.QueuedOutputCount(), queuedBefore);
  // A refused call stops at the wave functions' own checks; an accepted one reaches the driver.
  EXPECT_EQ(TotalCalls(FDriver) - callsBefore, testCase.Expected == MMSYSERR_NOERROR ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Both, TWaveHeaders, ::testing::Values(wdIn, wdOut),
                         [](const auto& Info) { return DirectionName(Info.param); });

// Each of the 13 cases runs in both directions, 26 tests in all, named for example InPrepareNull.
INSTANTIATE_TEST_SUITE_P(Table, TWaveHeaderChecks,
                         ::testing::Combine(::testing::Values(wdIn, wdOut), ::testing::ValuesIn(HeaderCases)),
                         [](const auto& Info) {
                           // The case name is appended to the direction name with no separator.
                           return DirectionName(std::get<0>(Info.param)) + std::get<1>(Info.param).Name;
                         });

} // namespace
} // namespace sonolog::mm::tests
