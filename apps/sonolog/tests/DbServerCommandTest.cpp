// The db sub-commands on a table of the private PostgreSQL server
// (scripts/db-server): in the process, and "db list --follow" as the real
// executable, which goes on listing while the test changes the table.

#include "Commands.h"
#include "DatabaseProviders.h"
#include "ProgramRun.h"
#include "TestHelpers.h"
#include "sonolog/dbrecorder/DbJournal.h"
#include "sonolog/recorder/SoundJournal.h"

#include "sonolog/platform/db/postgres/PostgresDataSet.h"
#include "sonolog/platform/db/postgres/tests/DbServer.h"
#include "sonolog/platform/db/tests/TempDatabase.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace sonolog {
namespace {

using namespace sonolog::testing;

class DbServerCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Schema.Problem().empty()) SONOLOG_WITHOUT_SERVER(Db, Schema.Problem());
  }

  int Run(TDbRequest Request) {
    Out.str("");
    Err.str("");
    if (Request.Database.empty()) Request.Database = Schema.ConnectionString();
    Request.StateFolder = Folder.File("state");
    return RunDb(Devices, Request, Out, Err);
  }

  db::postgres::testing::TScratchSchema Schema;
  db::testing::TTempDatabase Folder;
  TSoundDevices Devices{VirtualDevice};
  std::ostringstream Out, Err;
};

// The sound of the record Id, as the server holds it; "<none>" without one.
std::string Stored(const db::postgres::testing::TScratchSchema& Schema, int Id) {
  const db::postgres::TPgResult result =
      Schema.Admin().Execute("SELECT sound FROM sounds WHERE id = " + std::to_string(Id), {}, true);
  return result.Rows() == 1 && !result.IsNull(0, 0) ? std::string(result.Value(0, 0)) : "<none>";
}

