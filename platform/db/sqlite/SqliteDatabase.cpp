#include "platform/db/sqlite/SqliteDatabase.h"

#include "platform/rtl/Exceptions.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace db::sqlite {
namespace {

// A file that grants no write permission to anyone is read-only by intent.
bool MarkedReadOnly(const std::string& FileName) {
  struct stat status {};
  if (::stat(FileName.c_str(), &status) != 0) return false;
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string QuoteIdentifier(std::string_view Name) {
  std::string quoted = "\"";
  for (char c : Name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

TSqliteDatabase::TSqliteDatabase(const std::string& FileName, TOpenMode Mode) : FFileName(FileName) {
  int flags = SQLITE_OPEN_READWRITE;
  if (Mode == TOpenMode::omCreate) flags |= SQLITE_OPEN_CREATE;
  if (Mode == TOpenMode::omReadOnly || MarkedReadOnly(FileName)) flags = SQLITE_OPEN_READONLY;
  const int result = sqlite3_open_v2(FileName.c_str(), &FHandle, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  if (result == SQLITE_OK) {
    sqlite3_extended_result_codes(FHandle, 1);
    return;
  }
  const std::string reason = FHandle != nullptr ? sqlite3_errmsg(FHandle) : sqlite3_errstr(result);
  sqlite3_close(FHandle);
  FHandle = nullptr;
  throw rtl::EDatabaseError("Cannot open database \"" + FileName + "\": " + reason);
}

TSqliteDatabase::~TSqliteDatabase() { sqlite3_close_v2(FHandle); }

bool TSqliteDatabase::ReadOnly() const { return sqlite3_db_readonly(FHandle, "main") == 1; }

void TSqliteDatabase::Fail(int Result) const {
  // The connection's message is the one that belongs to Result; a code that
  // the connection did not record (a refused binding) has only its general text.
  const bool recorded = sqlite3_extended_errcode(FHandle) == Result || sqlite3_errcode(FHandle) == (Result & 0xff);
  throw rtl::EDatabaseError(recorded ? sqlite3_errmsg(FHandle) : sqlite3_errstr(Result));
}

void TSqliteDatabase::Check(int Result) const {
  if (Result != SQLITE_OK && Result != SQLITE_ROW && Result != SQLITE_DONE) Fail(Result);
}

void TSqliteDatabase::Execute(const std::string& Sql) {
  char* error = nullptr;
  const int result = sqlite3_exec(FHandle, Sql.c_str(), nullptr, nullptr, &error);
  if (result == SQLITE_OK) return;
  const std::string message = error != nullptr ? error : sqlite3_errstr(result);
  sqlite3_free(error);
  throw rtl::EDatabaseError(message);
}

// ---------------------------------------------------------------- statements

TSqliteStatement::TSqliteStatement(const TSqliteDatabase& Database, const std::string& Sql) : FDatabase(Database) {
  FDatabase.Check(sqlite3_prepare_v2(Database.Handle(), Sql.c_str(), static_cast<int>(Sql.size()), &FHandle, nullptr));
}

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(FHandle); }

void TSqliteStatement::BindNull(int Index) { FDatabase.Check(sqlite3_bind_null(FHandle, Index)); }

void TSqliteStatement::BindInteger(int Index, std::int64_t Value) {
  FDatabase.Check(sqlite3_bind_int64(FHandle, Index, Value));
}

void TSqliteStatement::BindFloat(int Index, double Value) { FDatabase.Check(sqlite3_bind_double(FHandle, Index, Value)); }

void TSqliteStatement::BindText(int Index, std::string_view Value) {
  FDatabase.Check(sqlite3_bind_text64(FHandle, Index, Value.data(), Value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void TSqliteStatement::BindBlob(int Index, const void* Bytes, std::int64_t Size) {
  // An empty blob is still a blob, not NULL, so it needs an address.
  static const char none = 0;
  FDatabase.Check(sqlite3_bind_blob64(FHandle, Index, Size > 0 ? Bytes : &none,
                                      static_cast<sqlite3_uint64>(Size), SQLITE_STATIC));
}

bool TSqliteStatement::Step() {
  const int result = sqlite3_step(FHandle);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  FDatabase.Fail(result);
}

void TSqliteStatement::Reset() {
  sqlite3_reset(FHandle);
  sqlite3_clear_bindings(FHandle);
}

int TSqliteStatement::ColumnType(int Index) const { return sqlite3_column_type(FHandle, Index); }

std::int64_t TSqliteStatement::ColumnInteger(int Index) const { return sqlite3_column_int64(FHandle, Index); }

double TSqliteStatement::ColumnFloat(int Index) const { return sqlite3_column_double(FHandle, Index); }

std::string TSqliteStatement::ColumnText(int Index) const {
  const auto* text = static_cast<const char*>(sqlite3_column_blob(FHandle, Index));
  const int size = sqlite3_column_bytes(FHandle, Index);
  return text != nullptr ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

} // namespace db::sqlite
