// The level readings: what a buffer reads as (peaks, RMS, clips), and the
// component's OnLevel, Level and Position while it records and plays.

#include "RecorderFixture.h"

#include "sonolog/recorder/SoundImage.h"
#include "sonolog/recorder/SoundLevel.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace sonolog::recorder::testing {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// Frames of Format whose channel C at frame N is Sample(N, C), as a signed
// sample of the format's width (0 is silence in both widths).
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

// A sine of Amplitude, a tenth of the rate in frequency, whose crest lands on a sample.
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
  // Channel 0, and the last channel.
  double PeakDb, RmsDb, LastPeakDb;
  std::uint64_t Clips;
};

void PrintTo(const TLevelCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LevelReadingTable : public ::testing::TestWithParam<TLevelCase> {};

// 400 frames, so that every lane width and a remainder are crossed.
TEST_P(LevelReadingTable, ReadsPeakRmsAndClipsPerChannel) {
  const TLevelCase& c = GetParam();
  const mm::WAVEFORMATEX format = PcmFormat(c.Channels, c.Bits, 8000);
  const auto bytes = Samples(format, 401, c.Sample);
  TLevelReading reading;
  ASSERT_TRUE(ReadLevel(bytes.data(), bytes.size(), format, reading));
  EXPECT_EQ(reading.Channels, c.Channels);
  EXPECT_EQ(reading.Frames, 401u);
  EXPECT_DOUBLE_EQ(reading.Seconds, 401 / 8000.0);
  const auto near = [](double Got, double Want) {
    if (std::isinf(Want)) return Got == Want;
    return std::abs(Got - Want) < 0.01;
  };
  EXPECT_PRED2(near, reading.PeakDb[0], c.PeakDb);
  EXPECT_PRED2(near, reading.RmsDb[0], c.RmsDb);
  EXPECT_PRED2(near, reading.PeakDb[c.Channels - 1], c.LastPeakDb);
  EXPECT_EQ(reading.TotalClips(), c.Clips);
  EXPECT_PRED2(near, reading.LoudestPeakDb(), std::max(c.PeakDb, c.LastPeakDb));
  // Channels beyond the sound's read as silence.
  for (int channel = c.Channels; channel < MaxLevelChannels; ++channel) {
    EXPECT_EQ(reading.PeakDb[channel], -Inf);
    EXPECT_EQ(reading.Clips[channel], 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelReadingTable,
    ::testing::Values(
        TLevelCase{"Silence16", 16, 1, [](int, int) { return 0; }, -Inf, -Inf, -Inf, 0},
        TLevelCase{"Silence8Stereo", 8, 2, [](int, int) { return 0; }, -Inf, -Inf, -Inf, 0},
        // -32768 is full scale; 32767 a hair below it; both are clips.
        TLevelCase{"NegativeFullScaleOnce16", 16, 1, [](int N, int) { return N == 400 ? -32768 : 0; }, 0,
                   10 * std::log10(1 / 401.0), 0, 1},
        TLevelCase{"PositiveFullScaleOnce16", 16, 1, [](int N, int) { return N == 0 ? 32767 : 0; },
                   20 * std::log10(32767 / 32768.0), 10 * std::log10(1 / 401.0) + 20 * std::log10(32767 / 32768.0),
                   20 * std::log10(32767 / 32768.0), 1},
        // A full-scale square wave: RMS 0 dBFS, every sample a clip.
        TLevelCase{"FullScaleSquare8", 8, 1, [](int N, int) { return N % 2 ? -128 : 127; }, 0,
                   10 * std::log10((200 * 128.0 * 128 + 201 * 127.0 * 127) / 401 / (128.0 * 128)), 0, 401},
        // A sine at half scale: peak -6.02 dBFS, RMS 3.01 dB below it.
        TLevelCase{"HalfScaleSine16Stereo", 16, 2, Sine(16384), -6.02, -9.03, -6.02, 0},
        // In 8 bits the sine's steps are coarse enough to lift its RMS a little.
        TLevelCase{"HalfScaleSine8Mono", 8, 1, Sine(64), -6.02, -8.99, -6.02, 0},
        // The channels are kept apart: the left one quiet, the right one clipping.
        TLevelCase{"RightChannelClips16", 16, 2, [](int N, int C) { return C == 1 && N % 100 == 99 ? 32767 : 328; },
                   -40.0, -40.0, 20 * std::log10(32767 / 32768.0), 4},
        TLevelCase{"RightChannelClips8", 8, 2, [](int N, int C) { return C == 1 && N >= 398 ? -128 : 1; },
                   20 * std::log10(1 / 128.0), 20 * std::log10(1 / 128.0), 0, 3},
        // Channel counts that do not divide the vector lanes take the other path.
        TLevelCase{"SixChannels16", 16, 6, [](int, int C) { return C == 5 ? -16384 : 3277; }, -20.0, -20.0, -6.02, 0},
        TLevelCase{"EightChannels8", 8, 8, [](int N, int C) { return C == 7 && N == 5 ? 127 : 0; }, -Inf, -Inf,
                   20 * std::log10(127 / 128.0), 1}),
    [](const ::testing::TestParamInfo<TLevelCase>& Info) { return std::string(Info.param.Name); });

TEST(LevelReadingTest, ClipsAddUpAcrossBuffersAndAPartFrameIsNoSample) {
  const mm::WAVEFORMATEX format = PcmFormat(2, 16, 8000);
  TLevelReading reading;
  const std::uint8_t clipped[] = {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0x7F};
  ASSERT_TRUE(ReadLevel(clipped, sizeof clipped, format, reading));
  EXPECT_EQ(reading.Frames, 1u);
  EXPECT_EQ(reading.Clips[0], 1u);
  EXPECT_EQ(reading.Clips[1], 1u);
  const std::uint8_t quiet[] = {0x10, 0x00, 0x00, 0x00};
  ASSERT_TRUE(ReadLevel(quiet, sizeof quiet, format, reading));
  EXPECT_EQ(reading.TotalClips(), 2u);
  EXPECT_NEAR(reading.PeakDb[0], 20 * std::log10(16 / 32768.0), 1e-9);
  EXPECT_EQ(reading.PeakDb[1], -Inf);
}

// A long buffer at full scale: the counts and sums that the vector kernel
// keeps in narrow lanes are taken out on the way without loss.
TEST(LevelReadingTest, ALongBufferAtFullScaleCountsEverySample) {
  for (const int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const mm::WAVEFORMATEX format = PcmFormat(2, bits, 44100);
    const std::vector<std::uint8_t> bytes =
        Samples(format, 300001, [bits](int, int) { return bits == 8 ? -128 : -32768; });
    TLevelReading reading;
    ASSERT_TRUE(ReadLevel(bytes.data(), bytes.size(), format, reading));
    for (int channel = 0; channel < 2; ++channel) {
      EXPECT_EQ(reading.PeakDb[channel], 0);
      EXPECT_NEAR(reading.RmsDb[channel], 0, 1e-12);
      EXPECT_EQ(reading.Clips[channel], 300001u);
    }
  }
}

TEST(LevelReadingTest, FormatsWithoutAReadingLeaveNoChannels) {
  const std::uint8_t bytes[64] = {};
  mm::WAVEFORMATEX compressed = PcmFormat(1, 16, 8000);
  compressed.wFormatTag = 2;
  mm::WAVEFORMATEX wide = PcmFormat(2, 24, 8000);
  mm::WAVEFORMATEX tooMany = PcmFormat(9, 8, 8000);
  mm::WAVEFORMATEX misaligned = PcmFormat(2, 16, 8000);
  misaligned.nBlockAlign = 3;
  for (const mm::WAVEFORMATEX& format : {compressed, wide, tooMany, misaligned}) {
    TLevelReading reading;
    reading.Channels = 1;
    EXPECT_FALSE(ReadLevel(bytes, sizeof bytes, format, reading));
    EXPECT_EQ(reading.Channels, 0);
    EXPECT_EQ(reading.LoudestPeakDb(), -Inf);
  }
}

class ComponentLevelTest : public RecorderFixture {
protected:
  ComponentLevelTest() {
    Sonolog->SetOnLevel([this](rtl::TObject*) {
      Events += "Level;";
      Readings.push_back(Sonolog->Level());
    });
  }
  std::vector<TLevelReading> Readings;
};

// Each buffer taken into the image gives one reading of exactly its bytes,
// after the image holds them; a stop's partial buffer counts too.
TEST_F(ComponentLevelTest, ARecordingReadsEveryBufferItKeeps) {
  // Level 5 is 44.1 kHz 16-bit stereo: the signal's high bytes make the left
  // channel peak at 0x40xx and the right one at 0x7Fxx in the third buffer.
  Driver.SetInputSignal([](std::uint64_t P) -> std::uint8_t {
    if (P % 2 == 0) return 0;
    return P / 11024 == 2 ? (P % 4 == 1 ? 0x40 : 0x7F) : 0x01;
  });
  Sonolog->SetRecordingLevel(5);
  RecordBytes(3 * 11024 + 400);
  Sonolog->Stop();
  Pump();
  ASSERT_EQ(Readings.size(), 4u);
  EXPECT_EQ(Events, "Level;Level;Level;Level;Stats;Done;");
  EXPECT_EQ(Readings[0].Frames, 11024u / 4);
  EXPECT_EQ(Readings[3].Frames, 100u);
  EXPECT_NEAR(Readings[0].PeakDb[0], 20 * std::log10(256 / 32768.0), 1e-9);
  EXPECT_NEAR(Readings[2].PeakDb[0], 20 * std::log10(0x4000 / 32768.0), 1e-9);
  EXPECT_NEAR(Readings[2].PeakDb[1], 20 * std::log10(0x7F00 / 32768.0), 1e-9);
  EXPECT_EQ(Sonolog->Level().Frames, 100u);
  EXPECT_EQ(Sonolog->Position(), 0);
}

// While recording, the position is what the image holds; while playing, what
// the device has played; a pause holds it, and a stop ends it.
TEST_F(ComponentLevelTest, PositionFollowsTheImageWhileRecordingAndTheDeviceWhilePlaying) {
  Sonolog->SetRecordingLevel(5);
  RecordBytes(10 * 11024);
  EXPECT_EQ(Sonolog->Position(), 10 * 11024 * 1000 / 176400);
  Sonolog->Stop();
  Pump();
  EXPECT_EQ(Sonolog->Position(), 0);

  Readings.clear();
  ASSERT_TRUE(Sonolog->Play());
  EXPECT_EQ(Sonolog->Position(), 0);
  ASSERT_TRUE(Driver.FinishOutput());
  ASSERT_TRUE(Driver.FinishOutput());
  Pump();
  EXPECT_EQ(Sonolog->Position(), 2 * 11024 * 1000 / 176400);
  Sonolog->Pause();
  EXPECT_FALSE(Driver.FinishOutput());
  EXPECT_EQ(Sonolog->Position(), 2 * 11024 * 1000 / 176400);
  ASSERT_TRUE(Sonolog->Restart());
  PlayToTheEnd();
  EXPECT_EQ(Sonolog->Position(), 0);
  // One reading for each buffer played, each of what that buffer held.
  ASSERT_EQ(Readings.size(), 10u);
  for (const TLevelReading& reading : Readings) EXPECT_EQ(reading.Frames, 11024u / 4);
}

// A playback reads each buffer as the device returns it, before the refill,
// so the readings follow the sound in playing order; a new playback counts
// its clips from 0.
TEST_F(ComponentLevelTest, APlaybackReadsWhatWasPlayedInOrderAndCountsItsOwnClips) {
  const mm::WAVEFORMATEX format = PcmFormat(1, 8, 8000);
  std::vector<std::uint8_t> samples = Samples(format, 2000, [](int N, int) { return N < 1000 ? 1 : 127; });
  LoadImage(
      WaveImage({.Format = format, .FormatSize = 16, .Samples = std::string(samples.begin(), samples.end())}).Bytes());
  for (int round = 0; round < 2; ++round) {
    Readings.clear();
    ASSERT_TRUE(Sonolog->Play());
    PlayToTheEnd();
    ASSERT_EQ(Readings.size(), 2u);
    EXPECT_NEAR(Readings[0].PeakDb[0], 20 * std::log10(1 / 128.0), 1e-9);
    EXPECT_EQ(Readings[0].Clips[0], 0u);
    EXPECT_NEAR(Readings[1].PeakDb[0], 20 * std::log10(127 / 128.0), 1e-9);
    EXPECT_EQ(Readings[1].Clips[0], 1000u);
  }
}

} // namespace
} // namespace sonolog::recorder::testing