TEST_F(DbServerCommandTest, ASoundGoesIntoAServerTableAndComesOut) {
  ASSERT_EQ(Run({.Action = TDbAction::Init}), 0) << Err.str();
  ASSERT_EQ(Run({.Action = TDbAction::Init}), 0) << "a second init keeps the table: " << Err.str();
  EXPECT_EQ(Err.str(), "") << "the server's notice must not reach standard error";
  ASSERT_EQ(Run({.Action = TDbAction::Record, .Id = NewRecordId, .Seconds = 0.25}), 0) << Err.str();
  EXPECT_EQ(Out.str().substr(0, 31), "record 1 saved\nLength: 43 KB\nTi");
  Schema.Exec("UPDATE sounds SET name = 'first' WHERE id = 1");
  ASSERT_EQ(Run({.Action = TDbAction::List}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "1\tfirst\t44146 bytes\tLength: 43 KB\n");
  const std::string wav = Folder.File("out.wav");
  ASSERT_EQ(Run({.Action = TDbAction::Save, .Id = "1", .File = wav}), 0) << Err.str();
  EXPECT_EQ(FileText(wav).size(), 44146u);
  ASSERT_EQ(Run({.Action = TDbAction::Load, .Id = NewRecordId, .File = wav}), 0) << Err.str();
  EXPECT_EQ(Out.str().substr(0, 15), "record 2 saved\n");
}

TEST_F(DbServerCommandTest, MessagesNeverShowAPasswordOfTheUri) {
  const std::string uri = "postgresql://sonolog:Sekr1t@/sonolog?host=/nonexistent";
  ASSERT_EQ(Run({.Action = TDbAction::List, .Database = uri}), 1);
  EXPECT_EQ(Err.str().find("Sekr1t"), std::string::npos) << Err.str();
  EXPECT_EQ(Err.str().rfind("sonolog: user='sonolog' dbname='sonolog' host='/nonexistent': ", 0), 0u) << Err.str();
  EXPECT_NE(Err.str().find("holds a password"), std::string::npos) << Err.str();
}

TEST_F(DbServerCommandTest, ListFollowListsAgainWhenAnotherStationChangesTheTable) {
  ASSERT_EQ(Run({.Action = TDbAction::Init}), 0) << Err.str();
  Schema.Exec("INSERT INTO sounds(name) VALUES ('first')");
  const std::string out = Folder.File("stdout");
  TProgramRun program;
  program.Start({"db", "list", Schema.ConnectionString(), "--follow"}, out, Folder.File("stderr"));
  ASSERT_TRUE(WaitForSize(out, 0, std::chrono::seconds(10))) << FileText(Folder.File("stderr"));
  const std::string first = FileText(out);
  EXPECT_EQ(first, "1\tfirst\t0 bytes\tNo Sound bytes available\n");

  db::postgres::TPostgresDataSet station(nullptr);
  station.SetConnectionString(Schema.ConnectionString());
  station.SetTableName("sounds");
  station.Open();
  station.Append();
  station.FieldByName("name").SetAsString("second");
  station.Post();
  ASSERT_TRUE(WaitForSize(out, first.size(), std::chrono::seconds(10))) << "no second listing";
  // The listing may still be on its way: it ends with the new record's line.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (FileText(out).find("second") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    WaitForSize(out, FileText(out).size(), std::chrono::milliseconds(100));
  program.Signal(SIGINT);
  EXPECT_EQ(program.Finish(), 0) << FileText(Folder.File("stderr"));
  EXPECT_EQ(FileText(out), first + "--\n" + first + "2\tsecond\t0 bytes\tNo Sound bytes available\n");
}

// The program itself, given the URI: a recording into a new record by the
// simulated devices' clock, its journal gone once the record is posted, and
// nothing left for recover.
TEST_F(DbServerCommandTest, TheProgramRecordsIntoANewRecordOfAServerTableAndLeavesNothingToRecover) {
  ASSERT_EQ(Run({.Action = TDbAction::Init}), 0) << Err.str();
  const std::string state = Folder.File("xdg-state");
  const std::string out = Folder.File("stdout"), err = Folder.File("stderr");
  TProgramRun program;
  program.Start({"db", "record", Schema.ConnectionString(), "--id", "new", "--seconds", "1", "--device", "virtual"},
                out, err, {"XDG_STATE_HOME=" + state});
  ASSERT_EQ(program.Finish(), 0) << FileText(err);
  EXPECT_EQ(FileText(out).substr(0, 15), "record 1 saved\n") << FileText(out);
  EXPECT_EQ(Stored(Schema, 1).size(), 46u + 176400);
  EXPECT_TRUE(std::filesystem::is_empty(state + "/sonolog")) << "the journal outlived the post";

  program.Start({"db", "recover", Schema.ConnectionString()}, out, err, {"XDG_STATE_HOME=" + state});
  ASSERT_EQ(program.Finish(), 0) << FileText(err);
  EXPECT_EQ(FileText(out), "no unfinished recordings of " + ShownDatabase(Schema.ConnectionString()) + "\n");
}

// Eight stations record into new records of one server table at once, each
// a process of its own: eight records, each holding byte for byte the sound
// its process recorded (the simulated input gives every process the same
// sound, which one recording into a file shows).
TEST_F(DbServerCommandTest, EightStationsRecordingAtOnceStoreEightWholeSounds) {
  ASSERT_EQ(Run({.Action = TDbAction::Init}), 0) << Err.str();
  const std::string state = Folder.File("xdg-state");
  const std::string reference = Folder.File("reference.wav");
  TProgramRun single;
  single.Start({"record", reference, "--seconds", "1", "--device", "virtual"}, Folder.File("ref-out"),
               Folder.File("ref-err"));
  ASSERT_EQ(single.Finish(), 0) << FileText(Folder.File("ref-err"));
  const std::string expected = FileText(reference);
  ASSERT_EQ(expected.size(), 46u + 176400);

  std::array<TProgramRun, 8> stations;
  for (std::size_t n = 0; n < stations.size(); ++n)
    stations[n].Start(
        {"db", "record", Schema.ConnectionString(), "--id", "new", "--seconds", "1", "--device", "virtual"},
        Folder.File("out" + std::to_string(n)), Folder.File("err" + std::to_string(n)), {"XDG_STATE_HOME=" + state});
  for (std::size_t n = 0; n < stations.size(); ++n)
    EXPECT_EQ(stations[n].Finish(std::chrono::seconds(60)), 0) << FileText(Folder.File("err" + std::to_string(n)));
  for (int id = 1; id <= 8; ++id) EXPECT_TRUE(Stored(Schema, id) == expected) << "record " << id;
  EXPECT_EQ(Stored(Schema, 9), "<none>");
}

// The server refuses the post (here a trigger does): the recording goes to a
// recovery file named after the database the URI reaches, not after the
// URI's last path part (the socket's folder), the error names the file and
// the command that posts it, and recover does once the server takes it.
TEST_F(DbServerCommandTest, WhenTheServerRefusesThePostTheRecoveryFileIsNamedAfterTheDatabase) {
  ASSERT_EQ(Run({.Action = TDbAction::Init}), 0) << Err.str();
  Schema.Exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
              "$$BEGIN RAISE EXCEPTION 'no room for sounds'; END$$");
  Schema.Exec("CREATE TRIGGER refuse BEFORE INSERT ON sounds FOR EACH ROW EXECUTE FUNCTION refuse()");
  EXPECT_EQ(Run({.Action = TDbAction::Record, .Id = NewRecordId, .Seconds = 0.25}), 1);
  const std::string recovery = Folder.File("state") + "/sonolog-sounds-new-recovered.wav";
  const std::string error = Err.str();
  EXPECT_EQ(error.rfind("sonolog: " + ShownDatabase(Schema.ConnectionString()) + ": ", 0), 0u) << error;
  EXPECT_NE(error.find("no room for sounds"), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with("; the recording is saved in " + recovery + " instead ('sonolog db recover " +
                              ShownDatabase(Schema.ConnectionString()) + "' posts it)\n"))
      << error;
  const std::string take = FileText(recovery);
  EXPECT_EQ(take.size(), 46u + 44100);
  EXPECT_EQ(Stored(Schema, 1), "<none>");

  // Once the server takes it, recover posts the kept take.
  Schema.Exec("DROP TRIGGER refuse ON sounds");
  ASSERT_EQ(Run({.Action = TDbAction::Recover}), 0) << Err.str();
  // The refused insert took the sequence's first key.
  EXPECT_EQ(Out.str(), recovery + ": 0:00.3 recorded into new record 2\n");
  EXPECT_TRUE(Stored(Schema, 2) == take);
  EXPECT_FALSE(std::filesystem::exists(recovery));
}

