// The program's own exit statuses, and what a recording leaves behind, from
// the real executable.

#include "LiveDisplay.h"
#include "SoundDevices.h"

#include "platform/mm/tests/SoundServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

int ExitStatus(const std::string& Arguments) {
  const std::string command = std::string(SONOLOG_PROGRAM) + " " + Arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramTest, UsageErrorsExitWithTwoAndHelpWithZero) {
  EXPECT_EQ(ExitStatus("--help"), 0);
  EXPECT_EQ(ExitStatus(""), 2);
  EXPECT_EQ(ExitStatus("info"), 2);
  EXPECT_EQ(ExitStatus("--device bogus info x.wav"), 2);
  EXPECT_EQ(ExitStatus("nonsense"), 2);
}

TEST(ProgramTest, DeviceMayFollowTheSubcommand) {
  EXPECT_EQ(ExitStatus("info /nonexistent.wav --device virtual"), 1);
}


// The program run with standard input at its end (/dev/null) and its output
// kept, for the cases that need a process of its own: signals, a kill, exit
// statuses and the messages as they reach standard error.
class RecordProgramTest : public ::testing::Test {
protected:
  RecordProgramTest() {
    std::string pattern = ::testing::TempDir() + "sonolog_program_XXXXXX";
    Folder = mkdtemp(pattern.data());
  }
  ~RecordProgramTest() override {
    if (Child > 0) {
      kill(Child, SIGKILL);
      waitpid(Child, nullptr, 0);
    }
    std::filesystem::remove_all(Folder);
  }

  std::string In(const std::string& Name) const { return Folder + "/" + Name; }

