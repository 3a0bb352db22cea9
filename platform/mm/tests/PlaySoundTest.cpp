// PlaySoundA with the stepped virtual output: a second thread makes the call,
// which blocks, while the test thread plays the buffers it queues one by one.
//
// Each image is held in a block of exactly its bytes, so that under the address
// sanitizer a read past the end shows; where bytes follow the image on purpose,
// they are sound that must not be played.

#include "sonolog/platform/mm/WaveHandles.h"
#include "sonolog/platform/mm/tests/WaveFixture.h"
#include "sonolog/testkit/WaveImage.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace sonolog::mm::tests {
namespace {

using Driver = drivers::TVirtualWaveDriver;

using sonolog::testing::FormatBody;
using sonolog::testing::Le32;
using sonolog::testing::WaveChunk;

std::string FormatChunk(const WAVEFORMATEX& Format = Pcm(8000, 1, 8)) { return WaveChunk("fmt ", FormatBody(Format)); }

// Count bytes of sound in which neighbouring bytes always differ, so that a
// byte lost, doubled or taken from elsewhere shows.
std::string Sound(std::size_t Count, std::uint64_t From = 0) {
  std::string sound(Count, '\0');
  for (std::size_t i = 0; i < Count; ++i) sound[i] = static_cast<char>(Driver::SignalByte(From + i));
  return sound;
}

std::vector<std::uint8_t> AsBytes(const std::string& Text) { return {Text.begin(), Text.end()}; }

// A RIFF WAVE image around Chunks, its RIFF size counting them unless given,
// with Behind appended after it in the same block.
std::vector<char> Image(const std::string& Chunks, std::optional<std::uint32_t> RiffSize = {},
                        const std::string& Behind = "") {
  const std::string image = sonolog::testing::RiffWave(Chunks, RiffSize) + Behind;
  return {image.begin(), image.end()};
}

std::vector<char> Block(const std::string& Text) { return {Text.begin(), Text.end()}; }

// A PlaySoundA call on a thread of its own. Whatever happens in the test, the
// thread is stopped and joined before the image it reads goes away.
class TBlockedCall {
public:
  TBlockedCall(const std::vector<char>& Image, DWORD Flags = SND_MEMORY)
    : FThread([this, sound = Image.data(), Flags] {
        FResult = PlaySoundA(sound, nullptr, Flags);
        FDone = true;
      }) {}
  TBlockedCall(const TBlockedCall&) = delete;
  TBlockedCall& operator=(const TBlockedCall&) = delete;
  ~TBlockedCall() {
    // The call may not have begun to play when the first stop comes.
    while (!FDone) {
      PlaySoundA(nullptr, nullptr, SND_SYNC);
      std::this_thread::yield();
    }
    if (FThread.joinable()) FThread.join();
  }

  bool Done() const { return FDone; }
  BOOL Join() {
    FThread.join();
    return FResult;
  }

private:
  std::atomic<bool> FDone{false};
  BOOL FResult = false;
  std::thread FThread;
};

class TPlaySound : public TWaveFixture {
public:
  // Plays every buffer the call queues until it returns; the number of buffers played.
  int StepUntilReturned(const TBlockedCall& Call) {
    int steps = 0;
    while (!Call.Done()) {
      if (FDriver.FinishOutput())
        ++steps;
      else
        std::this_thread::yield();
    }
    return steps;
  }

  BOOL Play(const std::vector<char>& Image, DWORD Flags = SND_MEMORY) {
    TBlockedCall call(Image, Flags);
    StepUntilReturned(call);
    return call.Join();
  }

