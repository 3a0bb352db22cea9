#include "RecorderFixture.h"

#include "sonolog/recorder/SoundImage.h"

#include <algorithm>
#include <cstdio>

namespace sonolog::recorder::testing {

RecorderFixture::RecorderFixture() : FPreviousDriver(mm::SetWaveDriver(&Driver)) {
  Pump();
  Sonolog = std::make_unique<TSonolog>(nullptr);
  // The component itself, also while unique_ptr::reset destroys it.
  rtl::TObject* const component = Sonolog.get();
  Sonolog->SetOnUpdateStatistics([this, component](rtl::TObject* Sender) {
    EXPECT_EQ(Sender, component);
    Events += "Stats;";
  });
  Sonolog->SetOnRecordingDone([this](rtl::TObject*) { Events += "Done;"; });
  Sonolog->SetOnPlayingDone([this](rtl::TObject*) { Events += "Played;"; });
}

RecorderFixture::~RecorderFixture() {
  Sonolog.reset();
  Pump();
  mm::SetWaveDriver(FPreviousDriver);
}

void RecorderFixture::RecordBytes(std::uint32_t Bytes) {
  ASSERT_TRUE(Sonolog->RecordWave());
  const auto bufferSize = static_cast<std::uint32_t>(Sonolog->BufferSize());
  while (Bytes > 0) {
    const std::uint32_t chunk = std::min(Bytes, bufferSize);
    if (!Driver.DeliverInput(chunk)) {
      ASSERT_GT(app::QueuedMessageCount(), 0u) << "no buffer queued and none coming back";
      Pump();
      continue;
    }
    Bytes -= chunk;
  }
  Pump();
}

void RecorderFixture::RecordAndClose(std::uint32_t Bytes, int Level) {
  Sonolog->SetRecordingLevel(Level);
  RecordBytes(Bytes);
  Sonolog->Stop();
  Pump();
  ASSERT_FALSE(Sonolog->Recording());
  Events.clear();
}

int RecorderFixture::PlayToTheEnd() {
  int finished = 0;
  while (Driver.FinishOutput()) {
    ++finished;
    Pump();
  }
  Pump();
  return finished;
}

std::string RecorderFixture::TempPath(const std::string& Name) const {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string path = std::string("sonolog_") + test->test_suite_name() + "_" + test->name() + "_" + Name;
  std::replace(path.begin(), path.end(), '/', '_');
  return ::testing::TempDir() + path;
}

void RecorderFixture::LoadImage(const std::vector<std::uint8_t>& Bytes) {
  const std::string path = TempPath("image.wav");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  if (!Bytes.empty()) std::fwrite(Bytes.data(), 1, Bytes.size(), file);
  std::fclose(file);
  Sonolog->LoadFromFile(path);
  std::remove(path.c_str());
  Events.clear();
}

std::vector<std::uint8_t> RecorderFixture::ImageSamples() const {
  const auto& sound = Sonolog->Sound();
  const auto* bytes = static_cast<const std::uint8_t*>(sound.Memory());
  if (sound.Size() <= ImageHeaderSize) return {};
  return {bytes + ImageHeaderSize, bytes + sound.Size()};
}

} // namespace sonolog::recorder::testing
