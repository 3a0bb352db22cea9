#pragma once
// A SQLite database file in a private temporary folder, removed with the
// folder afterwards, and SQLite itself at hand to prepare and inspect it.

#include "sonolog/testkit/TempDir.h"

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonolog::db::testing {

class TTempDatabase {
public:
  // The file is Name in the folder.
  explicit TTempDatabase(const std::string& Name = "sounds.db") : FFolder("db"), FPath(FFolder.File(Name)) {
    if (sqlite3_open(FPath.c_str(), &FHandle) != SQLITE_OK) throw std::runtime_error("cannot create the database");
  }
  ~TTempDatabase() { sqlite3_close(FHandle); }
  TTempDatabase(const TTempDatabase&) = delete;
  TTempDatabase& operator=(const TTempDatabase&) = delete;

  const std::string& Path() const { return FPath; }
  std::string File(const std::string& Name) const { return FFolder.File(Name); }
  sqlite3* Handle() const { return FHandle; }

  void Exec(const std::string& Sql) const {
    char* error = nullptr;
    if (sqlite3_exec(FHandle, Sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(Sql + ": " + message);
    }
  }

  // Stores Bytes in column Column of the row RowId of table Table, as a blob.
  void PutBlob(const std::string& Table, const std::string& Column, std::int64_t RowId,
               const std::string& Bytes) const {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "UPDATE \"" + Table + "\" SET \"" + Column + "\" = ?1 WHERE rowid = ?2";
    sqlite3_prepare_v2(FHandle, sql.c_str(), -1, &statement, nullptr);
    sqlite3_bind_blob64(statement, 1, Bytes.data(), Bytes.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, RowId);
    const int result = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) throw std::runtime_error("cannot store the blob");
  }

  // The column's value as bytes; "<null>" for NULL, "<none>" for no such row.
  std::string Get(const std::string& Table, const std::string& Column, std::int64_t RowId) const {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT \"" + Column + "\" FROM \"" + Table + "\" WHERE rowid = ?1";
    sqlite3_prepare_v2(FHandle, sql.c_str(), -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, RowId);
    std::string value = "<none>";
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 0));
      value = sqlite3_column_type(statement, 0) == SQLITE_NULL
                  ? "<null>"
                  : std::string(bytes != nullptr ? bytes : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    }
    sqlite3_finalize(statement);
    return value;
  }

private:
  // Declared first: the database is closed before its folder goes.
  sonolog::testing::TTempDir FFolder;
  std::string FPath;
  sqlite3* FHandle = nullptr;
};

} // namespace sonolog::db::testing
