// "sonolog db record" and "sonolog db recover" as the real executable, in a
// process of its own: exit statuses and error texts, a stop signal, a lock
// held by another program, a kill -9. The program keeps its journals in the
// state folder that XDG_STATE_HOME names, a private one for each test.
//
// These run the simulated devices in real time (--realtime) where a signal or
// a kill must find a recording still running.

#include "LiveDisplay.h"
#include "ProgramRun.h"

#include "sonolog/platform/db/tests/TempDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sonolog {
namespace {

using namespace testing;

// An SQL identifier in double quotes.
std::string Quoted(const std::string& Name) {
  std::string quoted = "\"";
  for (const char c : Name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

class DbProgramTest : public ::testing::Test {
protected:
  DbProgramTest() {
    State = Db.File("state");
    EXPECT_EQ(Run({"db", "init", Db.Path()}), 0) << Text("stderr");
  }

  void Start(std::vector<std::string> Arguments) {
    Program.Start(std::move(Arguments), Db.File("stdout"), Db.File("stderr"), {"XDG_STATE_HOME=" + State});
  }
  int Finish() { return Program.Finish(); }
  int Run(std::vector<std::string> Arguments) {
    Start(std::move(Arguments));
    return Finish();
  }
  std::string Text(const std::string& Name) const { return FileText(Db.File(Name)); }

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

  db::testing::TTempDatabase Db;
  std::string State;
  TProgramRun Program;
};

// On the simulated devices a recording and a playback run by the devices'
// clock, as "sonolog record" does: five seconds of sound, exactly, end well
// before five seconds could pass in real time.
TEST_F(DbProgramTest, OnTheSimulatedDevicesRecordAndPlayRunByTheDevicesClock) {
  Start({"db", "record", Db.Path(), "--id", "new", "--seconds", "5", "--device", "virtual"});
  ASSERT_EQ(Program.Finish(std::chrono::seconds(4)), 0) << Text("stderr");
  EXPECT_EQ(WholeWaveData(Db.Get("sounds", "sound", 1)), 5 * 176400u);
  Start({"db", "play", Db.Path(), "--id", "1", "--device", "virtual"});
  EXPECT_EQ(Program.Finish(std::chrono::seconds(4)), 0) << Text("stderr");
  EXPECT_EQ(Text("stderr"), "");
}

// A stop signal ends a playback through its close, with the shell's status
// for it, as it ends "sonolog play".
TEST_F(DbProgramTest, AStopSignalEndsAPlayback) {
  ASSERT_EQ(Run({"db", "record", Db.Path(), "--id", "new", "--seconds", "30", "--device", "virtual"}), 0)
      << Text("stderr");
  Start({"db", "play", Db.Path(), "--id", "1", "--device", "virtual", "--realtime"});
  ASSERT_TRUE(Program.WaitUntilCatching(SIGINT, std::chrono::seconds(5)));
  Program.Signal(SIGINT);
  EXPECT_EQ(Finish(), 128 + SIGINT);
  EXPECT_EQ(Text("stderr"), "");
}

// Another program holds the database locked past the busy timeout asked for:
// the recording lands in the recovery file that the error names.
TEST_F(DbProgramTest, ALockedDatabaseSendsTheRecordingToTheRecoveryFileItNames) {
  Db.Exec("BEGIN IMMEDIATE");
  EXPECT_EQ(Run({"db", "record", Db.Path(), "--id", "new", "--seconds", "0.5", "--device", "virtual", "--busy-timeout",
                 "100"}),
            1);
  Db.Exec("COMMIT");
  const std::string recovery = State + "/sonolog/sounds.db-sounds-new-recovered.wav";
  EXPECT_EQ(Text("stderr"), "sonolog: " + Db.Path() + ": Database \"" + Db.Path() +
                                "\" is locked: another connection kept it for more than 100 ms; the recording is "
                                "saved in " +
                                recovery + " instead ('sonolog db recover " + Db.Path() + "' posts it)\n");
  EXPECT_EQ(Text("stdout"), "");
  const std::string take = FileText(recovery);
  EXPECT_EQ(WholeWaveData(take), 176400u / 2);
  EXPECT_EQ(Db.Get("sounds", "sound", 1), "<none>");
  EXPECT_EQ(StateFiles(".partial"), std::vector<std::string>{});

  EXPECT_EQ(Run({"db", "recover", Db.Path()}), 0) << Text("stderr");
  EXPECT_EQ(Text("stdout"), recovery + ": 0:00.5 recorded into new record 1\n");
  EXPECT_TRUE(Db.Get("sounds", "sound", 1) == take);
  EXPECT_FALSE(std::filesystem::exists(recovery));
}

// Four recordings into new records of one database at once, each in a
// process of its own: all land, each in a record of its own.
TEST_F(DbProgramTest, FourRecordingsAtOnceAllLand) {
  std::array<TProgramRun, 4> runs;
  for (std::size_t n = 0; n < runs.size(); ++n)
    runs[n].Start({"db", "record", Db.Path(), "--id", "new", "--seconds", "1", "--device", "virtual", "--realtime"},
                  Db.File("stdout" + std::to_string(n)), Db.File("stderr" + std::to_string(n)),
                  {"XDG_STATE_HOME=" + State});
  std::vector<std::string> saved;
  for (std::size_t n = 0; n < runs.size(); ++n) {
    EXPECT_EQ(runs[n].Finish(std::chrono::seconds(30)), 0) << Text("stderr" + std::to_string(n));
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
    Program.Signal(signal);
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
// The database file removed (with its -wal and -shm), replaced or truncated
// while a recording runs into it: the post cannot reach it, and the whole
// take goes to a recovery file that the error names; nothing says it was saved.
TEST_F(DbProgramTest, ADatabaseThatVanishesSendsTheTakeToARecoveryFile) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Meanwhile;
    std::string Error;
  };
  const TCase cases[] = {
      {"removed",
       [](const std::string& Path) {
         for (const char* ending : {"", "-wal", "-shm"}) std::filesystem::remove(Path + ending);
       },
       " was removed or replaced while it was open"},
      {"replaced",
       [](const std::string& Path) {
         std::filesystem::copy_file(Path, Path + ".copy");
         std::filesystem::rename(Path + ".copy", Path);
       },
       " was removed or replaced while it was open"},
      {"truncated", [](const std::string& Path) { std::filesystem::resize_file(Path, 0); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    db::testing::TTempDatabase vanishing("takes.db");
    const std::string& database = vanishing.Path();
    vanishing.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
    Start({"db", "record", database, "--id", "new", "--seconds", "2", "--device", "virtual", "--realtime"});
    ASSERT_NE(WaitForJournal(46 + 1000, std::chrono::seconds(5)), "") << Text("stderr");
    c.Meanwhile(database);
    EXPECT_EQ(Finish(), 1);
    const std::string recovery = State + "/sonolog/takes.db-sounds-new-recovered.wav";
    const std::string error = Text("stderr");
    EXPECT_TRUE(error.starts_with("sonolog: " + database + ": ")) << error;
    if (!c.Error.empty()) {
      EXPECT_NE(error.find("Database \"" + database + "\"" + c.Error), std::string::npos) << error;
    }
    std::ostringstream ending;
    ending << "; the recording is saved in " << recovery << " instead ('sonolog db recover " << database
           << "' posts it)\n";
    EXPECT_TRUE(error.ends_with(ending.str())) << error;
    EXPECT_EQ(Text("stdout").find("saved"), std::string::npos) << Text("stdout");
    EXPECT_EQ(WholeWaveData(FileText(recovery)), 2u * 176400);
    EXPECT_EQ(StateFiles(".partial"), std::vector<std::string>{});
    std::filesystem::remove(recovery);
    std::filesystem::remove(recovery + ".target");
  }
}

// A recording killed at once leaves its journal; recover posts it, and only
// into the database and table recorded, whatever bytes their names hold.
TEST_F(DbProgramTest, AKilledRecordingLeavesAJournalThatRecoverPosts) {
  const std::pair<const char*, const char*> cases[] = {
      {"sounds.db", "sounds"},
      {"two\nlines\\x41.db", "odd\ntable=\\"},
  };
  for (const auto& [name, table] : cases) {
    SCOPED_TRACE(name);
    db::testing::TTempDatabase odd(name);
    const std::string& database = odd.Path();
    odd.Exec("CREATE TABLE " + Quoted(table) + "(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
    odd.Exec("INSERT INTO " + Quoted(table) + "(name) VALUES ('take')");
    Start({"db", "record", database, "--table", table, "--id", "1", "--seconds", "60", "--device", "virtual",
           "--realtime"});
    const std::string journal = WaitForJournal(46 + 1000, std::chrono::seconds(5));
    ASSERT_NE(journal, "") << Text("stderr");
    Program.Signal(SIGKILL);
    EXPECT_EQ(Finish(), 256 + SIGKILL);
    EXPECT_EQ(odd.Get(table, "sound", 1), "<null>");
    const std::uintmax_t samples = (std::filesystem::file_size(journal) - 46) / 4 * 4;
    ASSERT_GT(samples, 0u);

    // Another database with a table of that name is not it.
    Db.Exec("CREATE TABLE IF NOT EXISTS " + Quoted(table) + "(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
    EXPECT_EQ(Run({"db", "recover", Db.Path()}), 0) << Text("stderr");
    EXPECT_EQ(Text("stdout"), "no unfinished recordings of " + Db.Path() + "\n");
    EXPECT_EQ(Db.Get(table, "sound", 1), "<none>");

    EXPECT_EQ(Run({"db", "recover", database}), 0) << Text("stderr");
    EXPECT_EQ(Text("stderr"), "");
    EXPECT_EQ(Text("stdout"),
              journal + ": " + sonolog::ClockText(double(samples) / 176400) + " recorded into record 1\n");
    EXPECT_EQ(WholeWaveData(odd.Get(table, "sound", 1)), samples);
    EXPECT_EQ(StateFiles(".partial"), std::vector<std::string>{});
    EXPECT_EQ(StateFiles(".target"), std::vector<std::string>{});

    EXPECT_EQ(Run({"db", "recover", database}), 0);
    EXPECT_EQ(Text("stdout"), "no unfinished recordings of " + database + "\n");
  }
}

} // namespace
} // namespace sonolog
