// Recording: the start, the buffers coming back, the stop in three steps and
// the failures on the way.

#include "RecorderFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SoundImage.h"

#include <cstring>

namespace sonolog::recorder::testing {
namespace {

std::string ErrorText(mm::MMRESULT Error) {
  char text[ErrorTextCapacity + 1] = {};
  mm::waveInGetErrorTextA(Error, text, ErrorTextCapacity);
  return text;
}

std::int32_t Int32At(const rtl::TMemoryStream& Image, int Offset) {
  std::int32_t value;
  std::memcpy(&value, static_cast<const char*>(Image.Memory()) + Offset, 4);
  return value;
}

using RecordingTest = RecorderFixture;

TEST_F(RecordingTest, EveryRecordedByteReachesTheImageInOrderAndTheSizesAreCompleted) {
  RecordBytes(3 * 11024 + 500);
  Driver.FillInput(123); // the buffer being filled when the stop comes
  Sonolog->Stop();
  // The partly filled buffer is in before the stop request is even handled.
  EXPECT_EQ(ImageSamples().size(), 3u * 11024 + 500 + 123);
  EXPECT_EQ(Events, "");
  Pump();

  EXPECT_EQ(Events, "Stats;Done;");
  const auto samples = ImageSamples();
  EXPECT_EQ(TVirtualWaveDriver::FirstSignalMismatch(samples.data(), samples.size(), 0), std::nullopt);
  const auto size = static_cast<std::int32_t>(Sonolog->Sound().Size());
  EXPECT_EQ(Int32At(Sonolog->Sound(), 4), size - 8);
  EXPECT_EQ(Int32At(Sonolog->Sound(), 42), size - 46);
  EXPECT_EQ(Driver.QueuedInputCount(), 0u);
  EXPECT_FALSE(Sonolog->Recording());
}

TEST_F(RecordingTest, OneSecondOfCdQualityIsDescribedAndPlayable) {
  RecordBytes(176400);
  Sonolog->Stop();
  Pump();
  EXPECT_EQ(Sonolog->Statistics(),
            "Length: 172 KB\rTime: 1.00 sec\r44.10 kHz, 2 Channel, 16-bit\r   [format Not compressed]");
  EXPECT_TRUE(Sonolog->SoundValid());
}

TEST_F(RecordingTest, StoppedAtOnceLeavesTheBareHeaderWithDataSizeZero) {
  ASSERT_TRUE(Sonolog->RecordWave());
  Sonolog->Stop();
  Pump();
  EXPECT_EQ(Sonolog->Sound().Size(), ImageHeaderSize);
  EXPECT_EQ(Int32At(Sonolog->Sound(), 4), 38);
  EXPECT_EQ(Int32At(Sonolog->Sound(), 42), 0);
  EXPECT_EQ(Sonolog->Statistics(),
            "Length: 0 KB\rTime: 0.00 sec\r44.10 kHz, 2 Channel, 16-bit\r   [format Not compressed]");
  EXPECT_EQ(Events, "Stats;Done;");
}

TEST_F(RecordingTest, ASecondRecordingEmptiesTheImageAndSearchesAgain) {
  RecordAndClose(5000);
  Driver.AcceptOnly(TWaveDirection::wdIn, {});
  Sonolog->SetRecordingLevel(5);
  EXPECT_FALSE(Sonolog->RecordWave());
  Driver.SetAcceptedFormats(TWaveDirection::wdIn, {});
  RecordBytes(10);
  EXPECT_EQ(ImageSamples().size(), 10u);
  EXPECT_EQ(Driver.QueryCount(TWaveDirection::wdIn), 1 + 6 + 1);
}

TEST_F(RecordingTest, RefusedOpenShowsTheDeviceTextAndLeavesTheHeaderOnly) {
  Driver.InjectFault(TWaveCall::waveInOpen, 1, mm::MMSYSERR_ALLOCATED);
  EXPECT_FALSE(Sonolog->RecordWave());
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{ErrorText(mm::MMSYSERR_ALLOCATED)});
  EXPECT_EQ(Sonolog->Sound().Size(), ImageHeaderSize);
  EXPECT_EQ(Sonolog->Statistics(), "");
  Pump();
  EXPECT_EQ(Events, "");
  EXPECT_TRUE(Sonolog->RecordWave()); // nothing was left open
}

class RecordQueueFaultTest : public RecorderFixture, public ::testing::WithParamInterface<TStartFault> {};

// The exception stays as it is; the device is closed and every buffer freed
// (the sanitizer build sees a leak or a use of a freed header).
TEST_P(RecordQueueFaultTest, RaisesAndLeavesNoDeviceOpen) {
  const TStartFault& fault = GetParam();
  Driver.InjectFault(fault.Call, fault.CallNumber, mm::MMSYSERR_NOMEM);
  try {
    Sonolog->RecordWave();
    FAIL() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), fault.Message);
  }
  EXPECT_FALSE(Sonolog->Recording());
  EXPECT_EQ(Driver.QueuedInputCount(), 0u);
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveInClose), 1);
  Pump();
  EXPECT_EQ(Events, "");
  RecordBytes(40);
  EXPECT_EQ(ImageSamples().size(), 40u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordQueueFaultTest,
    ::testing::Values(
        TStartFault{"FirstPrepare", TWaveCall::waveInPrepareHeader, 1, "AddRecBuffer: WaveInPrepareHeader() failed!"},
        TStartFault{"SeventhPrepare", TWaveCall::waveInPrepareHeader, 7, "AddRecBuffer: WaveInPrepareHeader() failed!"},
        TStartFault{"FirstAdd", TWaveCall::waveInAddBuffer, 1, "AddRecBuffer: WaveInAddBuffer() failed!"},
        TStartFault{"LastAdd", TWaveCall::waveInAddBuffer, 11, "AddRecBuffer: WaveInAddBuffer() failed!"}),
    StartFaultName);

