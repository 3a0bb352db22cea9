// What every wave driver must do, run over each of them through the wave
// functions: the simulated driver in its paced mode and the pulse driver on the
// machine's sound server. Both run in real time, so each test is short and
// every wait is bounded; they assert what arrives and in which order, and for
// output that nothing returns before its playing time, never how fast.
//
// The pulse runs skip where no server can be reached, or fail where one is
// required (SoundServer.h).

#include "sonolog/platform/mm/tests/RealTimeFixture.h"

namespace sonolog::mm::tests {
namespace {

template <typename TKind>
class WaveConformance : public TRealTimeWave<TKind> {};

class DriverNames {
public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, TPulse> ? "pulse" : "virtual_paced";
  }
};

using Drivers = ::testing::Types<TVirtualPaced, TPulse>;
TYPED_TEST_SUITE(WaveConformance, Drivers, DriverNames);

TYPED_TEST(WaveConformance, QueriesCommonFormatsAndOpensAndCloses) {
  struct TCase {
    const char* Name;
    WAVEFORMATEX Format;
    MMRESULT Expected;
  };
  WAVEFORMATEX misaligned = Pcm(22050, 2, 16);
  misaligned.nBlockAlign = 2;
  WAVEFORMATEX wrongRate = Pcm(22050, 1, 8);
  wrongRate.nAvgBytesPerSec += 1;
  WAVEFORMATEX notPcm = Pcm(44100, 1, 16);
  notPcm.wFormatTag = 3;
  const TCase cases[] = {
      {"8000 Hz mono 8-bit", Pcm(8000, 1, 8), MMSYSERR_NOERROR},
      {"44100 Hz stereo 16-bit", CdFormat, MMSYSERR_NOERROR},
      {"48000 Hz stereo 16-bit", Pcm(48000, 2, 16), MMSYSERR_NOERROR},
      {"12 bits", Pcm(22050, 1, 12), WAVERR_BADFORMAT},
      {"no channel", Pcm(22050, 0, 16), WAVERR_BADFORMAT},
      {"block alignment off", misaligned, WAVERR_BADFORMAT},
      {"byte rate off", wrongRate, WAVERR_BADFORMAT},
      {"not PCM", notPcm, WAVERR_BADFORMAT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &c.Format, 0, 0, WAVE_FORMAT_QUERY), c.Expected);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.Format, 0, 0, WAVE_FORMAT_QUERY), c.Expected);
  }

  this->OpenIn();
  this->OpenOut();
  this->CloseAll();
  EXPECT_EQ(this->Log(), "WIM_OPEN;WOM_OPEN;WIM_CLOSE;WOM_CLOSE");
}

TYPED_TEST(WaveConformance, RecordingFillsEveryBufferInQueueOrder) {
  this->OpenIn();
  const DWORD length = 50 * BytesPerMs;
  this->QueueBuffers(wdIn, 4, length);
  ASSERT_EQ(waveInStart(*this->FIn), MMSYSERR_NOERROR);
  ASSERT_TRUE(this->RunUntil([this] { return this->Returned(MM_WIM_DATA) == 4; })) << this->Log();
  EXPECT_EQ(this->Log(), "WIM_OPEN;WIM_DATA(0);WIM_DATA(1);WIM_DATA(2);WIM_DATA(3)");
  for (int number = 0; number < 4; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(this->Buffer(number).dwBytesRecorded, length);
    EXPECT_EQ(this->Buffer(number).dwFlags, WHDR_PREPARED | WHDR_DONE);
  }
}

