// A recording whose input device is lost waits for it: on the simulated
// devices, stepped, with the timers' clock in the test's hand.

#include "RecorderFixture.h"

#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/recorder/SoundImage.h"

#include <algorithm>

namespace sonolog::recorder::testing {
namespace {

using namespace std::chrono_literals;

// Level 5's buffer, and 750 ms of its sound.
constexpr std::int64_t Buffer = 11024;
constexpr std::int64_t Gap = 132300;

class ReconnectTest : public RecorderFixture {
protected:
  ReconnectTest() {
    FPreviousClock = app::SetTimerClock([this] { return Now; });
    Sonolog->SetReconnectGrace(2s);
    Sonolog->SetRecordingLevel(5);
  }
  ~ReconnectTest() override { app::SetTimerClock(std::move(FPreviousClock)); }

  // Moves the timers' clock on in steps of the retry period, running the
  // message loop after each.
  void Pass(std::chrono::milliseconds Time) {
    for (auto passed = 0ms; passed < Time; passed += 250ms) {
      Now += 250ms;
      Pump();
    }
  }
  void LoseTheDevice() {
    ASSERT_TRUE(Driver.LoseDevice(TWaveDirection::wdIn));
    Pump();
    ASSERT_TRUE(Sonolog->Reconnecting());
  }
  // The opens that the retries make fail, Count of them, as with a server
  // that is not back yet.
  void RefuseOpens(int Count) {
    const int opened = Driver.CallCount(TWaveCall::waveInOpen);
    for (int n = 1; n <= Count; ++n) Driver.InjectFault(TWaveCall::waveInOpen, opened + n, mm::MMSYSERR_NOTENABLED);
  }

  std::chrono::steady_clock::time_point Now = std::chrono::steady_clock::now();

private:
  app::TTimerClock FPreviousClock;
};

// The device comes back at the third try, 750 ms after the loss: the
// recording goes on into the same image, after 750 ms of silence.
TEST_F(ReconnectTest, ADeviceBackWithinTheGraceTimeGoesOnAfterTheSilenceOfTheGap) {
  RecordBytes(2 * Buffer);
  LoseTheDevice();
  RefuseOpens(2);
  Pass(750ms);
  ASSERT_FALSE(Sonolog->Reconnecting());
  ASSERT_TRUE(Sonolog->Recording());
  EXPECT_EQ(Sonolog->Gaps(), 1);
  EXPECT_EQ(Sonolog->GapTime(), 750ms);
  const std::int64_t gapEnd = ImageHeaderSize + 2 * Buffer + Gap;
  EXPECT_EQ(Sonolog->Sound().Size(), gapEnd);

  ASSERT_TRUE(Driver.DeliverInput(Buffer));
  Pump();
  Sonolog->Stop();
  Pump();
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_TRUE(Messages.Texts().empty());
  const std::vector<std::uint8_t> samples = ImageSamples();
  ASSERT_EQ(samples.size(), std::size_t(3 * Buffer + Gap));
  EXPECT_TRUE(std::all_of(samples.begin() + 2 * Buffer, samples.begin() + 2 * Buffer + Gap,
                          [](std::uint8_t Byte) { return Byte == 0; }));
  EXPECT_TRUE(std::any_of(samples.begin() + 2 * Buffer + Gap, samples.end(), [](std::uint8_t B) { return B != 0; }));
  EXPECT_EQ(app::TimerCount(), 0u);
}

// A device that stays away past the grace time ends the recording with what
// it had and the message of the loss; a stop during the wait ends it quietly.
TEST_F(ReconnectTest, PastTheGraceTimeOrOnAStopTheRecordingEndsWithWhatItHad) {
  RecordBytes(2 * Buffer);
  LoseTheDevice();
  // A try every 250 ms up to the grace time: eight of them.
  RefuseOpens(8);
  Pass(2000ms);
  EXPECT_TRUE(Sonolog->Recording());
  Pass(250ms);
  EXPECT_FALSE(Sonolog->Recording());
  EXPECT_EQ(Events, "Stats;Done;");
  ASSERT_EQ(Messages.Texts().size(), 1u);
  char text[ErrorTextCapacity + 1] = {};
  mm::waveInGetErrorTextA(mm::WAVERR_DEVICELOST, text, ErrorTextCapacity);
  EXPECT_EQ(Messages.Texts()[0], text);
  EXPECT_EQ(Sonolog->Sound().Size(), ImageHeaderSize + 2 * Buffer);
  EXPECT_EQ(Sonolog->Gaps(), 0);

  Events.clear();
  Messages.Clear();
  RecordBytes(Buffer);
  LoseTheDevice();
  RefuseOpens(2);
  Pass(500ms);
  Sonolog->Stop();
  Pump();
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_TRUE(Messages.Texts().empty());
  EXPECT_EQ(app::TimerCount(), 0u);
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdIn), 2);
}

// A device that stops delivering without an error (a hung server): after
// StallLimit the recording counts as waiting, and the first buffer after the
// stall lies after the silence of the time nothing came. A stall past the
// grace time ends the recording with what it had.
TEST_F(ReconnectTest, AStalledDeviceLeavesTheSilenceOfTheStallOrEndsPastTheGraceTime) {
  Sonolog->SetReconnectGrace(5s);
  RecordBytes(2 * Buffer);
  Pass(1500ms);
  EXPECT_FALSE(Sonolog->Reconnecting());
  Pass(1000ms);
  EXPECT_TRUE(Sonolog->Reconnecting());
  ASSERT_TRUE(Driver.DeliverInput(Buffer));
  Pump();
  EXPECT_FALSE(Sonolog->Reconnecting());
  // 2.5 s without a buffer, less the 62.5 ms that the buffer after it holds.
  const std::int64_t silence = 2 * 176400 + 88200 - Buffer;
  EXPECT_EQ(Sonolog->Sound().Size(), ImageHeaderSize + 3 * Buffer + silence);
  EXPECT_EQ(Sonolog->Gaps(), 1);
  EXPECT_EQ(Sonolog->GapTime(), 2438ms);
  const std::vector<std::uint8_t> samples = ImageSamples();
  EXPECT_TRUE(std::all_of(samples.begin() + 2 * Buffer, samples.begin() + 2 * Buffer + silence,
                          [](std::uint8_t Byte) { return Byte == 0; }));

  Pass(5000ms);
  EXPECT_TRUE(Sonolog->Recording());
  Pass(250ms);
  EXPECT_FALSE(Sonolog->Recording());
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"The input device delivered no sound for 5 s: the recording "
                                                       "ended. What was recorded so far is kept."});
  EXPECT_EQ(app::TimerCount(), 0u);
}

} // namespace
} // namespace sonolog::recorder::testing