TEST_F(RecordingTest, RefusedStartRaisesAndTheStopRequestsStillCompleteTheImage) {
  Driver.InjectFault(TWaveCall::waveInStart, 1, mm::MMSYSERR_ERROR);
  try {
    Sonolog->RecordWave();
    FAIL() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "StartRecording: WaveInStart() failed!");
  }
  EXPECT_EQ(Events, "");
  Pump();
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_EQ(Sonolog->Sound().Size(), ImageHeaderSize);
}

TEST_F(RecordingTest, AFailedRequeueIsShownAndTheRecordingGoesOnWithTheOtherBuffers) {
  Driver.InjectFault(TWaveCall::waveInAddBuffer, BufferCount + 1, mm::MMSYSERR_NOMEM);
  RecordBytes(3 * 11024);
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{ErrorText(mm::MMSYSERR_NOMEM)});
  EXPECT_EQ(Driver.QueuedInputCount(), std::size_t(BufferCount - 1));
  EXPECT_TRUE(Sonolog->Recording());
  Sonolog->Stop();
  Pump();
  EXPECT_EQ(ImageSamples().size(), 3u * 11024);
}

// The device hands back every buffer with what it holds and takes none again.
TEST_F(RecordingTest, ALostDeviceEndsTheRecordingAsStopDoesWithEveryByteAndOneMessage) {
  RecordBytes(2 * 11024);
  ASSERT_TRUE(Driver.FillInput(300));
  ASSERT_TRUE(Driver.LoseDevice(TWaveDirection::wdIn));
  Pump();
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{ErrorText(mm::WAVERR_DEVICELOST)});
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_FALSE(Sonolog->Recording());
  EXPECT_FALSE(Driver.DeviceOpen(TWaveDirection::wdIn));
  const auto samples = ImageSamples();
  ASSERT_EQ(samples.size(), 2u * 11024 + 300);
  EXPECT_EQ(TVirtualWaveDriver::FirstSignalMismatch(samples.data(), samples.size(), 0), std::nullopt);
  EXPECT_TRUE(Sonolog->SoundValid());
  // The next recording opens the device again.
  EXPECT_TRUE(Sonolog->RecordWave());
}

// Closing fails three times in a row: the device is kept and shown; the next
// start tries again, is refused while the close still fails, and then starts.
TEST_F(RecordingTest, AKeptDeviceIsReleasedByTheNextStartAndRefusesItWhileItStillFails) {
  for (int call = 1; call <= 3; ++call) Driver.InjectFault(TWaveCall::waveInClose, call, mm::MMSYSERR_ERROR);
  RecordBytes(500);
  Sonolog->Stop();
  Pump();
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{DeviceNotReleasedText});
  EXPECT_TRUE(Driver.DeviceOpen(TWaveDirection::wdIn));
  EXPECT_EQ(ImageSamples().size(), 500u);

  // Each start tries three closes.
  for (int call = 4; call <= 9; ++call) Driver.InjectFault(TWaveCall::waveInClose, call, mm::MMSYSERR_ERROR);
  EXPECT_FALSE(Sonolog->RecordWave());
  EXPECT_FALSE(Sonolog->Play()); // the other direction waits as well
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>(3, DeviceNotReleasedText));
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdOut), 0);
  EXPECT_EQ(ImageSamples().size(), 500u); // a refused start leaves the image alone

  Messages.Clear();
  RecordBytes(700);
  EXPECT_TRUE(Messages.Texts().empty());
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdIn), 2);
  EXPECT_EQ(ImageSamples().size(), 700u);
}