  void ExpectNothingPlayed() {
    EXPECT_EQ(FDriver.OpenCount(wdOut), 0);
    EXPECT_TRUE(FDriver.Played().empty());
  }
};

TEST_F(TPlaySound, ReturnsOnlyOnceTheLastBufferHasPlayed) {
  // Two seconds: far more than the buffers queued at once can hold.
  const std::string sound = Sound(16000);
  const auto image = Image(FormatChunk() + WaveChunk("data", sound));
  TBlockedCall call(image);
  int steps = 0;
  while (!call.Done()) {
    if (!FDriver.FinishOutput()) {
      std::this_thread::yield();
      continue;
    }
    ++steps;
    if (FDriver.Played().size() < sound.size()) {
      EXPECT_FALSE(call.Done()) << "after buffer " << steps;
    }
  }
  EXPECT_TRUE(call.Join());
  EXPECT_EQ(FDriver.Played(), AsBytes(sound));
  EXPECT_GT(steps, 4) << "the buffers were never refilled";
  EXPECT_EQ(FDriver.QueuedOutputCount(), 0u);
  EXPECT_EQ(FDriver.OpenCount(wdOut), 1);
  // The device was closed: the output is free again.
  EXPECT_EQ(Open(wdOut), MMSYSERR_NOERROR);
}

TEST_F(TPlaySound, PlaysTheDataChunkAndNothingElse) {
  const std::string odd = Sound(1001, 7);
  const std::string stereo = Sound(22050 + 6, 3);
  const std::string cut = Sound(1200, 11);
  struct TCase {
    const char* Name;
    std::vector<char> Image;
    std::string Played;
    DWORD Flags = SND_MEMORY;
  };
  const TCase cases[] = {
      {"chunks before and after the data are skipped, pad bytes honoured",
       Image(FormatChunk() + WaveChunk("fact", Le32(1001)) + WaveChunk("LIST", "abc") + WaveChunk("data", odd) +
             WaveChunk("junk", Sound(300, 50))),
       odd},
      {"a format record with cbSize, 16-bit stereo",
       Image(WaveChunk("fmt ", FormatBody(Pcm(22050, 2, 16), 2)) + WaveChunk("data", stereo)), stereo},
      {"data that runs past the RIFF end is cut there",
       Image(FormatChunk() + WaveChunk("data", cut, 3000), static_cast<std::uint32_t>(4 + 24 + 8 + cut.size()),
             Sound(1800, 99)),
       cut},
      {"SND_NODEFAULT changes nothing", Image(FormatChunk() + WaveChunk("data", odd)), odd,
       SND_MEMORY | SND_NODEFAULT | SND_SYNC},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FDriver.ClearPlayed();
    EXPECT_TRUE(Play(c.Image, c.Flags));
    EXPECT_EQ(FDriver.Played(), AsBytes(c.Played));
  }
}

TEST_F(TPlaySound, DamagedImagesPlayNothing) {
  const std::string data = WaveChunk("data", Sound(500));
  const std::string format = FormatChunk();
  // A chunk whose odd size, with its pad byte, comes to exactly 4 GiB: a walk
  // that wraps at 32 bits lands on the chunks in its body.
  const std::string wrapping = WaveChunk("junk", format + data, 0xFFFFFFFF);
  struct TCase {
    const char* Name;
    std::vector<char> Image;
  };
  const TCase cases[] = {
      {"a RIFF header with no room for WAVE", Block("RIFF" + Le32(0))},
      {"WAVE and nothing else", Image("")},
      {"not RIFF",
       Block("RIFX" + Le32(static_cast<std::uint32_t>(4 + format.size() + data.size())) + "WAVE" + format + data)},
      {"not WAVE",
       Block("RIFF" + Le32(static_cast<std::uint32_t>(4 + format.size() + data.size())) + "AVI " + format + data)},
      {"no format", Image(data)},
      {"a format record of 14 bytes", Image(WaveChunk("fmt ", FormatBody(Pcm(8000, 1, 8)).substr(0, 14)) + data)},
      {"a format record cut by the RIFF end", Image(format.substr(0, 16))},
      {"not PCM", Image(WaveChunk("fmt ", FormatBody({3, 1, 8000, 32000, 4, 32, 0})) + data)},
      {"no data", Image(format + WaveChunk("junk", Sound(500)))},
      {"data only behind the RIFF end", Image(format, static_cast<std::uint32_t>(4 + format.size()), data)},
      {"a chunk size that wraps", Image(wrapping, static_cast<std::uint32_t>(4 + wrapping.size()))},
  };
  // The output takes any format, so that only the reading of the image can refuse.
  FDriver.SetAcceptedFormats(wdOut, [](const WAVEFORMATEX&) { return true; });
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(Play(c.Image));
  }
  ExpectNothingPlayed();
}

TEST_F(TPlaySound, EmptyDataSucceedsWithoutOpening) {
  EXPECT_TRUE(Play(Image(FormatChunk() + WaveChunk("data", ""))));
  ExpectNothingPlayed();
}

