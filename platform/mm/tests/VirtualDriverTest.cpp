// The virtual driver's own behaviour: the formats it accepts, fault injection
// by call number, and the contract checks that catch a misbehaving front end.

#include "sonolog/platform/mm/tests/WaveFixture.h"

#include <stdexcept>
#include <vector>

namespace sonolog::mm::tests {
namespace {

using Driver = drivers::TVirtualWaveDriver;

// Takes the format by value and applies Change to that copy, so a table row can state a variation
// on Pcm(...) inline; the captureless lambdas in the rows convert to the function pointer.
WAVEFORMATEX With(WAVEFORMATEX Format, void (*Change)(WAVEFORMATEX&)) {
  Change(Format);
  return Format;
}

// Accepted drives two checks: what AcceptsByDefault must return, and whether opening must give
// MMSYSERR_NOERROR or WAVERR_BADFORMAT.
struct TFormatCase {
  const char* Name;
  WAVEFORMATEX Format;
  bool Accepted;
};

// Accepted rows sit next to near misses: 7999 and 48001 are one off the accepted 8000 and 48000.
// BlockAlignOff gives 2 where 2 channels of 16 bits make 4, and ByteRateOff gives 176399 where
// 44100 × 4 is 176400.
const TFormatCase DefaultFormats[] = {
    {"Mono8At8000", Pcm(8000, 1, 8), true},
    {"Stereo16At48000", Pcm(48000, 2, 16), true},
    {"Mono16At11025", Pcm(11025, 1, 16), true},
    {"PcmWithExtraSize", With(Pcm(44100, 2, 16), [](WAVEFORMATEX& F) { F.cbSize = 22; }), true},
    {"RateBelow", Pcm(7999, 1, 8), false},
    {"RateAbove", Pcm(48001, 2, 16), false},
    {"NoChannels", Pcm(8000, 0, 8), false},
    {"ThreeChannels", Pcm(8000, 3, 16), false},
    {"Bits24", Pcm(44100, 2, 24), false},
    {"Bits12", Pcm(8000, 1, 12), false},
    {"FloatTag", With(Pcm(44100, 2, 16), [](WAVEFORMATEX& F) { F.wFormatTag = 3; }), false},
    {"BlockAlignOff", With(Pcm(44100, 2, 16), [](WAVEFORMATEX& F) { F.nBlockAlign = 2; }), false},
    {"ByteRateOff", With(Pcm(44100, 2, 16), [](WAVEFORMATEX& F) { F.nAvgBytesPerSec -= 1; }), false},
};

class TDefaultFormats : public TWaveFixture, public ::testing::WithParamInterface<TFormatCase> {};

// Each row is checked three ways in both directions: the static rule, a query-only open and a real
// open, which must all agree.
TEST_P(TDefaultFormats, QueryAndOpenAgree) {
  const TFormatCase& testCase = GetParam();
  EXPECT_EQ(Driver::AcceptsByDefault(testCase.Format), testCase.Accepted);
  const MMRESULT expected = testCase.Accepted ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
  for (TWaveDirection direction : {wdIn, wdOut}) {
    SCOPED_TRACE(DirectionName(direction));
    // With WAVE_FORMAT_QUERY and a null handle the call only asks whether the format would be
    // taken; the next line really opens.
    EXPECT_EQ(OpenWith(direction, nullptr, WAVE_MAPPER, &testCase.Format, 0, WAVE_FORMAT_QUERY), expected);
    EXPECT_EQ(Open(direction, testCase.Format), expected);
  }
}

// The row's Name becomes the test's name, so names must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Table, TDefaultFormats, ::testing::ValuesIn(DefaultFormats),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// AcceptOnly limits input to the two listed formats and AcceptNothing refuses every output format.
// These replace the default rule, so a format the default table accepts can still be refused.
TEST_F(TWaveFixture, EachDirectionAcceptsWhatItsFilterAccepts) {
  const WAVEFORMATEX pcm = Pcm(44100, 2, 16);
  const WAVEFORMATEX other = With(Pcm(44100, 2, 16), [](WAVEFORMATEX& F) { F.wFormatTag = 0x55; });
  FDriver.AcceptOnly(wdIn, {pcm, other});
  FDriver.AcceptNothing(wdOut);
  auto query = [this](TWaveDirection Direction, const WAVEFORMATEX& Format) {
    return OpenWith(Direction, nullptr, WAVE_MAPPER, &Format, 0, WAVE_FORMAT_QUERY);
  };

  // For PCM the extra size means nothing; for other formats it is part of the format.
  EXPECT_EQ(query(wdIn, With(pcm, [](WAVEFORMATEX& F) { F.cbSize = 9; })), MMSYSERR_NOERROR);
  EXPECT_EQ(query(wdIn, other), MMSYSERR_NOERROR);
  // With cbSize 9 the non-PCM format no longer matches the listed one, while the PCM case above
  // still did.
  EXPECT_EQ(query(wdIn, With(other, [](WAVEFORMATEX& F) { F.cbSize = 9; })), WAVERR_BADFORMAT);
  // 8 kHz mono 8-bit passes the default rule but is not in the input list, so it is refused.
  EXPECT_EQ(query(wdIn, Pcm(8000, 1, 8)), WAVERR_BADFORMAT);
  EXPECT_EQ(query(wdOut, pcm), WAVERR_BADFORMAT);

  // A predicate replaces the empty filter. Passing nullptr afterwards returns output to the
  // default rule, which refuses six channels and takes the plain PCM format again.
  FDriver.SetAcceptedFormats(wdOut, [](const WAVEFORMATEX& F) { return F.nChannels == 6; });
  EXPECT_EQ(query(wdOut, Pcm(48000, 6, 16)), MMSYSERR_NOERROR);
  FDriver.SetAcceptedFormats(wdOut, nullptr);
  EXPECT_EQ(query(wdOut, Pcm(48000, 6, 16)), WAVERR_BADFORMAT);
  EXPECT_EQ(query(wdOut, pcm), MMSYSERR_NOERROR);
}

// Faults are keyed by call kind and call number counting from 1. Input buffers fault on calls 2
// and 4, the first input open fails, and so does the first input close.
TEST_F(TWaveFixture, AFaultHitsExactlyTheCallOfItsNumber) {
  FDriver.InjectFault(TWaveCall::waveInAddBuffer, 2, MMSYSERR_NOMEM);
  FDriver.InjectFault(TWaveCall::waveInAddBuffer, 4, MMSYSERR_ERROR);
  FDriver.InjectFault(TWaveCall::waveInOpen, 1, MMSYSERR_NOTENABLED);
  FDriver.InjectFault(TWaveCall::waveInClose, 1, MMSYSERR_HANDLEBUSY);

  // The failed open leaves no device behind (OpenCount 0), and the retry is open call 2, which has
  // no fault.
  EXPECT_EQ(Open(wdIn), MMSYSERR_NOTENABLED);
  EXPECT_EQ(FDriver.OpenCount(wdIn), 0);
  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  WAVEHDR* headers[] = {&NewBuffer(4), &NewBuffer(4), &NewBuffer(4), &NewBuffer(4)};
  for (WAVEHDR* header : headers) ASSERT_EQ(waveInPrepareHeader(In(), header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // A refused call is not counted, so it does not use up a fault.
  EXPECT_EQ(waveInAddBuffer(In(), nullptr, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);

  // Add calls 1 to 4 meet headers 0 to 3, so headers 1 and 3 take the faults. Had the null call
  // been counted, header 0 would have taken the first fault.
  std::vector<MMRESULT> results;
  for (WAVEHDR* header : headers) results.push_back(waveInAddBuffer(In(), header, sizeof(WAVEHDR)));
  EXPECT_EQ(results, (std::vector<MMRESULT>{MMSYSERR_NOERROR, MMSYSERR_NOMEM, MMSYSERR_NOERROR, MMSYSERR_ERROR}));
  // The faulted header keeps only WHDR_PREPARED, without WHDR_INQUEUE, so it is back with the
  // caller. Only headers 0 and 2 are queued, and the call count leaves out the refused null call.
  EXPECT_EQ(headers[1]->dwFlags, WHDR_PREPARED);
  EXPECT_EQ(FDriver.QueuedInputCount(), 2u);
  EXPECT_EQ(FDriver.CallCount(TWaveCall::waveInAddBuffer), 4);

  // The reset returns the two queued headers, which gives WIM_DATA(0) and WIM_DATA(2). The first
  // close takes the HANDLEBUSY fault and the second closes, so WIM_CLOSE appears once.
  ASSERT_EQ(waveInReset(In()), MMSYSERR_NOERROR);
  UnprepareAll(wdIn);
  EXPECT_EQ(waveInClose(In()), MMSYSERR_HANDLEBUSY);
  EXPECT_EQ(waveInClose(In()), MMSYSERR_NOERROR);
  EXPECT_EQ(Log(), "WIM_OPEN;WIM_DATA(0);WIM_DATA(2);WIM_CLOSE");
  // A fault for a call already made could never fire.
  EXPECT_THROW(FDriver.InjectFault(TWaveCall::waveInAddBuffer, 4, MMSYSERR_ERROR), std::invalid_argument);
}

// Every fault here must leave state as it was: no counted query, no pause, no start, and no flags
// on the header.
TEST_F(TWaveFixture, QueriesAndControlsCanFailToo) {
  FDriver.InjectFault(TWaveCall::waveOutQuery, 1, MMSYSERR_NOMEM);
  FDriver.InjectFault(TWaveCall::waveOutPause, 1, MMSYSERR_NOTSUPPORTED);
  FDriver.InjectFault(TWaveCall::waveInStart, 1, MMSYSERR_ERROR);
  FDriver.InjectFault(TWaveCall::waveOutPrepareHeader, 1, MMSYSERR_NOMEM);
  const WAVEFORMATEX format = Pcm(8000, 1, 8);

  EXPECT_EQ(OpenWith(wdOut, nullptr, WAVE_MAPPER, &format, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOMEM);
  EXPECT_EQ(FDriver.QueryCount(wdOut), 0);
  ASSERT_EQ(Open(wdOut), MMSYSERR_NOERROR);
  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutPause(Out()), MMSYSERR_NOTSUPPORTED);
  EXPECT_FALSE(FDriver.OutputPaused());
  EXPECT_EQ(waveInStart(In()), MMSYSERR_ERROR);
  EXPECT_FALSE(FDriver.InputStarted());
  WAVEHDR& header = NewBuffer(4);
  EXPECT_EQ(waveOutPrepareHeader(Out(), &header, sizeof(WAVEHDR)), MMSYSERR_NOMEM);
  EXPECT_EQ(header.dwFlags, 0u);
}

// Preparing does not look at lpData, but writing does. The refused write must leave the header
// merely prepared so that unprepare and close go through.
TEST_F(TWaveFixture, ABufferTheDeviceRefusesIsTheCallersAgain) {
  ASSERT_EQ(Open(wdOut), MMSYSERR_NOERROR);
  WAVEHDR& header = NewBuffer(4);
  header.lpData = nullptr;
  ASSERT_EQ(waveOutPrepareHeader(Out(), &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(Out(), &header, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
  EXPECT_EQ(header.dwFlags, WHDR_PREPARED);
  // Not counted as queued either, or the close would be refused.
  UnprepareAll(wdOut);
  EXPECT_EQ(waveOutClose(Out()), MMSYSERR_NOERROR);
}

// A lost device gives back what it held, then takes no buffer and no start,
// while stop, reset and close still work, so that the usual close sequence
// releases it.
TEST_F(TWaveFixture, ALostInputDeviceReturnsEveryBufferThenRefusesNewOnes) {
  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  WAVEHDR* headers[] = {&NewBuffer(16), &NewBuffer(16), &NewBuffer(16)};
  for (WAVEHDR* header : headers) PrepareAndQueue(wdIn, *header);
  ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  // FillInput(5) records 5 bytes into header 0. The loss then returns all three headers in queue
  // order, and the later two have no data.
  ASSERT_TRUE(FDriver.FillInput(5));
  ASSERT_TRUE(FDriver.LoseDevice(wdIn));
  EXPECT_EQ(Log(), "WIM_OPEN;WIM_DATA(0);WIM_DATA(1);WIM_DATA(2)");
  EXPECT_EQ(headers[0]->dwBytesRecorded, 5u);
  EXPECT_EQ(headers[1]->dwBytesRecorded, 0u);
  // The 5 recorded bytes must match the driver's signal from offset 0. nullopt means no byte
  // differs.
  EXPECT_EQ(Driver::FirstSignalMismatch(reinterpret_cast<std::uint8_t*>(headers[0]->lpData), 5, 0), std::nullopt);

  EXPECT_EQ(waveInAddBuffer(In(), headers[0], sizeof(WAVEHDR)), WAVERR_DEVICELOST);
  EXPECT_EQ(headers[0]->dwFlags & WHDR_INQUEUE, 0u);
  EXPECT_EQ(waveInStart(In()), WAVERR_DEVICELOST);
  EXPECT_EQ(waveInStop(In()), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInReset(In()), MMSYSERR_NOERROR);
  UnprepareAll(wdIn);
  EXPECT_EQ(waveInClose(In()), MMSYSERR_NOERROR);
  EXPECT_FALSE(FDriver.DeviceOpen(wdIn));
  // LoseDevice reports false when no device is open in that direction.
  EXPECT_FALSE(FDriver.LoseDevice(wdIn));
  // The next open is a device like any other.
  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  EXPECT_TRUE(FDriver.DeviceOpen(wdIn));
  // headers[1] is still the test's buffer after the unprepare, so it can be prepared and queued
  // again on the new handle.
  PrepareAndQueue(wdIn, *headers[1]);
  EXPECT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
}

TEST_F(TWaveFixture, ALostOutputDeviceReturnsEveryBufferUnplayedThenRefusesNewOnesAndTheRestart) {
  ASSERT_EQ(Open(wdOut), MMSYSERR_NOERROR);
  WAVEHDR* headers[] = {&NewBuffer(16), &NewBuffer(16)};
  for (WAVEHDR* header : headers) PrepareAndQueue(wdOut, *header);
  // Both headers come back as done, but Played stays empty, so nothing was played. Pause still
  // succeeds while restart is refused.
  ASSERT_TRUE(FDriver.LoseDevice(wdOut));
  EXPECT_EQ(Log(), "WOM_OPEN;WOM_DONE(0);WOM_DONE(1)");
  EXPECT_TRUE(FDriver.Played().empty());
  EXPECT_EQ(waveOutWrite(Out(), headers[0], sizeof(WAVEHDR)), WAVERR_DEVICELOST);
  EXPECT_EQ(waveOutPause(Out()), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutRestart(Out()), WAVERR_DEVICELOST);
  EXPECT_EQ(waveOutReset(Out()), MMSYSERR_NOERROR);
  UnprepareAll(wdOut);
  EXPECT_EQ(waveOutClose(Out()), MMSYSERR_NOERROR);
  EXPECT_FALSE(FDriver.DeviceOpen(wdOut));
}

// Unpreparing after the close could only fail on a closed handle.
TEST_F(TWaveFixture, ACloseWithAHeaderStillPreparedIsMisuse) {
  ASSERT_EQ(Open(wdOut), MMSYSERR_NOERROR);
  WAVEHDR& header = NewBuffer(8);
  ASSERT_EQ(waveOutPrepareHeader(Out(), &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // Misuse throws std::logic_error instead of returning an error code. The handle stays open, so
  // unpreparing and closing afterwards work.
  EXPECT_THROW(waveOutClose(Out()), std::logic_error);
  ASSERT_EQ(waveOutUnprepareHeader(Out(), &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(Out()), MMSYSERR_NOERROR);
}

#if defined(__SANITIZE_ADDRESS__)
// What an application that frees a header while the driver holds it gets: the
// driver reads it at the very next call, even one that is refused.
TEST_F(TWaveFixture, AHeaderFreedWhileQueuedShowsUnderTheSanitizerAtTheNextCall) {
  ASSERT_EQ(Open(wdIn), MMSYSERR_NOERROR);
  // EXPECT_DEATH runs the block in a child process. The header is deleted while still queued, and
  // waveInStop then reads it, which AddressSanitizer reports; the block is compiled only when the
  // sanitizer is on.
  EXPECT_DEATH(
      {
        auto* header = new WAVEHDR{};
        std::vector<char> data(8);
        header->lpData = data.data();
        header->dwBufferLength = 8;
        waveInPrepareHeader(In(), header, sizeof(WAVEHDR));
        waveInAddBuffer(In(), header, sizeof(WAVEHDR));
        delete header;
        waveInStop(In());
      },
      "heap-use-after-free");
}
#endif

// A sink that only counts, for driving the driver without the wave functions.
class TCountingSink final : public TWaveBufferSink {
public:
  // Only counts the returned buffers; the header and the second argument are ignored.
  void BufferDone(WAVEHDR*, DWORD) override { ++Returned; }
  int Returned = 0;
};

// The driver is driven directly through Open and TWaveDevice, with no wave functions in between.
// Both directions are opened at 8 kHz mono 8-bit, and FHeader carries the flags a front end sets
// before queueing, WHDR_PREPARED and WHDR_INQUEUE.
class TVirtualDriverContract : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(FDriver.Open(wdIn, Pcm(8000, 1, 8), {}, FSink, FInput), MMSYSERR_NOERROR);
    ASSERT_EQ(FDriver.Open(wdOut, Pcm(8000, 1, 8), {}, FSink, FOutput), MMSYSERR_NOERROR);
    FHeader.lpData = FData;
    FHeader.dwBufferLength = sizeof(FData);
    FHeader.dwFlags = WHDR_PREPARED | WHDR_INQUEUE;
  }

  Driver FDriver;
  TCountingSink FSink;
  std::unique_ptr<TWaveDevice> FInput;
  std::unique_ptr<TWaveDevice> FOutput;
  char FData[8]{};
  WAVEHDR FHeader{};
};

// The header lacking WHDR_INQUEUE, a null header, a header queued twice or on both devices,
// closing with a buffer held, pausing input and starting output all throw. After the reset returns
// the one buffer, close works once, and further calls on the closed device throw.
TEST_F(TVirtualDriverContract, BreachesByTheFrontEndThrow) {
  WAVEHDR unmarked = FHeader;
  unmarked.dwFlags = WHDR_PREPARED;
  EXPECT_THROW(FInput->Queue(&unmarked), std::logic_error);
  EXPECT_THROW(FInput->Queue(nullptr), std::logic_error);

  ASSERT_EQ(FInput->Queue(&FHeader), MMSYSERR_NOERROR);
  EXPECT_THROW(FInput->Queue(&FHeader), std::logic_error);
  EXPECT_THROW(FOutput->Queue(&FHeader), std::logic_error);
  EXPECT_THROW(FInput->Close(), std::logic_error);
  EXPECT_THROW(FInput->Pause(), std::logic_error);
  EXPECT_THROW(FOutput->Start(), std::logic_error);

  ASSERT_EQ(FInput->Reset(), MMSYSERR_NOERROR);
  EXPECT_EQ(FSink.Returned, 1);
  ASSERT_EQ(FInput->Close(), MMSYSERR_NOERROR);
  EXPECT_THROW(FInput->Start(), std::logic_error);
  EXPECT_THROW(FInput->Close(), std::logic_error);
}

// The device reads from or writes into a queued block until it returns it.
TEST_F(TVirtualDriverContract, MemoryOfAQueuedBufferHandedOverAgainIsMisuse) {
  // FData + 4 for 2 bytes lies inside the 8 bytes already queued on input, so both devices refuse
  // it. A separate array of 4 bytes is accepted.
  ASSERT_EQ(FInput->Queue(&FHeader), MMSYSERR_NOERROR);
  WAVEHDR overlapping = FHeader;
  overlapping.lpData = FData + 4;
  overlapping.dwBufferLength = 2;
  EXPECT_THROW(FOutput->Queue(&overlapping), std::logic_error);
  EXPECT_THROW(FInput->Queue(&overlapping), std::logic_error);
  char other[4]{};
  WAVEHDR separate = FHeader;
  separate.lpData = other;
  separate.dwBufferLength = sizeof(other);
  EXPECT_EQ(FInput->Queue(&separate), MMSYSERR_NOERROR);
  ASSERT_EQ(FInput->Reset(), MMSYSERR_NOERROR);
  // Once returned, the memory is the application's to hand over again.
  EXPECT_EQ(FOutput->Queue(&overlapping), MMSYSERR_NOERROR);
  ASSERT_EQ(FOutput->Reset(), MMSYSERR_NOERROR);
}

// A destructor cannot throw, so the driver's next call reports it.
TEST_F(TVirtualDriverContract, ADeviceDestroyedWhileItHoldsBuffersIsReportedByTheNextCall) {
  // The destroyed output device still held FHeader, so the next Open on that direction throws.
  ASSERT_EQ(FOutput->Queue(&FHeader), MMSYSERR_NOERROR);
  FOutput.reset();
  std::unique_ptr<TWaveDevice> again;
  EXPECT_THROW(FDriver.Open(wdOut, Pcm(8000, 1, 8), {}, FSink, again), std::logic_error);
  // Reported once; the direction is free again.
  EXPECT_EQ(FDriver.Open(wdOut, Pcm(8000, 1, 8), {}, FSink, again), MMSYSERR_NOERROR);
}

// Destroying the output device frees wdOut for a new open. Input is still held by FInput, so
// opening it again gives MMSYSERR_ALLOCATED.
TEST_F(TVirtualDriverContract, ADeviceDestroyedWithoutCloseFreesItsDirection) {
  FOutput.reset();
  std::unique_ptr<TWaveDevice> again;
  EXPECT_EQ(FDriver.Open(wdOut, Pcm(8000, 1, 8), {}, FSink, again), MMSYSERR_NOERROR);
  EXPECT_EQ(FDriver.Open(wdIn, Pcm(8000, 1, 8), {}, FSink, again), MMSYSERR_ALLOCATED);
  EXPECT_EQ(FDriver.Name(), "virtual");
}

} // namespace
} // namespace sonolog::mm::tests
