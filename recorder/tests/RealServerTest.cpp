// TSonolog end to end on the machine's sound server, through the pulse driver.
// The server's default sink is a null sink and its default source is that
// sink's monitor (scripts/sound-server sets it up so), so what one recorder
// plays, another records back.
//
// These run in real time; each waits a few hundred milliseconds to a few
// seconds, and every wait has a bound. Where no server can be reached they
// skip, or fail when SONOLOG_REQUIRE_SOUND_SERVER=1. Every test also checks
// that the input lost no byte: no overrun while the message loop runs. They
// listen to the sink that every test program shares, so each holds the
// server alone while it runs (TSoundServerLock).

#include "sonolog/testkit/PumpUntil.h"
#include "sonolog/testkit/WaveImage.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/mm/drivers/pulse/PulseWaveDriver.h"
#include "sonolog/platform/mm/tests/SoundServer.h"
#include "sonolog/recorder/Sonolog.h"
#include "sonolog/recorder/SoundImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace sonolog::recorder::testing {
namespace {

using sonolog::testing::PcmFormat;
using sonolog::testing::WaveImage;

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Level 5: 44100 Hz, 16-bit stereo.
constexpr int Rate = 44100;
constexpr int BytesPerSecond = Rate * 4;
constexpr int LevelFiveBufferSize = 11024;

// The analysis looks at blocks of 10 ms; a 1 kHz tone has exactly ten periods in one.
constexpr int BlockFrames = Rate / 100;
constexpr double ToneHz = 1000;
constexpr double ToneAmplitude = 16000;

double Seconds(TClock::duration Time) { return std::chrono::duration<double>(Time).count(); }
int Blocks(TClock::duration Time) { return static_cast<int>(std::lround(Seconds(Time) * 100)); }

// A level-5 image of Time of the tone, in the recorder's own layout.
std::vector<std::uint8_t> ToneImage(std::chrono::milliseconds Time) {
  const int frames = static_cast<int>(Time.count()) * Rate / 1000;
  std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(frames));
  for (int frame = 0; frame < frames; ++frame) {
    const double value = ToneAmplitude * std::sin(2 * std::numbers::pi * ToneHz * frame / Rate);
    const auto left = 2 * static_cast<std::size_t>(frame);
    samples[left] = samples[left + 1] = static_cast<std::int16_t>(std::lround(value));
  }
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  return WaveImage({.Format = PcmFormat(2, 16, Rate), .Samples = std::string(bytes, bytes + samples.size() * 2)})
      .Bytes();
}

// What each 10 ms block of a level-5 recording (left channel) holds: 'T' the
// tone (most of its energy at 1 kHz, at about the level it was played), '.'
// silence, '?' anything else (a block where the tone starts or stops).
std::string ToneBlocks(const rtl::TMemoryStream& Sound) {
  const auto* bytes = static_cast<const std::uint8_t*>(Sound.Memory());
  const auto* samples = reinterpret_cast<const std::int16_t*>(bytes + ImageHeaderSize);
  const std::int64_t frames = (Sound.Size() - ImageHeaderSize) / 4;
  std::string blocks;
  const double step = 2 * std::numbers::pi * ToneHz / Rate;
  for (std::int64_t start = 0; start + BlockFrames <= frames; start += BlockFrames) {
    double energy = 0, re = 0, im = 0;
    for (int i = 0; i < BlockFrames; ++i) {
      const double x = samples[2 * (start + i)];
      energy += x * x;
      re += x * std::cos(step * i);
      im += x * std::sin(step * i);
    }
    const double rms = std::sqrt(energy / BlockFrames);
    const double toneShare = 2 * (re * re + im * im) / BlockFrames / std::max(energy, 1.0);
    const double expectedRms = ToneAmplitude / std::numbers::sqrt2;
    if (rms < 100)
      blocks += '.';
    else if (toneShare > 0.9 && std::abs(rms - expectedRms) < 0.15 * expectedRms)
      blocks += 'T';
    else
      blocks += '?';
  }
  return blocks;
}

