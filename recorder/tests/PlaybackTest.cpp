// Playback: the buffer size, priming, refills, the end of the data, the close
// and the failures on the way.

#include "RecorderFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::recorder::testing {
namespace {

std::string OutErrorText(mm::MMRESULT Error) {
  // The zeroed extra byte ends the string even if the driver fills all ErrorTextCapacity
  // characters. Expected messages then follow whatever wording the driver uses.
  char text[ErrorTextCapacity + 1] = {};
  mm::waveOutGetErrorTextA(Error, text, ErrorTextCapacity);
  return text;
}

using PlaybackTest = RecorderFixture;

TEST_F(PlaybackTest, TheWholeSoundIsHeardAndPlayingDoneComesOnceAfterTheLastSample) {
  RecordAndClose(50000); // 4 portions of 11024 bytes and a short one of 5904
  ASSERT_TRUE(Sonolog->Play());
  EXPECT_EQ(Sonolog->BufferSize(), 11024);
  // All five portions fit into the buffers at once.
  EXPECT_EQ(Driver.QueuedOutputCount(), 5u);
  for (int portion = 0; portion < 5; ++portion) {
    EXPECT_EQ(Events, "");
    EXPECT_TRUE(Sonolog->Playing());
    ASSERT_TRUE(Driver.FinishOutput());
    // Pumping runs the component's handler for the finished buffer; Played only follows the fifth.
    Pump();
  }
  EXPECT_EQ(Events, "Played;");
  EXPECT_EQ(Driver.Played(), ImageSamples());
  EXPECT_FALSE(Sonolog->Playing());
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveOutClose), 1);
}

TEST_F(PlaybackTest, ALongSoundIsRefilledPortionByPortion) {
  // 40 full portions and 17 bytes make 41 portions. Only BufferCount of them are queued at the
  // start, and the rest are queued as buffers come back.
  RecordAndClose(40 * 11024 + 17);
  ASSERT_TRUE(Sonolog->Play());
  EXPECT_EQ(Driver.QueuedOutputCount(), std::size_t(BufferCount));
  EXPECT_EQ(PlayToTheEnd(), 41);
  EXPECT_EQ(Driver.Played(), ImageSamples());
  EXPECT_EQ(Events, "Played;");
}

TEST_F(PlaybackTest, BytesBehindTheDataChunkArePlayedAsSound) {
  // The data chunk declares 2000 bytes but the image holds 3000. All 3000 are played, so playback
  // runs to the end of the image rather than to the declared size.
  LoadImage(WaveImage(PcmFormat(1, 8, 11025), 18, 2000, 3000).Bytes());
  ASSERT_TRUE(Sonolog->Play());
  PlayToTheEnd();
  EXPECT_EQ(Driver.Played(), ImageSamples());
  EXPECT_EQ(Driver.Played().size(), 3000u);
}

TEST_F(PlaybackTest, ADeclaredDataChunkWithoutBytesEndsAtOnce) {
  // A declared size of 5000 with no sample bytes queues nothing, and Played arrives on the next
  // pump.
  LoadImage(WaveImage(PcmFormat(1, 8, 11025), 18, 5000, 0).Bytes());
  ASSERT_TRUE(Sonolog->Play());
  EXPECT_EQ(Driver.QueuedOutputCount(), 0u);
  Pump();
  EXPECT_EQ(Events, "Played;");
  EXPECT_FALSE(Sonolog->Playing());
}

// The image always holds 100 sample bytes after a header built from Block, FormatSize and
// DataSize.
struct TBufferSizeCase {
  const char* Name;
  mm::WAVEFORMATEX Block;
  std::uint32_t FormatSize;
  std::uint32_t DataSize;
  int BufferSize; // 0: the assertion "fBufferSize invalid"
};

void PrintTo(const TBufferSizeCase& Case, std::ostream* Out) { *Out << Case.Name; }

class PlaybackBufferSizeTest : public RecorderFixture, public ::testing::WithParamInterface<TBufferSizeCase> {};

