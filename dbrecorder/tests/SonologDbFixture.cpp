/*
 * Sets up the fixture: the constructor creates the sounds table, points the data set and source at
 * it, and makes Spy log the data set's three notifications into Notes. Tests add rows with
 * AddRecord, straight through the database, and then call OpenAndBind.
 */
#include "SonologDbFixture.h"

namespace sonolog::dbrecorder::testing {

SonologDbFixture::SonologDbFixture() {
  Db.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
  DataSet.SetDatabaseName(Db.Path());
  DataSet.SetTableName("sounds");
  Source.SetDataSet(&DataSet);
  Spy.SetOnDataChange([this](rtl::TObject*) { Notes += "Data;"; });
  Spy.SetOnEditingChange([this](rtl::TObject*) { Notes += "Editing;"; });
  Spy.SetOnActiveChange([this](rtl::TObject*) { Notes += "Active;"; });
  Spy.SetFieldName("sound");
  Spy.SetDataSource(&Source);
}

std::int64_t SonologDbFixture::AddRecord(const std::string& Name, const std::string& Sound) {
  Db.Exec("INSERT INTO sounds(name) VALUES ('" + Name + "')");
  // This is the row id that SQLite gave the insert just made on this connection.
  const std::int64_t id = sqlite3_last_insert_rowid(Db.Handle());
  // An empty Sound leaves the blob column NULL, because the insert above names only the name
  // column.
  if (!Sound.empty()) Db.PutBlob("sounds", "sound", id, Sound);
  return id;
}

void SonologDbFixture::OpenAndBind() {
  DataSet.Open();
  Sonolog->SetDatasource(&Source);
  Sonolog->SetFieldName("sound");
  // Both logs are cleared so a test sees only what comes after binding.
  Events.clear();
  Notes.clear();
}

} // namespace sonolog::dbrecorder::testing
