// Handles: which values the wave functions accept, and that a closed one stays dead.

#include "sonolog/platform/mm/tests/WaveFixture.h"

#include <stdexcept>

namespace sonolog::mm::tests {
namespace {

using TWaveHandles = TWaveBothWays;

// Calls every handle-taking function of the direction with Handle and collects
// the results in a fixed order: close, prepare, unprepare, queue, then the
// direction's controls and, for input, the lost-bytes count.
std::vector<MMRESULT> EveryFunction(TWaveFixture& F, TWaveDirection Direction, std::uintptr_t Handle, WAVEHDR& Header) {
  // A braced initializer list evaluates its elements left to right, so the calls happen in the
  // listed order, starting with the close.
  std::vector<MMRESULT> results = {F.Close(Direction, Handle), F.Prepare(Direction, Handle, &Header),
                                   F.Unprepare(Direction, Handle, &Header), F.Queue(Direction, Handle, &Header),
                                   F.Reset(Direction, Handle)};
  if (Direction == wdIn) {
    results.push_back(waveInStart(HWAVEIN{Handle}));
    results.push_back(waveInStop(HWAVEIN{Handle}));
    // The count is written into this local, which the caller never reads; only the result code
    // matters.
    std::uint64_t lost = 0;
    results.push_back(waveInGetLostBytes(HWAVEIN{Handle}, &lost));
  } else {
    results.push_back(waveOutPause(HWAVEOUT{Handle}));
    results.push_back(waveOutRestart(HWAVEOUT{Handle}));
  }
  return results;
}

TEST_P(TWaveHandles, EveryFunctionRefusesAHandleThatIsNotAnOpenDeviceOfItsDirection) {
  // The other direction's device is opened so that its handle is a live handle of the wrong
  // direction.
  const TWaveDirection other = Direction() == wdIn ? wdOut : wdIn;
  ASSERT_EQ(Open(other), MMSYSERR_NOERROR);
  ASSERT_EQ(Open(Direction()), MMSYSERR_NOERROR);
  const std::uintptr_t closed = Handle(Direction());
  ASSERT_EQ(Close(Direction(), closed), MMSYSERR_NOERROR);
  WAVEHDR& header = NewBuffer(8);
  // The flag is set by hand, without a prepare. If any function touched the header, its flags
  // would differ when checked at the end.
  header.dwFlags = WHDR_PREPARED;
  const int callsBefore = TotalCalls(FDriver);

  // Input has five shared functions plus start, stop and the lost-bytes count, which makes 8.
  // Output has five plus pause and restart, which makes 7.
  const std::vector<MMRESULT> refused(Direction() == wdIn ? 8 : 7, MMSYSERR_INVALHANDLE);
  for (std::uintptr_t handle :
       {std::uintptr_t{0}, closed, Handle(other), closed + 1000, static_cast<std::uintptr_t>(FWindow)}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(EveryFunction(*this, Direction(), handle, header), refused);
  }
  EXPECT_EQ(header.dwFlags, WHDR_PREPARED);
  // An unchanged total shows that every refusal came from the wave functions' own checks, before
  // the driver was called.
  EXPECT_EQ(TotalCalls(FDriver), callsBefore);
}

TEST_P(TWaveHandles, AHandleIsNeverIssuedTwice) {
  std::set<std::uintptr_t> seen;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Open(Direction()), MMSYSERR_NOERROR);
    // insert returns false for a handle value already issued in an earlier round.
    EXPECT_TRUE(seen.insert(Handle(Direction())).second);
    ASSERT_EQ(Close(Direction(), Handle(Direction())), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(Log(), Opened() + ";" + Closed() + ";" + Opened() + ";" + Closed() + ";" + Opened() + ";" + Closed());
}

TEST_F(TWaveFixture, TheDriverCannotBeSwappedUnderAnOpenDevice) {
  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  drivers::TVirtualWaveDriver other;
  // The swap is refused while a device is open, and the installed driver stays in place.
  EXPECT_THROW(SetWaveDriver(&other), std::logic_error);
  EXPECT_EQ(WaveDriver(), &FDriver);
  ASSERT_EQ(waveInClose(In()), MMSYSERR_NOERROR);
  EXPECT_EQ(SetWaveDriver(&other), &FDriver);
  // Putting the fixture's driver back returns the one just installed, and TearDown then works on
  // the driver its devices belong to.
  EXPECT_EQ(SetWaveDriver(&FDriver), &other);
}

INSTANTIATE_TEST_SUITE_P(Both, TWaveHandles, ::testing::Values(wdIn, wdOut),
                         [](const auto& Info) { return DirectionName(Info.param); });

} // namespace
} // namespace sonolog::mm::tests
