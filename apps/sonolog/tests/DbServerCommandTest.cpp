// The db sub-commands on a table of the private PostgreSQL server
// (scripts/db-server): in the process, and "db list --follow" as the real
// executable, which goes on listing while the test changes the table.

#include "Commands.h"
#include "ProgramRun.h"
#include "TestHelpers.h"

#include "platform/db/postgres/PostgresDataSet.h"
#include "platform/db/postgres/tests/DbServer.h"
#include "platform/db/tests/TempDatabase.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace sonolog {
namespace {

using namespace sonolog::testing;

class DbServerCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Schema.Problem().empty()) SONOLOG_WITHOUT_DB_SERVER(Schema.Problem());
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

TEST_F(DbServerCommandTest, ASoundGoesIntoAServerTableAndComesOut) {
  ASSERT_EQ(Run({.Action = "init"}), 0) << Err.str();
  ASSERT_EQ(Run({.Action = "init"}), 0) << "a second init keeps the table: " << Err.str();
  EXPECT_EQ(Err.str(), "") << "the server's notice must not reach standard error";
  ASSERT_EQ(Run({.Action = "record", .Id = NewRecordId, .Seconds = 0.25}), 0) << Err.str();
  EXPECT_EQ(Out.str().substr(0, 31), "record 1 saved\nLength: 43 KB\nTi");
  Schema.Exec("UPDATE sounds SET name = 'first' WHERE id = 1");
  ASSERT_EQ(Run({.Action = "list"}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "1\tfirst\t44146 bytes\tLength: 43 KB\n");
  const std::string wav = Folder.File("out.wav");
  ASSERT_EQ(Run({.Action = "save", .Id = "1", .File = wav}), 0) << Err.str();
  EXPECT_EQ(FileText(wav).size(), 44146u);
  ASSERT_EQ(Run({.Action = "load", .Id = NewRecordId, .File = wav}), 0) << Err.str();
  EXPECT_EQ(Out.str().substr(0, 15), "record 2 saved\n");
}

TEST_F(DbServerCommandTest, MessagesNeverShowAPasswordOfTheUri) {
  const std::string uri = "postgresql://sonolog:Sekr1t@/sonolog?host=/nonexistent";
  ASSERT_EQ(Run({.Action = "list", .Database = uri}), 1);
  EXPECT_EQ(Err.str().find("Sekr1t"), std::string::npos) << Err.str();
  EXPECT_EQ(Err.str().rfind("sonolog: user='sonolog' dbname='sonolog' host='/nonexistent': ", 0), 0u) << Err.str();
  EXPECT_NE(Err.str().find("holds a password"), std::string::npos) << Err.str();
}

TEST_F(DbServerCommandTest, ListFollowListsAgainWhenAnotherStationChangesTheTable) {
  ASSERT_EQ(Run({.Action = "init"}), 0) << Err.str();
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

} // namespace
} // namespace sonolog