// The lengths of the runs of tone blocks, a '?' on either side of a run counting half.
std::vector<double> ToneRuns(const std::string& Blocks) {
  std::vector<double> runs;
  std::size_t at = 0;
  while ((at = Blocks.find('T', at)) != std::string::npos) {
    const std::size_t end = std::min(Blocks.find_first_not_of('T', at), Blocks.size());
    double length = static_cast<double>(end - at);
    if (at > 0 && Blocks[at - 1] == '?') length += 0.5;
    if (end < Blocks.size() && Blocks[end] == '?') length += 0.5;
    runs.push_back(length);
    at = end;
  }
  return runs;
}

// Makes Image the sound of Sonolog, through a file and LoadFromFile.
void LoadImage(TSonolog& Sonolog, const std::vector<std::uint8_t>& Image) {
  const std::string path = ::testing::TempDir() + "sonolog_real_server_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(Image.data(), 1, Image.size(), file);
  std::fclose(file);
  Sonolog.LoadFromFile(path);
  std::remove(path.c_str());
}

// With the pulse driver installed and no server to reach, the component finds
// no device that takes its formats, and says so as it does on any machine.
TEST(NoSoundServerTest, RecordingAndPlayingFindNoSuitableDevices) {
  mm::drivers::TPulseWaveDriver driver("unix:/nonexistent/sonolog-test/pulse.sock");
  ASSERT_EQ(mm::SetWaveDriver(&driver), nullptr);
  app::TMessageCapture messages;
  {
    TSonolog sonolog(nullptr);
    EXPECT_FALSE(sonolog.RecordWave());
    LoadImage(sonolog, ToneImage(100ms));
    EXPECT_FALSE(sonolog.SoundValid());
    EXPECT_FALSE(sonolog.Play());
  }
  app::Application().ProcessMessages();
  mm::SetWaveDriver(nullptr);
  EXPECT_EQ(messages.Texts(),
            (std::vector<std::string>{"There are no suitable input devices", "There are no suitable output devices"}));
}

class RealServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Pump();
    Driver = std::make_unique<mm::drivers::TPulseWaveDriver>();
    if (!Driver->Connect()) SONOLOG_WITHOUT_SERVER(Sound, Driver->Problem());
    ASSERT_EQ(mm::SetWaveDriver(Driver.get()), nullptr);
    Recorder = std::make_unique<TSonolog>(nullptr);
    Player = std::make_unique<TSonolog>(nullptr);
    Recorder->SetOnRecordingDone([this](rtl::TObject*) { Events += "Recorded;"; });
    Player->SetOnPlayingDone([this](rtl::TObject*) { Events += "Played;"; });
  }

  void TearDown() override {
    if (!Driver) return;
    Recorder.reset();
    Player.reset();
    Pump();
    EXPECT_EQ(Driver->LostInputBytes(), 0u) << "the input overran";
    EXPECT_EQ(Messages.Texts(), std::vector<std::string>{});
    mm::SetWaveDriver(nullptr);
  }

  static void Pump() { app::Application().ProcessMessages(); }

  // Runs the message loop for Time, or until Done holds; false when it never did.
  static bool RunUntil(const std::function<bool()>& Done, TClock::duration Limit) {
    return sonolog::testing::PumpUntil(Done, std::chrono::ceil<std::chrono::milliseconds>(Limit));
  }
  static void RunFor(TClock::duration Time) {
    sonolog::testing::PumpFor(std::chrono::ceil<std::chrono::milliseconds>(Time));
  }
  bool RunUntilEvent(const std::string& Event) {
    return RunUntil([&] { return Events.find(Event) != std::string::npos; }, 10s);
  }

  void LoadPlayer(const std::vector<std::uint8_t>& Image) {
    LoadImage(*Player, Image);
    ASSERT_TRUE(Player->SoundValid()) << Player->Statistics();
  }

  void StartRecording() {
    Recorder->SetRecordingLevel(5);
    ASSERT_TRUE(Recorder->RecordWave());
    EXPECT_EQ(Recorder->BufferSize(), LevelFiveBufferSize);
  }
  void StopRecording() {
    Recorder->Stop();
    ASSERT_TRUE(RunUntilEvent("Recorded;")) << Events;
  }

  mm::tests::TSoundServerLock Alone;
  app::TMessageCapture Messages;
  std::unique_ptr<mm::drivers::TPulseWaveDriver> Driver;
  std::unique_ptr<TSonolog> Recorder;
  std::unique_ptr<TSonolog> Player;
  std::string Events;
};

