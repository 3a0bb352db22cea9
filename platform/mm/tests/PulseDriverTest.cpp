// The pulse driver's own rules, beyond what the conformance suite asks of
// every driver: the result codes without a server, the edges of its format
// rule, buffers that end inside a frame, playing on after a reset, the count
// of lost bytes, a byte-exact loopback, PlaySoundA on the real output, and a
// server that goes away and comes back. All but the first need the sound
// server and run in real time.

#include "sonolog/platform/mm/WaveDevices.h"
#include "sonolog/platform/mm/tests/RealTimeFixture.h"
#include "sonolog/testkit/WaveImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace sonolog::mm::tests {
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
  for (std::size_t frame = 0; frame < BytesPerSecond / 4; ++frame)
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
  const std::vector<char> image =
      sonolog::testing::WaveImage({.Format = CdFormat, .FormatSize = 16, .SampleBytes = dataBytes, .Fill = 0}).Chars();

  const auto started = TClock::now();
  ASSERT_TRUE(PlaySoundA(image.data(), nullptr, SND_MEMORY));
  EXPECT_GE(TClock::now() - started, length - Slack);
}

// With no buffer queued for a known time, the input counts what it dropped:
// the rate times that time, within one fragment (the server hands the bytes
// over 20 ms at a time, so where the time begins and ends inside a fragment
// is not seen here).
TEST_F(PulseDriver, CountsTheBytesOfTheTimeNoBufferWasQueued) {
  constexpr DWORD fragment = 20 * BytesPerMs;
  OpenIn();
  QueueBuffers(wdIn, 1, 100 * BytesPerMs);
  ASSERT_EQ(waveInStart(*FIn), MMSYSERR_NOERROR);
  ASSERT_TRUE(RunUntil([this] { return Returned(MM_WIM_DATA) == 1; })) << Log();
  const auto dry = ReturnedAt(0);
  RunFor(400ms);
  WAVEHDR& next = NewBuffer(wdIn, BytesPerSecond);
  ASSERT_EQ(waveInAddBuffer(*FIn, &next, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  const auto queued = TClock::now();
  // A queued buffer takes everything from here on.
  RunFor(100ms);
  const std::uint64_t lost = LostBytes();
  ASSERT_EQ(waveInStop(*FIn), MMSYSERR_NOERROR);
  EXPECT_EQ(LostBytes(), lost);

  const auto dryTime = std::chrono::duration_cast<std::chrono::microseconds>(queued - dry);
  const auto expected = static_cast<double>(dryTime.count()) * BytesPerSecond / 1e6;
  EXPECT_NEAR(static_cast<double>(lost), expected, fragment) << "dry for " << dryTime.count() << " us";
  EXPECT_EQ(lost % CdFormat.nBlockAlign, 0u);
}

// Plays at the sink's own format (48000 Hz, 16-bit stereo: no conversion, no
// mixing) and records the sink's monitor, the default source, so that what
// was played can be compared with what was heard, sample for sample.
// The private server has one sink, the null sink, and its monitor as the
// default source; a device opens by the server's name of it, and a name the
// server does not know is a bad device.
TEST_F(PulseDriver, ListsTheServersSinksAndSourcesAndOpensThemByName) {
  const std::vector<TWaveDeviceInfo> sinks = FDriver->ListDevices(wdOut);
  const std::vector<TWaveDeviceInfo> sources = FDriver->ListDevices(wdIn);
  const auto find = [](const std::vector<TWaveDeviceInfo>& Devices, const std::string& Id) {
    const auto found = std::find_if(Devices.begin(), Devices.end(), [&](const auto& D) { return D.Id == Id; });
    return found == Devices.end() ? TWaveDeviceInfo{} : *found;
  };
  const TWaveDeviceInfo sink = find(sinks, "nullsink");
  ASSERT_EQ(sink.Id, "nullsink") << WaveDeviceNames(sinks);
  EXPECT_TRUE(sink.Default);
  EXPECT_FALSE(sink.Name.empty());
  const TWaveDeviceInfo monitor = find(sources, "nullsink.monitor");
  ASSERT_EQ(monitor.Id, "nullsink.monitor") << WaveDeviceNames(sources);
  EXPECT_TRUE(monitor.Monitor);
  EXPECT_TRUE(monitor.Default);

  const UINT index = *FindWaveDevice(WaveDevices(wdIn), "nullsink.monitor");
  HWAVEIN handle{};
  ASSERT_EQ(waveInOpen(&handle, index, &CdFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  struct : TWaveBufferSink {
    void BufferDone(WAVEHDR*, DWORD) override {}
  } nowhere;
  std::unique_ptr<TWaveDevice> device;
  EXPECT_EQ(FDriver->Open(wdOut, CdFormat, "no-such-sink", nowhere, device), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(device, nullptr);
}

class PulseLoopback : public PulseDriver {
protected:
  static constexpr DWORD FrameBytes = 4;
  // 100 ms of silence before the noise: the null sink renders ahead and
  // rewinds to mix in a stream that starts, and what it mixes into the
  // rewound stretch never reaches its monitor (the first few milliseconds of
  // a stream that starts with sound are missing there, though the driver
  // handed them over). The silence takes that.
  static constexpr std::size_t Lead = 19200;

  void SetUp() override {
    PulseDriver::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const WAVEFORMATEX format = Pcm(48000, 2, 16);
    OpenIn(format);
    OpenOut(format);
    FOnData = [this](WAVEHDR& Header) {
      FRecorded.insert(FRecorded.end(), Header.lpData, Header.lpData + Header.dwBytesRecorded);
      EXPECT_EQ(waveInAddBuffer(*FIn, &Header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    };
    QueueBuffers(wdIn, 8, 9600);
    ASSERT_EQ(waveInStart(*FIn), MMSYSERR_NOERROR);
    RunFor(50ms);
  }

  // Lead bytes of silence, then Bytes of noise with no silent sample, so that
  // it is found where it begins and nowhere else.
  static std::vector<char> Sound(std::size_t Bytes) {
    std::vector<char> sound(Lead + Bytes);
    std::uint32_t seed = 20261212;
    for (std::size_t at = Lead; at < sound.size(); at += 2) {
      seed = seed * 1664525 + 1013904223;
      auto sample = static_cast<std::int16_t>(seed >> 16);
      if (sample == 0) sample = 1;
      std::memcpy(&sound[at], &sample, 2);
    }
    return sound;
  }

  // Writes Sound in buffers of the lengths given, which add up to its size.
  void Write(const std::vector<char>& Sound, const std::vector<DWORD>& Lengths) {
    ASSERT_EQ(std::accumulate(Lengths.begin(), Lengths.end(), std::size_t{0}), Sound.size());
    std::size_t offset = 0;
    for (DWORD length : Lengths) {
      WAVEHDR& header = NewBuffer(wdOut, length);
      std::memcpy(header.lpData, Sound.data() + offset, length);
      offset += length;
      ASSERT_EQ(waveOutWrite(*FOut, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    FWritten += static_cast<int>(Lengths.size());
  }

  // Runs until every buffer written has come back, records a little longer
  // and stops the recording.
  void FinishPlaying() {
    ASSERT_TRUE(RunUntil([&] { return Returned(MM_WOM_DONE) == FWritten; }, 10s)) << Log();
    RunFor(150ms);
    ASSERT_EQ(waveInStop(*FIn), MMSYSERR_NOERROR);
    app::Application().ProcessMessages();
    EXPECT_EQ(LostBytes(), 0u);
  }

  // Where the noise of Sound begins in the recording; ends the test when it
  // was not heard.
  std::size_t Heard(const std::vector<char>& Sound) {
    const auto noise = Sound.begin() + Lead;
    const auto begin = std::search(FRecorded.begin(), FRecorded.end(), noise, noise + 64);
    if (begin == FRecorded.end()) ADD_FAILURE() << "the start of the sound was not recorded back";
    const auto at = static_cast<std::size_t>(begin - FRecorded.begin());
    EXPECT_EQ(at % FrameBytes, 0u);
    // It was heard once.
    if (begin != FRecorded.end()) {
      EXPECT_EQ(std::search(begin + 1, FRecorded.end(), noise, noise + 64), FRecorded.end());
    }
    return at;
  }

  // Expects Bytes of Sound from From on at At in the recording, to the byte.
  void ExpectHeardAt(const std::vector<char>& Sound, std::size_t From, std::size_t Bytes, std::size_t At) {
    ASSERT_GE(FRecorded.size(), At + Bytes) << "the recording ends before the sound";
    const auto expected = Sound.begin() + static_cast<std::ptrdiff_t>(From);
    const auto differs = std::mismatch(expected, expected + static_cast<std::ptrdiff_t>(Bytes),
                                       FRecorded.begin() + static_cast<std::ptrdiff_t>(At));
    EXPECT_EQ(differs.first - expected, static_cast<std::ptrdiff_t>(Bytes))
        << "first difference at byte " << (differs.first - expected) << " of " << Bytes;
  }

  // Held from before the recording starts, so that the sink mixes nothing else in.
  TSoundServerLock FAlone;
  std::vector<char> FRecorded;
  int FWritten = 0;
};

// Buffers whose lengths end inside a frame: no byte is dropped, doubled,
// moved or changed, the last ones included.
TEST_F(PulseLoopback, PlaysBuffersOfOddLengthsBackByteForByte) {
  const std::vector<char> sound = Sound(96000);
  // Odd lengths only, an even number of them, so that they add up to whole frames.
  std::vector<DWORD> lengths;
  const DWORD cycle[] = {4001, 1, 3, 9999, 7, 2221, 4095, 13};
  for (std::size_t left = sound.size(), i = 0;; ++i) {
    const DWORD length = cycle[i % std::size(cycle)];
    if (left <= length + 1) {
      lengths.push_back(static_cast<DWORD>(left - 1));
      lengths.push_back(1);
      break;
    }
    lengths.push_back(length);
    left -= length;
  }
  Write(sound, lengths);
  FinishPlaying();
  ExpectHeardAt(sound, Lead, sound.size() - Lead, Heard(sound));
}

// A pause holds the sound where it is: the monitor hears silence for as long
// as it lasts, and the sound ends whole, to its last byte. The buffers do not
// fit the graph's quanta, so the end is a part quantum that only a drain
// brings out of PipeWire. (Around the pause itself PulseAudio's monitor hears
// a few milliseconds twice: what the sink had rendered ahead and gave back.)
TEST_F(PulseLoopback, APausedSoundGoesOnWhereItStoppedAndEndsWhole) {
  const std::vector<char> sound = Sound(192000);
  std::vector<DWORD> lengths(sound.size() / 17640, 17640);
  lengths.push_back(static_cast<DWORD>(sound.size() % 17640));
  Write(sound, lengths);
  RunFor(400ms);
  ASSERT_EQ(waveOutPause(*FOut), MMSYSERR_NOERROR);
  RunFor(400ms);
  ASSERT_EQ(waveOutRestart(*FOut), MMSYSERR_NOERROR);
  FinishPlaying();

  const std::size_t at = Heard(sound);
  // Where the pause began and ended: the silence after the noise began.
  const auto silent = [this](std::size_t At) {
    return std::all_of(FRecorded.begin() + static_cast<std::ptrdiff_t>(At),
                       FRecorded.begin() + static_cast<std::ptrdiff_t>(At + FrameBytes), [](char C) { return C == 0; });
  };
  std::size_t paused = at;
  while (paused + FrameBytes <= FRecorded.size() && !silent(paused)) paused += FrameBytes;
  std::size_t resumed = paused;
  while (resumed + FrameBytes <= FRecorded.size() && silent(resumed)) resumed += FrameBytes;
  ASSERT_LT(paused - at, sound.size() - Lead) << "the pause held nothing back";
  EXPECT_GE(resumed - paused, 300 * 192u) << "the pause was not heard";
  ExpectHeardAt(sound, Lead, paused - at, at);

  // The last 100 ms of the sound follow the pause, to the last byte.
  constexpr std::size_t tail = 19200;
  const auto last = sound.end() - tail;
  const auto found =
      std::search(FRecorded.begin() + static_cast<std::ptrdiff_t>(resumed), FRecorded.end(), last, last + 64);
  ASSERT_NE(found, FRecorded.end()) << "the end of the sound was not heard after the pause";
  ExpectHeardAt(sound, sound.size() - tail, tail, static_cast<std::size_t>(found - FRecorded.begin()));
}

// A server of the test's own, killed while a recording and a playback run.
class PulseServerLoss : public TRealTimeWave<TPulse> {
protected:
  std::unique_ptr<TWaveDriver> MakeDriver(std::string& Problem) override {
    if (!FServer.Start()) {
      Problem = FServer.Problem();
      return nullptr;
    }
    auto driver = std::make_unique<TPulseWaveDriver>(FServer.Address(), FTimeout);
    if (driver->Connect()) return driver;
    Problem = driver->Problem();
    return nullptr;
  }

  TPrivateSoundServer FServer;
  std::chrono::milliseconds FTimeout{5000};
};

// Every queued buffer comes back by itself, the head of the input with what it
// had captured; from then on the devices refuse work with WAVERR_DEVICELOST,
// and the usual close sequence (stop, reset, close) succeeds.
TEST_F(PulseServerLoss, EveryBufferComesBackAndLaterCallsAnswerDeviceLost) {
  OpenIn();
  OpenOut();
  WAVEHDR& first = NewBuffer(wdIn, 100 * BytesPerMs);
  ASSERT_EQ(waveInAddBuffer(*FIn, &first, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  QueueBuffers(wdIn, 2, BytesPerSecond);
  QueueBuffers(wdOut, 2, BytesPerSecond);
  ASSERT_EQ(waveInStart(*FIn), MMSYSERR_NOERROR);
  // From the return of the first buffer on, the second fills.
  ASSERT_TRUE(RunUntil([this] { return Returned(MM_WIM_DATA) == 1; })) << Log();
  RunFor(300ms);
  const auto killing = TClock::now();
  ASSERT_TRUE(FServer.Kill());
  ASSERT_TRUE(RunUntil([this] { return Returned(MM_WIM_DATA) == 3 && Returned(MM_WOM_DONE) == 2; })) << Log();

  // It comes back with what it captured up to the kill, less what was on its
  // way in the server then.
  const DWORD captured = Buffer(1).dwBytesRecorded;
  const auto filling = std::chrono::duration_cast<std::chrono::milliseconds>(killing - ReturnedAt(0));
  EXPECT_GE(captured, (static_cast<DWORD>(filling.count()) - 100) * BytesPerMs);
  EXPECT_LT(captured, BytesPerSecond);
  EXPECT_EQ(captured % CdFormat.nBlockAlign, 0u);
  for (int number = 0; number < 5; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(Buffer(number).dwFlags, WHDR_PREPARED | WHDR_DONE);
    if (number > 1) {
      EXPECT_EQ(Buffer(number).dwBytesRecorded, 0u);
    }
  }

  EXPECT_EQ(waveInAddBuffer(*FIn, &Buffer(0), sizeof(WAVEHDR)), WAVERR_DEVICELOST);
  EXPECT_EQ(waveInStart(*FIn), WAVERR_DEVICELOST);
  EXPECT_EQ(waveOutWrite(*FOut, &Buffer(3), sizeof(WAVEHDR)), WAVERR_DEVICELOST);
  EXPECT_EQ(waveOutPause(*FOut), WAVERR_DEVICELOST);
  EXPECT_EQ(waveOutRestart(*FOut), WAVERR_DEVICELOST);
  // A refused buffer is the caller's again, not queued.
  EXPECT_EQ(Buffer(0).dwFlags, WHDR_PREPARED);
  EXPECT_EQ(Buffer(3).dwFlags, WHDR_PREPARED);
  EXPECT_EQ(waveInStop(*FIn), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInReset(*FIn), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutReset(*FOut), MMSYSERR_NOERROR);
  EXPECT_EQ(LostBytes(), 0u);
  CloseAll();
  // Each direction returns its buffers in order; which direction heard of the
  // loss first is the loop thread's business.
  const std::string in = "WIM_DATA(1);WIM_DATA(2)";
  const std::string out = "WOM_DONE(3);WOM_DONE(4)";
  const std::string returned = ReturnedAt(1) < ReturnedAt(3) ? in + ";" + out : out + ";" + in;
  EXPECT_EQ(Log(), "WIM_OPEN;WOM_OPEN;WIM_DATA(0);" + returned + ";WIM_CLOSE;WOM_CLOSE");
}

// While the server is away, opens say the driver is not enabled; once a new
// server answers on the same socket, the next open connects to it and sound
// flows again, without a new driver.
TEST_F(PulseServerLoss, TheNextOpenConnectsAgainWhenTheServerIsBack) {
  OpenIn();
  QueueBuffers(wdIn, 1, BytesPerSecond);
  ASSERT_EQ(waveInStart(*FIn), MMSYSERR_NOERROR);
  RunFor(100ms);
  ASSERT_TRUE(FServer.Kill());
  ASSERT_TRUE(RunUntil([this] { return Returned(MM_WIM_DATA) == 1; })) << Log();
  EXPECT_EQ(waveInReset(*FIn), MMSYSERR_NOERROR);
  CloseAll();

  HWAVEIN in{};
  HWAVEOUT out{};
  EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &CdFormat, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOTENABLED);
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &CdFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOTENABLED);
  EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &CdFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOTENABLED);

  ASSERT_TRUE(FServer.Start()) << FServer.Problem();
  OpenIn();
  OpenOut();
  QueueBuffers(wdIn, 2, 50 * BytesPerMs);
  QueueBuffers(wdOut, 1, 50 * BytesPerMs);
  ASSERT_EQ(waveInStart(*FIn), MMSYSERR_NOERROR);
  ASSERT_TRUE(RunUntil([this] { return Returned(MM_WIM_DATA) == 3 && Returned(MM_WOM_DONE) == 1; })) << Log();
  EXPECT_EQ(Buffer(1).dwBytesRecorded, 50 * BytesPerMs);
  EXPECT_EQ(Buffer(2).dwBytesRecorded, 50 * BytesPerMs);
}

// A server that hangs (stopped, its socket open) answers nothing: every call
// that waits for it gives up after the driver's bound and says so, none
// succeeds as if it had been done, and the close sequence still releases the
// devices. Once the server goes on, the driver works again.
class PulseServerHang : public PulseServerLoss {
protected:
  PulseServerHang() { FTimeout = 400ms; }
};

TEST_F(PulseServerHang, CallsThatWaitForAHungServerFailInsteadOfBlocking) {
  OpenIn();
  OpenOut();
  QueueBuffers(wdIn, 2, BytesPerSecond);
  QueueBuffers(wdOut, 1, BytesPerSecond);
  ASSERT_EQ(waveInStart(*FIn), MMSYSERR_NOERROR);
  RunFor(200ms);
  ASSERT_TRUE(FServer.Hold());

  // The stop is not confirmed, but what had arrived comes back with it.
  EXPECT_EQ(waveInStop(*FIn), MMSYSERR_ERROR);
  EXPECT_EQ(Log(), "WIM_OPEN;WOM_OPEN;WIM_DATA(0)");
  EXPECT_GT(Buffer(0).dwBytesRecorded, 0u);
  EXPECT_EQ(waveOutPause(*FOut), MMSYSERR_ERROR);
  // A reset returns the buffers whatever the server does, and tells that the
  // server did not confirm it.
  EXPECT_EQ(waveOutReset(*FOut), MMSYSERR_ERROR);
  EXPECT_EQ(waveInReset(*FIn), MMSYSERR_NOERROR);
  EXPECT_EQ(Returned(MM_WIM_DATA) + Returned(MM_WOM_DONE), 3);
  CloseAll();
  HWAVEIN in{};
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &CdFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOTENABLED);

  ASSERT_TRUE(FServer.Release());
  OpenIn();
  QueueBuffers(wdIn, 1, 50 * BytesPerMs);
  ASSERT_EQ(waveInStart(*FIn), MMSYSERR_NOERROR);
  ASSERT_TRUE(RunUntil([this] { return Returned(MM_WIM_DATA) == 3; })) << Log();
  EXPECT_EQ(Buffer(3).dwBytesRecorded, 50 * BytesPerMs);
}

} // namespace
} // namespace sonolog::mm::tests
