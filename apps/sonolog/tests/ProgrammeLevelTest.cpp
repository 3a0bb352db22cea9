#include "ProgrammeLevel.h"
#include "SoundRun.h"

#include "recorder/Sonolog.h"
#include "recorder/SoundImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace sonolog {
namespace {

mm::WAVEFORMATEX Pcm(int Bits, int Channels, std::uint32_t Rate = 8000) {
  mm::WAVEFORMATEX f{};
  f.wFormatTag = mm::WAVE_FORMAT_PCM;
  f.nChannels = static_cast<std::uint16_t>(Channels);
  f.nSamplesPerSec = Rate;
  f.wBitsPerSample = static_cast<std::uint16_t>(Bits);
  f.nBlockAlign = static_cast<std::uint16_t>(Channels * Bits / 8);
  f.nAvgBytesPerSec = Rate * f.nBlockAlign;
  return f;
}

// Frames of Format whose channel C at frame N has the value Sample(N, C), as
// a signed sample of the format's width (0 is silence in both widths).
std::vector<std::uint8_t> Samples(const mm::WAVEFORMATEX& Format, int Frames,
                                  const std::function<int(int, int)>& Sample) {
  std::vector<std::uint8_t> bytes;
  for (int n = 0; n < Frames; ++n)
    for (int c = 0; c < Format.nChannels; ++c) {
      const int s = Sample(n, c);
      if (Format.wBitsPerSample == 16) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
      } else {
        bytes.push_back(static_cast<std::uint8_t>(s + 128));
      }
    }
  return bytes;
}

// A sine of Amplitude, a tenth of the rate in frequency, so that its crest
// lands on a sample.
std::function<int(int, int)> Sine(double Amplitude) {
  return [Amplitude](int N, int) {
    return static_cast<int>(std::lround(Amplitude * std::sin(2 * std::numbers::pi * N / 10.0 + std::numbers::pi / 2)));
  };
}

struct TLevelCase {
  const char* Name;
  int Bits;
  int Channels;
  std::function<int(int, int)> Sample;
  std::string Text;
  int Position;
};

void PrintTo(const TLevelCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ProgrammeLevelTable : public ::testing::TestWithParam<TLevelCase> {};

TEST_P(ProgrammeLevelTable, HoldsThePeakAndCountsTheClips) {
  const TLevelCase& c = GetParam();
  const mm::WAVEFORMATEX format = Pcm(c.Bits, c.Channels);
  const auto bytes = Samples(format, 400, c.Sample);
  TProgrammeLevel level;
  level.Feed(bytes.data(), bytes.size(), format);
  EXPECT_EQ(level.Text(), c.Text);
  EXPECT_EQ(level.Position(), c.Position);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgrammeLevelTable,
    ::testing::Values(
        TLevelCase{"Silence16", 16, 1, [](int, int) { return 0; }, "peak -inf dBFS   clips 0", 0},
        TLevelCase{"Silence8", 8, 2, [](int, int) { return 0; }, "peak -inf dBFS   clips 0", 0},
        // The last frame holds the only loud sample: attack is at once.
        TLevelCase{"NegativeFullScale16", 16, 1, [](int N, int) { return N == 399 ? -32768 : 0; },
                   "peak 0.0 dBFS   clips 1", 100},
        // 32767 is a clip too, though a hair below 0 dBFS.
        TLevelCase{"PositiveFullScale16", 16, 1, [](int N, int) { return N == 399 ? 32767 : 0; },
                   "peak -0.0 dBFS   clips 1", 100},
        TLevelCase{"Minus6dBSine16Stereo", 16, 2, Sine(16384), "peak -6.0 dBFS   clips 0", 90},
        TLevelCase{"Minus6dBSine8Mono", 8, 1, Sine(64), "peak -6.0 dBFS   clips 0", 90},
        // 255 and 0 are the ends of the unsigned 8-bit range: every sample clips.
        TLevelCase{"FullScaleSquare8", 8, 1, [](int N, int) { return N % 2 ? -128 : 127; }, "peak 0.0 dBFS   clips 400",
                   100},
        // One channel clipping is enough, and each clipped sample counts.
        TLevelCase{"RightChannelClips16", 16, 2, [](int N, int C) { return C == 1 && N % 100 == 99 ? 32767 : 100; },
                   "peak -0.0 dBFS   clips 4", 100},
        TLevelCase{"RightChannelClips8", 8, 2, [](int N, int C) { return C == 1 && N >= 397 ? -128 : 1; },
                   "peak 0.0 dBFS   clips 3", 100},
        // -40 dBFS lies two thirds down the 60 dB scale.
        TLevelCase{"Minus40dB16", 16, 1, [](int, int) { return 328; }, "peak -40.0 dBFS   clips 0", 33},
        // Below -60 dBFS the meter shows nothing, the text still the level.
        TLevelCase{"BelowTheScale16", 16, 1, [](int, int) { return 16; }, "peak -66.2 dBFS   clips 0", 0}),
    [](const ::testing::TestParamInfo<TLevelCase>& Info) { return std::string(Info.param.Name); });

// A second of silence after a full-scale sample releases the level by 20 dB,
// however the silence is cut into buffers; the clip stays.
TEST(ProgrammeLevelTest, ReleasesTwentyDecibelsASecondOfSound) {
  for (const int bits : {8, 16})
    for (const int channels : {1, 2})
      for (const int pieces : {1, 32, 8000}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels, " +
                     std::to_string(pieces) + " pieces");
        const mm::WAVEFORMATEX format = Pcm(bits, channels);
        TProgrammeLevel level;
        const auto loud = Samples(format, 1, [bits](int, int) { return bits == 16 ? -32768 : -128; });
        level.Feed(loud.data(), loud.size(), format);
        const auto quiet = Samples(format, 8000, [](int, int) { return 0; });
        const std::size_t piece = quiet.size() / pieces;
        for (std::size_t at = 0; at < quiet.size(); at += piece) level.Feed(quiet.data() + at, piece, format);
        EXPECT_NEAR(level.PeakDb(), -20, 1e-6);
        EXPECT_EQ(level.Text(), "peak -20.0 dBFS   clips " + std::to_string(channels));
        EXPECT_EQ(level.Position(), 67);
      }
}

