// What the SQLite data set adds: the mapping of declared types, quoting,
// read-only files, and SQLite's own refusals, which must lose nothing.

#include "sonolog/platform/db/sqlite/tests/TempDatabase.h"

#include "sonolog/platform/db/sqlite/SqliteDataSet.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

namespace sonolog::db::sqlite {
namespace {

using sonolog::db::testing::TTempDatabase;

// Each test gets its own temporary database file and one data set on it, so nothing carries over
// between tests.
class SqliteDataSetTest : public ::testing::Test {
protected:
  void OpenTable(const std::string& Table) {
    DataSet.SetDatabaseName(Db.Path());
    DataSet.SetTableName(Table);
    DataSet.Open();
  }
  // Returns the EDatabaseError text from opening Table, or "no error" when it opened, so a test
  // can compare the exact message.
  std::string OpenError(const std::string& Table) {
    try {
      OpenTable(Table);
    } catch (const rtl::EDatabaseError& e) {
      return e.Message();
    }
    return "no error";
  }

  TTempDatabase Db;
  TSqliteDataSet DataSet{nullptr};
};

TEST_F(SqliteDataSetTest, DeclaredTypesGiveFieldTypes) {
  // Declared types are spelled in mixed case, and f has none at all, to show how each name maps; f
  // comes out as a blob, and i (NUMERIC) comes out as a float.
  Db.Exec("CREATE TABLE t(a INTEGER PRIMARY KEY, b BIGINT, c VARCHAR(20), d CLOB, e BLOB, f, g REAL, h DOUBLE, "
          "i NUMERIC, j memo, k GRAPHIC, l FmtMemo, m PARADOXOLE, n DBASEOLE, o TYPEDBINARY, p TEXT)");
  OpenTable("t");
  const TFieldType expected[] = {
      TFieldType::ftInteger,    TFieldType::ftInteger,  TFieldType::ftString,      TFieldType::ftString,
      TFieldType::ftBlob,       TFieldType::ftBlob,     TFieldType::ftFloat,       TFieldType::ftFloat,
      TFieldType::ftFloat,      TFieldType::ftMemo,     TFieldType::ftGraphic,     TFieldType::ftFmtMemo,
      TFieldType::ftParadoxOle, TFieldType::ftDBaseOle, TFieldType::ftTypedBinary, TFieldType::ftString,
  };
  ASSERT_EQ(DataSet.FieldCount(), 16);
  for (int index = 0; index < 16; ++index) {
    SCOPED_TRACE(DataSet.Fields(index).FieldName());
    EXPECT_EQ(DataSet.Fields(index).DataType(), expected[index]);
    // A field counts as a blob exactly when it is a TBlobField, so the flag and the object's class
    // never disagree.
    EXPECT_EQ(DataSet.Fields(index).IsBlob(), dynamic_cast<TBlobField*>(&DataSet.Fields(index)) != nullptr);
  }
  // The INTEGER PRIMARY KEY column a is the key and is read-only, since it is the rowid; b is also
  // INTEGER but stays writable.
  EXPECT_EQ(DataSet.KeyFieldName(), "a");
  EXPECT_TRUE(DataSet.Fields(0).ReadOnly());
  EXPECT_FALSE(DataSet.Fields(1).ReadOnly());
}

TEST_F(SqliteDataSetTest, NamesAreQuotedAndValuesBound) {
  Db.Exec("CREATE TABLE \"my \"\"odd\"\" table\"(\"the name\" TEXT, \"so\"\"und\" BLOB)");
  Db.Exec("INSERT INTO \"my \"\"odd\"\" table\" VALUES ('a', x'00')");
  OpenTable("my \"odd\" table");
  DataSet.Edit();
  // The text must come back byte for byte, which holds only if it is bound as a value and never
  // spliced into the SQL.
  const std::string hostile = "'); DROP TABLE x; --";
  DataSet.FieldByName("the name").SetAsString(hostile);
  // Two bytes, a zero and 0xff, show the blob keeps embedded nulls and high bytes.
  DataSet.FieldByName("so\"und").SetAsString(std::string("\0\xff", 2));
  DataSet.Post();
  // Db.Get takes the name as it stands between double quotes, so its quotes are doubled here,
  // while the data set takes the plain name.
  EXPECT_EQ(Db.Get("my \"\"odd\"\" table", "the name", 1), hostile);
  EXPECT_EQ(Db.Get("my \"\"odd\"\" table", "so\"\"und", 1), std::string("\0\xff", 2));
  DataSet.Close();
  DataSet.Open();
  EXPECT_EQ(static_cast<TBlobField&>(DataSet.FieldByName("so\"und")).AsString(), std::string("\0\xff", 2));
}

TEST_F(SqliteDataSetTest, WhatCannotBeOpenedIsNamed) {
  Db.Exec("CREATE TABLE keyed(k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID");
  EXPECT_EQ(OpenError("nothing"), "Table 'nothing' not found");
  // A WITHOUT ROWID table has no rowid, and SQLite's own refusal of the query reaches the caller
  // unchanged.
  EXPECT_EQ(OpenError("keyed"), "no such column: rowid");
  DataSet.SetDatabaseName(Db.File("absent.db"));
  DataSet.SetTableName("sounds");
  try {
    DataSet.Open();
    FAIL() << "opened a missing file";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot open database \"" + Db.File("absent.db") + "\": unable to open database file");
  }
  // A failed open leaves the data set inactive.
  EXPECT_FALSE(DataSet.Active());
}

TEST_F(SqliteDataSetTest, AFileMarkedReadOnlyIsNotModified) {
  Db.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, sound BLOB)");
  Db.Exec("INSERT INTO sounds(sound) VALUES (x'01')");
  // Once the file is read-only, the data set must report that it cannot modify and refuse Edit,
  // while reading still works.
  ASSERT_EQ(::chmod(Db.Path().c_str(), 0444), 0);
  OpenTable("sounds");
  EXPECT_FALSE(DataSet.CanModify());
  EXPECT_FALSE(DataSet.FieldByName("sound").CanModify());
  EXPECT_THROW(DataSet.Edit(), rtl::EDatabaseError);
  EXPECT_EQ(static_cast<TBlobField&>(DataSet.FieldByName("sound")).AsString(), "\x01");
}