// The image size limit, lowered so that a few buffers reach it. Level 5 records
// frames of 4 bytes in buffers of 11024.
struct TLimitCase {
  const char* Name;
  std::int64_t Limit;
  std::uint32_t Kept;  // sample bytes in the finished image
  int BuffersReturned; // buffers delivered until the limit ends the recording
};

void PrintTo(const TLimitCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ImageLimitTest : public RecorderFixture, public ::testing::WithParamInterface<TLimitCase> {};

TEST_P(ImageLimitTest, StopsAtTheLimitWithWholeFramesAndTheUsualCloseSequence) {
  const TLimitCase& c = GetParam();
  Sonolog->SetMaxImageSize(c.Limit);
  ASSERT_TRUE(Sonolog->RecordWave());
  for (int buffer = 0; buffer < c.BuffersReturned; ++buffer) {
    ASSERT_TRUE(Driver.DeliverInput(11024));
    EXPECT_TRUE(Sonolog->Recording());
    Pump();
  }
  // The buffer that reached the limit was not queued again, and the stop runs.
  EXPECT_FALSE(Sonolog->Recording());
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveInAddBuffer), BufferCount + c.BuffersReturned - 1);
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_TRUE(Sonolog->ImageLimitReached());
  EXPECT_FALSE(Driver.DeliverInput(1));

  const auto samples = ImageSamples();
  ASSERT_EQ(samples.size(), c.Kept);
  EXPECT_EQ(TVirtualWaveDriver::FirstSignalMismatch(samples.data(), samples.size(), 0), std::nullopt);
  const auto size = static_cast<std::int32_t>(Sonolog->Sound().Size());
  EXPECT_LE(size, c.Limit);
  EXPECT_EQ(Int32At(Sonolog->Sound(), 4), size - 8);
  EXPECT_EQ(Int32At(Sonolog->Sound(), 42), size - 46);
  EXPECT_TRUE(Sonolog->SoundValid());
  EXPECT_TRUE(Messages.Texts().empty());

  // The next recording starts with the flag cleared and the limit kept.
  ASSERT_TRUE(Sonolog->RecordWave());
  EXPECT_FALSE(Sonolog->ImageLimitReached());
  EXPECT_EQ(Sonolog->MaxImageSize(), c.Limit);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageLimitTest,
                         ::testing::Values(
                             // The third buffer crosses the limit: its whole frames up to it are kept.
                             TLimitCase{"CrossedInsideABufferWithinAFrame", 46 + 2 * 11024 + 1003, 2 * 11024 + 1000, 3},
                             TLimitCase{"ReachedExactlyAtTheEndOfABuffer", 46 + 2 * 11024, 2 * 11024, 2},
                             TLimitCase{"HeaderOnly", 46 + 3, 0, 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(RecordingTest, TheLimitDefaultsToTheLargestValidImageAndRefusesOthers) {
  EXPECT_EQ(Sonolog->MaxImageSize(), std::int64_t{0x7FFFFFFF} + 8);
  EXPECT_THROW(Sonolog->SetMaxImageSize(std::int64_t{0x7FFFFFFF} + 9), rtl::ERangeError);
  EXPECT_THROW(Sonolog->SetMaxImageSize(ImageHeaderSize - 1), rtl::ERangeError);
  EXPECT_EQ(Sonolog->MaxImageSize(), std::int64_t{0x7FFFFFFF} + 8);
  Sonolog->SetMaxImageSize(ImageHeaderSize);
  EXPECT_EQ(Sonolog->MaxImageSize(), ImageHeaderSize);
}

TEST_F(RecordingTest, AStopBelowTheLimitLeavesTheFlagClear) {
  Sonolog->SetMaxImageSize(46 + 11024 + 4);
  RecordBytes(11024);
  Sonolog->Stop();
  Pump();
  EXPECT_FALSE(Sonolog->ImageLimitReached());
  EXPECT_EQ(ImageSamples().size(), 11024u);
}

// The partly filled buffer that the stop returns is cut at the limit too.
TEST_F(RecordingTest, TheBufferReturnedByTheStopIsCutAtTheLimit) {
  Sonolog->SetMaxImageSize(46 + 11024 + 8);
  RecordBytes(11024);
  Driver.FillInput(100);
  Sonolog->Stop();
  Pump();
  EXPECT_TRUE(Sonolog->ImageLimitReached());
  EXPECT_EQ(ImageSamples().size(), 11024u + 8);
  EXPECT_EQ(Events, "Stats;Done;");
}

} // namespace
} // namespace sonolog::recorder::testing
