// "sonolog db record" and "sonolog db recover" as the real executable, in a
// process of its own: exit statuses and error texts, a stop signal, a lock
// held by another program, a kill -9. The program keeps its journals in the
// state folder that XDG_STATE_HOME names, a private one for each test.
//
// These run the simulated devices in real time (--realtime) where a signal or
// a kill must find a recording still running.

#include "LiveDisplay.h"

#include "platform/db/tests/TempDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

class DbProgramTest : public ::testing::Test {
protected:
  DbProgramTest() {
    State = Db.File("state");
    EXPECT_EQ(Run({"db", "init", Db.Path()}), 0) << Text("stderr");
  }
  ~DbProgramTest() override {
    if (Child > 0) {
      kill(Child, SIGKILL);
      waitpid(Child, nullptr, 0);
    }
  }

  void Start(std::vector<std::string> Arguments) {
    Child = Spawn(std::move(Arguments), "stdout", "stderr");
    ASSERT_GE(Child, 0);
  }

  // Starts the program with its output in the files Out and Err of the folder.
  pid_t Spawn(std::vector<std::string> Arguments, const std::string& Out, const std::string& Err) const {
    Arguments.insert(Arguments.begin(), SONOLOG_PROGRAM);
    const std::string out = Db.File(Out), err = Db.File(Err), state = State;
    const pid_t child = fork();
    if (child == 0) {
      std::vector<char*> argv;
      for (std::string& argument : Arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      setenv("XDG_STATE_HOME", state.c_str(), 1);
      const int input = open("/dev/null", O_RDONLY);
      const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(input, 0), dup2(output, 1), dup2(errors, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return child;
  }

  // The exit status (128 + the signal that ended it), or -1 when it did not
  // end within Limit (it is then killed).
  int Finish(std::chrono::milliseconds Limit = std::chrono::seconds(10)) {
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int Run(std::vector<std::string> Arguments) {
    Start(std::move(Arguments));
    return Finish();
  }

  std::string Text(const std::string& Name) const {
    std::ifstream file(Db.File(Name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  static std::string Bytes(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // The files in the program's state folder whose names end in Ending.
  std::vector<std::string> StateFiles(const std::string& Ending) const {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(State + "/sonolog", error))
      if (entry.path().string().ends_with(Ending)) files.push_back(entry.path().string());
    return files;
  }

  // Waits, at most Limit, until a journal in the state folder holds more than Bytes bytes.
  std::string WaitForJournal(std::uintmax_t Bytes, std::chrono::milliseconds Limit) {
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& journal : StateFiles(".partial")) {
        std::error_code error;
        if (std::filesystem::file_size(journal, error) > Bytes && !error) return journal;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }

  // The data size of a whole recorder's WAV image, after checking both sizes.
  static std::uint32_t WholeWaveData(const std::string& Image) {
    EXPECT_GE(Image.size(), 46u);
    if (Image.size() < 46) return 0;
    std::uint32_t riff = 0, data = 0;
    std::memcpy(&riff, Image.data() + 4, 4);
    std::memcpy(&data, Image.data() + 42, 4);
    EXPECT_EQ(riff, Image.size() - 8);
    EXPECT_EQ(data, Image.size() - 46);
    EXPECT_EQ(data % 4, 0u);
    return data;
  }

  db::testing::TTempDatabase Db;
  std::string State;
  pid_t Child = -1;
};

// Another program holds the database locked past the busy timeout asked for:
// the recording lands in the recovery file that the error names.
TEST_F(DbProgramTest, ALockedDatabaseSendsTheRecordingToTheRecoveryFileItNames) {
  Db.Exec("BEGIN IMMEDIATE");
  EXPECT_EQ(Run({"db", "record", Db.Path(), "--id", "new", "--seconds", "0.5", "--device", "virtual",
                 "--busy-timeout", "100"}),
            1);
  Db.Exec("COMMIT");
  const std::string recovery = State + "/sonolog/sounds.db-sounds-new-recovered.wav";
  EXPECT_EQ(Text("stderr"), "sonolog: " + Db.Path() + ": Database \"" + Db.Path() +
                                "\" is locked: another connection kept it for more than 100 ms; the recording is "
                                "saved in " + recovery + " instead\n");
  EXPECT_EQ(Text("stdout"), "");
  EXPECT_EQ(WholeWaveData(Bytes(recovery)), 176400u / 2);
  EXPECT_EQ(Db.Get("sounds", "sound", 1), "<none>");
  EXPECT_EQ(StateFiles(".partial"), std::vector<std::string>{});
}

// Four recordings into new records of one database at once, each in a
// process of its own: all land, each in a record of its own.
TEST_F(DbProgramTest, FourRecordingsAtOnceAllLand) {
  std::vector<pid_t> children;
  for (int n = 0; n < 4; ++n)
    children.push_back(Spawn({"db", "record", Db.Path(), "--id", "new", "--seconds", "1", "--device", "virtual",
                              "--realtime"},
                             "stdout" + std::to_string(n), "stderr" + std::to_string(n)));
  std::vector<std::string> saved;
  for (int n = 0; n < 4; ++n) {
    int status = 0;
    ASSERT_EQ(waitpid(children[static_cast<std::size_t>(n)], &status, 0), children[static_cast<std::size_t>(n)]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Text("stderr" + std::to_string(n));
    const std::string out = Text("stdout" + std::to_string(n));
    saved.push_back(out.substr(0, out.find('\n')));
  }
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, (std::vector<std::string>{"record 1 saved", "record 2 saved", "record 3 saved", "record 4 saved"}));
  // In real time the device delivers on while the stop takes effect.
  for (int record = 1; record <= 4; ++record) {
    const std::uint32_t data = WholeWaveData(Db.Get("sounds", "sound", record));
    EXPECT_GE(data, 176400u);
    EXPECT_LT(data, 2 * 176400u);
  }
  EXPECT_EQ(StateFiles(".partial"), std::vector<std::string>{});
}

// A stop signal ends the recording as the end of --seconds would, and the
// sound is posted before the program ends; the journal goes with the post.
TEST_F(DbProgramTest, AStopSignalPostsTheSoundRecordedSoFar) {
  std::int64_t record = 0;
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    ++record;
    Start({"db", "record", Db.Path(), "--id", "new", "--seconds", "60", "--device", "virtual", "--realtime"});
    // The journal's first flush after a second of sound.
    ASSERT_NE(WaitForJournal(46 + 1000, std::chrono::seconds(5)), "") << Text("stderr");
    kill(Child, signal);
    EXPECT_EQ(Finish(), 0) << Text("stderr");
    EXPECT_EQ(Text("stderr"), "");
    EXPECT_EQ(Text("stdout").substr(0, 15), "record " + std::to_string(record) + " saved\n");
    const std::uint32_t data = WholeWaveData(Db.Get("sounds", "sound", record));
    EXPECT_GE(data, 176400u);
    EXPECT_LT(data, 176400u * 30);
    EXPECT_EQ(StateFiles(".partial"), std::vector<std::string>{});
    EXPECT_EQ(StateFiles(".target"), std::vector<std::string>{});
  }
}

// A kill -9 leaves the journal of what was flushed; recover posts it into the
// record the recording was made for, and says so.
TEST_F(DbProgramTest, AKilledRecordingLeavesAJournalThatRecoverPosts) {
  Db.Exec("INSERT INTO sounds(name) VALUES ('take')");
  Start({"db", "record", Db.Path(), "--id", "1", "--seconds", "60", "--device", "virtual", "--realtime"});
  const std::string journal = WaitForJournal(46 + 1000, std::chrono::seconds(5));
  ASSERT_NE(journal, "") << Text("stderr");
  kill(Child, SIGKILL);
  EXPECT_EQ(Finish(), 128 + SIGKILL);
  EXPECT_EQ(Db.Get("sounds", "sound", 1), "<null>");
  const std::uintmax_t samples = (std::filesystem::file_size(journal) - 46) / 4 * 4;
  ASSERT_GT(samples, 0u);

  EXPECT_EQ(Run({"db", "recover", Db.Path()}), 0) << Text("stderr");
  EXPECT_EQ(Text("stderr"), "");
  EXPECT_EQ(Text("stdout"), journal + ": " + sonolog::ClockText(double(samples) / 176400) + " recorded into record 1\n");
  EXPECT_EQ(WholeWaveData(Db.Get("sounds", "sound", 1)), samples);
  EXPECT_EQ(StateFiles(".partial"), std::vector<std::string>{});
  EXPECT_EQ(StateFiles(".target"), std::vector<std::string>{});

  EXPECT_EQ(Run({"db", "recover", Db.Path()}), 0);
  EXPECT_EQ(Text("stdout"), "no unfinished recordings of " + Db.Path() + "\n");
}

} // namespace
