// A blob arriving from a data set: written into the bound field of the
// current record, it reaches TSonologDb through the field data link, which
// loads it into the image and validates it, on any bytes.

#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/sqlite/SqliteDataSet.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace sonolog;

namespace {

// One table with one record, in a database file made for this run.
std::string MakeDatabase() {
  char path[] = "/tmp/sonolog-fuzz-blob-XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) std::abort();
  close(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(path, &db) != SQLITE_OK ||
      sqlite3_exec(db,
                   "CREATE TABLE sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB);"
                   "INSERT INTO sounds(name) VALUES ('fuzz');",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    std::abort();
  sqlite3_close(db);
  return path;
}

struct TBoundRecorder {
  db::sqlite::TSqliteDataSet DataSet{nullptr};
  db::TDataSource Source{nullptr};
  dbrecorder::TSonologDb Sonolog{nullptr};

  TBoundRecorder() {
    DataSet.SetDatabaseName(MakeDatabase());
    DataSet.SetTableName("sounds");
    DataSet.Open();
    Source.SetDataSet(&DataSet);
    Sonolog.SetDatasource(&Source);
    Sonolog.SetFieldName("sound");
  }
  ~TBoundRecorder() { unlink(DataSet.DatabaseName().c_str()); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TBoundRecorder bound;
  try {
    bound.DataSet.Edit();
    bound.DataSet.FieldByName("sound").SetAsString(std::string(reinterpret_cast<const char*>(Data), Size));
  } catch (const rtl::Exception&) {
    // "Not a Valid Wave File" and the floating-point errors are answers, not faults.
  }
  bound.DataSet.Cancel();
  return 0;
}
