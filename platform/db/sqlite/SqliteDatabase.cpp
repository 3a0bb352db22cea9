#include "sonolog/platform/db/sqlite/SqliteDatabase.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>

namespace sonolog::db::sqlite {
namespace {

// A file that grants no write permission to anyone is read-only by intent.
bool MarkedReadOnly(const std::string& FileName) {
  struct stat status {};
  if (::stat(FileName.c_str(), &status) != 0) return false;
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// A folder where WAL can keep its log and shared index: the process may
// create files there, and the permission bits are not all off (the same rule
// as for a file marked read-only).
bool FolderWritable(const std::string& FileName) {
  std::filesystem::path folder = std::filesystem::absolute(FileName).parent_path();
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return false;
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::access(folder.c_str(), W_OK) == 0;
}

// File systems that other machines share: their locks and memory maps are not
// coherent between hosts, so WAL's shared index would corrupt the database.
// FUSE is counted among them, since it is how sshfs and its kind mount.
bool NetworkFileSystem(const std::string& FileName) {
  struct statfs status {};
  if (::statfs(FileName.c_str(), &status) != 0) return false;
  switch (static_cast<unsigned long>(status.f_type)) {
  case 0x6969UL:     // NFS
  case 0x517BUL:     // SMB
  case 0xFF534D42UL: // CIFS
  case 0xFE534D42UL: // SMB2
  case 0x564CUL:     // NCP
  case 0x73757245UL: // Coda
  case 0x5346414FUL: // AFS
  case 0x01021997UL: // 9P
  case 0x00C36400UL: // Ceph
  case 0x0BD00BD0UL: // Lustre
  case 0x01161970UL: // GFS2
  case 0x7461636FUL: // OCFS2
  case 0x65735546UL: // FUSE
    return true;
  default: return false;
  }
}

bool IsLockResult(int Result) {
  const int primary = Result & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace

TSqliteDatabase::TSqliteDatabase(const std::string& FileName, TOpenMode Mode, int BusyTimeout)
  : FFileName(FileName), FBusyTimeout(BusyTimeout) {
  int flags = SQLITE_OPEN_READWRITE;
  if (Mode == TOpenMode::omCreate) flags |= SQLITE_OPEN_CREATE;
  if (Mode == TOpenMode::omReadOnly || MarkedReadOnly(FileName)) flags = SQLITE_OPEN_READONLY;
  const int result = sqlite3_open_v2(FileName.c_str(), &FHandle, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  if (result == SQLITE_OK) {
    sqlite3_extended_result_codes(FHandle, 1);
    sqlite3_busy_timeout(FHandle, FBusyTimeout);
    if (!ReadOnly()) ChooseJournal();
    return;
  }
  const std::string reason = FHandle != nullptr ? sqlite3_errmsg(FHandle) : sqlite3_errstr(result);
  sqlite3_close(FHandle);
  FHandle = nullptr;
  throw rtl::EDatabaseError("Cannot open database \"" + FileName + "\": " + reason);
}

TSqliteDatabase::~TSqliteDatabase() { sqlite3_close_v2(FHandle); }

bool TSqliteDatabase::ReadOnly() const { return sqlite3_db_readonly(FHandle, "main") == 1; }

void TSqliteDatabase::SetBusyTimeout(int Milliseconds) {
  FBusyTimeout = Milliseconds < 0 ? 0 : Milliseconds;
  sqlite3_busy_timeout(FHandle, FBusyTimeout);
}

std::string TSqliteDatabase::JournalMode() const {
  TSqliteStatement mode(*this, "PRAGMA journal_mode");
  return mode.Step() ? mode.ColumnText(0) : std::string();
}

void TSqliteDatabase::ChooseJournal() {
  const bool walPossible = FolderWritable(FFileName) && !NetworkFileSystem(FFileName);
  // The switch needs a moment alone with the file. Should another connection
  // hold it past the busy timeout, the file keeps the mode it has: every
  // mode is correct, WAL only lets readers and writers overlap, and the next
  // connection tries again.
  try {
    if (walPossible) {
      if (JournalMode() != "wal") Execute("PRAGMA journal_mode=WAL");
    } else if (JournalMode() == "wal") {
      Execute("PRAGMA journal_mode=DELETE");
    }
  } catch (const rtl::EDatabaseError&) {
  }
}

void TSqliteDatabase::Fail(int Result) const {
  if (IsLockResult(Result))
    throw rtl::EDatabaseError("Database \"" + FFileName + "\" is locked: another connection kept it for more than " +
                              std::to_string(FBusyTimeout) + " ms");
  // The connection's message is the one that belongs to Result; a code that
  // the connection did not record (a refused binding) has only its general text.
  const bool recorded = sqlite3_extended_errcode(FHandle) == Result || sqlite3_errcode(FHandle) == (Result & 0xff);
  throw rtl::EDatabaseError(recorded ? sqlite3_errmsg(FHandle) : sqlite3_errstr(Result));
}

void TSqliteDatabase::Check(int Result) const {
  if (Result != SQLITE_OK && Result != SQLITE_ROW && Result != SQLITE_DONE) Fail(Result);
}

void TSqliteDatabase::CheckInPlace() const {
  int moved = 0;
  if (sqlite3_file_control(FHandle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0)
    throw rtl::EDatabaseError("Database \"" + FFileName + "\" was removed or replaced while it was open");
}

void TSqliteDatabase::Execute(const std::string& Sql) {
  char* error = nullptr;
  const int result = sqlite3_exec(FHandle, Sql.c_str(), nullptr, nullptr, &error);
  if (result == SQLITE_OK) return;
  if (IsLockResult(result)) {
    sqlite3_free(error);
    Fail(result);
  }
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

void TSqliteStatement::BindFloat(int Index, double Value) {
  FDatabase.Check(sqlite3_bind_double(FHandle, Index, Value));
}

void TSqliteStatement::BindText(int Index, std::string_view Value) {
  FDatabase.Check(sqlite3_bind_text64(FHandle, Index, Value.data(), Value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void TSqliteStatement::BindBlob(int Index, const void* Bytes, std::int64_t Size) {
  // An empty blob is still a blob, not NULL, so it needs an address.
  static const char none = 0;
  FDatabase.Check(
      sqlite3_bind_blob64(FHandle, Index, Size > 0 ? Bytes : &none, static_cast<sqlite3_uint64>(Size), SQLITE_STATIC));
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

} // namespace sonolog::db::sqlite
