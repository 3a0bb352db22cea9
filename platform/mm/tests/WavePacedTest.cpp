// The paced mode in real time, driven through the message loop. It asserts
// what arrives, never how fast.

#include "sonolog/platform/mm/tests/WaveFixture.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/testkit/PumpUntil.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace sonolog::mm::tests {
namespace {

using Driver = drivers::TVirtualWaveDriver;

// Runs the message loop until Done holds or a generous time has passed.
bool RunUntil(const std::function<bool()>& Done) { return sonolog::testing::PumpUntil(Done, std::chrono::seconds(20)); }

int Count(const std::string& Log, const std::string& Entry) {
  int count = 0;
  for (auto at = Log.find(Entry); at != std::string::npos; at = Log.find(Entry, at + 1)) ++count;
  return count;
}

// The entries of Log that start with Prefix, in their order.
std::string Only(const std::string& Log, const std::string& Prefix) {
  std::string kept;
  std::size_t start = 0;
  while (start <= Log.size()) {
    const std::size_t end = std::min(Log.find(';', start), Log.size());
    const std::string entry = Log.substr(start, end - start);
    if (entry.starts_with(Prefix)) kept += (kept.empty() ? "" : ";") + entry;
    start = end + 1;
  }
  return kept;
}

// With no device running the pacer thread waits without a bound (an idle
// program costs no CPU), and a device that starts wakes it: an input that
// starts, an output that gets a buffer, a paused output that restarts.
TEST_F(TWaveFixture, ThePacerWaitsWhileNoDeviceRunsAndWakesForOneThatStarts) {
  FDriver.SetPaced(true);
  ASSERT_TRUE(RunUntil([&] { return FDriver.PacerIdle(); }));

  ASSERT_EQ(Open(wdIn, Pcm(8000, 1, 8)), MMSYSERR_NOERROR);
  PrepareAndQueue(wdIn, NewBuffer(200));
  EXPECT_TRUE(FDriver.PacerIdle()) << "an input that has not started gives the pacer nothing to do";
  ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  EXPECT_TRUE(RunUntil([&] { return Count(Log(), "WIM_DATA") == 1; })) << Log();
  ASSERT_EQ(waveInStop(In()), MMSYSERR_NOERROR);
  EXPECT_TRUE(RunUntil([&] { return FDriver.PacerIdle(); }));

  ASSERT_EQ(Open(wdOut, Pcm(8000, 1, 8)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPause(Out()), MMSYSERR_NOERROR);
  PrepareAndQueue(wdOut, NewBuffer(80));
  EXPECT_TRUE(FDriver.PacerIdle()) << "a paused output gives the pacer nothing to do";
  ASSERT_EQ(waveOutRestart(Out()), MMSYSERR_NOERROR);
  EXPECT_TRUE(RunUntil([&] { return Count(Log(), "WOM_DONE") == 1; })) << Log();
  EXPECT_TRUE(RunUntil([&] { return FDriver.PacerIdle(); }));

  FDriver.SetPaced(false);
  EXPECT_FALSE(FDriver.PacerIdle());
}

TEST_F(TWaveFixture, PacedDevicesCaptureAndPlayOnTheirOwn) {
  ASSERT_EQ(Open(wdIn, Pcm(8000, 1, 8)), MMSYSERR_NOERROR);
  ASSERT_EQ(Open(wdOut, Pcm(8000, 1, 8)), MMSYSERR_NOERROR);
  WAVEHDR* input[] = {&NewBuffer(200), &NewBuffer(200), &NewBuffer(200)};
  WAVEHDR* output[] = {&NewBuffer(160), &NewBuffer(80)};
  for (WAVEHDR* header : input) PrepareAndQueue(wdIn, *header);
  for (WAVEHDR* header : output) {
    std::memset(header->lpData, 0x5A, header->dwBufferLength);
    PrepareAndQueue(wdOut, *header);
  }
  ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  FDriver.SetPaced(true);

  // The headers are read only once their notifications have arrived: until
  // then the pacer thread owns them.
  const bool done = RunUntil([&] { return Count(Log(), "WIM_DATA") == 3 && Count(Log(), "WOM_DONE") == 2; });
  FDriver.SetPaced(false);
  ASSERT_TRUE(done) << Log();

  // The order between the directions depends on the clock; within each it does not.
  EXPECT_EQ(Only(Log(), "WIM_"), "WIM_OPEN;WIM_DATA(0);WIM_DATA(1);WIM_DATA(2)");
  EXPECT_EQ(Only(Log(), "WOM_"), "WOM_OPEN;WOM_DONE(3);WOM_DONE(4)");
  std::vector<std::uint8_t> recorded;
  for (WAVEHDR* header : input) {
    EXPECT_EQ(header->dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(header->dwBytesRecorded, 200u);
    const auto bytes = Bytes(*header, header->dwBytesRecorded);
    recorded.insert(recorded.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(Driver::FirstSignalMismatch(recorded.data(), recorded.size(), 0), std::nullopt);
  EXPECT_EQ(FDriver.Played(), std::vector<std::uint8_t>(240, 0x5A));
}

} // namespace
} // namespace sonolog::mm::tests
