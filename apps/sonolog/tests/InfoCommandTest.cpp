#include "Commands.h"
#include "SoundCommands.h"

#include "sonolog/platform/mm/tests/SoundServer.h"
#include "sonolog/recorder/Sonolog.h"
#include "sonolog/recorder/tests/StatisticsCases.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sonolog {
namespace {

// A recorder-style image: 46-byte header for 44100 Hz 16-bit stereo, then the samples.
std::vector<char> WaveFile(std::uint32_t SampleBytes, std::uint32_t BytesPerSecond = 176400) {
  mm::WAVEFORMATEX format = testing::PcmFormat(2, 16, 44100);
  format.nAvgBytesPerSec = BytesPerSecond;
  return testing::WaveImage({.Format = format, .SampleBytes = SampleBytes, .Fill = 0}).Chars();
}
class InfoCommandTest : public ::testing::Test {
protected:
  std::string Write(const std::vector<char>& Bytes, const std::string& Suffix = "") {
    std::string path = ::testing::TempDir() + "sonolog_info_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + Suffix + ".wav";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!Bytes.empty()) std::fwrite(Bytes.data(), 1, Bytes.size(), file);
    std::fclose(file);
    Files.push_back(path);
    return path;
  }
  ~InfoCommandTest() override {
    for (const auto& file : Files) std::remove(file.c_str());
  }

  int Run(const std::string& Device, const std::string& File) {
    TSoundDevices devices(Device);
    return RunInfo(devices, File, Out, Err);
  }

