// Recording through the virtual input device, stepped: what stop returns, and
// that the signal arrives whole and in order however it is cut into buffers.

#include "sonolog/platform/mm/tests/WaveFixture.h"

namespace sonolog::mm::tests {
namespace {

using Driver = drivers::TVirtualWaveDriver;

TEST_F(TWaveFixture, StopReturnsOnlyAPartlyFilledBuffer) {
  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  WAVEHDR* headers[] = {&NewBuffer(100), &NewBuffer(100), &NewBuffer(100)};
  for (WAVEHDR* header : headers) PrepareAndQueue(wdIn, *header);
  ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  ASSERT_TRUE(FDriver.FillInput(40));
  EXPECT_EQ(Log(), "WIM_OPEN");

  ASSERT_EQ(waveInStop(In()), MMSYSERR_NOERROR);
  EXPECT_EQ(app::QueuedMessageCount(), 1u);
  EXPECT_EQ(headers[0]->dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(headers[0]->dwBytesRecorded, 40u);
  EXPECT_FALSE(FDriver.InputStarted());
  // A stopped device takes no sound, and a second stop finds nothing to return.
  EXPECT_FALSE(FDriver.FillInput(10));
  ASSERT_EQ(waveInStop(In()), MMSYSERR_NOERROR);
  EXPECT_EQ(FDriver.QueuedInputCount(), 2u);
  EXPECT_EQ(headers[1]->dwFlags, WHDR_PREPARED | WHDR_INQUEUE);

  // Started again, it goes on with the next buffer where the signal left off.
  ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  ASSERT_TRUE(FDriver.DeliverInput(100));
  EXPECT_EQ(Driver::FirstSignalMismatch(reinterpret_cast<std::uint8_t*>(headers[1]->lpData), 100, 40), std::nullopt);
  EXPECT_EQ(Log(), "WIM_OPEN;WIM_DATA(0);WIM_DATA(1)");
}

TEST_F(TWaveFixture, TheLostBytesCountNeedsAPlaceToGoAndIsZeroWhenStepped) {
  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInGetLostBytes(In(), nullptr), MMSYSERR_INVALPARAM);
  // Stepped, the device captures only into a queued buffer, so a delivery
  // with none queued loses nothing: it does not happen.
  ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  EXPECT_FALSE(FDriver.DeliverInput(100));
  std::uint64_t lost = 99;
  EXPECT_EQ(waveInGetLostBytes(In(), &lost), MMSYSERR_NOERROR);
  EXPECT_EQ(lost, 0u);
}

TEST_F(TWaveFixture, TheSignalArrivesWholeAcrossBuffersAndDevices) {
  std::vector<std::uint8_t> recorded;
  auto take = [&recorded](const WAVEHDR& Header) {
    const auto bytes = Bytes(Header, Header.dwBytesRecorded);
    recorded.insert(recorded.end(), bytes.begin(), bytes.end());
  };

  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  WAVEHDR& a = NewBuffer(100);
  WAVEHDR& b = NewBuffer(37);
  WAVEHDR& c = NewBuffer(64);
  for (WAVEHDR* header : {&a, &b, &c}) PrepareAndQueue(wdIn, *header);
  ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  ASSERT_TRUE(FDriver.FillInput(10));
  ASSERT_TRUE(FDriver.FillInput(20));
  ASSERT_TRUE(FDriver.DeliverInput(1000)); // the rest of a: 70 more
  ASSERT_TRUE(FDriver.DeliverInput(5));    // b, with 5 bytes
  take(a);
  take(b);
  EXPECT_EQ(a.dwBytesRecorded, 100u);
  EXPECT_EQ(b.dwBytesRecorded, 5u);
  // Queued again behind c, a comes back after it.
  ASSERT_EQ(waveInAddBuffer(In(), &a, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_TRUE(FDriver.DeliverInput(64));
  ASSERT_TRUE(FDriver.FillInput(3));
  ASSERT_EQ(waveInReset(In()), MMSYSERR_NOERROR);
  take(c);
  take(a);
  UnprepareAll(wdIn);
  ASSERT_EQ(waveInClose(In()), MMSYSERR_NOERROR);

  // A new device continues the same stream.
  ASSERT_EQ(Open(wdIn, Pcm(44100, 2, 16)), MMSYSERR_NOERROR);
  WAVEHDR& d = NewBuffer(48);
  PrepareAndQueue(wdIn, d);
  ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  ASSERT_TRUE(FDriver.DeliverInput(48));
  take(d);

  EXPECT_EQ(recorded.size(), 100u + 5u + 64u + 3u + 48u);
  EXPECT_EQ(FDriver.SignalPosition(), recorded.size());
  EXPECT_EQ(Driver::FirstSignalMismatch(recorded.data(), recorded.size(), 0), std::nullopt);
  EXPECT_EQ(Log(), "WIM_OPEN;WIM_DATA(0);WIM_DATA(1);WIM_DATA(2);WIM_DATA(0);WIM_CLOSE;WIM_OPEN;WIM_DATA(3)");
}

TEST(TVirtualSignal, ShowsALostRepeatedOrSwappedByteWhereItHappened) {
  // Lane p % 4 in the top two bits, six bits of the word number p / 4 below.
  EXPECT_EQ((std::vector<std::uint8_t>{Driver::SignalByte(0), Driver::SignalByte(1), Driver::SignalByte(2),
                                       Driver::SignalByte(3), Driver::SignalByte(4 * 0x41 + 0),
                                       Driver::SignalByte(4 * 0x41 + 1)}),
            (std::vector<std::uint8_t>{0x00, 0x40, 0x80, 0xC0, 0x01, 0x41}));

  std::vector<std::uint8_t> signal(64);
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = Driver::SignalByte(1000 + i);
  ASSERT_EQ(Driver::FirstSignalMismatch(signal.data(), signal.size(), 1000), std::nullopt);

  struct TDamage {
    const char* Name;
    std::vector<std::uint8_t> Data;
    std::uint64_t Start;
    std::uint64_t Offset;
  };
  auto lost = signal, lostWord = signal, repeated = signal, swapped = signal;
  lost.erase(lost.begin() + 9);
  lostWord.erase(lostWord.begin() + 8, lostWord.begin() + 12);
  repeated.insert(repeated.begin() + 9, repeated[8]);
  std::swap(swapped[9], swapped[10]);
  for (const TDamage& damage :
       {TDamage{"lost", lost, 1000, 9}, TDamage{"lostWord", lostWord, 1000, 8}, TDamage{"repeated", repeated, 1000, 9},
        TDamage{"swapped", swapped, 1000, 9}, TDamage{"misplaced", signal, 1004, 0}}) {
    SCOPED_TRACE(damage.Name);
    EXPECT_EQ(Driver::FirstSignalMismatch(damage.Data.data(), damage.Data.size(), damage.Start), damage.Offset);
  }
}

TEST_F(TWaveFixture, SteppedInputNeedsAStartedDeviceWithABufferQueued) {
  EXPECT_FALSE(FDriver.DeliverInput(10));
  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  WAVEHDR& header = NewBuffer(10);
  PrepareAndQueue(wdIn, header);
  EXPECT_FALSE(FDriver.DeliverInput(10));
  EXPECT_FALSE(FDriver.FillInput(10));
  ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  EXPECT_TRUE(FDriver.DeliverInput(10));
  EXPECT_FALSE(FDriver.DeliverInput(10));
  EXPECT_EQ(FDriver.SignalPosition(), 10u);
  EXPECT_EQ(Log(), "WIM_OPEN;WIM_DATA(0)");
}

TEST_F(TWaveFixture, AReplacedSignalIsRecordedInstead) {
  FDriver.SetInputSignal([](std::uint64_t Position) { return static_cast<std::uint8_t>(0x80 + Position % 3); });
  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  WAVEHDR& header = NewBuffer(5);
  PrepareAndQueue(wdIn, header);
  ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  ASSERT_TRUE(FDriver.DeliverInput(5));
  EXPECT_EQ(Bytes(header, 5), (std::vector<std::uint8_t>{0x80, 0x81, 0x82, 0x80, 0x81}));
}

} // namespace
} // namespace sonolog::mm::tests
