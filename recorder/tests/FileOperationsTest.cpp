// SaveToFile, LoadFromFile and Clear.

#include "RecorderFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace sonolog::recorder::testing {
namespace {

std::vector<std::uint8_t> FileBytes(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ImageBytes(const rtl::TMemoryStream& Image) {
  const auto* bytes = static_cast<const std::uint8_t*>(Image.Memory());
  return {bytes, bytes + Image.Size()};
}

using FileOperationsTest = RecorderFixture;

TEST_F(FileOperationsTest, SaveThenLoadGivesBackTheSameImageAndFiresOnceFromTheLoad) {
  RecordAndClose(30000);
  const auto recorded = ImageBytes(Sonolog->Sound());
  const std::string path = TempPath("roundtrip.wav");
  Sonolog->SaveToFile(path);
  EXPECT_EQ(Events, "");
  EXPECT_EQ(FileBytes(path), recorded);

  Sonolog->LoadFromFile(path);
  EXPECT_EQ(ImageBytes(Sonolog->Sound()), recorded);
  EXPECT_EQ(Events, "Stats;");
  EXPECT_EQ(Sonolog->FileName(), path);
  std::remove(path.c_str());
}

TEST_F(FileOperationsTest, SavingOverALongerFileReplacesItsWholeContent) {
  const std::string path = TempPath("replace.wav");
  LoadImage(WaveImage(PcmFormat(1, 8, 8000), 18, 5000, 5000).Bytes());
  Sonolog->SaveToFile(path);
  Sonolog->Clear();
  Sonolog->SaveToFile(path);
  EXPECT_TRUE(FileBytes(path).empty());
  Sonolog->LoadFromFile(path);
  EXPECT_EQ(Sonolog->Statistics(), "No Sound bytes available");
  std::remove(path.c_str());
}

TEST_F(FileOperationsTest, AMissingFileRaisesAndLeavesImageAndTextButTakesTheName) {
  RecordAndClose(3000);
  const auto before = ImageBytes(Sonolog->Sound());
  const std::string statistics = Sonolog->Statistics();
  const std::string missing = TempPath("missing.wav");
  EXPECT_THROW(Sonolog->LoadFromFile(missing), rtl::EFOpenError);
  EXPECT_EQ(ImageBytes(Sonolog->Sound()), before);
  EXPECT_EQ(Sonolog->Statistics(), statistics);
  EXPECT_EQ(Sonolog->FileName(), missing);
  EXPECT_EQ(Events, "");
  EXPECT_THROW(Sonolog->SaveToFile(::testing::TempDir() + "sonolog-no-such-folder/x.wav"), rtl::EFCreateError);
}

TEST_F(FileOperationsTest, ClearWhileIdleEmptiesTheImageAndFiresOnce) {
  RecordAndClose(3000);
  Sonolog->Clear();
  EXPECT_EQ(Sonolog->Sound().Size(), 0);
  EXPECT_EQ(Sonolog->Sound().Memory(), nullptr);
  EXPECT_EQ(Sonolog->Statistics(), "No Sound bytes available");
  EXPECT_FALSE(Sonolog->SoundValid());
  EXPECT_EQ(Events, "Stats;");
}

TEST_F(FileOperationsTest, ClearDuringPlaybackStopsItAndPlayingDoneFollowsTheClose) {
  RecordAndClose(50000);
  ASSERT_TRUE(Sonolog->Play());
  Sonolog->Clear();
  EXPECT_EQ(Events, "Stats;");
  EXPECT_FALSE(Sonolog->Playing());
  Pump();
  EXPECT_EQ(Events, "Stats;Played;");
}

// A recording is finished before its image is replaced: its bytes and events
// are not lost, and its size completion never lands in the new image.
TEST_F(FileOperationsTest, ClearOrLoadDuringARecordingFinishesTheRecordingFirst) {
  const std::vector<std::uint8_t> loaded = WaveImage(PcmFormat(1, 8, 8000), 18, 10, 10).Bytes();
  RecordBytes(500);
  LoadImage(loaded);
  EXPECT_FALSE(Sonolog->Recording());
  EXPECT_EQ(ImageBytes(Sonolog->Sound()), loaded);
  Pump();
  EXPECT_EQ(ImageBytes(Sonolog->Sound()), loaded);

  Events.clear();
  RecordBytes(500);
  Sonolog->Clear();
  EXPECT_EQ(Events, "Stats;Done;Stats;");
  Pump();
  EXPECT_EQ(Sonolog->Sound().Size(), 0);
}

} // namespace
} // namespace sonolog::recorder::testing

namespace sonolog::recorder::testing {
namespace {

// The system player blocks its caller, so a second thread plays the part of
// the sound device, finishing each buffer the player queues.
class PlaySoundTest : public RecorderFixture {
protected:
  // Runs PlaySound and finishes output buffers until it returns.
  void PlaySoundToTheEnd() {
    std::atomic<bool> returned{false};
    std::thread player([&] {
      Sonolog->PlaySound();
      returned = true;
    });
    while (!returned)
      if (!Driver.FinishOutput()) std::this_thread::yield();
    player.join();
  }
};

TEST_F(PlaySoundTest, PlaysTheWholeImageWithoutTheComponentsDevicesOrEvents) {
  RecordAndClose(30000);
  const int opens = Driver.OpenCount(TWaveDirection::wdOut);
  PlaySoundToTheEnd();
  EXPECT_EQ(Driver.Played(), ImageSamples());
  EXPECT_FALSE(Sonolog->Playing());
  Pump();
  EXPECT_EQ(Events, "");
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveOutOpen), 0); // not through the component's wave functions
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdOut), opens + 1);
}

TEST_F(PlaySoundTest, AnEmptyImagePlaysNothing) {
  Sonolog->PlaySound();
  EXPECT_TRUE(Driver.Played().empty());
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdOut), 0);
}

} // namespace
} // namespace sonolog::recorder::testing

namespace sonolog::recorder::testing {
namespace {

// The player reads as far as the RIFF header says; an image that says more
// than it holds would let it read past the end.
TEST_F(RecorderFixture, PlaySoundDoesNotHandOverAnImageThatDeclaresMoreThanItHolds) {
  std::vector<std::uint8_t> image = WaveImage(PcmFormat(1, 8, 8000), 18, 100, 100).Bytes();
  image[4] = 0xFF; // the RIFF size now claims far more bytes
  LoadImage(image);
  Sonolog->PlaySound(); // would block waiting for the output otherwise
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdOut), 0);
  EXPECT_TRUE(Driver.Played().empty());
}

} // namespace
} // namespace sonolog::recorder::testing