  std::vector<std::string> Files;
  std::ostringstream Out, Err;
};

TEST_F(InfoCommandTest, PrintsTheStatisticsLineByLineAndWhetherItIsPlayable) {
  EXPECT_EQ(Run(VirtualDevice, Write(WaveFile(176400))), 0);
  EXPECT_EQ(Out.str(), "Length: 172 KB\nTime: 1.00 sec\n44.10 kHz, 2 Channel, 16-bit\n"
                       "   [format Not compressed]\nplayable: yes\n");
  EXPECT_EQ(Err.str(), "");
}

// Points the sound server's client library at a server that is not there,
// for as long as it lives, whatever runs on the machine.
class TNoSoundServer {
public:
  TNoSoundServer() {
    if (const char* server = std::getenv("PULSE_SERVER")) FPrevious = server;
    setenv("PULSE_SERVER", "unix:/nonexistent/sonolog-test/pulse.sock", 1);
  }
  ~TNoSoundServer() {
    if (FPrevious)
      setenv("PULSE_SERVER", FPrevious->c_str(), 1);
    else
      unsetenv("PULSE_SERVER");
  }

private:
  std::optional<std::string> FPrevious;
};

TEST_F(InfoCommandTest, WithoutASoundSystemSaysSoAndNothingIsPlayable) {
  TNoSoundServer noServer;
  EXPECT_EQ(Run(DefaultDevice, Write(WaveFile(100))), 0);
  EXPECT_NE(Err.str().find("no sound system is available: cannot connect to the sound server: "), std::string::npos)
      << Err.str();
  EXPECT_NE(Out.str().find("playable: no\n"), std::string::npos);
}

TEST_F(InfoCommandTest, TheDefaultDeviceIsTheSoundServer) {
  TSoundDevices devices(DefaultDevice);
  if (!devices.Available()) SONOLOG_WITHOUT_SERVER(Sound, devices.Problem());
  EXPECT_EQ(devices.DriverName(), "pulse");
  EXPECT_EQ(RunInfo(devices, Write(WaveFile(100)), Out, Err), 0);
  EXPECT_NE(Out.str().find("playable: yes\n"), std::string::npos) << Out.str();
  EXPECT_EQ(Err.str(), "");
}

std::vector<char> HeaderOf(std::uint64_t Size);

// Files that are no WAV file, an empty one included, files the components
// would never load, and files that are no files at all: info and play refuse
// them alike, in the same words, before reading more than their head; a
// FIFO without a writer holds neither.
TEST_F(InfoCommandTest, InfoAndPlayRefuseWhatIsNoSoundFileAlike) {
  const std::string fifo = ::testing::TempDir() + "sonolog_info_fifo.wav";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  Files.push_back(fifo);
  const std::string oversized = Write(HeaderOf(2684354560), "oversized");
  ASSERT_EQ(::truncate(oversized.c_str(), 2684354560), 0);
  struct TCase {
    const char* Name;
    std::string File;
    std::string Error;
  };
  const TCase cases[] = {
      {"empty", Write({}, "empty"), "Not a Valid Wave File"},
      {"six bytes of text", Write({'h', 'e', 'l', 'l', 'o', '\n'}, "hello"), "Not a Valid Wave File"},
      {"a hundred bytes of text", Write(std::vector<char>(100, 't'), "text"), "Not a Valid Wave File"},
      {"larger than the components accept", oversized,
       "the file is larger than the components accept: 2684354560 bytes, at most 2147483655"},
      {"a FIFO", fifo, "Cannot open file \"" + fifo + "\". Not a regular file"},
      {"a device", "/dev/zero", "Cannot open file \"/dev/zero\". Not a regular file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string expected = "sonolog: " + c.File + ": " + c.Error + "\n";
    Out.str(""), Err.str("");
    EXPECT_EQ(Run(VirtualDevice, c.File), 1);
    EXPECT_EQ(Err.str(), expected);
    EXPECT_EQ(Out.str(), "");
    Err.str("");
    TSoundDevices devices(VirtualDevice);
    EXPECT_EQ(RunPlay(devices, {.File = c.File}, Out, Err, false), 1);
    EXPECT_EQ(Err.str(), expected);
    EXPECT_EQ(Out.str(), "");
  }
}

TEST_F(InfoCommandTest, ErrorsNameTheFileAndTheMessageAndFail) {
  struct TCase {
    const char* Name;
    std::vector<char> Bytes;
    const char* Message;
  };
  const TCase cases[] = {
      {"text", std::vector<char>(100, 't'), "Not a Valid Wave File"},
      {"no bytes per second", WaveFile(10, 0), "Floating point division by zero"},
      {"nothing at all per second", WaveFile(0, 0), "Invalid floating point operation"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Err.str("");
    const std::string file = Write(c.Bytes);
    EXPECT_EQ(Run(VirtualDevice, file), 1);
    EXPECT_EQ(Err.str(), "sonolog: " + file + ": " + c.Message + "\n");
  }
  Err.str("");
  EXPECT_EQ(Run(VirtualDevice, "/nonexistent/x.wav"), 1);
  EXPECT_EQ(Err.str().rfind("sonolog: /nonexistent/x.wav: Cannot open file \"/nonexistent/x.wav\".", 0), 0u)
      << Err.str();
}

// A recorder-style header whose size fields say Size bytes, extended with a
// hole to Size bytes: the file takes no room on the disk.
std::vector<char> HeaderOf(std::uint64_t Size) {
  std::vector<char> header = WaveFile(0);
  const auto riff = static_cast<std::uint32_t>(Size - 8), data = static_cast<std::uint32_t>(Size - 46);
  std::memcpy(header.data() + 4, &riff, 4);
  std::memcpy(header.data() + 42, &data, 4);
  return header;
}

TEST_F(InfoCommandTest, AWaveFileLargerThanTheComponentsAcceptIsRefusedFromItsHeader) {
  struct TCase {
    const char* Name;
    std::uint64_t Size;
  };
  // 2^31 + 7 bytes is the largest file whose RIFF chunk size the validation takes.
  const TCase cases[] = {{"2.5 GiB", 2684354560}, {"one byte past the largest", 2147483656}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Out.str(""), Err.str("");
    const std::string file = Write(HeaderOf(c.Size));
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(c.Size)), 0);
    EXPECT_EQ(Run(VirtualDevice, file), 1);
    EXPECT_EQ(Err.str(), "sonolog: " + file + ": the file is larger than the components accept: " +
                             std::to_string(c.Size) + " bytes, at most 2147483655\n");
    EXPECT_EQ(Out.str(), "");
  }

  // A short file whose header claims that size is no WAV file at all.
  Err.str("");
  const std::string file = Write(HeaderOf(2684354560));
  EXPECT_EQ(Run(VirtualDevice, file), 1);
  EXPECT_EQ(Err.str(), "sonolog: " + file + ": Not a Valid Wave File\n");
}

// What `info` printed for a file, or what the component makes of it after
// LoadFromFile, printed as `info` prints it.
struct TVerdict {
  int Status;
  std::string Out, Err;
  bool operator==(const TVerdict&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TVerdict& Verdict) {
  return Out << "status " << Verdict.Status << ", out \"" << Verdict.Out << "\", err \"" << Verdict.Err << "\"";
}

TVerdict ComponentVerdict(const std::string& File) {
  // A file that does not begin with RIFF is no WAV file to the program,
  // which refuses it before the component sees it (an empty one, or one too
  // short for the component to parse, included).
  std::ifstream head(File, std::ios::binary);
  char riff[4] = {};
  if (std::filesystem::is_regular_file(File) && !(head.read(riff, 4) && std::memcmp(riff, "RIFF", 4) == 0))
    return {1, "", "sonolog: " + File + ": Not a Valid Wave File\n"};
  recorder::TSonolog sonolog(nullptr);
  try {
    sonolog.LoadFromFile(File);
  } catch (const std::exception& e) {
    return {1, "", "sonolog: " + File + ": " + e.what() + "\n"};
  }
  std::string statistics = sonolog.Statistics();
  for (char& c : statistics)
    if (c == '\r') c = '\n';
  return {0, statistics + "\nplayable: " + (sonolog.SoundValid() ? "yes" : "no") + "\n", ""};
}

class InfoAgreesWithTheComponentTest : public InfoCommandTest {
protected:
  // Runs `info` on File and compares it with the component's verdict.
  TVerdict Expect(const std::string& File) {
    Out.str(""), Err.str("");
    // Both with the same devices, so that both ask the same format query.
    TSoundDevices devices(VirtualDevice);
    const int status = RunInfo(devices, File, Out, Err);
    TVerdict info{status, Out.str(), Err.str()};
    const TVerdict component = ComponentVerdict(File);
    EXPECT_EQ(info, component);
    return info;
  }
  std::string WriteBytes(const std::string& Name, const std::vector<std::uint8_t>& Bytes) {
    return Write(std::vector<char>(Bytes.begin(), Bytes.end()), Name);
  }
};

TEST_F(InfoAgreesWithTheComponentTest, OverTheStatisticsTable) {
  for (const recorder::testing::TStatisticsCase& c : recorder::testing::StatisticsCases()) {
    SCOPED_TRACE(c.Name);
    std::string text = c.Statistics;
    for (char& ch : text)
      if (ch == '\r') ch = '\n';
    const TVerdict info = Expect(WriteBytes(c.Name, c.Image.Bytes()));
    // What is no WAV file at all is refused (ComponentVerdict) rather than described.
    if (info.Status == 0) {
      EXPECT_EQ(info.Out.substr(0, text.size() + 1), text + "\n");
    }
  }
}

// Heads cut inside each field that the validation reads, and the errors of
// the header tests and of the duration.
TEST_F(InfoAgreesWithTheComponentTest, OverCutHeadsAndErrors) {
  using sonolog::testing::TWaveBytes;
  const std::vector<std::uint8_t> whole = testing::WaveImage(testing::PcmFormat(2, 16, 44100), 18, 64, 64).Bytes();
  for (const std::size_t size : {16, 17, 19, 20, 21, 24, 30, 36, 37, 38, 39, 45, 46, 47}) {
    SCOPED_TRACE(size);
    Expect(WriteBytes("cut" + std::to_string(size), {whole.begin(), whole.begin() + size}));
  }
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* Err;
  };
  mm::WAVEFORMATEX silent = testing::PcmFormat(1, 8, 11025);
  silent.nAvgBytesPerSec = 0;
  const TCase cases[] = {
      {"text", TWaveBytes{}.Fill(100, 't').Bytes(), "Not a Valid Wave File"},
      {"negative RIFF size", TWaveBytes{}.Tag("RIFF").U32(0x80000000).Tag("WAVE").Tag("fmt ").U32(18).Fill(40).Bytes(),
       "Not a Valid Wave File"},
      {"no format size", TWaveBytes{}.Tag("RIFF").U32(100).Tag("WAVE").Tag("fmt ").U32(0).Fill(40).Bytes(),
       "Not a Valid Wave File"},
      {"no bytes per second", testing::WaveImage(silent, 18, 10, 10).Bytes(), "Floating point division by zero"},
      {"nothing at all per second", testing::WaveImage(silent, 18, 0, 0).Bytes(), "Invalid floating point operation"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = WriteBytes(c.Name, c.Bytes);
    EXPECT_EQ(Expect(file).Err, "sonolog: " + file + ": " + c.Err + "\n");
  }
  EXPECT_EQ(Expect("/nonexistent/x.wav").Status, 1);
  EXPECT_EQ(Expect(::testing::TempDir()).Status, 1);
}

TEST_F(InfoAgreesWithTheComponentTest, OverTheFuzzCorpus) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SONOLOG_FUZZ_CORPUS)) {
    if (entry.path().extension() != ".wav") continue;
    SCOPED_TRACE(entry.path().string());
    Expect(entry.path().string());
    ++files;
  }
  EXPECT_GE(files, 6);
}

} // namespace
} // namespace sonolog
