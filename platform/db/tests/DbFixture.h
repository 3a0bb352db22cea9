#pragma once
// A table of three records in a real SQLite file, a data set over it, a data
// source, and a field data link on its blob column whose handlers write every
// notification into one log ("DataChange;ActiveChange;").

#include "TempDatabase.h"

#include "platform/db/DataSource.h"
#include "platform/db/FieldDataLink.h"
#include "platform/db/sqlite/SqliteDataSet.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace db::testing {

class DbFixture : public ::testing::Test {
protected:
  DbFixture() {
    Db.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB, level REAL)");
    Db.Exec("INSERT INTO sounds(name, sound, level) VALUES ('one', x'0102', 0.5), ('two', NULL, NULL), "
            "('three', x'030405', 2)");
    DataSet.SetDatabaseName(Db.Path());
    DataSet.SetTableName("sounds");
    Source.SetDataSet(&DataSet);
    Link.SetOnDataChange([this](rtl::TObject* Sender) { Note(Sender, "DataChange;"); });
    Link.SetOnActiveChange([this](rtl::TObject* Sender) { Note(Sender, "ActiveChange;"); });
    Link.SetOnEditingChange([this](rtl::TObject* Sender) { Note(Sender, "EditingChange;"); });
    Link.SetOnUpdateData([this](rtl::TObject* Sender) { Note(Sender, "UpdateData;"); });
    Link.SetFieldName("sound");
    Link.SetDataSource(&Source);
  }

  // The log so far, which starts again empty.
  std::string Take() { return std::exchange(Log, ""); }
  TField& Field(const std::string& Name) { return DataSet.FieldByName(Name); }
  TBlobField& Sound() { return static_cast<TBlobField&>(Field("sound")); }

  TTempDatabase Db;
  sqlite::TSqliteDataSet DataSet{nullptr};
  TDataSource Source{nullptr};
  TFieldDataLink Link;
  std::string Log;

private:
  void Note(rtl::TObject* Sender, const char* What) {
    EXPECT_EQ(Sender, &Link);
    Log += What;
  }
};

} // namespace db::testing