TEST_P(PlaybackBufferSizeTest, FollowsTheStoredFormatAndTheDataSize) {
  const TBufferSizeCase& c = GetParam();
  // The output accepts every format, so even odd records reach the buffer size computation.
  Driver.SetAcceptedFormats(TWaveDirection::wdOut, [](const mm::WAVEFORMATEX&) { return true; });
  LoadImage(WaveImage(c.Block, c.FormatSize, c.DataSize, 100).Bytes());
  if (c.BufferSize == 0) {
    try {
      Sonolog->Play();
      FAIL() << "no assertion";
    } catch (const rtl::EAssertionFailed& e) {
      EXPECT_EQ(e.Message(), "fBufferSize invalid");
    }
    EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdOut), 0);
    return;
  }
  ASSERT_TRUE(Sonolog->Play());
  EXPECT_EQ(Sonolog->BufferSize(), c.BufferSize);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackBufferSizeTest,
    ::testing::Values(TBufferSizeCase{"RecorderLevelFive", PcmFormat(2, 16, 44100), 18, 22050, 11024},
                      TBufferSizeCase{"HalvedTwiceForTenThousandBytes", PcmFormat(2, 16, 44100), 18, 10000, 2756},
                      TBufferSizeCase{"LevelZeroUnhalved", PcmFormat(1, 8, 11025), 18, 2756, 1378},
                      // A 16-byte format chunk is copied as 14 bytes: no bits, one eighth of a second, unaligned.
                      TBufferSizeCase{"CommonFortyFourByteHeader", PcmFormat(2, 16, 44100), 16, 100000, 22050},
                      TBufferSizeCase{"DataSizeOneHalvesToNothing", PcmFormat(1, 8, 11025), 18, 1, 0},
                      TBufferSizeCase{"DataSizeThreeAlignsToNothing", PcmFormat(2, 16, 44100), 18, 3, 0},
                      TBufferSizeCase{"UnderEightBytesPerSecondWithoutBits", {1, 1, 7, 7, 1, 8, 0}, 16, 100, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PlaybackTest, BitsWithoutBlockAlignmentIsADivisionByZero) {
  mm::WAVEFORMATEX block = PcmFormat(2, 16, 44100);
  // 16-bit samples with a zero block alignment make the alignment step divide by zero before the
  // output opens.
  block.nBlockAlign = 0;
  Driver.SetAcceptedFormats(TWaveDirection::wdOut, [](const mm::WAVEFORMATEX&) { return true; });
  LoadImage(WaveImage(block, 18, 50000, 100).Bytes());
  EXPECT_THROW(Sonolog->Play(), rtl::EDivByZero);
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdOut), 0);
}

TEST_F(PlaybackTest, AFormatTheOutputRefusesIsShownAndOpensNothing) {
  RecordAndClose(5000);
  Driver.AcceptNothing(TWaveDirection::wdOut);
  EXPECT_FALSE(Sonolog->Play());
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"There are no suitable output devices"});
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdOut), 0);
}

TEST_F(PlaybackTest, ARefusedOpenShowsTheDeviceText) {
  RecordAndClose(5000);
  // Only the first waveOutOpen fails, so the next Play succeeds: a refused open leaves nothing
  // behind that blocks it.
  Driver.InjectFault(TWaveCall::waveOutOpen, 1, mm::MMSYSERR_ALLOCATED);
  EXPECT_FALSE(Sonolog->Play());
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{OutErrorText(mm::MMSYSERR_ALLOCATED)});
  EXPECT_TRUE(Sonolog->Play());
}

TEST_F(PlaybackTest, StopReturnsTheQueuedBuffersUnplayedAndClosesOnce) {
  RecordAndClose(50000);
  ASSERT_TRUE(Sonolog->Play());
  ASSERT_TRUE(Driver.FinishOutput());
  Pump();
  // After one finished portion, Stop hands back the queued buffers unplayed. Played still fires
  // once, and only the finished portion's 11024 bytes were heard.
  Sonolog->Stop();
  EXPECT_EQ(Driver.QueuedOutputCount(), 0u);
  Pump();
  EXPECT_EQ(Events, "Played;");
  EXPECT_EQ(Driver.Played().size(), 11024u);
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveOutClose), 1);
  // A stopped playback starts again from the first sample.
  ASSERT_TRUE(Sonolog->Play());
  PlayToTheEnd();
  const auto samples = ImageSamples();
  EXPECT_EQ(Driver.Played().size(), 11024u + samples.size());
}

