#pragma once
// The fixture both recorders' tests stand on: a TRecorder (TSonolog or
// TSonologDb) on the simulated devices, driven step by step, with every shown
// message captured and every event written into one log
// ("Stats;Done;Played;"), so that tests compare whole sequences. The suites
// derive from it and add what only their recorder has.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/mm/WaveDriver.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"
#include "sonolog/testkit/KilledAtRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sonolog::testing {

template <class TRecorder>
class TRecorderFixture : public ::testing::Test {
protected:
  TRecorderFixture() : FPreviousDriver(mm::SetWaveDriver(&Driver)) {
    Pump();
    Sonolog = std::make_unique<TRecorder>(nullptr);
    // The component itself, also while unique_ptr::reset destroys it.
    rtl::TObject* const component = Sonolog.get();
    Sonolog->SetOnUpdateStatistics([this, component](rtl::TObject* Sender) {
      EXPECT_EQ(Sender, component);
      Events += "Stats;";
    });
    Sonolog->SetOnRecordingDone([this](rtl::TObject*) { Events += "Done;"; });
    Sonolog->SetOnPlayingDone([this](rtl::TObject*) { Events += "Played;"; });
  }
  ~TRecorderFixture() override {
    DestroyRecorder();
    mm::SetWaveDriver(FPreviousDriver);
  }

  static void Pump() { app::Application().ProcessMessages(); }

  // Destroys the component and lets what it posted run out. A derived fixture
  // whose members the component uses (a data source) calls it first.
  void DestroyRecorder() {
    Sonolog.reset();
    Pump();
  }

  // Starts a recording and captures Bytes of input through whole buffers, the
  // message loop requeueing them as it would; the last buffer may be partial.
  void RecordBytes(std::uint32_t Bytes) {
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
  // Stops and lets the close sequence run.
  void StopRecording() {
    Sonolog->Stop();
    Pump();
  }
  // Records Bytes at Level and stops; returns once the recording has closed,
  // its events cleared.
  void RecordAndClose(std::uint32_t Bytes, int Level = 5) {
    Sonolog->SetRecordingLevel(Level);
    RecordBytes(Bytes);
    StopRecording();
    ASSERT_FALSE(Sonolog->Recording());
    Events.clear();
  }
  // Finishes output buffers until the playback has closed; returns how many.
  int PlayToTheEnd() {
    int finished = 0;
    while (Driver.FinishOutput()) {
      ++finished;
      Pump();
    }
    Pump();
    return finished;
  }

  // A recording in a child process that the test kills at a random moment:
  // Start begins it, then the input brings one level-5 buffer after another
  // and the child reports the image's size after each (see KillAtRandom).
  TKilledChild KillRecordingAtRandom(const std::function<bool()>& Start) {
    return KillAtRandom(
        Start,
        [this] {
          if (Driver.DeliverInput(11024)) Pump();
        },
        [this] { return Sonolog->Sound().Size(); });
  }

  // A file name of this test's own in the temporary folder.
  std::string TempPath(const std::string& Name) const {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = std::string("sonolog_") + test->test_suite_name() + "_" + test->name() + "_" + Name;
    std::replace(path.begin(), path.end(), '/', '_');
    return ::testing::TempDir() + path;
  }
  // Makes Bytes the image through a file and LoadFromFile; the events it fires are cleared.
  void LoadImage(const std::vector<std::uint8_t>& Bytes) {
    const std::string path = TempPath("image.wav");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!Bytes.empty()) std::fwrite(Bytes.data(), 1, Bytes.size(), file);
    std::fclose(file);
    Sonolog->LoadFromFile(path);
    std::remove(path.c_str());
    Events.clear();
  }
  // The component's whole image.
  std::string Image() const {
    const auto& sound = Sonolog->Sound();
    return sound.Size() == 0 ? std::string() : std::string(static_cast<const char*>(sound.Memory()), sound.Size());
  }

  mm::drivers::TVirtualWaveDriver Driver;
  app::TMessageCapture Messages;
  std::string Events;
  std::unique_ptr<TRecorder> Sonolog;

private:
  mm::TWaveDriver* FPreviousDriver;
};

} // namespace sonolog::testing