TEST_F(RealServerTest, WhatOneRecorderPlaysTheOtherRecordsBack) {
  StartRecording();
  RunFor(100ms);
  LoadPlayer(ToneImage(400ms));
  ASSERT_TRUE(Player->Play());
  ASSERT_TRUE(RunUntilEvent("Played;")) << Events;
  RunFor(100ms);
  StopRecording();

  // The tone, at its frequency and level, once, for as long as it played,
  // with silence before and after it.
  const std::string blocks = ToneBlocks(Recorder->Sound());
  const std::vector<double> runs = ToneRuns(blocks);
  ASSERT_EQ(runs.size(), 1u) << blocks;
  EXPECT_NEAR(runs[0], 40, 2) << blocks;
  EXPECT_EQ(blocks.front(), '.') << blocks;
  EXPECT_EQ(blocks.back(), '.') << blocks;
  EXPECT_EQ(Events, "Played;Recorded;");
}

// The recording holds the sample bytes of the time it ran, give or take one
// buffer: nothing is lost at the start, in the middle or at the stop.
TEST_F(RealServerTest, ATwoSecondRecordingHoldsTwoSecondsOfSound) {
  const auto beforeStart = TClock::now();
  StartRecording();
  const auto started = TClock::now();
  RunFor(2s);
  const auto stopping = TClock::now();
  Recorder->Stop();
  const auto stopped = TClock::now();
  ASSERT_TRUE(RunUntilEvent("Recorded;")) << Events;

  const std::int64_t sampleBytes = Recorder->Sound().Size() - ImageHeaderSize;
  EXPECT_EQ(sampleBytes % 4, 0);
  EXPECT_GE(sampleBytes, std::llround(Seconds(stopping - started) * BytesPerSecond) - LevelFiveBufferSize);
  EXPECT_LE(sampleBytes, std::llround(Seconds(stopped - beforeStart) * BytesPerSecond) + LevelFiveBufferSize);
  EXPECT_TRUE(Recorder->SoundValid());
}

// While the playback is paused the monitor records silence; after the restart
// the rest of the sound follows, so the whole sound is heard exactly once.
TEST_F(RealServerTest, APauseSilencesTheOutputWhileItLasts) {
  StartRecording();
  RunFor(100ms);
  LoadPlayer(ToneImage(1000ms));
  ASSERT_TRUE(Player->Play());
  RunFor(300ms);
  Player->Pause();
  const auto paused = TClock::now();
  RunFor(400ms);
  const auto restarting = TClock::now();
  ASSERT_TRUE(Player->Restart());
  ASSERT_TRUE(RunUntilEvent("Played;")) << Events;
  RunFor(100ms);
  StopRecording();

  const std::string blocks = ToneBlocks(Recorder->Sound());
  const std::vector<double> runs = ToneRuns(blocks);
  ASSERT_EQ(runs.size(), 2u) << blocks;
  EXPECT_NEAR(runs[0] + runs[1], 100, 3) << blocks;
  // Between the two runs: silence, for as long as the pause lasted.
  const std::size_t gapStart = blocks.find_first_not_of("T?", blocks.find('T'));
  const std::size_t gapEnd = blocks.find_first_not_of('.', gapStart);
  ASSERT_NE(gapEnd, std::string::npos) << blocks;
  EXPECT_GE(static_cast<int>(gapEnd - gapStart), Blocks(restarting - paused) - 3) << blocks;
  EXPECT_EQ(Events, "Played;Recorded;");
}