// The level falls through the bottom of the scale to silence (one step of
// the smallest 8-bit sample lies at -42 dBFS), and a reset forgets the clips.
TEST(ProgrammeLevelTest, DecaysToSilenceAndResetForgetsTheClips) {
  const mm::WAVEFORMATEX format = Pcm(8, 1);
  TProgrammeLevel level;
  const auto loud = Samples(format, 1, [](int, int) { return 127; });
  const auto second = Samples(format, 8000, [](int, int) { return 0; });
  level.Feed(loud.data(), loud.size(), format);
  level.Feed(second.data(), second.size(), format);
  level.Feed(second.data(), second.size(), format);
  EXPECT_EQ(level.Text(), "peak -40.1 dBFS   clips 1");
  EXPECT_EQ(level.Position(), 33);
  level.Feed(second.data(), second.size(), format);
  EXPECT_EQ(level.Text(), "peak -inf dBFS   clips 1");
  level.Reset();
  EXPECT_EQ(level.Text(), "peak -inf dBFS   clips 0");
}

// A louder buffer lifts the held level at once; a quieter one only where the
// release has brought the held level below it.
TEST(ProgrammeLevelTest, AttackIsImmediateAndAQuieterPeakWaitsForTheRelease) {
  const mm::WAVEFORMATEX format = Pcm(16, 1);
  TProgrammeLevel level;
  const auto minus20 = Samples(format, 1, [](int, int) { return 3277; });
  const auto minus6 = Samples(format, 1, [](int, int) { return 16384; });
  level.Feed(minus20.data(), minus20.size(), format);
  EXPECT_EQ(level.Text(), "peak -20.0 dBFS   clips 0");
  level.Feed(minus6.data(), minus6.size(), format);
  EXPECT_EQ(level.Text(), "peak -6.0 dBFS   clips 0");
  level.Feed(minus20.data(), minus20.size(), format);
  EXPECT_EQ(level.Text(), "peak -6.0 dBFS   clips 0");
  // 0.8 s of sound at -20 dBFS: the held -6 dBFS has fallen to -22, below it.
  const auto quiet = Samples(format, 6400, [](int N, int) { return N % 2 ? 3277 : 0; });
  level.Feed(quiet.data(), quiet.size(), format);
  EXPECT_EQ(level.Text(), "peak -20.0 dBFS   clips 0");
}

// A trailing part of a frame is not a sample.
TEST(ProgrammeLevelTest, IgnoresAPartFrame) {
  const mm::WAVEFORMATEX format = Pcm(16, 2);
  TProgrammeLevel level;
  const std::uint8_t bytes[] = {0, 0, 0, 0, 0xFF, 0x7F};
  level.Feed(bytes, sizeof bytes, format);
  EXPECT_EQ(level.Text(), "peak -inf dBFS   clips 0");
}

// A run feeds the level every byte the device brings, in order: the level at
// the end of a recording is the one of its whole image, with the release
// counted in recorded time. The signal holds a -6 dBFS frame at 0.5 s and
// three clipped frames (both channels) at 0.1 s, silence elsewhere.
TEST(SoundRunLevelTest, ARecordingRunFeedsTheLevelEveryRecordedByte) {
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
  TSoundRun run(devices, out, {.CatchSignals = false});
  recorder::TSonolog sonolog(nullptr);
  run.Attach(sonolog);
  ASSERT_TRUE(run.Record(sonolog));
  const std::int64_t wanted = recorder::ImageHeaderSize + 3 * rate * 4 / 2;
  run.Run(sonolog, {[&] { return sonolog.Sound().Size() >= wanted; }, {}, {}});
  ASSERT_EQ(recorder::StoredFormat(sonolog.Sound()).nAvgBytesPerSec, rate * 4);

  TProgrammeLevel whole;
  FeedLevel(whole, sonolog.Sound(), 0, sonolog.Sound().Size());
  EXPECT_EQ(run.Level().Text(), whole.Text());
  EXPECT_EQ(run.Level().PeakDb(), whole.PeakDb());
  EXPECT_EQ(run.Level().Clips(), 6u);
  // The release runs from the loud frame, where the device put it, to the end.
  const auto* samples = static_cast<const std::int16_t*>(sonolog.Sound().Memory()) + recorder::ImageHeaderSize / 2;
  const std::int64_t frames = (sonolog.Sound().Size() - recorder::ImageHeaderSize) / 4;
  std::int64_t loud = 0;
  while (loud < frames && samples[2 * loud] != 0x4000) ++loud;
  ASSERT_LT(loud, frames);
  EXPECT_NEAR(run.Level().PeakDb(), 20 * std::log10(0.5) - 20.0 * double(frames - 1 - loud) / rate, 1e-6);
  run.Close(sonolog);
}

} // namespace
} // namespace sonolog