TEST_F(PlaybackTest, ARefusedStartRaisesAndThePlaybackStillCloses) {
  RecordAndClose(50000);
  // The injected refusal is on waveOutRestart, and it surfaces with the StartPlaying text. Played
  // still follows on the next pump, with nothing heard.
  Driver.InjectFault(TWaveCall::waveOutRestart, 1, mm::MMSYSERR_ERROR);
  try {
    Sonolog->Play();
    FAIL() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "StartPlaying: WaveOutStart() failed!");
  }
  Pump();
  EXPECT_EQ(Events, "Played;");
  EXPECT_TRUE(Driver.Played().empty());
}

class PlaybackPrimeFaultTest : public RecorderFixture, public ::testing::WithParamInterface<TStartFault> {};

TEST_P(PlaybackPrimeFaultTest, RaisesAndLeavesNoDeviceOpen) {
  const TStartFault& fault = GetParam();
  // 200000 bytes give 19 portions (18 of 11024 and one of 1568), enough that priming reaches the
  // ninth prepare and the eleventh write.
  RecordAndClose(200000);
  Driver.InjectFault(fault.Call, fault.CallNumber, mm::MMSYSERR_NOMEM);
  try {
    Sonolog->Play();
    FAIL() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), fault.Message);
  }
  // A priming fault closes the device once and, unlike a refused start, fires no Played. The next
  // Play works.
  EXPECT_FALSE(Sonolog->Playing());
  EXPECT_EQ(Driver.QueuedOutputCount(), 0u);
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveOutClose), 1);
  Pump();
  EXPECT_EQ(Events, "");
  ASSERT_TRUE(Sonolog->Play());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackPrimeFaultTest,
    ::testing::Values(
        TStartFault{"FirstPrepare", TWaveCall::waveOutPrepareHeader, 1, "AddRecBuffer: WaveOutPrepareHeader() failed!"},
        TStartFault{"NinthPrepare", TWaveCall::waveOutPrepareHeader, 9, "AddRecBuffer: WaveOutPrepareHeader() failed!"},
        TStartFault{"FirstWrite", TWaveCall::waveOutWrite, 1, "AddRecBuffer: WaveOutWrite() failed!"},
        TStartFault{"LastWrite", TWaveCall::waveOutWrite, 11, "AddRecBuffer: WaveOutWrite() failed!"}),
    StartFaultName);

TEST_F(PlaybackTest, AFailedRefillIsShownAndThePlaybackGoesOnToItsEnd) {
  RecordAndClose(30 * 11024);
  // Write number BufferCount + 1 is the first refill after priming. Its portion is dropped, a
  // message is shown, and the remaining 29 of 30 portions are still played.
  Driver.InjectFault(TWaveCall::waveOutWrite, BufferCount + 1, mm::MMSYSERR_NOMEM);
  ASSERT_TRUE(Sonolog->Play());
  PlayToTheEnd();
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{OutErrorText(mm::MMSYSERR_NOMEM)});
  EXPECT_EQ(Driver.Played().size(), 29u * 11024); // the portion that failed is lost
  EXPECT_EQ(Events, "Played;");
}

TEST_F(PlaybackTest, ALostDeviceEndsThePlaybackAsStopDoesWithOneMessage) {
  RecordAndClose(30 * 11024);
  ASSERT_TRUE(Sonolog->Play());
  ASSERT_TRUE(Driver.FinishOutput());
  Pump();
  // Losing the device after one portion ends playback just as Stop does: one device-lost message,
  // one Played, one close, and Play works again.
  ASSERT_TRUE(Driver.LoseDevice(TWaveDirection::wdOut));
  Pump();
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{OutErrorText(mm::WAVERR_DEVICELOST)});
  EXPECT_EQ(Events, "Played;");
  EXPECT_FALSE(Sonolog->Playing());
  EXPECT_FALSE(Driver.DeviceOpen(TWaveDirection::wdOut));
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveOutClose), 1);
  ASSERT_TRUE(Sonolog->Play());
}

} // namespace
} // namespace sonolog::recorder::testing