// What a command prints on its standard output, its last line break cut.
std::string CommandOutput(const std::string& Command) {
  std::string output;
  if (FILE* pipe = ::popen(Command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// A device unplugged: its sink, and the sink's monitor, leave the server,
// which stays. A recording from the monitor and a playback to the sink (which
// keeps the monitor busy: an idle sink's monitor brings nothing) both end by
// themselves with what they had, and each message names its device rather
// than blaming the server. The test's own null sink stands for the device,
// and unloading its module for the unplugging.
TEST_F(RealServerTest, DevicesThatGoAwayEndTheirSoundsAndAreNamed) {
  const std::string module =
      CommandOutput("pactl load-module module-null-sink sink_name=sonolog_unplugged rate=44100 channels=2");
  ASSERT_FALSE(module.empty()) << "pactl could not load a null sink";
  struct TUnload {
    std::string Module;
    ~TUnload() { (void)std::system(("pactl unload-module " + Module + " 2>/dev/null").c_str()); }
  } unload{module};
  Player->SetOutputDevice(std::string("sonolog_unplugged"));
  Recorder->SetInputDevice(std::string("sonolog_unplugged.monitor"));
  const std::string sink = Player->OutputDeviceName();
  const std::string monitor = Recorder->InputDeviceName();
  ASSERT_FALSE(sink.empty());
  LoadPlayer(ToneImage(6000ms));
  ASSERT_TRUE(Player->Play());
  StartRecording();
  // A sink that PulseAudio has just made may sleep up to 2 s before its
  // monitor brings the first bytes.
  const auto recorded = std::llround(0.3 * BytesPerSecond);
  ASSERT_TRUE(RunUntil([&] { return Recorder->Sound().Size() - ImageHeaderSize >= recorded; }, 5s));
  ASSERT_EQ(std::system(("pactl unload-module " + module).c_str()), 0);
  ASSERT_TRUE(RunUntil([this] { return Events.find("Played;") != std::string::npos && !Recorder->Recording(); }, 10s))
      << Events;
  ASSERT_TRUE(RunUntilEvent("Recorded;")) << Events;
  EXPECT_GE(Recorder->Sound().Size() - ImageHeaderSize, recorded);
  EXPECT_TRUE(Recorder->SoundValid());
  std::vector<std::string> texts = Messages.Texts();
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "The input device \"" + monitor +
                           "\" went away: the recording ended. What was recorded or played so far is kept.",
                       "The output device \"" + sink +
                           "\" went away: the playback ended. What was recorded or played so far is kept."}));
  Messages.Clear();
}

// A server of the test's own, killed in the middle of a recording. The device
// returns its buffers with what they captured, so the recording keeps the
// sound up to the kill, and the usual stop ends it (this engine shows the
// refused requeue as a device error, which is not checked here); once a new
// server answers on the same socket, the same component records again.
class ServerLossTest : public RealServerTest {
protected:
  void SetUp() override {
    Pump();
    if (!Server.Start()) SONOLOG_WITHOUT_SERVER(Sound, Server.Problem());
    Driver = std::make_unique<mm::drivers::TPulseWaveDriver>(Server.Address());
    if (!Driver->Connect()) SONOLOG_WITHOUT_SERVER(Sound, Driver->Problem());
    ASSERT_EQ(mm::SetWaveDriver(Driver.get()), nullptr);
    Recorder = std::make_unique<TSonolog>(nullptr);
    Recorder->SetOnRecordingDone([this](rtl::TObject*) { Events += "Recorded;"; });
  }
  void TearDown() override {
    if (!Driver) return;
    Recorder.reset();
    Pump();
    if (!OverrunExpected) {
      EXPECT_EQ(Driver->LostInputBytes(), 0u) << "the input overran";
    }
    mm::SetWaveDriver(nullptr);
  }

  std::int64_t SampleBytes() const { return Recorder->Sound().Size() - ImageHeaderSize; }

  // PulseAudio sends what it made up of a hang in one burst, more than the
  // queued buffers hold: the rest is counted lost, as a device counts sound
  // it has no buffer for.
  bool OverrunExpected = false;

  mm::tests::TPrivateSoundServer Server;
};

TEST_F(ServerLossTest, ARecordingKeepsItsSoundUpToTheKillAndTheNextOneWorks) {
  const auto beforeStart = TClock::now();
  StartRecording();
  const auto started = TClock::now();
  RunFor(500ms);
  const auto killing = TClock::now();
  ASSERT_TRUE(Server.Kill());
  const auto killed = TClock::now();
  // The buffers come back by themselves; the component hears of the loss when
  // it queues them again.
  RunFor(300ms);
  Recorder->Stop();
  ASSERT_TRUE(RunUntilEvent("Recorded;")) << Events;

  // What was captured up to the kill, less the server's start, what was on
  // its way in the server and the buffer being filled; nothing after it.
  EXPECT_GE(SampleBytes(), std::llround((Seconds(killing - started) - 0.1) * BytesPerSecond) - LevelFiveBufferSize);
  EXPECT_LE(SampleBytes(), std::llround(Seconds(killed - beforeStart) * BytesPerSecond) + LevelFiveBufferSize);
  EXPECT_EQ(SampleBytes() % 4, 0);

  ASSERT_TRUE(Server.Start()) << Server.Problem();
  Events.clear();
  Messages.Clear();
  const auto again = TClock::now();
  StartRecording();
  RunFor(300ms);
  const auto stopping = TClock::now();
  StopRecording();
  EXPECT_GE(SampleBytes(), std::llround((Seconds(stopping - again) - 0.1) * BytesPerSecond));
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{});
}

