// The pulse driver's own rules, beyond what the conformance suite asks of
// every driver: the result codes without a server, the edges of its format
// rule, buffers that end inside a frame, playing on after a reset, the
// driver's count of lost bytes, and PlaySoundA on the real output. All but
// the first need the sound server and run in real time.

#include "platform/mm/tests/RealTimeFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mm::tests {
namespace {

using drivers::TPulseWaveDriver;

TEST(PulseDriverWithoutServer, QueriesAndOpensAreNotEnabledAndTheProblemIsTold) {
  TPulseWaveDriver driver("unix:/nonexistent/sonolog-test/pulse.sock");
  EXPECT_FALSE(driver.Connect());
  EXPECT_NE(driver.Problem(), "");
  ASSERT_EQ(SetWaveDriver(&driver), nullptr);
  // The missing server is the answer whatever the format: it is found out first.
  for (const WAVEFORMATEX& format : {CdFormat, Pcm(22050, 1, 12)}) {
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOTENABLED);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOTENABLED);
    HWAVEIN in{};
    HWAVEOUT out{};
    EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOTENABLED);
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOTENABLED);
  }
  SetWaveDriver(nullptr);
}

class PulseDriver : public TRealTimeWave<TPulse> {
protected:
  TPulseWaveDriver& Driver() { return static_cast<TPulseWaveDriver&>(*FDriver); }
};

TEST_F(PulseDriver, AcceptsAndOpensTheFormatsOfItsRuleUpToItsEdges) {
  struct TCase {
    const char* Name;
    WAVEFORMATEX Format;
    bool Accepted;
  };
  const TCase cases[] = {
    {"8000 Hz mono 8-bit", Pcm(8000, 1, 8), true},
    {"192000 Hz 8 channels 32-bit", Pcm(192000, 8, 32), true},
    {"96000 Hz stereo 24-bit", Pcm(96000, 2, 24), true},
    {"11025 Hz mono 32-bit", Pcm(11025, 1, 32), true},
    {"7999 Hz", Pcm(7999, 1, 8), false},
    {"192001 Hz", Pcm(192001, 2, 16), false},
    {"9 channels", Pcm(44100, 9, 16), false},
    {"20 bits", Pcm(44100, 2, 20), false},
    {"64 bits", Pcm(44100, 1, 64), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const MMRESULT expected = c.Accepted ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &c.Format, 0, 0, WAVE_FORMAT_QUERY), expected);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.Format, 0, 0, WAVE_FORMAT_QUERY), expected);
    if (!c.Accepted) continue;
    // The server takes what the rule promises.
    OpenIn(c.Format);
    OpenOut(c.Format);
    CloseAll();
  }
}