// While a buffer is always queued, no captured byte is dropped; once none is,
// the bytes that arrive are counted, in whole frames.
TYPED_TEST(WaveConformance, LosesNothingWhileBuffersAreQueuedAndCountsWhatFindsNone) {
  this->OpenIn();
  DWORD recorded = 0;
  bool requeue = true;
  this->FOnData = [&](WAVEHDR& Header) {
    recorded += Header.dwBytesRecorded;
    if (!requeue) return;
    EXPECT_EQ(waveInAddBuffer(*this->FIn, &Header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  };
  this->QueueBuffers(wdIn, 4, 25 * BytesPerMs);
  ASSERT_EQ(waveInStart(*this->FIn), MMSYSERR_NOERROR);
  this->RunFor(400ms);
  EXPECT_EQ(this->LostBytes(), 0u);
  EXPECT_GE(recorded, 4 * 25 * BytesPerMs) << "the buffers went round at least once";

  requeue = false;
  ASSERT_TRUE(this->RunUntil([this] { return this->LostBytes() > 0; }));
  EXPECT_EQ(this->LostBytes() % CdFormat.nBlockAlign, 0u);
  ASSERT_EQ(waveInStop(*this->FIn), MMSYSERR_NOERROR);
}

TYPED_TEST(WaveConformance, StopReturnsThePartlyFilledBufferAndKeepsTheRest) {
  this->OpenIn();
  const DWORD length = BytesPerSecond;
  this->QueueBuffers(wdIn, 2, length);
  ASSERT_EQ(waveInStart(*this->FIn), MMSYSERR_NOERROR);
  this->RunFor(150ms);
  ASSERT_EQ(waveInStop(*this->FIn), MMSYSERR_NOERROR);
  // The stop posted the notification before it returned: no waiting here.
  EXPECT_EQ(this->Log(), "WIM_OPEN;WIM_DATA(0)");
  const WAVEHDR& partial = this->Buffer(0);
  EXPECT_GT(partial.dwBytesRecorded, 0u);
  EXPECT_LT(partial.dwBytesRecorded, length);
  EXPECT_EQ(partial.dwBytesRecorded % CdFormat.nBlockAlign, 0u);
  EXPECT_EQ(this->Buffer(1).dwFlags, WHDR_PREPARED | WHDR_INQUEUE);

  // A stopped device captures nothing more.
  this->RunFor(100ms);
  EXPECT_EQ(this->Log(), "WIM_OPEN;WIM_DATA(0)");
  EXPECT_EQ(this->Buffer(1).dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
}

TYPED_TEST(WaveConformance, ResetReturnsEveryBufferBeforeItReturns) {
  this->OpenIn();
  this->OpenOut();
  this->QueueBuffers(wdIn, 3, BytesPerSecond);
  this->QueueBuffers(wdOut, 3, BytesPerSecond);
  ASSERT_EQ(waveInStart(*this->FIn), MMSYSERR_NOERROR);
  this->RunFor(50ms);
  EXPECT_EQ(this->Log(), "WIM_OPEN;WOM_OPEN");

  ASSERT_EQ(waveInReset(*this->FIn), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutReset(*this->FOut), MMSYSERR_NOERROR);
  EXPECT_EQ(this->Log(), "WIM_OPEN;WOM_OPEN;WIM_DATA(0);WIM_DATA(1);WIM_DATA(2);WOM_DONE(3);WOM_DONE(4);WOM_DONE(5)");
  for (int number = 0; number < 6; ++number) {
    EXPECT_EQ(this->Buffer(number).dwFlags, WHDR_PREPARED | WHDR_DONE);
  }
  // Nothing is left queued, so the devices close.
  this->CloseAll();
}

TYPED_TEST(WaveConformance, OutputReturnsEachBufferOnceAfterItsPlayingTime) {
  this->OpenOut();
  constexpr auto length = 60ms;
  const auto queued = TClock::now();
  this->QueueBuffers(wdOut, 4, static_cast<DWORD>(length.count()) * BytesPerMs);
  ASSERT_TRUE(this->RunUntil([this] { return this->Returned(MM_WOM_DONE) == 4; })) << this->Log();
  this->RunFor(100ms);
  EXPECT_EQ(this->Log(), "WOM_OPEN;WOM_DONE(0);WOM_DONE(1);WOM_DONE(2);WOM_DONE(3)");
  for (int number = 0; number < 4; ++number) {
    SCOPED_TRACE(number);
    EXPECT_GE(this->ReturnedAt(number) - queued, (number + 1) * length - Slack);
  }
}

TYPED_TEST(WaveConformance, PauseHoldsOutputUntilRestart) {
  this->OpenOut();
  constexpr auto length = 100ms;
  const auto queued = TClock::now();
  this->QueueBuffers(wdOut, 2, static_cast<DWORD>(length.count()) * BytesPerMs);
  this->RunFor(40ms);
  ASSERT_EQ(waveOutPause(*this->FOut), MMSYSERR_NOERROR);
  const auto playedBeforePause = TClock::now() - queued;
  this->RunFor(300ms);
  EXPECT_EQ(this->Log(), "WOM_OPEN");

  const auto restarted = TClock::now();
  ASSERT_EQ(waveOutRestart(*this->FOut), MMSYSERR_NOERROR);
  ASSERT_TRUE(this->RunUntil([this] { return this->Returned(MM_WOM_DONE) == 2; })) << this->Log();
  EXPECT_EQ(this->Log(), "WOM_OPEN;WOM_DONE(0);WOM_DONE(1)");
  // The rest of the sound plays after the restart: the pause lost nothing.
  EXPECT_GE(this->ReturnedAt(1) - restarted, 2 * length - playedBeforePause - Slack);
}

// The position follows the playing: it grows while the sound plays, never
// beyond what was queued, stands still in a pause, reaches the whole sound
// once every buffer is back, and a reset takes it back to 0.
TYPED_TEST(WaveConformance, ThePositionFollowsWhatHasBeenPlayed) {
  this->OpenOut();
  const auto played = [this] {
    MMTIME time{TIME_BYTES, {}};
    EXPECT_EQ(waveOutGetPosition(*this->FOut, &time, sizeof time), MMSYSERR_NOERROR);
    EXPECT_EQ(time.wType, TIME_BYTES);
    return time.u.cb;
  };
  constexpr DWORD length = 100 * BytesPerMs;
  this->QueueBuffers(wdOut, 3, length);
  ASSERT_TRUE(this->RunUntil([&] { return played() > 0; })) << this->Log();
  ASSERT_EQ(waveOutPause(*this->FOut), MMSYSERR_NOERROR);
  this->RunFor(50ms);
  const DWORD paused = played();
  EXPECT_LT(paused, 3 * length);
  this->RunFor(100ms);
  EXPECT_EQ(played(), paused);
  ASSERT_EQ(waveOutRestart(*this->FOut), MMSYSERR_NOERROR);
  ASSERT_TRUE(this->RunUntil([this] { return this->Returned(MM_WOM_DONE) == 3; })) << this->Log();
  EXPECT_EQ(played(), 3 * length);
  ASSERT_EQ(waveOutReset(*this->FOut), MMSYSERR_NOERROR);
  EXPECT_EQ(played(), 0u);
}

} // namespace
} // namespace sonolog::mm::tests
