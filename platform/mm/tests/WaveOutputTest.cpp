// Playing through the virtual output device, stepped: the played record, pause
// and reset.

#include "sonolog/platform/mm/tests/WaveFixture.h"

#include <utility>

namespace sonolog::mm::tests {
namespace {

// A buffer whose bytes count up from First.
WAVEHDR& Counting(TWaveFixture& F, DWORD Length, std::uint8_t First) {
  WAVEHDR& header = F.NewBuffer(Length);
  for (DWORD i = 0; i < Length; ++i) header.lpData[i] = static_cast<char>(First + i);
  return header;
}

std::vector<std::uint8_t> CountingBytes(DWORD Length, std::uint8_t First) {
  std::vector<std::uint8_t> bytes(Length);
  for (DWORD i = 0; i < Length; ++i) bytes[i] = static_cast<std::uint8_t>(First + i);
  return bytes;
}

TEST_F(TWaveFixture, ThePlayedRecordHoldsEveryBufferWholeAndInOrder) {
  ASSERT_EQ(Open(wdOut), MMSYSERR_NOERROR);
  PrepareAndQueue(wdOut, Counting(*this, 3, 10));
  PrepareAndQueue(wdOut, Counting(*this, 2, 50));
  ASSERT_TRUE(FDriver.FinishOutput());
  ASSERT_TRUE(FDriver.FinishOutput());
  EXPECT_FALSE(FDriver.FinishOutput());
  EXPECT_EQ(FDriver.Played(), (std::vector<std::uint8_t>{10, 11, 12, 50, 51}));

  FDriver.ClearPlayed();
  UnprepareAll(wdOut);
  ASSERT_EQ(waveOutClose(Out()), MMSYSERR_NOERROR);
  EXPECT_FALSE(FDriver.FinishOutput());
  // The record spans devices: a new one adds to it.
  ASSERT_EQ(Open(wdOut), MMSYSERR_NOERROR);
  PrepareAndQueue(wdOut, Counting(*this, 4, 90));
  ASSERT_TRUE(FDriver.FinishOutput());
  EXPECT_EQ(FDriver.Played(), CountingBytes(4, 90));
  EXPECT_EQ(Log(), "WOM_OPEN;WOM_DONE(0);WOM_DONE(1);WOM_CLOSE;WOM_OPEN;WOM_DONE(2)");
}

TEST_F(TWaveFixture, PauseHoldsOutputAndResetReturnsItUnplayed) {
  ASSERT_EQ(Open(wdOut), MMSYSERR_NOERROR);
  EXPECT_FALSE(FDriver.OutputPaused());
  ASSERT_EQ(waveOutPause(Out()), MMSYSERR_NOERROR);
  WAVEHDR& first = Counting(*this, 2, 1);
  WAVEHDR& second = Counting(*this, 2, 3);
  PrepareAndQueue(wdOut, first);
  PrepareAndQueue(wdOut, second);

  EXPECT_TRUE(FDriver.OutputPaused());
  EXPECT_FALSE(FDriver.FinishOutput());
  EXPECT_EQ(FDriver.QueuedOutputCount(), 2u);
  ASSERT_EQ(waveOutRestart(Out()), MMSYSERR_NOERROR);
  ASSERT_TRUE(FDriver.FinishOutput());
  ASSERT_EQ(waveOutPause(Out()), MMSYSERR_NOERROR);

  // Reset gives back what is left without playing it, and the pause stays.
  ASSERT_EQ(waveOutReset(Out()), MMSYSERR_NOERROR);
  EXPECT_EQ(second.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_TRUE(FDriver.OutputPaused());
  EXPECT_EQ(FDriver.Played(), CountingBytes(2, 1));
  EXPECT_EQ(Log(), "WOM_OPEN;WOM_DONE(0);WOM_DONE(1)");

  // A device opened afterwards runs from the start.
  UnprepareAll(wdOut);
  ASSERT_EQ(waveOutClose(Out()), MMSYSERR_NOERROR);
  ASSERT_EQ(Open(wdOut), MMSYSERR_NOERROR);
  EXPECT_FALSE(FDriver.OutputPaused());
}

// The position counts what was played since the open or the last reset, in
// the unit asked for; a unit the device does not offer is answered in bytes.
TEST_F(TWaveFixture, ThePositionCountsPlayedBytesInTheUnitAskedFor) {
  // 16-bit stereo at 8 kHz: 4 bytes a frame, 32 bytes a millisecond.
  ASSERT_EQ(Open(wdOut, Pcm(8000, 2, 16)), MMSYSERR_NOERROR);
  const auto position = [this](UINT Type) {
    MMTIME time{};
    time.wType = Type;
    EXPECT_EQ(waveOutGetPosition(Out(), &time, sizeof time), MMSYSERR_NOERROR);
    return std::pair{time.wType, time.u.cb};
  };
  EXPECT_EQ(position(TIME_BYTES), std::pair(TIME_BYTES, DWORD{0}));
  PrepareAndQueue(wdOut, Counting(*this, 3200, 0));
  PrepareAndQueue(wdOut, Counting(*this, 640, 0));
  ASSERT_TRUE(FDriver.FinishOutput());
  EXPECT_EQ(position(TIME_BYTES), std::pair(TIME_BYTES, DWORD{3200}));
  EXPECT_EQ(position(TIME_SAMPLES), std::pair(TIME_SAMPLES, DWORD{800}));
  EXPECT_EQ(position(TIME_MS), std::pair(TIME_MS, DWORD{100}));
  EXPECT_EQ(position(TIME_SMPTE), std::pair(TIME_BYTES, DWORD{3200}));
  // A pause holds it; the buffer not played does not count.
  ASSERT_EQ(waveOutPause(Out()), MMSYSERR_NOERROR);
  EXPECT_FALSE(FDriver.FinishOutput());
  EXPECT_EQ(position(TIME_BYTES).second, 3200u);
  ASSERT_EQ(waveOutReset(Out()), MMSYSERR_NOERROR);
  EXPECT_EQ(position(TIME_BYTES).second, 0u);

  MMTIME time{TIME_BYTES, {}};
  EXPECT_EQ(waveOutGetPosition(Out(), nullptr, sizeof time), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutGetPosition(Out(), &time, sizeof time - 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutGetPosition(HWAVEOUT{12345}, &time, sizeof time), MMSYSERR_INVALHANDLE);
}

} // namespace
} // namespace sonolog::mm::tests
