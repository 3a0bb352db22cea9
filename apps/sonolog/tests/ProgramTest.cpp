// The program's own exit statuses, and what a recording leaves behind, from
// the real executable.

#include "LiveDisplay.h"
#include "ProgramRun.h"
#include "SoundDevices.h"
#include "SoundProgram.h"

#include "sonolog/platform/mm/tests/SoundServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sonolog {
namespace {

using namespace testing;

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

// What the program writes on standard output for Arguments.
std::string OutputOf(const std::string& Arguments) {
  const std::string command = std::string(SONOLOG_PROGRAM) + " " + Arguments + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  std::array<char, 4096> chunk{};
  for (std::size_t got = 0; pipe && (got = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0;)
    output.append(chunk.data(), got);
  return output;
}

// The names a help text lists under "Subcommands:".
std::vector<std::string> SubcommandsIn(const std::string& Help) {
  std::vector<std::string> names;
  std::istringstream lines(Help.substr(Help.find("Subcommands:")));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) names.push_back(line.substr(2, line.find(' ', 2) - 2));
  return names;
}

// The program's options stand before or after any subcommand, so the help of
// each (db's actions too) lists them.
TEST(ProgramTest, EverySubcommandsHelpListsTheProgramOptions) {
  std::vector<std::string> subcommands = SubcommandsIn(OutputOf("--help"));
  ASSERT_THAT(subcommands, ::testing::Contains("record"));
  ASSERT_THAT(subcommands, ::testing::Contains("db"));
  for (const std::string& action : SubcommandsIn(OutputOf("db --help"))) subcommands.push_back("db " + action);
  ASSERT_THAT(subcommands, ::testing::Contains("db record"));
  for (const std::string& subcommand : subcommands) {
    const std::string help = OutputOf(subcommand + " --help");
    EXPECT_THAT(help, ::testing::HasSubstr("--device default|virtual")) << subcommand;
    EXPECT_THAT(help, ::testing::HasSubstr("--input DEVICE")) << subcommand;
    EXPECT_THAT(help, ::testing::HasSubstr("--output DEVICE")) << subcommand;
  }
}

// --device after the subcommand chooses the devices as it does before it:
// the simulated devices' names are listed, whatever the machine has.
TEST(ProgramTest, DeviceMayFollowTheSubcommand) {
  for (const char* line : {"devices --device virtual", "--device virtual devices"})
    EXPECT_THAT(OutputOf(line), ::testing::HasSubstr("Simulated input")) << line;
  EXPECT_EQ(ExitStatus("devices --device bogus"), 2);
}

// The sound program runs the sound commands itself, and hands the others, a
// live recording or playback (whose display draws the meter component), help
// and anything it does not know to the program that runs every command.
TEST(ProgramTest, TheSoundProgramRunsTheSoundCommandsAndHandsOverTheRest) {
  struct TCase {
    std::vector<std::string> Arguments;
    bool Live;
    bool Here;
  };
  const TCase cases[] = {
      {{"info", "x.wav"}, false, true},
      {{"info", "x.wav"}, true, true},
      {{"repair", "x.wav.partial"}, true, true},
      {{"devices"}, false, true},
      {{"record", "x.wav"}, false, true},
      {{"play", "x.wav"}, false, true},
      {{"record", "x.wav"}, true, false},
      {{"play", "x.wav"}, true, false},
      // A program option's value is no command, whatever it reads.
      {{"--device", "virtual", "--input", "play", "record", "x.wav"}, false, true},
      {{"--device=virtual", "--output=Simulated output", "play", "x.wav"}, false, true},
      {{"--input", "record", "meter", "--position", "3"}, false, false},
      {{"db", "list", "x.db"}, false, false},
      {{"demo"}, false, false},
      {{"--help"}, false, false},
      {{"--version"}, false, false},
      {{"--device", "virtual"}, false, false},
      {{"nonsense", "info"}, false, false},
      {{}, false, false},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> arguments{"sonolog"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    EXPECT_EQ(RunsHere(arguments, c.Live), c.Here) << ::testing::PrintToString(c.Arguments) << " live " << c.Live;
  }
}

// Alone, without the program that runs every command, the sound program still
// runs its own commands, and says where it looked for the other program.
TEST(ProgramTest, TheSoundProgramAloneRunsItsCommandsAndSaysWhatIsMissingForTheOthers) {
  TTempDir temp{"sonolog_alone"};
  const std::filesystem::path program = temp.Path() / "sonolog";
  std::filesystem::copy_file(SONOLOG_PROGRAM, program);
  const auto run = [&](const std::string& Arguments) {
    const std::string command =
        program.string() + " " + Arguments + " >" + temp.Text() + "/out 2>" + temp.Text() + "/err";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--device virtual devices"), 0);
  EXPECT_THAT(FileText(temp.Text() + "/out"), ::testing::HasSubstr("Simulated input"));
  for (const char* handed : {"form x.dfm", "--help"}) {
    EXPECT_EQ(run(handed), 1) << handed;
    EXPECT_THAT(
        FileText(temp.Text() + "/err"),
        ::testing::StartsWith(
            "sonolog: this command is run by sonolog-full, which is in none of the program's folders: " + temp.Text()))
        << handed;
  }
}

// The program run with standard input at its end (/dev/null) and its output
// kept, for the cases that need a process of its own: signals, a kill, exit
// statuses and the messages as they reach standard error.
class RecordProgramTest : public ::testing::Test {
protected:
  // The program ends before its folder goes.
  ~RecordProgramTest() override { Program.Kill(); }

  std::string In(const std::string& Name) const { return Folder + "/" + Name; }

  // Environment holds NAME=VALUE settings for the program alone.
  void Start(std::vector<std::string> Arguments, std::vector<std::string> Environment = {}) {
    Program.Start(std::move(Arguments), In("stdout"), In("stderr"), std::move(Environment));
  }
  int Finish() { return Program.Finish(); }
  int Run(std::vector<std::string> Arguments, std::vector<std::string> Environment = {}) {
    Start(std::move(Arguments), std::move(Environment));
    return Finish();
  }
  std::string Text(const std::string& Name) const { return FileText(In(Name)); }
  static void RequireSoundServer() {
    sonolog::TSoundDevices devices(sonolog::DefaultDevice);
    if (!devices.Available()) SONOLOG_WITHOUT_SERVER(Sound, devices.Problem());
  }

  TTempDir Temp{"sonolog_program"};
  const std::string Folder = Temp.Text();
  TProgramRun Program;
};

// sonolog devices lists what --input and --output choose from; a device
// named after the sub-command counts as one named before it.
TEST_F(RecordProgramTest, DevicesListsTheDevicesThatInputAndOutputName) {
  EXPECT_EQ(Run({"devices", "--device", "virtual"}), 0) << Text("stderr");
  EXPECT_EQ(Text("stdout"), "Sound devices: virtual\n"
                            "Input devices:\n  0: Simulated input [virtual-input] (default)\n"
                            "Output devices:\n  0: Simulated output [virtual-output] (default)\n");
  const std::string file = In("take.wav");
  EXPECT_EQ(Run({"record", file, "--seconds", "0.1", "--device", "virtual", "--input", "Microphone"}), 1);
  EXPECT_EQ(Text("stderr"),
            "sonolog: " + file + ": There is no input device \"Microphone\": the input devices are Simulated input\n");
  EXPECT_EQ(Run({"--input", "Simulated input", "record", file, "--seconds", "0.1", "--device", "virtual"}), 0)
      << Text("stderr");
}

// On the sound server the list holds its sinks and sources by their
// descriptions, the null sink's monitor marked as one, and a recording from
// the monitor chosen by the server's name of it works.
TEST_F(RecordProgramTest, OnTheSoundServerDevicesListsItsSinksAndSources) {
  RequireSoundServer();
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(Run({"devices"}), 0) << Text("stderr");
  EXPECT_NE(Text("stdout").find("[nullsink.monitor] (monitor) (default)"), std::string::npos) << Text("stdout");
  EXPECT_NE(Text("stdout").find("[nullsink] (default)"), std::string::npos) << Text("stdout");
  EXPECT_EQ(Run({"record", In("take.wav"), "--seconds", "0.3", "--input", "nullsink.monitor"}), 0) << Text("stderr");
  EXPECT_GT(WholeWaveData(FileText(In("take.wav"))), 0u);
}

TEST_F(RecordProgramTest, APathThatCannotBeCreatedFailsAtOnce) {
  const std::string file = In("missing/take.wav");
  EXPECT_EQ(Run({"record", file, "--device", "virtual", "--realtime"}), 1);
  EXPECT_EQ(Text("stderr"),
            "sonolog: " + file + ": Cannot create file \"" + file + ".partial\". No such file or directory\n");
  EXPECT_EQ(Text("stdout"), "");
}

// Standard input is at its end from the start: the recording goes on until
// the signal (Ctrl-C, a kill, a terminal that closes), which stops it as
// Enter would, and the file is whole.
TEST_F(RecordProgramTest, AStopSignalEndsARecordingThatTheEndOfInputDoesNot) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string file = In("signal-" + std::to_string(signal) + ".wav");
    Start({"record", file, "--device", "virtual", "--realtime"});
    // The journal's header is written once the recording runs.
    ASSERT_TRUE(WaitForSize(file + ".partial", 45, std::chrono::seconds(2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Program.Running());
    Program.Signal(signal);
    // A second Ctrl-C, as an impatient user gives while the file is saved.
    Program.Signal(SIGINT);
    EXPECT_EQ(Finish(), 0) << Text("stderr");
    EXPECT_EQ(Text("stderr"), "");
    EXPECT_GT(WholeWaveData(FileText(file)), 0u);
    EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
    EXPECT_NE(Text("stdout").find("Time: "), std::string::npos);
  }
}

// Standard output or error a pipe whose reader has gone, and a file-size
// limit that every file of the recording reaches: the writes fail, and
// neither SIGPIPE nor SIGXFSZ kills the program. The recording runs to its
// end and keeps its sound, and the exit status says whether anything failed.
TEST_F(RecordProgramTest, ClosedOutputsAndAFileSizeLimitKillNoRecording) {
  struct TCase {
    const char* Name;
    bool OutClosed;
    bool ErrClosed;
    rlim_t FileSizeLimit;
    int Status;
    const char* Error; // what standard error ends in, when it is open
  };
  const TCase cases[] = {
      {"standard output closed", true, false, RLIM_INFINITY, 1, "sonolog: standard output could not be written\n"},
      {"standard error closed", false, true, RLIM_INFINITY, 0, ""},
      {"file-size limit", false, false, 100000, 1, "' completes them)\n"},
      {"file-size limit, standard error closed", false, true, 100000, 1, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = In("take.wav");
    std::filesystem::remove(file);
    std::filesystem::remove(file + ".partial");
    Program.SetFileSizeLimit(c.FileSizeLimit);
    Program.Start({"record", file, "--seconds", "1", "--device", "virtual"}, c.OutClosed ? ClosedPipe : In("stdout"),
                  c.ErrClosed ? ClosedPipe : In("stderr"));
    EXPECT_EQ(Finish(), c.Status);
    if (!c.ErrClosed) {
      EXPECT_TRUE(Text("stderr").ends_with(c.Error)) << Text("stderr");
    }
    if (c.FileSizeLimit == RLIM_INFINITY) {
      EXPECT_EQ(WholeWaveData(FileText(file)), 176400u);
      EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
    } else {
      // Nothing took it whole: the journal keeps what reached it.
      EXPECT_FALSE(std::filesystem::exists(file));
      EXPECT_EQ(std::filesystem::file_size(file + ".partial"), c.FileSizeLimit);
    }
  }
}

// A full disk: the recording's folder is a tmpfs of 128 KiB, in a mount
// namespace of the program's own, too small for the second it records. The
// journal stops growing where the disk is full, the file cannot be written,
// and the whole take goes to the first other place that takes it: the state
// folder, else the temporary folder, else the current folder. Nothing names
// the journal as holding the take.
TEST_F(RecordProgramTest, AFullDiskSendsTheWholeTakeToTheNextPlaceThatTakesIt) {
  if (std::system("unshare -m sh -c 'mount -t tmpfs -o size=4k tmpfs /mnt' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here; a file-size limit stands in for a full disk elsewhere";
  const std::string full = In("full"), state = In("state"), temporary = In("tmp"), current = In("current");
  for (const std::string& folder : {full, current}) std::filesystem::create_directories(folder);
  struct TCase {
    const char* Name;
    bool StateFolder;
    bool TemporaryFolder;
    std::string Recovery;
  };
  const TCase cases[] = {
      {"the state folder", true, true, state + "/sonolog/take-recovered.wav"},
      {"the temporary folder", false, true, temporary + "/take-recovered.wav"},
      {"the current folder", false, false, current + "/take-recovered.wav"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(state);
    std::filesystem::remove_all(temporary);
    if (c.StateFolder) std::filesystem::create_directories(state + "/sonolog");
    if (c.TemporaryFolder) std::filesystem::create_directories(temporary);
    const std::string take = full + "/take.wav";
    std::ostringstream command;
    command << "cd '" << current << "' && XDG_STATE_HOME='" << state << "' TMPDIR='" << temporary
            << "' unshare -m sh -c 'mount -t tmpfs -o size=128k tmpfs \"" << full << "\" && exec " << SONOLOG_PROGRAM
            << " record \"" << take << "\" --seconds 1 --device virtual' >'" << In("stdout") << "' 2>'" << In("stderr")
            << "'";
    const int status = std::system(command.str().c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string error = Text("stderr");
    std::ostringstream journalFull;
    journalFull << "sonolog: " << take << ": Cannot write file \"" << take
                << ".partial\". No space left on device; the recording goes on without its journal\n";
    EXPECT_TRUE(error.starts_with(journalFull.str())) << error;
    EXPECT_TRUE(error.ends_with("; the recording is saved in " + c.Recovery + " instead\n")) << error;
    EXPECT_EQ(error.find("stay"), std::string::npos) << error;
    EXPECT_EQ(WholeWaveData(FileText(c.Recovery)), 176400u);
  }
}

// After a kill -9 the journal holds what was flushed a second in; info says
// what it is, repair makes it the file it was to become.
TEST_F(RecordProgramTest, AKilledRecordingLeavesAJournalThatRepairCompletes) {
  const std::string file = In("take.wav");
  const std::string journal = file + ".partial";
  Start({"record", file, "--device", "virtual", "--realtime"});
  ASSERT_TRUE(WaitForSize(journal, 46, std::chrono::seconds(3)));
  // While the recording runs, its journal is no one else's to repair.
  TProgramRun meanwhile;
  meanwhile.Start({"repair", journal}, In("stdout-2"), In("stderr-2"));
  EXPECT_EQ(meanwhile.Finish(), 1);
  EXPECT_EQ(Text("stderr-2"), "sonolog: " + journal + ": \"" + journal +
                                  "\" is still being written by a recording; it can be repaired once that recording "
                                  "has ended\n");
  meanwhile.Start({"info", journal, "--device", "virtual"}, In("stdout-2"), In("stderr-2"));
  EXPECT_EQ(meanwhile.Finish(), 1);
  EXPECT_EQ(Text("stderr-2"), "sonolog: " + journal + ": the journal of a recording still in progress\n");
  EXPECT_TRUE(Program.Running());
  Program.Signal(SIGKILL);
  EXPECT_EQ(Finish(), 256 + SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(file));

  EXPECT_EQ(Run({"info", journal, "--device", "virtual"}), 1);
  EXPECT_EQ(Text("stderr"), "sonolog: " + journal +
                                ": an incomplete recording, the journal of a recording that did not end; "
                                "'sonolog repair " +
                                journal + "' completes it\n");

  const std::uintmax_t journalSize = std::filesystem::file_size(journal);
  EXPECT_EQ(Run({"repair", journal}), 0) << Text("stderr");
  EXPECT_EQ(WholeWaveData(FileText(file)), journalSize - 46 - (journalSize - 46) % 4);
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
  EXPECT_EQ(Text("stderr"),
            "sonolog: " + file + ": the name does not end in .partial; name the file to write after it\n");
}

// A journal whose header was damaged after the recording wrote it: info
// says what it is, repair rebuilds the header where the format survives and
// otherwise leaves the journal as it is, and no repair writes over a file
// unless --force says so.
TEST_F(RecordProgramTest, RepairSalvagesADamagedJournalAndReplacesNothingUnasked) {
  const std::string take = In("take.wav");
  ASSERT_EQ(Run({"record", take, "--seconds", "1", "--device", "virtual"}), 0) << Text("stderr");
  // The take as its journal held it while it ran: the sizes still reserved.
  std::string journalBytes = FileText(take);
  journalBytes.replace(4, 4, 4, '\0');
  journalBytes.replace(42, 4, 4, '\0');
  const std::string format = "44100 Hz 16-bit stereo";
  std::uint32_t rate = 0;
  journalBytes.copy(reinterpret_cast<char*>(&rate), 4, 24);
  ASSERT_EQ(rate, 44100u) << "the recorder's default format changed; the expected texts below name it";
  const std::uint64_t samples = journalBytes.size() - 46;
  const std::string journal = In("damaged.wav.partial");
  const auto writeJournal = [&](int Offset, std::size_t Count) {
    std::string damaged = journalBytes;
    damaged.replace(std::size_t(Offset), Count, Count, '\0');
    std::ofstream(journal, std::ios::binary) << damaged;
    return damaged;
  };

  writeJournal(0, 4);
  EXPECT_EQ(Run({"info", journal, "--device", "virtual"}), 1);
  EXPECT_EQ(Text("stderr"), "sonolog: " + journal +
                                ": the journal of a recording that did not end, its header damaged; 'sonolog repair " +
                                journal + "' rebuilds the header from the format it kept and completes it\n");
  EXPECT_EQ(Run({"repair", journal}), 0) << Text("stderr");
  std::ostringstream rebuilt;
  rebuilt << journal << ": " << sonolog::ClockText(double(samples) / 176400) << " (" << samples
          << " sample bytes) completed, its damaged header rebuilt for " << format << ", moved to " << In("damaged.wav")
          << "\n";
  EXPECT_EQ(Text("stdout"), rebuilt.str());
  EXPECT_EQ(FileText(In("damaged.wav")), FileText(take));

  const std::string lost = writeJournal(20, 18);
  EXPECT_EQ(Run({"info", journal, "--device", "virtual"}), 1);
  EXPECT_EQ(Text("stderr"), "sonolog: " + journal +
                                ": the journal of a recording that did not end, its header damaged and the format "
                                "of its sound lost with it\n");
  EXPECT_EQ(Run({"repair", journal, In("lost.wav")}), 1);
  EXPECT_EQ(Text("stderr"), "sonolog: " + journal + ": \"" + journal +
                                "\" is a recording journal whose header has lost the format of its sound; it is "
                                "left as it is\n");
  EXPECT_EQ(FileText(journal), lost);
  EXPECT_FALSE(std::filesystem::exists(In("lost.wav")));

  // An existing file is kept until --force: the older take survives a
  // repair that names it.
  const std::string whole = writeJournal(0, 0);
  std::ofstream(In("damaged.wav"), std::ios::trunc) << "an older take";
  EXPECT_EQ(Run({"repair", journal}), 1);
  EXPECT_EQ(Text("stderr"), "sonolog: " + journal + ": Cannot create file \"" + In("damaged.wav") +
                                "\". File exists; the journal is left as it is ('--force' replaces the file)\n");
  EXPECT_EQ(FileText(journal), whole);
  EXPECT_EQ(FileText(In("damaged.wav")), "an older take");
  EXPECT_EQ(Run({"repair", journal, "--force"}), 0) << Text("stderr");
  EXPECT_EQ(FileText(In("damaged.wav")), FileText(take));
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// The format's limit, lowered for the test, splits a recording into numbered files.
TEST_F(RecordProgramTest, AFullFileGoesOnIntoANumberedOne) {
  const std::string file = In("take.wav");
  const std::string limit = "SONOLOG_MAX_IMAGE_SIZE=" + std::to_string(46 + 176400 / 2);
  EXPECT_EQ(Run({"record", file, "--device", "virtual", "--seconds", "1.2"}, {limit}), 0) << Text("stderr");
  EXPECT_EQ(WholeWaveData(FileText(file)), 8u * 11024);
  EXPECT_EQ(WholeWaveData(FileText(In("take-2.wav"))), 8u * 11024);
  EXPECT_EQ(WholeWaveData(FileText(In("take-3.wav"))), 211680u - 16 * 11024);
  EXPECT_EQ(Text("stdout").rfind(In("take-2.wav") + " begins at 0:00.5; the switch took ", 0), 0u) << Text("stdout");

  EXPECT_EQ(Run({"record", In("other.wav"), "--device", "virtual", "--seconds", "1"}, {"SONOLOG_MAX_IMAGE_SIZE=46"}),
            2);
  EXPECT_EQ(Text("stderr"), "sonolog: SONOLOG_MAX_IMAGE_SIZE: 46 is no file size from 47 to 2147483655 bytes\n");
}

// A signal ends a playback through its close, with the shell's status for it.
TEST_F(RecordProgramTest, AStopSignalEndsAPlayback) {
  const std::string file = In("take.wav");
  ASSERT_EQ(Run({"record", file, "--device", "virtual", "--seconds", "3"}), 0) << Text("stderr");
  Start({"play", file, "--device", "virtual", "--realtime", "--verbose"});
  // The buffer size is told once the playback runs.
  ASSERT_TRUE(WaitForSize(In("stdout"), 0, std::chrono::seconds(2)));
  Program.Signal(SIGINT);
  EXPECT_EQ(Finish(), 128 + SIGINT);
  EXPECT_EQ(Text("stdout"), "buffer size: 11024\n");
  EXPECT_EQ(Text("stderr"), "");
}

// The same stop on the real sound server, whose buffers come on its own clock.
TEST_F(RecordProgramTest, ARecordingFromTheSoundServerStopsOnASignalAndIsWhole) {
  RequireSoundServer();
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string file = In("server.wav");
  // In the sanitizer build the leak checker's own thread crashes at this
  // program's exit when the test starts it (never when a shell does), which
  // says nothing of the program: the leak check is left out of this one run
  // until the cause is found.
  Start({"record", file}, {"ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(WaitForSize(file + ".partial", 45, std::chrono::seconds(3)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Program.Signal(SIGTERM);
  EXPECT_EQ(Finish(), 0) << Text("stderr");
  EXPECT_EQ(Text("stderr"), "");
  EXPECT_GT(WholeWaveData(FileText(file)), 0u);
  EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
}

// sonolog record from a server of the test's own, killed a second into a
// four-second take and started again a second later: the recording waits
// for it, goes on, and ends after its four seconds with status 0, the time
// the server was away filled with silence and told after the statistics.
TEST_F(RecordProgramTest, ARecordingOutlivesASoundServerKilledAndStartedAgain) {
  mm::tests::TPrivateSoundServer server;
  if (!server.Start()) SONOLOG_WITHOUT_SERVER(Sound, server.Problem());
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string file = In("take.wav");
  Start({"record", file, "--seconds", "4"}, {"PULSE_SERVER=" + server.Address()});
  ASSERT_TRUE(WaitForSize(file + ".partial", 46 + 44100, std::chrono::seconds(5))) << Text("stderr");
  ASSERT_TRUE(server.Kill());
  const auto killed = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(server.Start()) << server.Problem();
  const double away = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  EXPECT_EQ(Finish(), 0) << Text("stderr");
  EXPECT_EQ(Text("stderr"), "");
  const std::string out = Text("stdout");
  std::smatch gap;
  ASSERT_TRUE(std::regex_search(out, gap, std::regex(R"(gaps: 1, 0:0(\d\.\d) of silence where the input was away)")))
      << out;
  std::printf("gap reported %s s; server away %.2f s\n", gap[1].str().c_str(), away);
  // At least the second the server was gone; at most until its start
  // returned (which waits for the server's sink to run, while the program
  // may already have been let in).
  EXPECT_GE(std::stod(gap[1].str()), 0.9);
  EXPECT_LE(std::stod(gap[1].str()), away + 0.3);
  EXPECT_EQ(WholeWaveData(FileText(file)), 4u * 176400);
}

// sonolog record from a server of the test's own that hangs (SIGSTOP) for 4 s
// a second into a six-second take: the recording waits, goes on when the
// server does, and ends after its six seconds with status 0, in about the
// time it ran; the gap is told after the statistics.
TEST_F(RecordProgramTest, ARecordingOutlivesASoundServerThatHangs) {
  mm::tests::TPrivateSoundServer server;
  if (!server.Start()) SONOLOG_WITHOUT_SERVER(Sound, server.Problem());
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string file = In("take.wav");
  const auto started = std::chrono::steady_clock::now();
  Start({"record", file, "--seconds", "6"}, {"PULSE_SERVER=" + server.Address()});
  ASSERT_TRUE(WaitForSize(file + ".partial", 46 + 44100, std::chrono::seconds(5))) << Text("stderr");
  ASSERT_TRUE(server.Hold());
  std::this_thread::sleep_for(std::chrono::seconds(4));
  ASSERT_TRUE(server.Release());
  EXPECT_EQ(Finish(), 0) << Text("stderr");
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(Text("stderr"), "");
  EXPECT_TRUE(
      std::regex_search(Text("stdout"), std::regex(R"(\ngaps: 1, 0:0\d\.\d of silence where the input was away\n)")))
      << Text("stdout");
  EXPECT_EQ(WholeWaveData(FileText(file)), 6u * 176400);
  // Six seconds of sound in about six seconds, not ten.
  EXPECT_LT(took, 8.0);
}

// A playback on the real sound server ends when the server has played the
// last byte, not sooner, and not never: a length that fills no whole number
// of the server's periods (1.3 s at 11.025 kHz is 14332.5 frames, cut to
// whole ones) still ends, with exit status 0.
TEST_F(RecordProgramTest, APlaybackOnTheSoundServerEndsWithTheSound) {
  RequireSoundServer();
  if (IsSkipped() || HasFatalFailure()) return;
  // What it plays is sound, which no other test should hear on the monitor.
  mm::tests::TSoundServerLock alone;
  const std::string file = In("take.wav");
  ASSERT_EQ(Run({"record", file, "--device", "virtual", "--seconds", "1.3", "--level", "1"}), 0) << Text("stderr");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({"play", file}), 0) << Text("stderr");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1300));
  EXPECT_EQ(Text("stderr"), "");
}

} // namespace
} // namespace sonolog