  // Environment holds NAME=VALUE settings for the program alone.
  void Start(std::vector<std::string> Arguments, std::vector<std::string> Environment = {}) {
    Arguments.insert(Arguments.begin(), SONOLOG_PROGRAM);
    const std::string out = In("stdout"), err = In("stderr");
    // What an earlier run wrote must not pass for this one's.
    std::filesystem::remove(out), std::filesystem::remove(err);
    Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      std::vector<char*> argv;
      for (std::string& argument : Arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      for (std::string& setting : Environment) putenv(setting.data());
      const int input = open("/dev/null", O_RDONLY);
      const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(input, 0), dup2(output, 1), dup2(errors, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }

  // The exit status, 256 + the signal that ended it, or -1 when it did not
  // end within Limit (it is then killed).
  int Finish(std::chrono::milliseconds Limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    int status = 0;
    while (waitpid(Child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(Child, SIGKILL);
        waitpid(Child, &status, 0);
        Child = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
  }

  int Run(std::vector<std::string> Arguments, std::vector<std::string> Environment = {}) {
    Start(std::move(Arguments), std::move(Environment));
    return Finish();
  }

  bool Running() const { return Child > 0 && waitpid(Child, nullptr, WNOHANG) == 0; }

  // Waits, at most Limit, until File holds more than Bytes bytes.
  bool WaitForSize(const std::string& File, std::uintmax_t Bytes, std::chrono::milliseconds Limit) {
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    std::error_code error;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::uintmax_t size = std::filesystem::file_size(File, error);
      if (!error && size > Bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string Text(const std::string& Name) const {
    std::ifstream file(In(Name));
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // The data size of a whole recorder's WAV file, after checking both sizes.
  std::uint32_t WholeWaveData(const std::string& File) const {
    std::ifstream file(File, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_GE(bytes.size(), 46u);
    if (bytes.size() < 46) return 0;
    std::uint32_t riff = 0, data = 0;
    std::memcpy(&riff, bytes.data() + 4, 4);
    std::memcpy(&data, bytes.data() + 42, 4);
    EXPECT_EQ(riff, bytes.size() - 8);
    EXPECT_EQ(data, bytes.size() - 46);
    EXPECT_EQ(data % 4, 0u);
    return data;
  }

  std::string Folder;
  pid_t Child = -1;
};

TEST_F(RecordProgramTest, APathThatCannotBeCreatedFailsAtOnce) {
  const std::string file = In("missing/take.wav");
  EXPECT_EQ(Run({"record", file, "--device", "virtual", "--realtime"}), 1);
  EXPECT_EQ(Text("stderr"),
            "sonolog: " + file + ": Cannot create file \"" + file + ".partial\". No such file or directory\n");
  EXPECT_EQ(Text("stdout"), "");
}

// Standard input is at its end from the start: the recording goes on until
// the signal, which stops it as Enter would, and the file is whole.
TEST_F(RecordProgramTest, AStopSignalEndsARecordingThatTheEndOfInputDoesNot) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string file = In(signal == SIGINT ? "int.wav" : "term.wav");
    Start({"record", file, "--device", "virtual", "--realtime"});
    // The journal's header is written once the recording runs.
    ASSERT_TRUE(WaitForSize(file + ".partial", 45, std::chrono::seconds(2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Running());
    kill(Child, signal);
    // A second Ctrl-C, as an impatient user gives while the file is saved.
    kill(Child, SIGINT);
    EXPECT_EQ(Finish(), 0) << Text("stderr");
    EXPECT_EQ(Text("stderr"), "");
    EXPECT_GT(WholeWaveData(file), 0u);
    EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
    EXPECT_NE(Text("stdout").find("Time: "), std::string::npos);
  }
}

// After a kill -9 the journal holds what was flushed a second in; info says
// what it is, repair makes it the file it was to become.
TEST_F(RecordProgramTest, AKilledRecordingLeavesAJournalThatRepairCompletes) {
  const std::string file = In("take.wav");
  const std::string journal = file + ".partial";
  Start({"record", file, "--device", "virtual", "--realtime"});
  ASSERT_TRUE(WaitForSize(journal, 46, std::chrono::seconds(3)));
  kill(Child, SIGKILL);
  EXPECT_EQ(Finish(), 256 + SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(file));

  EXPECT_EQ(Run({"info", journal, "--device", "virtual"}), 1);
  EXPECT_EQ(Text("stderr"), "sonolog: " + journal +
                                ": an incomplete recording, the journal of a recording that did not end; "
                                "'sonolog repair " + journal + "' completes it\n");

  const std::uintmax_t journalSize = std::filesystem::file_size(journal);
  EXPECT_EQ(Run({"repair", journal}), 0) << Text("stderr");
  EXPECT_EQ(WholeWaveData(file), journalSize - 46 - (journalSize - 46) % 4);
  EXPECT_GE(journalSize - 46, 176400u / 2);
  EXPECT_FALSE(std::filesystem::exists(journal));
  const std::uintmax_t samples = journalSize - 46 - (journalSize - 46) % 4;
  EXPECT_EQ(Text("stdout"), journal + ": " + sonolog::ClockText(double(samples) / 176400) + " (" +
                                std::to_string(samples) + " sample bytes) completed" +
                                (samples != journalSize - 46 ? ", " + std::to_string(journalSize - 46 - samples) +
                                                                   " bytes of an unfinished frame cut off"
                                                             : "") +
                                ", moved to " + file + "\n");

  EXPECT_EQ(Run({"info", file, "--device", "virtual"}), 0);
  EXPECT_EQ(Run({"repair", file}), 1);
  EXPECT_EQ(Text("stderr"), "sonolog: " + file + ": the name does not end in .partial; name the file to write after it\n");
}

// The format's limit, lowered for the test, splits a recording into numbered files.
TEST_F(RecordProgramTest, AFullFileGoesOnIntoANumberedOne) {
  const std::string file = In("take.wav");
  const std::string limit = "SONOLOG_MAX_IMAGE_SIZE=" + std::to_string(46 + 176400 / 2);
  EXPECT_EQ(Run({"record", file, "--device", "virtual", "--seconds", "1.2"}, {limit}), 0) << Text("stderr");
  EXPECT_EQ(WholeWaveData(file), 8u * 11024);
  EXPECT_EQ(WholeWaveData(In("take-2.wav")), 8u * 11024);
  EXPECT_EQ(WholeWaveData(In("take-3.wav")), 211680u - 16 * 11024);
  EXPECT_EQ(Text("stdout").rfind(In("take-2.wav") + " begins at 0:00.5; the switch took ", 0), 0u) << Text("stdout");

  EXPECT_EQ(Run({"record", In("other.wav"), "--device", "virtual", "--seconds", "1"}, {"SONOLOG_MAX_IMAGE_SIZE=46"}), 2);
  EXPECT_EQ(Text("stderr"), "sonolog: SONOLOG_MAX_IMAGE_SIZE: 46 is no file size from 47 to 2147483655 bytes\n");
}

// A signal ends a playback through its close, with the shell's status for it.
TEST_F(RecordProgramTest, AStopSignalEndsAPlayback) {
  const std::string file = In("take.wav");
  ASSERT_EQ(Run({"record", file, "--device", "virtual", "--seconds", "3"}), 0) << Text("stderr");
  Start({"play", file, "--device", "virtual", "--realtime", "--verbose"});
  // The buffer size is told once the playback runs.
  ASSERT_TRUE(WaitForSize(In("stdout"), 0, std::chrono::seconds(2)));
  kill(Child, SIGINT);
  EXPECT_EQ(Finish(), 128 + SIGINT);
  EXPECT_EQ(Text("stdout"), "buffer size: 11024\n");
  EXPECT_EQ(Text("stderr"), "");
}

// The same stop on the real sound server, whose buffers come on its own clock.
TEST_F(RecordProgramTest, ARecordingFromTheSoundServerStopsOnASignalAndIsWhole) {
  {
    sonolog::TSoundDevices devices(sonolog::DefaultDevice);
    if (!devices.Available()) SONOLOG_WITHOUT_SOUND_SERVER(devices.Problem());
  }
  const std::string file = In("server.wav");
  Start({"record", file});
  ASSERT_TRUE(WaitForSize(file + ".partial", 45, std::chrono::seconds(3)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(Child, SIGTERM);
  EXPECT_EQ(Finish(), 0) << Text("stderr");
  EXPECT_EQ(Text("stderr"), "");
  EXPECT_GT(WholeWaveData(file), 0u);
  EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
}

} // namespace