TEST_F(SqliteDataSetTest, ALockedDatabaseKeepsTheRecordAndItsChanges) {
  Db.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, sound BLOB)");
  Db.Exec("INSERT INTO sounds(sound) VALUES (x'01')");
  OpenTable("sounds");
  // A timeout of 0 makes the post fail at once instead of waiting for the lock.
  DataSet.SetBusyTimeout(0);
  DataSet.Edit();
  DataSet.FieldByName("sound").SetAsString("new");

  // Db's own connection takes the write lock, so the data set's post cannot get it.
  Db.Exec("BEGIN IMMEDIATE");
  try {
    DataSet.Post();
    FAIL() << "posted into a locked database";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Database \"" + Db.Path() + "\" is locked: another connection kept it for more than 0 ms");
  }
  // The refusal keeps the edit: the state, the modified flag and the new value all stay, so the
  // same Post can be tried again.
  EXPECT_EQ(DataSet.State(), TDataSetState::dsEdit);
  EXPECT_TRUE(DataSet.Modified());
  EXPECT_EQ(DataSet.FieldByName("sound").AsString(), "new");

  // Once the lock is released, the unchanged edit posts.
  Db.Exec("COMMIT");
  DataSet.Post();
  EXPECT_EQ(Db.Get("sounds", "sound", 1), "new");
}

TEST_F(SqliteDataSetTest, ABlobOverTheLengthLimitIsRefusedAndKept) {
  Db.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, sound BLOB)");
  OpenTable("sounds");
  // This lowers the length limit on the data set's own connection to 1000 bytes, so a 2000-byte
  // blob is refused by SQLite itself.
  sqlite3_limit(DataSet.Database()->Handle(), SQLITE_LIMIT_LENGTH, 1000);
  DataSet.Insert();
  DataSet.FieldByName("sound").SetAsString(std::string(2000, 'x'));
  try {
    DataSet.Post();
    FAIL() << "posted an oversized blob";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "string or blob too big");
  }
  EXPECT_EQ(DataSet.State(), TDataSetState::dsInsert);
  EXPECT_EQ(static_cast<TBlobField&>(DataSet.FieldByName("sound")).BlobSize(), 2000);
  EXPECT_EQ(DataSet.RecordCount(), 0);
  EXPECT_EQ(Db.Get("sounds", "sound", 1), "<none>");
}

TEST_F(SqliteDataSetTest, ARecordDeletedByOthersIsNotSilentlyLost) {
  Db.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, sound BLOB)");
  Db.Exec("INSERT INTO sounds(sound) VALUES (x'01')");
  OpenTable("sounds");
  DataSet.Edit();
  DataSet.FieldByName("sound").SetAsString("mine");
  // Another connection deletes the row between Edit and Post, so the post must raise instead of
  // updating nothing without a word.
  Db.Exec("DELETE FROM sounds");
  EXPECT_THROW(DataSet.Post(), rtl::EDatabaseError);
  EXPECT_EQ(DataSet.State(), TDataSetState::dsEdit);
  EXPECT_EQ(DataSet.FieldByName("sound").AsString(), "mine");
}

} // namespace
} // namespace sonolog::db::sqlite