TEST_F(TPlaySound, OnlyMemoryImagesPlayedSynchronouslyAreSupported) {
  const auto image = Image(FormatChunk() + WaveChunk("data", Sound(500)));
  for (DWORD flags : {SND_SYNC, SND_NODEFAULT, SND_MEMORY | SND_ASYNC, SND_MEMORY | SND_LOOP, SND_MEMORY | SND_NOSTOP,
                      SND_MEMORY | 0x00020000}) {
    SCOPED_TRACE(flags);
    EXPECT_FALSE(Play(image, flags));
  }
  ExpectNothingPlayed();
}

TEST_F(TPlaySound, AnOutputThatCannotOpenPlaysNothing) {
  const auto image = Image(FormatChunk() + WaveChunk("data", Sound(500)));

  FDriver.AcceptNothing(wdOut);
  EXPECT_FALSE(Play(image));
  ExpectNothingPlayed();
  FDriver.SetAcceptedFormats(wdOut, {});

  ASSERT_EQ(Open(wdOut), MMSYSERR_NOERROR);
  EXPECT_FALSE(Play(image));
  EXPECT_TRUE(FDriver.Played().empty());
  ASSERT_EQ(waveOutClose(Out()), MMSYSERR_NOERROR);
  EXPECT_EQ(Log(), "WOM_OPEN;WOM_CLOSE");

  // Nothing of the failed calls lingers.
  EXPECT_TRUE(Play(image));
  EXPECT_EQ(FDriver.Played().size(), 500u);

  ASSERT_EQ(SetWaveDriver(nullptr), &FDriver);
  const BOOL withoutDriver = Play(image);
  SetWaveDriver(&FDriver);
  EXPECT_FALSE(withoutDriver);
}

TEST_F(TPlaySound, NullStopsTheSoundPlayingOnAnotherThread) {
  EXPECT_TRUE(PlaySoundA(nullptr, nullptr, SND_SYNC)) << "with nothing playing";

  const std::string sound = Sound(16000);
  const auto image = Image(FormatChunk() + WaveChunk("data", sound));
  TBlockedCall call(image);
  while (!FDriver.FinishOutput()) std::this_thread::yield();

  // While it plays, the output is taken and the driver stays.
  EXPECT_FALSE(PlaySoundA(image.data(), nullptr, SND_MEMORY));
  EXPECT_THROW(SetWaveDriver(nullptr), std::logic_error);
  EXPECT_EQ(WaveDriver(), &FDriver);

  EXPECT_TRUE(PlaySoundA(nullptr, nullptr, SND_ASYNC));
  // The stop returns only once the stopped call has closed its device.
  EXPECT_EQ(Open(wdOut), MMSYSERR_NOERROR);
  EXPECT_TRUE(call.Join());
  const auto played = FDriver.Played();
  EXPECT_LT(played.size(), sound.size());
  EXPECT_EQ(played, AsBytes(sound.substr(0, played.size())));
  EXPECT_EQ(FDriver.QueuedOutputCount(), 0u);
}

// A device that never returns its buffer (the test plays none): the call
// gives up once the buffer's playing time and the patience have passed, with
// the device reset and closed.
TEST_F(TPlaySound, ADeviceThatKeepsItsBufferEndsTheCallWithFalse) {
  // Eight bytes at 8000 bytes a second: one millisecond of sound.
  const auto image = Image(FormatChunk() + WaveChunk("data", Sound(8)));
  const auto patience = detail::SetPlaySoundPatience(std::chrono::milliseconds(1));
  const BOOL played = PlaySoundA(image.data(), nullptr, SND_MEMORY);
  detail::SetPlaySoundPatience(patience);
  EXPECT_FALSE(played);
  EXPECT_EQ(FDriver.OpenCount(wdOut), 1);
  EXPECT_TRUE(FDriver.Played().empty());
  EXPECT_EQ(FDriver.QueuedOutputCount(), 0u);
  EXPECT_EQ(Open(wdOut), MMSYSERR_NOERROR);
}

TEST_F(TPlaySound, PlaysWithThePacedDriver) {
  // A quarter of a second; the bound is only there so that a fault cannot hang the run.
  const std::string sound = Sound(12000);
  const auto image = Image(WaveChunk("fmt ", FormatBody(Pcm(48000, 1, 8))) + WaveChunk("data", sound));
  FDriver.SetPaced(true);
  TBlockedCall call(image);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!call.Done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(call.Done());
  EXPECT_TRUE(call.Join());
  EXPECT_EQ(FDriver.Played(), AsBytes(sound));
}

} // namespace
} // namespace sonolog::mm::tests
