// Several processes on one database file: writers that record at once, a
// reader beside a write in progress, two edits of one record, and the busy
// timeout. Each process is a real fork with its own connection; the test
// orders them through pipes, never by sleeping, except where a lock must be
// held for a while to be waited for.

#include "sonolog/platform/db/sqlite/tests/ChildProcess.h"
#include "sonolog/platform/db/sqlite/tests/TempDatabase.h"

#include "sonolog/platform/db/sqlite/SqliteDataSet.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sonolog::db::sqlite {
namespace {

using sonolog::db::testing::TChildProcess;
using sonolog::db::testing::TTempDatabase;

// Bytes that only writer Writer's record Take holds.
std::string SoundOf(int Writer, int Take, std::size_t Size) {
  std::string bytes(Size, '\0');
  std::uint32_t state = 0x9e3779b9u * static_cast<std::uint32_t>(Writer * 100 + Take + 1);
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

class SqliteWritersTest : public ::testing::Test {
protected:
  SqliteWritersTest() {
    Db.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
    Db.Exec("INSERT INTO sounds(name, sound) VALUES ('one', x'01020304'), ('two', x'0506')");
  }
  void Open(TSqliteDataSet& DataSet) const {
    DataSet.SetDatabaseName(Db.Path());
    DataSet.SetTableName("sounds");
    DataSet.Open();
  }
  std::string Sound(TDataSet& DataSet) const { return DataSet.FieldByName("sound").AsString(); }

  TTempDatabase Db;
};

TEST_F(SqliteWritersTest, FourWritersAtOnceAllStoreTheirSounds) {
  constexpr int writers = 4, takes = 5;
  constexpr std::size_t size = std::size_t{300} * 1024;
  std::vector<std::unique_ptr<TChildProcess>> children;
  children.reserve(writers);
  for (int writer = 0; writer < writers; ++writer)
    children.push_back(std::make_unique<TChildProcess>([this, writer](TChildProcess& Parent) {
      TSqliteDataSet dataSet(nullptr);
      Open(dataSet);
      if (Parent.Hear() != "go") return 2;
      for (int take = 0; take < takes; ++take) {
        dataSet.Insert();
        dataSet.FieldByName("name").SetAsString("writer " + std::to_string(writer));
        dataSet.FieldByName("sound").SetAsString(SoundOf(writer, take, size));
        dataSet.Post();
        Parent.Tell(std::to_string(take) + " " + dataSet.Bookmark());
      }
      return 0;
    }));
  // All connections are open before any writes, so the posts overlap.
  for (auto& child : children) child->Tell("go");

  // Each writer names the key its database gave every record it posted.
  std::vector<std::vector<std::string>> keysOf(writers);
  for (int writer = 0; writer < writers; ++writer) {
    for (int take = 0; take < takes; ++take) {
      const std::string line = children[static_cast<std::size_t>(writer)]->Hear();
      const auto space = line.find(' ');
      ASSERT_NE(space, std::string::npos) << "writer " << writer << " stopped after " << take << " records";
      ASSERT_EQ(line.substr(0, space), std::to_string(take));
      keysOf[static_cast<std::size_t>(writer)].push_back(line.substr(space + 1));
    }
    EXPECT_EQ(children[static_cast<std::size_t>(writer)]->Wait(), 0);
  }
  std::set<std::string> keys;
  for (int writer = 0; writer < writers; ++writer)
    for (int take = 0; take < takes; ++take) {
      const std::string& key = keysOf[static_cast<std::size_t>(writer)][static_cast<std::size_t>(take)];
      SCOPED_TRACE("writer " + std::to_string(writer) + ", record " + key);
      EXPECT_TRUE(keys.insert(key).second) << "key given twice";
      EXPECT_TRUE(Db.Get("sounds", "sound", std::stoll(key)) == SoundOf(writer, take, size));
      EXPECT_EQ(Db.Get("sounds", "name", std::stoll(key)), "writer " + std::to_string(writer));
    }
  TSqliteDataSet reader(nullptr);
  Open(reader);
  EXPECT_EQ(reader.RecordCount(), 2 + writers * takes);
}

TEST_F(SqliteWritersTest, AReaderIsNotBlockedByAWriteInProgress) {
  TSqliteDataSet reader(nullptr);
  Open(reader);
  reader.SetBusyTimeout(0);
  TChildProcess writer([this](TChildProcess& Parent) {
    TSqliteDatabase database(Db.Path(), TOpenMode::omReadWrite);
    // A small page cache makes a rollback journal spill the change into the
    // file in the middle of the transaction, taking the lock that shuts
    // readers out; a write-ahead log leaves readers their snapshot.
    database.Execute("PRAGMA cache_size = 8");
    database.Execute("BEGIN IMMEDIATE");
    TSqliteStatement insert(database, "INSERT INTO sounds(name, sound) VALUES ('long', ?1)");
    const std::string sound = SoundOf(9, 0, std::size_t{2} * 1024 * 1024);
    insert.BindBlob(1, sound.data(), static_cast<std::int64_t>(sound.size()));
    insert.Step();
    Parent.Tell("writing");
    if (Parent.Hear() != "commit") return 2;
    database.Execute("COMMIT");
    return 0;
  });
  ASSERT_EQ(writer.Hear(), "writing");

  reader.Refresh();
  EXPECT_EQ(reader.RecordCount(), 2);
  reader.First();
  EXPECT_EQ(Sound(reader), "\x01\x02\x03\x04");
  reader.Next();
  EXPECT_EQ(reader.FieldByName("name").AsString(), "two");

  writer.Tell("commit");
  ASSERT_EQ(writer.Wait(), 0);
  reader.Refresh();
  EXPECT_EQ(reader.RecordCount(), 3);
}

// What another process does to the stored rows while this one edits record 1.
struct TOtherChange {
  const char* Name;
  const char* Sql;         // run by the other process, or nullptr: it edits the sound
  bool OursIsRefused;      // the post of our edit must raise
  const char* StoredSound; // record 1's sound afterwards
};

void PrintTo(const TOtherChange& Change, std::ostream* Out) { *Out << Change.Name; }

class SqliteEditConflictTest : public SqliteWritersTest, public ::testing::WithParamInterface<TOtherChange> {};

TEST_P(SqliteEditConflictTest, OneWinsAndTheOtherRaisesAndLosesNothing) {
  const TOtherChange& change = GetParam();
  TChildProcess other([this, &change](TChildProcess& Parent) {
    TSqliteDataSet dataSet(nullptr);
    Open(dataSet);
    if (Parent.Hear() != "change") return 2;
    if (change.Sql != nullptr) {
      dataSet.Database()->Execute(change.Sql);
    } else {
      // The same size as ours and as the stored one: only the bytes differ.
      dataSet.Edit();
      dataSet.FieldByName("sound").SetAsString("ther");
      dataSet.Post();
    }
    Parent.Tell("changed");
    return 0;
  });

  TSqliteDataSet mine(nullptr);
  Open(mine);
  ASSERT_EQ(Sound(mine), "\x01\x02\x03\x04");
  mine.Edit();
  mine.FieldByName("sound").SetAsString("mine");
  other.Tell("change");
  ASSERT_EQ(other.Hear(), "changed");
  ASSERT_EQ(other.Wait(), 0);

  if (!change.OursIsRefused) {
    mine.Post();
    EXPECT_EQ(Db.Get("sounds", "sound", 1), "mine");
    return;
  }
  EXPECT_THROW(mine.Post(), rtl::EDatabaseError);
  EXPECT_EQ(Db.Get("sounds", "sound", 1), change.StoredSound);
  EXPECT_EQ(mine.State(), TDataSetState::dsEdit);
  EXPECT_TRUE(mine.Modified());
  EXPECT_EQ(Sound(mine), "mine");
}

const TOtherChange otherChanges[] = {
    {"ItsEditOfTheSoundOfTheSameSize", nullptr, true, "ther"},
    {"ItsSoundOfAnotherSize", "UPDATE sounds SET sound = x'0102030405' WHERE id = 1", true, "\x01\x02\x03\x04\x05"},
    {"ItsChangeOfTheName", "UPDATE sounds SET name = 'renamed' WHERE id = 1", true, "\x01\x02\x03\x04"},
    {"ItsDelete", "DELETE FROM sounds WHERE id = 1", true, "<none>"},
    {"ItsChangeOfAnotherRecord", "UPDATE sounds SET sound = x'07' WHERE id = 2", false, ""},
    {"ItsNewRecord", "INSERT INTO sounds(name) VALUES ('three')", false, ""},
    {"ItsRewriteOfTheSameContent", "UPDATE sounds SET sound = x'01020304' WHERE id = 1", false, ""},
};

INSTANTIATE_TEST_SUITE_P(AnotherProcess, SqliteEditConflictTest, ::testing::ValuesIn(otherChanges),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Runs Sql in another process, with a connection of its own.
void OtherProcessRuns(const std::string& Path, const std::string& Sql) {
  TChildProcess other([&](TChildProcess&) {
    TSqliteDatabase database(Path, TOpenMode::omReadWrite);
    database.Execute(Sql);
    return 0;
  });
  ASSERT_EQ(other.Wait(), 0);
}

// A record edited and posted twice while another process adds records: the
// second post knows the blob it wrote first, and goes through; a rewrite of
// that blob by the other process is still caught.
TEST_F(SqliteWritersTest, ASecondEditAfterOwnPostComparesWithWhatWasPosted) {
  TSqliteDataSet mine(nullptr);
  Open(mine);
  mine.Edit();
  mine.FieldByName("sound").SetAsString("first");
  mine.Post();
  OtherProcessRuns(Db.Path(), "INSERT INTO sounds(name) VALUES ('three')");
  mine.Edit();
  mine.FieldByName("name").SetAsString("uno");
  mine.Post();
  EXPECT_EQ(Db.Get("sounds", "name", 1), "uno");

  OtherProcessRuns(Db.Path(), "UPDATE sounds SET sound = 'FIRST' WHERE id = 1");
  mine.Edit();
  mine.FieldByName("name").SetAsString("one again");
  EXPECT_THROW(mine.Post(), rtl::EDatabaseError);
  EXPECT_EQ(Db.Get("sounds", "name", 1), "uno");
}

// A blob whose bytes this data set never read has no digest: once another
// connection has committed anything, a post over its record cannot prove it
// unchanged and refuses; after a refresh the same edit goes through.
TEST_F(SqliteWritersTest, ABlobNeverReadCountsAsChangedOnceOthersCommitted) {
  TSqliteDataSet mine(nullptr);
  Open(mine);
  mine.Edit();
  mine.FieldByName("name").SetAsString("uno");
  OtherProcessRuns(Db.Path(), "INSERT INTO sounds(name) VALUES ('three')");
  EXPECT_THROW(mine.Post(), rtl::EDatabaseError);
  EXPECT_EQ(Db.Get("sounds", "name", 1), "one");

  mine.Cancel();
  mine.Refresh();
  mine.Edit();
  mine.FieldByName("name").SetAsString("uno");
  mine.Post();
  EXPECT_EQ(Db.Get("sounds", "name", 1), "uno");
}

// Holds a write lock in another process until told to let go. Right before
// it lets go it creates the file Path.releasing, so that a waiter can tell
// that it did not get through before.
class TLockHolder {
public:
  explicit TLockHolder(const std::string& Path)
    : FReleasing(Path + ".releasing"), FChild([Path, releasing = FReleasing](TChildProcess& Parent) {
        TSqliteDatabase database(Path, TOpenMode::omReadWrite);
        database.Execute("BEGIN IMMEDIATE");
        Parent.Tell("locked");
        const std::string release = Parent.Hear();
        if (release == "after 300 ms") std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream marker(releasing);
        marker.close();
        database.Execute("COMMIT");
        return 0;
      }) {
    if (FChild.Hear() != "locked") throw std::runtime_error("the lock holder did not lock");
  }
  ~TLockHolder() { std::filesystem::remove(FReleasing); }
  TLockHolder(const TLockHolder&) = delete;
  TLockHolder& operator=(const TLockHolder&) = delete;
  void Release(const std::string& When) { FChild.Tell(When); }
  // Whether the holder has begun to let go.
  bool Releasing() const { return std::filesystem::exists(FReleasing); }
  int Wait() { return FChild.Wait(); }

private:
  std::string FReleasing;
  TChildProcess FChild;
};

TEST_F(SqliteWritersTest, APostWaitsForALockReleasedWithinTheBusyTimeout) {
  TSqliteDataSet dataSet(nullptr);
  Open(dataSet);
  EXPECT_EQ(dataSet.BusyTimeout(), 10000);
  TLockHolder holder(Db.Path());
  dataSet.Edit();
  dataSet.FieldByName("sound").SetAsString("waited");
  holder.Release("after 300 ms");
  dataSet.Post();
  EXPECT_TRUE(holder.Releasing()) << "the post went through while the other process held the lock";
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(Db.Get("sounds", "sound", 1), "waited");
}

TEST_F(SqliteWritersTest, ALockHeldPastTheBusyTimeoutNamesTheFileAndKeepsTheEdit) {
  TSqliteDataSet dataSet(nullptr);
  Open(dataSet);
  dataSet.SetBusyTimeout(50);
  TLockHolder holder(Db.Path());
  dataSet.Insert();
  dataSet.FieldByName("sound").SetAsString("kept");
  try {
    dataSet.Post();
    FAIL() << "posted into a locked database";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Database \"" + Db.Path() + "\" is locked: another connection kept it for more than 50 ms");
  }
  EXPECT_EQ(dataSet.State(), TDataSetState::dsInsert);
  EXPECT_EQ(Sound(dataSet), "kept");
  holder.Release("now");
  EXPECT_EQ(holder.Wait(), 0);
  dataSet.Post();
  EXPECT_EQ(Db.Get("sounds", "sound", 3), "kept");
}

// Where the write-ahead log can work, a writable file gets it; a file or a
// folder that may not be written keeps its rollback journal and gains no
// files beside it.
TEST_F(SqliteWritersTest, TheJournalFollowsWhatMayBeWritten) {
  {
    TSqliteDataSet dataSet(nullptr);
    Open(dataSet);
    EXPECT_EQ(dataSet.Database()->JournalMode(), "wal");
  }
  // Back to a rollback journal, through a connection that knows the file is in WAL.
  sqlite3* back = nullptr;
  ASSERT_EQ(sqlite3_open(Db.Path().c_str(), &back), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(back, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(back);
  const std::filesystem::path folder = std::filesystem::path(Db.Path()).parent_path();
  ASSERT_EQ(::chmod(Db.Path().c_str(), 0444), 0);
  {
    TSqliteDataSet dataSet(nullptr);
    Open(dataSet);
    EXPECT_FALSE(dataSet.CanModify());
    EXPECT_EQ(dataSet.Database()->JournalMode(), "delete");
  }
  ASSERT_EQ(::chmod(Db.Path().c_str(), 0644), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  {
    TSqliteDataSet dataSet(nullptr);
    Open(dataSet);
    EXPECT_TRUE(dataSet.CanModify());
    EXPECT_EQ(dataSet.Database()->JournalMode(), "delete");
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_FALSE(std::filesystem::exists(Db.Path() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(Db.Path() + "-shm"));
}

// The file removed (with its -wal and -shm) or replaced by another while the
// data set has it open: a post raises and stays an edit, for a post that
// went into a file without a name would be lost without a word. Truncated,
// the file is no database any more, and the post raises too.
TEST_F(SqliteWritersTest, APostIntoAFileThatWasRemovedOrReplacedRaises) {
  const char* const gone = " was removed or replaced while it was open";
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Meanwhile;
    const char* Error; // after 'Database "FILE"', or the whole text
  };
  const TCase cases[] = {
      {"removed",
       [](const std::string& Path) {
         for (const char* ending : {"", "-wal", "-shm"}) std::filesystem::remove(Path + ending);
       },
       gone},
      {"replaced",
       [](const std::string& Path) {
         std::filesystem::copy_file(Path, Path + ".copy");
         std::filesystem::rename(Path + ".copy", Path);
       },
       gone},
      {"truncated", [](const std::string& Path) { std::filesystem::resize_file(Path, 0); },
       "database disk image is malformed"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDatabase db;
    db.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
    db.Exec("INSERT INTO sounds(name) VALUES ('one')");
    TSqliteDataSet dataSet(nullptr);
    dataSet.SetDatabaseName(db.Path());
    dataSet.SetTableName("sounds");
    dataSet.Open();
    dataSet.Edit();
    dataSet.FieldByName("sound").SetAsString("take");
    c.Meanwhile(db.Path());
    try {
      dataSet.Post();
      ADD_FAILURE() << "posted";
    } catch (const rtl::EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.Error == gone ? "Database \"" + db.Path() + "\"" + gone : std::string(c.Error));
    }
    EXPECT_EQ(dataSet.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Sound(dataSet), "take");
  }
}

} // namespace
} // namespace sonolog::db::sqlite