// The server takes whole frames only; a buffer that ends inside one, or holds
// no byte at all, must still come back, in its turn.
TEST_F(PulseDriver, ReturnsBuffersThatEndInsideAFrame) {
  OpenOut();
  for (DWORD length : {4000u + 2, 0u, 4000u + 2, 3u}) {
    WAVEHDR& header = NewBuffer(wdOut, length);
    ASSERT_EQ(waveOutWrite(*FOut, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(RunUntil([this] { return Returned(MM_WOM_DONE) == 4; })) << Log();
  EXPECT_EQ(Log(), "WOM_OPEN;WOM_DONE(0);WOM_DONE(1);WOM_DONE(2);WOM_DONE(3)");
}

// A reset moves the server's write position back to where it plays; buffers
// queued after it are measured from there, so they play in full and no sooner.
TEST_F(PulseDriver, PlaysOnAfterAResetInTheMiddleOfTheSound) {
  OpenOut();
  QueueBuffers(wdOut, 2, BytesPerSecond);
  RunFor(100ms);
  ASSERT_EQ(waveOutReset(*FOut), MMSYSERR_NOERROR);
  EXPECT_EQ(Log(), "WOM_OPEN;WOM_DONE(0);WOM_DONE(1)");

  constexpr auto length = 60ms;
  const auto queued = TClock::now();
  QueueBuffers(wdOut, 2, static_cast<DWORD>(length.count()) * BytesPerMs);
  ASSERT_TRUE(RunUntil([this] { return Returned(MM_WOM_DONE) == 4; })) << Log();
  EXPECT_GE(ReturnedAt(2) - queued, length - Slack);
  EXPECT_GE(ReturnedAt(3) - queued, 2 * length - Slack);
}

// The output is recorded back from the null sink's monitor, the default
// source: after a reset nothing more of the sound may be heard, so the sound
// recorded cannot last longer than the time from its first write to the reset.
TEST_F(PulseDriver, NothingIsHeardAfterAReset) {
  TSoundServerLock alone;
  OpenIn();
  OpenOut();
  std::vector<std::int16_t> recorded;
  FOnData = [this, &recorded](WAVEHDR& Header) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(Header.lpData);
    recorded.insert(recorded.end(), samples, samples + Header.dwBytesRecorded / 2);
    EXPECT_EQ(waveInAddBuffer(*FIn, &Header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  };
  QueueBuffers(wdIn, 8, 10 * BytesPerMs);
  ASSERT_EQ(waveInStart(*FIn), MMSYSERR_NOERROR);
  RunFor(50ms);

  // A square wave of 441 Hz, loud enough to stand out from the silence.
  WAVEHDR& sound = NewBuffer(wdOut, BytesPerSecond);
  auto* samples = reinterpret_cast<std::int16_t*>(sound.lpData);
  for (DWORD frame = 0; frame < BytesPerSecond / 4; ++frame)
    samples[2 * frame] = samples[2 * frame + 1] = frame % 100 < 50 ? 8000 : -8000;
  const auto written = TClock::now();
  ASSERT_EQ(waveOutWrite(*FOut, &sound, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  RunFor(250ms);
  ASSERT_EQ(waveOutReset(*FOut), MMSYSERR_NOERROR);
  const auto playing = TClock::now() - written;
  RunFor(250ms);
  ASSERT_EQ(waveInStop(*FIn), MMSYSERR_NOERROR);
  app::Application().ProcessMessages();

  std::size_t first = recorded.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    if (std::abs(recorded[i]) < 4000) continue;
    first = std::min(first, i);
    last = i;
  }
  ASSERT_LT(first, last) << "the sound was not recorded back";
  const auto heard = std::chrono::microseconds((last - first) / 2 * 1'000'000 / Rate);
  EXPECT_LE(heard, playing + Slack);
  EXPECT_GE(heard, 200ms) << "the sound played until the reset";
}

TEST_F(PulseDriver, AddsUpWhatItsInputsLost) {
  OpenIn();
  ASSERT_EQ(waveInStart(*FIn), MMSYSERR_NOERROR);
  ASSERT_TRUE(RunUntil([this] { return LostBytes() > 0; }));
  ASSERT_EQ(waveInStop(*FIn), MMSYSERR_NOERROR);
  const std::uint64_t lost = LostBytes();
  CloseAll();
  EXPECT_EQ(Driver().LostInputBytes(), lost);
}

TEST_F(PulseDriver, PlaySoundPlaysTheWholeImage) {
  constexpr auto length = 300ms;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(length.count()) * BytesPerMs;
  std::vector<char> image(44 + dataBytes, 0);
  auto put = [&image](std::size_t At, const void* Data, std::size_t Size) { std::memcpy(&image[At], Data, Size); };
  const std::uint32_t riffSize = 36 + dataBytes;
  const std::uint32_t formatSize = 16;
  put(0, "RIFF", 4), put(4, &riffSize, 4), put(8, "WAVEfmt ", 8), put(16, &formatSize, 4);
  put(20, &CdFormat, 16), put(36, "data", 4), put(40, &dataBytes, 4);

  const auto started = TClock::now();
  ASSERT_TRUE(PlaySoundA(image.data(), nullptr, SND_MEMORY));
  EXPECT_GE(TClock::now() - started, length - Slack);
}

} // namespace
} // namespace mm::tests
