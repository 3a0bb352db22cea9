// The db sub-commands on real SQLite files, with the simulated devices
// stepped instead of running in real time.

#include "Commands.h"
#include "DatabaseProviders.h"
#include "TestHelpers.h"
#include "sonolog/dbrecorder/DbJournal.h"
#include "sonolog/recorder/SoundEngine.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/db/tests/TempDatabase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace sonolog {
namespace {

using namespace sonolog::testing;
using sonolog::dbrecorder::BlobDigest;
using sonolog::dbrecorder::JournalPathIn;
using sonolog::dbrecorder::SideText;
using sonolog::dbrecorder::TJournalTarget;

class DbCommandTest : public ::testing::Test {
protected:
  int Run(TDbRequest Request) {
    Out.str("");
    Err.str("");
    Request.Database = Db.Path();
    Request.StateFolder = State();
    return RunDb(Devices, Request, Out, Err, Live);
  }
  std::string State() const { return Db.File("state"); }
  // The names in the state folder, sorted.
  std::vector<std::string> StateFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(State(), error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // "sonolog: DB: " for this database.
  std::string Prefix() const { return "sonolog: " + Db.Path() + ": "; }
  // Runs Action once the input reaches Position.
  void At(std::uint64_t Position, std::function<void()> Action) {
    AtInputPosition(*Devices.Simulated(), Position, std::move(Action));
  }
  std::string File(const std::string& Name, const std::string& Bytes) {
    std::ofstream(Db.File(Name), std::ios::binary) << Bytes;
    return Db.File(Name);
  }

  db::testing::TTempDatabase Db;
  TSoundDevices Devices{VirtualDevice};
  // Whether the live display is drawn on Out.
  bool Live = false;
  std::ostringstream Out, Err;
};

TEST_F(DbCommandTest, ASoundGoesInComesOutAndIsListed) {
  ASSERT_EQ(Run({.Action = TDbAction::Init}), 0) << Err.str();
  ASSERT_EQ(Run({.Action = TDbAction::List}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "");

  const std::string sound = LevelFiveImage(176400, 'x');
  ASSERT_EQ(Run({.Action = TDbAction::Load, .Id = NewRecordId, .File = File("in.wav", sound)}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "record 1 saved\nLength: 172 KB\nTime: 1.00 sec\n44.10 kHz, 2 Channel, 16-bit\n"
                       "   [format Not compressed]\nplayable: yes\n");
  EXPECT_EQ(Db.Get("sounds", "sound", 1), sound);

  ASSERT_EQ(Run({.Action = TDbAction::Record, .Id = NewRecordId, .Seconds = 0.25}), 0) << Err.str();
  EXPECT_EQ(Out.str().substr(0, 31), "record 2 saved\nLength: 43 KB\nTi");
  EXPECT_EQ(StateFiles(), std::vector<std::string>{}) << "the journal outlived the post";
  ASSERT_EQ(Run({.Action = TDbAction::Load, .Id = "2", .File = File("text.wav", std::string(20, 't'))}), 1);
  EXPECT_EQ(Err.str(), Prefix() + "Not a Valid Wave File\n");
  Db.Exec("UPDATE sounds SET name = 'second' WHERE id = 2");

  ASSERT_EQ(Run({.Action = TDbAction::List}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "1\t\t176446 bytes\tLength: 172 KB\n2\tsecond\t44146 bytes\tLength: 43 KB\n");

  ASSERT_EQ(Run({.Action = TDbAction::Save, .Id = "1", .File = Db.File("out.wav")}), 0) << Err.str();
  EXPECT_EQ(FileText(Db.File("out.wav")), sound);
  ASSERT_EQ(Run({.Action = TDbAction::Info, .Id = "2"}), 0) << Err.str();
  EXPECT_EQ(Out.str().substr(0, 14), "Length: 43 KB\n");

  Devices.Simulated()->ClearPlayed();
  ASSERT_EQ(Run({.Action = TDbAction::Play, .Id = "1"}), 0) << Err.str();
  EXPECT_EQ(Devices.Simulated()->Played().size(), 176400u);
}

// The live display of "sonolog record" and "sonolog play": the meter and a
// status line under it, redrawn in place.
TEST_F(DbCommandTest, RecordAndPlayDrawTheLiveDisplay) {
  Run({.Action = TDbAction::Init});
  Live = true;
  ASSERT_EQ(Run({.Action = TDbAction::Record, .Id = NewRecordId, .Seconds = 1}), 0) << Err.str();
  // The first drawing comes before any sound; the simulated input's signal
  // then lifts the level.
  EXPECT_NE(Out.str().find("\x1b[2Krecording 0:00.0   peak -inf dBFS   clips 0\n"), std::string::npos) << Out.str();
  EXPECT_NE(Out.str().find("\nrecord 1 saved\nLength: 172 KB\n"), std::string::npos) << Out.str();
  EXPECT_EQ(WholeWaveData(Db.Get("sounds", "sound", 1)), 176400u);

  Devices.Simulated()->ClearPlayed();
  ASSERT_EQ(Run({.Action = TDbAction::Play, .Id = "1"}), 0) << Err.str();
  EXPECT_NE(Out.str().find("\x1b[2Kplaying 0:00.0 / 0:01.0   space pauses   peak "), std::string::npos) << Out.str();
  EXPECT_EQ(Devices.Simulated()->Played().size(), 176400u);
  EXPECT_EQ(Err.str(), "");
}

// A playback whose device is lost ends at once with the device's message and
// how far it went, as play says it of a file.
TEST_F(DbCommandTest, PlayEndsAtOnceOnALostServerAndFails) {
  Run({.Action = TDbAction::Init});
  ASSERT_EQ(Run({.Action = TDbAction::Record, .Id = NewRecordId, .Seconds = 1}), 0) << Err.str();
  Devices.Simulated()->ClearPlayed();
  Devices.Simulated()->InjectFault(mm::TWaveCall::waveOutWrite, recorder::BufferCount + 1, mm::WAVERR_DEVICELOST);
  EXPECT_EQ(Run({.Action = TDbAction::Play, .Id = "1"}), 1);
  EXPECT_EQ(Err.str(), Prefix() + "The sound server was lost: the device was closed. What was recorded or played so "
                                  "far is kept. Stopped after 0:00.1 of 0:01.0.\n");
  EXPECT_EQ(Devices.Simulated()->Played().size(), 11024u);
}

TEST_F(DbCommandTest, ABlobThatIsNoSoundIsListedWithTheReason) {
  Run({.Action = TDbAction::Init});
  Db.Exec("INSERT INTO sounds(name, sound) VALUES ('bad', x'00112233445566778899aabbccddeeff00'), ('none', NULL)");
  ASSERT_EQ(Run({.Action = TDbAction::List}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "1\tbad\t17 bytes\tNot a Valid Wave File\n2\tnone\t0 bytes\tNo Sound bytes available\n");
}

TEST_F(DbCommandTest, ErrorsNameWhatIsWrong) {
  Run({.Action = TDbAction::Init});
  Db.Exec("INSERT INTO sounds(name) VALUES ('one')");
  struct TCase {
    const char* Name;
    TDbRequest Request;
    int Status;
    const char* Message;
  };
  const TCase cases[] = {
      {"missing table", {.Action = TDbAction::List, .Table = "nope"}, 1, "Table 'nope' not found"},
      {"missing field", {.Action = TDbAction::Info, .Field = "nope", .Id = "1"}, 1, "Field 'nope' not found"},
      {"not a blob", {.Action = TDbAction::Info, .Field = "name", .Id = "1"}, 1, "Datafield type is not a Blob."},
      {"unknown record", {.Action = TDbAction::Info, .Id = "9"}, 1, "Record 9 not found in table 'sounds'"},
      {"recording into a lost record",
       {.Action = TDbAction::Record, .Id = "9"},
       1,
       "Record 9 not found in table 'sounds'"},
      {"no id", {.Action = TDbAction::Record}, 2, "db record needs --id ROWID or --id new"},
      {"saving nothing",
       {.Action = TDbAction::Save, .Id = "new", .File = "x.wav"},
       2,
       "db save needs the id of a stored record"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Run(c.Request), c.Status);
    EXPECT_EQ(Err.str(), Prefix() + c.Message + "\n");
  }
  EXPECT_EQ(StateFiles(), std::vector<std::string>{});
}

TEST_F(DbCommandTest, AReadOnlyFileRefusesEveryWrite) {
  Run({.Action = TDbAction::Init});
  Db.Exec("INSERT INTO sounds(name) VALUES ('one')");
  ASSERT_EQ(::chmod(Db.Path().c_str(), 0444), 0);
  for (const char* id : {"1", "new"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Run({.Action = TDbAction::Record, .Id = id, .Seconds = 0.1}), 1);
    EXPECT_EQ(Err.str(), Prefix() + "Field can not be modified!\n");
    EXPECT_EQ(Run({.Action = TDbAction::Load, .Id = id, .File = File("in.wav", LevelFiveImage(10, 'x'))}), 1);
    EXPECT_EQ(Err.str(), Prefix() + "Field can not be modified!\n");
  }
  EXPECT_EQ(Devices.Simulated()->OpenCount(mm::TWaveDirection::wdIn), 0);
  EXPECT_EQ(Db.Get("sounds", "sound", 1), "<null>");
}

std::string ClockOf(std::size_t ImageBytes) {
  char clock[16];
  std::snprintf(clock, sizeof clock, "0:%04.1f", double(ImageBytes - 46) / 176400);
  return clock;
}

TEST_F(DbCommandTest, ADeviceMessageReachesStandardErrorAndFailsTheRecording) {
  Run({.Action = TDbAction::Init});
  // The second buffer handed back cannot be queued again: the server is gone.
  Devices.Simulated()->InjectFault(mm::TWaveCall::waveInAddBuffer, recorder::BufferCount + 2, mm::WAVERR_DEVICELOST);
  // Without a grace time the lost server ends the recording at once.
  EXPECT_EQ(Run({.Action = TDbAction::Record, .Id = NewRecordId, .Seconds = 2, .ReconnectGrace = {}}), 1);
  const std::string stored = Db.Get("sounds", "sound", 1);
  WholeWaveData(stored);
  EXPECT_GT(stored.size(), 46u);
  EXPECT_LT(stored.size(), 46u + 176400);
  EXPECT_EQ(Err.str(), Prefix() +
                           "The sound server was lost: the device was closed. What was recorded or played so far "
                           "is kept. The " +
                           ClockOf(stored.size()) + " recorded before it are saved in record 1.\n");
  EXPECT_EQ(Out.str().substr(0, 15), "record 1 saved\n");
  EXPECT_EQ(StateFiles(), std::vector<std::string>{});
}

// Another program changes, deletes or locks the record while it records: the
// post fails, the recording goes to a recovery file in the state folder, and
// the error names both and the command that posts it. What the other program
// stored stays; recover then posts the take where it belongs, as it posts a
// journal, and removes the recovery file.
TEST_F(DbCommandTest, WhenThePostFailsTheRecordingGoesToARecoveryFileThatRecoverPosts) {
  struct TCase {
    const char* Name;
    const char* Id;
    const char* Sql; // run by another connection half a second into the recording
    std::optional<int> BusyTimeout;
    std::string Message;
    const char* Recovery;
    const char* StoredAfter; // record 1's sound afterwards
    int Into;                // the record recover posts it into
    const char* Why;         // why that is a new one
  };
  const TCase cases[] = {
      {"changed",
       "1",
       "UPDATE sounds SET sound = x'02' WHERE id = 1",
       {},
       "Record changed by another user since it was read",
       "sounds.db-sounds-record-1-recovered.wav",
       "\x02",
       2,
       " (record 1 changed since the recording started)"},
      {"deleted",
       "1",
       "DELETE FROM sounds WHERE id = 1",
       {},
       "Record not found or changed by another user",
       "sounds.db-sounds-record-1-recovered.wav",
       "<none>",
       1,
       " (record 1 no longer exists)"},
      {"locked", NewRecordId, "BEGIN IMMEDIATE", 50,
       "Database \"" + Db.Path() + "\" is locked: another connection kept it for more than 50 ms",
       "sounds.db-sounds-new-recovered.wav", "\x01", 2, ""},
  };
  Run({.Action = TDbAction::Init});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Db.Exec("DELETE FROM sounds");
    Db.Exec("INSERT INTO sounds(id, sound) VALUES (1, x'01')");
    At(Devices.Simulated()->SignalPosition() + 176400 / 2, [this, &c] { Db.Exec(c.Sql); });
    EXPECT_EQ(Run({.Action = TDbAction::Record, .Id = c.Id, .Seconds = 1, .BusyTimeout = c.BusyTimeout}), 1);
    if (std::string(c.Sql) == "BEGIN IMMEDIATE") Db.Exec("COMMIT");
    const std::string recovery = State() + "/" + c.Recovery;
    EXPECT_EQ(Err.str(), Prefix() + c.Message + "; the recording is saved in " + recovery +
                             " instead ('sonolog db recover " + Db.Path() + "' posts it)\n");
    EXPECT_EQ(Out.str(), "");
    const std::string bytes = FileText(recovery);
    EXPECT_EQ(bytes.size(), 46u + 176400);
    WholeWaveData(bytes);
    EXPECT_EQ(Db.Get("sounds", "sound", 1), c.StoredAfter);
    EXPECT_EQ(Db.Get("sounds", "sound", 2), "<none>");
    EXPECT_EQ(StateFiles(), (std::vector<std::string>{c.Recovery, std::string(c.Recovery) + ".target"}))
        << "the journal outlived the recovery file";

    ASSERT_EQ(Run({.Action = TDbAction::Recover}), 0) << Err.str();
    EXPECT_EQ(Out.str(), recovery + ": 0:01.0 recorded into new record " + std::to_string(c.Into) + c.Why + "\n");
    EXPECT_EQ(StateFiles(), std::vector<std::string>{});
    EXPECT_TRUE(Db.Get("sounds", "sound", c.Into) == bytes);
  }
}

// Journals left behind, as a crash leaves them: recover posts each into the
// record it was made for while that record still holds what it held when the
// recording started, and into a new record otherwise. A journal whose
// recording still runs, or that belongs to another database, stays.
TEST_F(DbCommandTest, RecoverPostsWhatCrashedRecordingsLeft) {
  Run({.Action = TDbAction::Init});
  Db.Exec("INSERT INTO sounds(id, sound) VALUES (1, x'0102'), (2, x'0304')");
  const std::string key = DatabaseKey(Db.Path());
  std::filesystem::create_directories(State());
  const auto open = [this](const TJournalTarget& Target) {
    return std::make_unique<recorder::TJournal>(JournalPathIn(State(), "sounds.db", Target),
                                                recorder::TJournal::DefaultInterval, SideText(Target));
  };
  auto leave = [&open](const TJournalTarget& Target, std::uint32_t SampleBytes) {
    const auto journal = open(Target);
    rtl::TMemoryStream image;
    const std::string wave = LevelFiveImage(SampleBytes, 'x');
    image.WriteBuffer(wave.data(), static_cast<std::int64_t>(wave.size()));
    journal->Flush(image);
    return journal->Path();
  };
  struct TLeft {
    TJournalTarget Target;
    std::uint32_t SampleBytes;
    std::string Line; // what recover says after the journal's name
  };
  const TLeft lefts[] = {
      {{key, "sounds", "sound", "1", 2, BlobDigest("\x01\x02")}, 17640, ": 0:00.1 recorded into record 1"},
      {{key, "sounds", "sound", "2", 2, BlobDigest("\x03\x03")},
       35280,
       ": 0:00.2 recorded into new record 3 (record 2 changed since the recording started)"},
      {{key, "sounds", "sound", "7", 0, BlobDigest("")},
       52920,
       ": 0:00.3 recorded into new record 4 (record 7 no longer exists)"},
      {{key, "sounds", "sound", NewRecordId, 0, ""}, 70560, ": 0:00.4 recorded into new record 5"},
  };
  std::string expected;
  for (const TLeft& left : lefts) expected += leave(left.Target, left.SampleBytes) + left.Line + "\n";
  const std::string elsewhere = leave({DatabaseKey(Db.File("other.db")), "sounds", "sound", "1", 0, ""}, 4);
  const auto running = open({key, "sounds", "sound", NewRecordId, 0, ""});
  expected += running->Path() + ": still being recorded by a running sonolog; left alone\n";

  ASSERT_EQ(Run({.Action = TDbAction::Recover}), 0) << Err.str();
  EXPECT_EQ(Out.str(), expected);
  EXPECT_EQ(Err.str(), "");
  EXPECT_EQ(Db.Get("sounds", "sound", 1), LevelFiveImage(17640, 'x'));
  EXPECT_EQ(Db.Get("sounds", "sound", 2), "\x03\x04");
  EXPECT_EQ(Db.Get("sounds", "sound", 3), LevelFiveImage(35280, 'x'));
  EXPECT_EQ(Db.Get("sounds", "sound", 4), LevelFiveImage(52920, 'x'));
  EXPECT_EQ(Db.Get("sounds", "sound", 5), LevelFiveImage(70560, 'x'));
  EXPECT_TRUE(std::filesystem::exists(elsewhere));
  EXPECT_TRUE(std::filesystem::exists(running->Path()));
  EXPECT_EQ(StateFiles().size(), 4u) << "two journals with their side files";

  running->Discard();
  std::filesystem::remove(elsewhere);
  ASSERT_EQ(Run({.Action = TDbAction::Recover}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "no unfinished recordings of " + Db.Path() + "\n");
}

} // namespace
} // namespace sonolog