// Journals as a crash leaves them, named after the database: recover posts
// the one of an existing record into it while it holds what it held, and the
// one of a new record into a new record; a journal of another database stays.
TEST_F(DbServerCommandTest, RecoverPostsTheJournalsOfInterruptedRecordingsIntoTheServerTable) {
  ASSERT_EQ(Run({.Action = TDbAction::Init}), 0) << Err.str();
  Schema.Exec("INSERT INTO sounds(name, sound) VALUES ('take', '\\x0102')");
  const std::string state = Folder.File("state");
  const std::string key = DatabaseKey(Schema.ConnectionString());
  std::filesystem::create_directories(state);
  auto leave = [&state](const dbrecorder::TJournalTarget& Target, const std::string& Wave) {
    recorder::TJournal journal(dbrecorder::JournalPathIn(state, "sonolog", Target), recorder::TJournal::DefaultInterval,
                               dbrecorder::SideText(Target));
    rtl::TMemoryStream image;
    image.WriteBuffer(Wave.data(), static_cast<std::int64_t>(Wave.size()));
    journal.Flush(image);
    return journal.Path();
  };
  const std::string intoFirst =
      leave({key, "sounds", "sound", "1", 2, dbrecorder::BlobDigest("\x01\x02")}, LevelFiveImage(17640, 'a'));
  const std::string intoNew = leave({key, "sounds", "sound", NewRecordId, 0, ""}, LevelFiveImage(35280, 'b'));
  const std::string elsewhere =
      leave({DatabaseKey("postgresql://sonolog@/elsewhere?host=/nonexistent"), "sounds", "sound", NewRecordId, 0, ""},
            LevelFiveImage(4, 'c'));

  ASSERT_EQ(Run({.Action = TDbAction::Recover}), 0) << Err.str();
  EXPECT_EQ(Out.str(),
            intoFirst + ": 0:00.1 recorded into record 1\n" + intoNew + ": 0:00.2 recorded into new record 2\n");
  EXPECT_EQ(Err.str(), "");
  EXPECT_EQ(Stored(Schema, 1), LevelFiveImage(17640, 'a'));
  EXPECT_EQ(Stored(Schema, 2), LevelFiveImage(35280, 'b'));
  EXPECT_TRUE(std::filesystem::exists(elsewhere));
  EXPECT_FALSE(std::filesystem::exists(intoFirst));
  std::filesystem::remove(elsewhere);
}

} // namespace
} // namespace sonolog