// With a grace time the recording waits for a server that was killed and
// started again: it goes on into the same image, the time the server was
// away filled with silence, so that the recording is as long as the time it
// ran. The gap it reports is the time from the loss to the new server.
TEST_F(ServerLossTest, ARecordingWaitsForARestartedServerAndFillsTheGapWithSilence) {
  Recorder->SetReconnectGrace(10s);
  StartRecording();
  const auto started = TClock::now();
  RunFor(500ms);
  const auto killing = TClock::now();
  ASSERT_TRUE(Server.Kill());
  RunFor(1000ms);
  ASSERT_TRUE(Recorder->Reconnecting());
  ASSERT_TRUE(Server.Start()) << Server.Problem();
  const auto restarted = TClock::now();
  ASSERT_TRUE(RunUntil([this] { return !Recorder->Reconnecting(); }, 5s));
  const auto reconnected = TClock::now();
  RunFor(1000ms);
  const auto stopping = TClock::now();
  StopRecording();

  EXPECT_EQ(Recorder->Gaps(), 1);
  const double gap = std::chrono::duration<double>(Recorder->GapTime()).count();
  std::printf("gap reported %.3f s; server away %.3f s (killed to started), %.3f s (killed to reconnected)\n", gap,
              Seconds(restarted - killing), Seconds(reconnected - killing));
  EXPECT_GE(gap, Seconds(restarted - killing) - 0.3);
  EXPECT_LE(gap, Seconds(reconnected - killing) + 0.05);
  // The timeline: the recording is as long as the time it ran, less what the
  // new server had not yet brought when the recording stopped.
  EXPECT_LE(double(SampleBytes()) / BytesPerSecond, Seconds(stopping - started) + 0.1);
  EXPECT_GE(double(SampleBytes()) / BytesPerSecond, Seconds(reconnected - started) - 0.3);
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{});
}

// A server that hangs (SIGSTOP) in the middle of a recording, for 4 s and
// for 10 s: with a grace time the recording waits, and the sound after the
// hang lies after the silence of the time nothing came, so that the
// recording is as long as the time it ran. PipeWire brings nothing of the
// hang: the gap is the hang. PulseAudio makes up part of it when it goes on
// (its sink renders the time it missed): that part is sound, not gap.
TEST_F(ServerLossTest, ARecordingOutlivesAHungServerWithTheSilenceOfTheHang) {
  OverrunExpected = true;
  Recorder->SetReconnectGrace(30s);
  for (const auto hang : {4s, 10s}) {
    SCOPED_TRACE(hang.count());
    Events.clear();
    StartRecording();
    const auto started = TClock::now();
    RunFor(500ms);
    ASSERT_TRUE(Server.Hold());
    const auto held = TClock::now();
    RunFor(hang);
    EXPECT_TRUE(Recorder->Reconnecting());
    ASSERT_TRUE(Server.Release());
    const auto released = TClock::now();
    RunFor(1000ms);
    const auto stopping = TClock::now();
    StopRecording();
    const double gap = std::chrono::duration<double>(Recorder->GapTime()).count();
    const double seconds = double(SampleBytes()) / BytesPerSecond;
    std::printf("hang %.3f s: gap reported %.3f s; recorded %.3f s in %.3f s\n", Seconds(released - held), gap, seconds,
                Seconds(stopping - started));
    EXPECT_LE(Recorder->Gaps(), 1);
    EXPECT_LE(gap, Seconds(released - held) + 0.35);
    EXPECT_NEAR(seconds, Seconds(stopping - started), 0.35);
    EXPECT_EQ(Messages.Texts(), std::vector<std::string>{});
  }
}

} // namespace
} // namespace sonolog::recorder::testing
