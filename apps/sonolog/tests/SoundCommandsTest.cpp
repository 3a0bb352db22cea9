// sonolog record and play on the simulated devices, unpaced: the device's
// clock is the number of samples, so the tests run as fast as they can.

#include "DeviceProblems.h"
#include "SoundCommands.h"
#include "SoundRun.h"
#include "TestHelpers.h"

#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundJournal.h"
#include "sonolog/recorder/tests/ScopedProcessState.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <vector>

namespace sonolog {
namespace {

using namespace sonolog::testing;

std::vector<char> FileBytes(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A WAV image with an 18-byte format chunk: 46 bytes of header, then the samples.
std::vector<char> WaveFile(std::uint16_t Channels, std::uint16_t Bits, std::uint32_t Rate, std::uint32_t DataSize,
                           std::uint32_t SampleBytes, const char* DataTag = "data") {
  std::string samples(SampleBytes, '\0');
  for (std::uint32_t i = 0; i < SampleBytes; ++i) samples[i] = char(i % 251);
  return WaveImage({.Format = PcmFormat(Channels, Bits, static_cast<int>(Rate)),
                    .DataSize = DataSize,
                    .Samples = samples,
                    .DataTag = DataTag})
      .Chars();
}
class SoundCommandsTest : public ::testing::Test {
protected:
  ~SoundCommandsTest() override {
    for (const auto& file : Files) std::remove(file.c_str());
  }
  std::string Path(const std::string& Name) {
    Files.push_back(::testing::TempDir() + "sonolog_sound_" + Name);
    return Files.back();
  }
  std::string Write(const std::string& Name, const std::vector<char>& Bytes) {
    std::string path = Path(Name);
    std::ofstream(path, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    return path;
  }

  TSoundDevices Devices{VirtualDevice};
  std::ostringstream Out, Err;
  std::vector<std::string> Files;
};

TEST_F(SoundCommandsTest, RecordHoldsTheSecondsAskedForByTheDevicesClockAndSavesThem) {
  TRecordRequest request;
  request.File = Path("two.wav");
  request.Seconds = 2;
  ASSERT_EQ(RunRecord(Devices, request, Out, Err, false), 0) << Err.str();
  // The device brings whole buffers of 11024 bytes, the last one beyond the
  // two seconds: the file ends at exactly two seconds all the same.
  EXPECT_EQ(FileBytes(request.File).size(), 46u + 2 * 176400);
  EXPECT_EQ(Out.str(), "Length: 344 KB\nTime: 2.00 sec\n44.10 kHz, 2 Channel, 16-bit\n"
                       "   [format Not compressed]\noverruns: 0 bytes\n");
}

// A length that ends inside a frame is cut to the whole frames before it, in
// one file: 1.3 s at level 1 (11.025 kHz, 16-bit stereo) is 57330 bytes, 14332
// whole frames and half of one.
TEST_F(SoundCommandsTest, RecordCutsALengthThatEndsInsideAFrameToWholeFrames) {
  TRecordRequest request;
  request.File = Path("cut.wav");
  request.Seconds = 1.3;
  request.Level = 1;
  ASSERT_EQ(RunRecord(Devices, request, Out, Err, false), 0) << Err.str();
  EXPECT_EQ(FileBytes(request.File).size(), 46u + 14332 * 4);
  EXPECT_FALSE(std::filesystem::exists(Path("cut-2.wav")));
  EXPECT_EQ(Err.str(), "");
}

TEST_F(SoundCommandsTest, RecordReportsARefusalAsAnErrorOfTheFile) {
  TRecordRequest request;
  request.File = Path("none.wav");
  request.Seconds = 1;
  request.Level = -1;
  EXPECT_EQ(RunRecord(Devices, request, Out, Err, false), 1);
  EXPECT_EQ(Err.str(), "sonolog: " + request.File + ": There are no suitable input devices\n");
}

// --input and --output name the devices by full name, the driver's name or
// number; the recording and the playback open those. A name that is not
// there fails before anything is recorded or written.
TEST_F(SoundCommandsTest, RecordAndPlayOpenTheDevicesChosenByName) {
  auto& driver = *Devices.Simulated();
  driver.SetDevices(mm::TWaveDirection::wdIn,
                    {{"Built-in Microphone", "builtin", false, true}, {"USB Microphone", "usb"}});
  driver.SetDevices(mm::TWaveDirection::wdOut, {{"Speakers", "speakers", false, true}, {"Headset", "headset"}});
  struct TCase {
    const char* Input;
    const char* Output;
    const char* InputId;
    const char* OutputId;
  } cases[] = {
      {"USB Microphone", "Headset", "usb", "headset"}, {"builtin", "1", "builtin", "headset"}, {"", "", "", ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Input);
    Devices.SetChoice(c.Input, c.Output);
    TRecordRequest record;
    record.File = Path("chosen.wav");
    record.Seconds = 0.2;
    ASSERT_EQ(RunRecord(Devices, record, Out, Err, false), 0) << Err.str();
    EXPECT_EQ(driver.OpenedDeviceId(mm::TWaveDirection::wdIn), c.InputId);
    TPlayRequest play;
    play.File = record.File;
    ASSERT_EQ(RunPlay(Devices, play, Out, Err, false), 0) << Err.str();
    EXPECT_EQ(driver.OpenedDeviceId(mm::TWaveDirection::wdOut), c.OutputId);
  }

  Devices.SetChoice("Webcam", "");
  TRecordRequest record;
  record.File = Path("unknown.wav");
  record.Seconds = 0.2;
  EXPECT_EQ(RunRecord(Devices, record, Out, Err, false), 1);
  EXPECT_EQ(Err.str(), "sonolog: " + record.File +
                           ": There is no input device \"Webcam\": the input devices are Built-in Microphone, "
                           "USB Microphone\n");
  EXPECT_FALSE(std::filesystem::exists(record.File));
  EXPECT_FALSE(std::filesystem::exists(record.File + ".partial"));
}

TEST_F(SoundCommandsTest, PlayPlaysTheWholeSoundAndTellsItsBufferSize) {
  const std::vector<char> image = WaveFile(2, 16, 44100, 30000, 30000);
  TPlayRequest request;
  request.File = Write("play.wav", image);
  request.Verbose = true;
  ASSERT_EQ(RunPlay(Devices, request, Out, Err, false), 0) << Err.str();
  EXPECT_EQ(Out.str(), "buffer size: 11024\nplayed 0:00.2\n");
  const std::vector<std::uint8_t> played = Devices.Simulated()->Played();
  EXPECT_EQ(std::vector<char>(played.begin(), played.end()), std::vector<char>(image.begin() + 46, image.end()));
}

TEST_F(SoundCommandsTest, PlayErrorsNameTheFileAndTheMessage) {
  struct TCase {
    const char* Name;
    std::vector<char> Bytes;
    const char* Message;
  };
  const TCase cases[] = {
      {"text.wav", std::vector<char>(100, 't'), "Not a Valid Wave File"},
      {"nodata.wav", WaveFile(1, 8, 11025, 100, 100, "junk"), "data marker not found"},
      {"tiny.wav", WaveFile(1, 8, 11025, 1, 1), "fBufferSize invalid"},
      {"refused.wav", WaveFile(2, 16, 96000, 1000, 1000), "There are no suitable output devices"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Err.str("");
    TPlayRequest request;
    request.File = Write(c.Name, c.Bytes);
    EXPECT_EQ(RunPlay(Devices, request, Out, Err, false), 1);
    EXPECT_EQ(Err.str(), "sonolog: " + request.File + ": " + c.Message + "\n");
  }
}

TEST_F(SoundCommandsTest, PlayEndsAtOnceOnALostServerAndFails) {
  // One second: sixteen buffers, of which the eleven first are queued at the start.
  TPlayRequest request;
  request.File = Write("lost.wav", WaveFile(2, 16, 44100, 176400, 176400));
  // The first buffer played cannot be written again: the server is gone.
  Devices.Simulated()->InjectFault(mm::TWaveCall::waveOutWrite, recorder::BufferCount + 1, mm::WAVERR_DEVICELOST);
  EXPECT_EQ(RunPlay(Devices, request, Out, Err, false), 1);
  EXPECT_EQ(Err.str(), "sonolog: " + request.File +
                           ": The sound server was lost: the device was closed. What was recorded or played so far "
                           "is kept. Stopped after 0:00.1 of 0:01.0.\n");
  EXPECT_EQ(Out.str(), "");
  // The buffers still queued were returned unplayed, not played to the end.
  EXPECT_EQ(Devices.Simulated()->Played().size(), 11024u);
}

// What became of the sound follows the error as a sentence of its own when the
// error is one, and after a semicolon when it is a phrase of ours.
TEST(WithConsequenceTest, JoinsAsSentencesOnlyAfterAFullStop) {
  const struct {
    const char* Message;
    const char* More;
    const char* Joined;
  } cases[] = {
      {"The device was closed. It is kept.", "the 0:02.4 recorded before it are saved in k.wav",
       "The device was closed. It is kept. The 0:02.4 recorded before it are saved in k.wav."},
      {"the recording did not close", "the 0:02.4 recorded before it are saved in k.wav",
       "the recording did not close; the 0:02.4 recorded before it are saved in k.wav"},
      {"Out of time!", "stopped after 0:01.0 of 0:03.0", "Out of time! Stopped after 0:01.0 of 0:03.0."},
      {"", "stopped", "; stopped"},
      {"nothing more.", "", "nothing more."},
  };
  for (const auto& c : cases) EXPECT_EQ(WithConsequence(c.Message, c.More), c.Joined) << c.Message;
}

// Every command reports a failed run alike: each of the component's messages
// on a line of its own, then what else went wrong, the last line followed by
// what became of the sound.
TEST(RunOutcomeTest, AFailedRunReportsEveryMessageAndEndsWithTheConsequence) {
  const struct {
    TRunOutcome Outcome;
    const char* Report;
  } cases[] = {
      {{TRunEnd::Closed, {}, {}, 0}, ""},
      {{TRunEnd::Asked, {}, {}, SIGINT}, ""},
      {{TRunEnd::Message, {"First.", "Second."}, {}, 0},
       "sonolog: k.wav: First.\nsonolog: k.wav: Second. Kept in k.wav.\n"},
      {{TRunEnd::Message, {"Lost."}, "the recording did not close", 0},
       "sonolog: k.wav: Lost.\nsonolog: k.wav: the recording did not close; kept in k.wav\n"},
      {{TRunEnd::Stalled, {}, "the input device delivered no sound", 0},
       "sonolog: k.wav: the input device delivered no sound; kept in k.wav\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    try {
      c.Outcome.Check("kept in k.wav");
    } catch (const std::exception& e) {
      EXPECT_EQ(ReportError(err, "k.wav", e), 1);
    }
    EXPECT_EQ(c.Outcome.Failed(), *c.Report != '\0');
    EXPECT_EQ(err.str(), c.Report);
  }
}

// A folder of its own for the tests that look at what lands beside the target.
class RecordFilesTest : public SoundCommandsTest {
protected:
  std::string In(const std::string& Name) const { return Folder + "/" + Name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs Action once the input has delivered Position bytes, on the device's
  // clock: the signal is read byte by byte as the device captures.
  void At(std::uint64_t Position, std::function<void()> Action) {
    AtInputPosition(*Devices.Simulated(), Position, std::move(Action));
  }
  TRecordRequest Request(const std::string& Name, double Seconds = 2) {
    TRecordRequest request;
    request.File = In(Name);
    request.Seconds = Seconds;
    return request;
  }

  TTempDir Temp{"sonolog_record"};
  const std::string Folder = Temp.Text();
};

TEST_F(RecordFilesTest, APathThatCannotBeWrittenFailsBeforeASampleIsRecorded) {
  std::ofstream(In("plain")) << "x";
  std::filesystem::create_directory(In("folder.wav"));
  // What an unfinished recording leaves: both sizes still reserved.
  {
    std::vector<char> journal = WaveFile(2, 16, 44100, 0, 40);
    std::memset(journal.data() + 4, 0, 4);
    std::memset(journal.data() + 42, 0, 4);
    std::ofstream(In("old.wav.partial"), std::ios::binary).write(journal.data(), std::streamsize(journal.size()));
  }
  const std::pair<std::string, std::string> cases[] = {
      {In("missing/take.wav"),
       "Cannot create file \"" + In("missing/take.wav.partial") + "\". No such file or directory"},
      {In("plain/take.wav"), "Cannot create file \"" + In("plain/take.wav.partial") + "\". Not a directory"},
      {In("folder.wav"), "Cannot create file \"" + In("folder.wav") + "\". Is a directory"},
      {In("old.wav"), In("old.wav.partial") + " holds an unfinished recording; 'sonolog repair " +
                          In("old.wav.partial") + "' completes it"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    Err.str("");
    TRecordRequest request;
    request.File = file;
    request.Seconds = 1;
    EXPECT_EQ(RunRecord(Devices, request, Out, Err, false), 1);
    std::string expected = "sonolog: " + file;
    expected.append(": ").append(message).append("\n");
    EXPECT_EQ(Err.str(), expected);
  }
  EXPECT_EQ(Devices.Simulated()->OpenCount(mm::TWaveDirection::wdIn), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder.wav", "old.wav.partial", "plain"}));
}

TEST_F(RecordFilesTest, AStopSignalEndsTheRecordingAndTheWholeSoundIsSaved) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const TRecordRequest request = Request("take.wav");
    At(Devices.Simulated()->SignalPosition() + 176400 / 2, [signal] { std::raise(signal); });
    ASSERT_EQ(RunRecord(Devices, request, Out, Err, false), 0) << Err.str();
    const std::vector<char> bytes = FileBytes(request.File);
    WholeWaveData(bytes);
    // Stopped within a buffer of half a second, long before the two asked for.
    EXPECT_GE(bytes.size(), 46u + 176400 / 2);
    EXPECT_LT(bytes.size(), 46u + 176400 / 2 + 2 * 11024);
    EXPECT_EQ(Names(), std::vector<std::string>{"take.wav"});
  }
}

// Without a grace time a lost server ends the recording at once.
TEST_F(RecordFilesTest, ALostServerEndsTheRecordingSavesItAndFails) {
  // The second buffer handed back cannot be queued again: the server is gone.
  Devices.Simulated()->InjectFault(mm::TWaveCall::waveInAddBuffer, recorder::BufferCount + 2, mm::WAVERR_DEVICELOST);
  TRecordRequest request = Request("take.wav");
  request.ReconnectGrace = {};
  EXPECT_EQ(RunRecord(Devices, request, Out, Err, false), 1);
  const std::vector<char> bytes = FileBytes(request.File);
  WholeWaveData(bytes);
  EXPECT_GT(bytes.size(), 46u);
  const double seconds = double(bytes.size() - 46) / 176400;
  char clock[16];
  std::snprintf(clock, sizeof clock, "0:%04.1f", seconds);
  EXPECT_EQ(Err.str(), "sonolog: " + request.File +
                           ": The sound server was lost: the device was closed. What was recorded or played so far "
                           "is kept. The " +
                           clock + " recorded before it are saved in " + request.File + ".\n");
  EXPECT_EQ(Out.str(), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"take.wav"});
}

// With the grace time a server that is back at once costs the recording
// only the time it was away, filled with silence, and the output says so.
// The timers' clock moves 10 ms a look, so that the retries come without
// waiting.
TEST_F(RecordFilesTest, AServerBackWithinTheGraceTimeLeavesAGapOfSilence) {
  auto now = std::chrono::steady_clock::now();
  const app::TTimerClock previous = app::SetTimerClock([&now] { return now += std::chrono::milliseconds(10); });
  Devices.Simulated()->InjectFault(mm::TWaveCall::waveInAddBuffer, recorder::BufferCount + 2, mm::WAVERR_DEVICELOST);
  const TRecordRequest request = Request("take.wav");
  const int status = RunRecord(Devices, request, Out, Err, false);
  app::SetTimerClock(previous);
  EXPECT_EQ(status, 0) << Err.str();
  EXPECT_EQ(Err.str(), "");
  EXPECT_TRUE(
      std::regex_search(Out.str(), std::regex("\ngaps: 1, 0:00\\.[0-9] of silence where the input was away\n$")))
      << Out.str();
  // Two seconds in all: the gap counts towards them.
  EXPECT_EQ(WholeWaveData(FileBytes(request.File)), 2u * 176400);
}

TEST_F(RecordFilesTest, WhenTheSaveFailsTheRecordingGoesToARecoveryFile) {
  // A folder appears in the target's place while it records.
  TRecordRequest request = Request("take.wav", 1);
  At(Devices.Simulated()->SignalPosition() + 1000, [this] { std::filesystem::create_directory(In("take.wav")); });
  EXPECT_EQ(RunRecord(Devices, request, Out, Err, false), 1);
  EXPECT_EQ(Err.str(), "sonolog: " + request.File + ": Cannot write file \"" + request.File +
                           "\". Is a directory; the recording is saved in " + In("take-recovered.wav") + " instead\n");
  EXPECT_EQ(FileBytes(In("take-recovered.wav")).size(), 46u + 176400);
  WholeWaveData(FileBytes(In("take-recovered.wav")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"take-recovered.wav", "take.wav"}));
}

TEST_F(RecordFilesTest, WithoutItsFolderTheRecoveryFileGoesToTheTemporaryFolder) {
  const std::string temporary = In("tmp");
  std::filesystem::create_directory(temporary);
  const std::string folder = In("session");
  std::filesystem::create_directory(folder);
  TRecordRequest request = Request("session/take.wav", 1);
  At(Devices.Simulated()->SignalPosition() + 1000, [folder] { std::filesystem::remove_all(folder); });
  const int status = [&] {
    const TScopedVariable tmpdir("TMPDIR", temporary);
    return RunRecord(Devices, request, Out, Err, false);
  }();
  EXPECT_EQ(status, 1);
  const std::string recovery = temporary + "/take-recovered.wav";
  EXPECT_EQ(Err.str(), "sonolog: " + request.File + ": Cannot open file \"" + request.File +
                           ".partial\". No such file or directory; the recording is saved in " + recovery +
                           " instead\n");
  EXPECT_EQ(FileBytes(recovery).size(), 46u + 176400);
}

TEST_F(RecordFilesTest, AFullFileGoesOnIntoTheNextWithNothingLost) {
  // Half a second a file: 1.2 s make three files.
  TRecordRequest request = Request("take.wav", 1.2);
  request.MaxImageSize = 46 + 176400 / 2;
  const std::uint64_t start = Devices.Simulated()->SignalPosition();
  ASSERT_EQ(RunRecord(Devices, request, Out, Err, false), 0) << Err.str();
  EXPECT_EQ(Names(), (std::vector<std::string>{"take-2.wav", "take-3.wav", "take.wav"}));
  std::vector<std::uint8_t> samples;
  for (const char* name : {"take.wav", "take-2.wav", "take-3.wav"}) {
    SCOPED_TRACE(name);
    const std::vector<char> bytes = FileBytes(In(name));
    WholeWaveData(bytes);
    samples.insert(samples.end(), bytes.begin() + 46, bytes.end());
  }
  // Full after the last whole buffer of 11024 bytes within the limit.
  EXPECT_EQ(FileBytes(In("take.wav")).size(), 46u + 8 * 11024);
  EXPECT_EQ(FileBytes(In("take-2.wav")).size(), 46u + 8 * 11024);
  // The device's clock goes on through the switch: the files hold the input
  // without a byte lost or repeated.
  ASSERT_EQ(samples.size(), std::size_t(176400 * 1.2));
  EXPECT_EQ(mm::drivers::TVirtualWaveDriver::FirstSignalMismatch(samples.data(), samples.size(), start), std::nullopt);
  const std::regex lines(In("take-2.wav") + " begins at 0:00\\.5; the switch took \\d+ ms\n" + In("take-3.wav") +
                         " begins at 0:01\\.0; the switch took \\d+ ms\nLength: 34 KB\nTime: 0\\.20 sec\n(.|\n)*");
  EXPECT_TRUE(std::regex_match(Out.str(), lines)) << Out.str();
}

// A file size limit (RLIMIT_FSIZE) below the recording: the journal, the
// target and every recovery file fail alike, and the error says where what
// was recorded stays.
TEST_F(RecordFilesTest, WhenNothingCanBeSavedTheErrorSaysHowMuchTheJournalHolds) {
  const TRecordRequest request = Request("take.wav", 1);
  const int status = [&] {
    const TScopedVariable tmpdir("TMPDIR", Folder);
    const recorder::testing::TScopedFileSizeLimit limit(100000);
    return RunRecord(Devices, request, Out, Err, false);
  }();

  EXPECT_EQ(status, 1);
  const std::string journal = request.File + ".partial";
  // The journal stopped growing at the limit: it is told at once, and the
  // last word says how much of the recording it holds, never that it holds
  // the recording.
  EXPECT_EQ(Err.str(), "sonolog: " + request.File + ": Cannot write file \"" + journal +
                           "\". File too large; the recording goes on without its journal\n"
                           "sonolog: " +
                           request.File + ": Cannot write file \"" + request.File +
                           "\". File too large; Cannot write file \"" +
                           (std::filesystem::current_path() / "take-recovered.wav").string() +
                           "\". File too large; only the first 0:00.6 of the 0:01.0 recorded stay in " + journal +
                           " ('sonolog repair " + journal + "' completes them)\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"take.wav.partial"});
  EXPECT_TRUE(recorder::IsJournal(journal));
  EXPECT_EQ(recorder::RepairJournal(journal, request.File).SampleBytes, 100000 - 46 - (100000 - 46) % 4);
}

} // namespace
} // namespace sonolog
