// The program's level: the component's readings through the meter's
// ballistics (each tested where it lives), with the clips of every sound of a
// run and the text the program shows.

#include "ProgrammeLevel.h"
#include "SoundRun.h"

#include "sonolog/recorder/Sonolog.h"
#include "sonolog/recorder/SoundImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace sonolog {
namespace {

recorder::TLevelReading Reading(double LeftDb, double RightDb, std::uint64_t Clips, double Seconds = 0.05) {
  recorder::TLevelReading reading;
  reading.Channels = 2;
  reading.PeakDb[0] = LeftDb;
  reading.PeakDb[1] = RightDb;
  reading.Clips[1] = Clips;
  reading.Seconds = Seconds;
  return reading;
}

TEST(ProgrammeLevelTest, ShowsTheLoudestChannelAndKeepsTheClipsOfEverySound) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  TProgrammeLevel level;
  EXPECT_EQ(level.Text(), "peak -inf dBFS   clips 0");
  level.Take(Reading(-12.34, -30, 0));
  EXPECT_EQ(level.Text(), "peak -12.3 dBFS   clips 0");
  EXPECT_EQ(level.Position(), 79);
  // A component's clip count grows over its sound.
  level.Take(Reading(-inf, 20 * std::log10(32767 / 32768.0), 2));
  EXPECT_EQ(level.Text(), "peak -0.0 dBFS   clips 2");
  // The next sound counts from 0 again; the run keeps both.
  level.NextSound();
  level.Take(Reading(-inf, -inf, 3, 1.0));
  EXPECT_EQ(level.Text(), "peak -20.0 dBFS   clips 5");
  level.Reset();
  EXPECT_EQ(level.Text(), "peak -inf dBFS   clips 0");
  EXPECT_EQ(DbfsText(-inf), "-inf dBFS");
  EXPECT_EQ(DbfsText(-6.0206), "-6.0 dBFS");
}

// A run takes the component's reading of every buffer the device brings, in
// order: the level at the end of a recording has released from its loudest
// buffer by the recorded time since. The signal holds a -6 dBFS frame at 0.5 s and
// three clipped frames (both channels) at 0.1 s, silence elsewhere.
TEST(SoundRunLevelTest, ARecordingRunTakesTheReadingOfEveryRecordedBuffer) {
  TSoundDevices devices{VirtualDevice};
  auto& driver = *devices.Simulated();
  const std::uint64_t start = driver.SignalPosition();
  constexpr std::uint64_t rate = 44100;
  driver.SetInputSignal([start](std::uint64_t P) -> std::uint8_t {
    const std::uint64_t frame = (P - start) / 4;
    const bool high = P % 2 == 1;
    if (frame == rate / 2) return high ? 0x40 : 0x00;
    if (frame >= rate / 10 && frame < rate / 10 + 3) return high ? 0x7F : 0xFF;
    return 0;
  });
  std::ostringstream out;
  TSoundRun run(devices, out, {});
  recorder::TSonolog sonolog(nullptr);
  run.Attach(sonolog);
  run.StartRecording(sonolog);
  const std::int64_t wanted = recorder::ImageHeaderSize + 3 * rate * 4 / 2;
  const TRunEnd end = run.Run(sonolog, {[&] { return sonolog.Sound().Size() >= wanted; }, {}, {}});
  ASSERT_EQ(recorder::StoredFormat(sonolog.Sound()).nAvgBytesPerSec, rate * 4);

  EXPECT_EQ(run.Level().Clips(), 6u);
  // The release runs from the end of the buffer that holds the loud frame,
  // where the device put it, to the end of the recording.
  const auto* samples = static_cast<const std::int16_t*>(sonolog.Sound().Memory()) + recorder::ImageHeaderSize / 2;
  const std::int64_t frames = (sonolog.Sound().Size() - recorder::ImageHeaderSize) / 4;
  const std::int64_t bufferFrames = sonolog.BufferSize() / 4;
  std::int64_t loud = 0;
  while (loud < frames && samples[2 * loud] != 0x4000) ++loud;
  ASSERT_LT(loud, frames);
  const std::int64_t after = frames - (loud / bufferFrames + 1) * bufferFrames;
  EXPECT_NEAR(run.Level().PeakDb(), 20 * std::log10(0.5) - 20.0 * double(after) / rate, 1e-6);
  EXPECT_EQ(run.Level().Text(), "peak " + DbfsText(run.Level().PeakDb()) + "   clips 6");
  EXPECT_FALSE(run.Finish(sonolog, end).Failed());
}

} // namespace
} // namespace sonolog
