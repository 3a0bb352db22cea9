#pragma once
// A connection to one SQLite database file, and its prepared statements: thin
// owners of sqlite3 and sqlite3_stmt that turn every failure into an
// EDatabaseError carrying SQLite's own message.
//
// Several processes may record into one database at once. A statement that
// finds the database locked by another connection waits for it, up to the
// busy timeout, before it fails; the failure names the file. A connection
// that may write puts the file in write-ahead-log mode, so that readers go on
// reading the last committed state while a writer works, and writers wait
// only for each other's commits, not for the readers. WAL keeps its log and
// its shared index beside the file and maps the index into memory, which
// needs a folder it may create files in and a file system whose locks and
// memory maps every process shares: on a folder that cannot be written or on
// a network file system the file keeps (or gets back) the rollback journal,
// which works there, at the price of readers waiting for commits. A file
// opened read-only is never switched: it stays exactly as it is.
//
// Values go into statements only as bound parameters and names only through
// QuoteIdentifier (Sql.h), so no text from a file or a user is ever read as SQL.

#include "sonolog/platform/db/Sql.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sonolog::db::sqlite {

enum class TOpenMode {
  omReadWrite, // an existing file; read-only when the file cannot be written
  omCreate,    // as omReadWrite, creating the file when it is missing
  omReadOnly
};

class TSqliteStatement;

class TSqliteDatabase {
public:
  // Raises EDatabaseError 'Cannot open database "FILE": <reason>'. A file
  // whose permission bits grant nobody the right to write is opened
  // read-only, also for a user (root) whom the system would let write it, so
  // that a file marked read-only stays as it is.
  TSqliteDatabase(const std::string& FileName, TOpenMode Mode, int BusyTimeout = DefaultBusyTimeout);
  ~TSqliteDatabase();
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  sqlite3* Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }
  bool ReadOnly() const;

  // How long, in milliseconds, a statement waits for a lock held by another
  // connection before it fails; 0 fails at once.
  static constexpr int DefaultBusyTimeout = 10000;
  int BusyTimeout() const { return FBusyTimeout; }
  void SetBusyTimeout(int Milliseconds);
  // The file's journal mode as SQLite reports it: "wal", "delete", ...
  std::string JournalMode() const;

  // Runs statements that take no parameters and return no rows.
  void Execute(const std::string& Sql);
  // Raises EDatabaseError 'Database "FILE" was removed or replaced while it
  // was open' when the file name no longer leads to the file this connection
  // has open: what it writes then reaches no file anyone can open again.
  void CheckInPlace() const;
  // Raises EDatabaseError with SQLite's message when Result is an error. A
  // lock held past the busy timeout raises 'Database "FILE" is locked ...'.
  void Check(int Result) const;
  [[noreturn]] void Fail(int Result) const;

private:
  void ChooseJournal();

  sqlite3* FHandle = nullptr;
  std::string FFileName;
  int FBusyTimeout = DefaultBusyTimeout;
};

// One prepared statement. Parameters are numbered from 1, columns from 0.
class TSqliteStatement {
public:
  TSqliteStatement(const TSqliteDatabase& Database, const std::string& Sql);
  ~TSqliteStatement();
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;

  void BindNull(int Index);
  void BindInteger(int Index, std::int64_t Value);
  void BindFloat(int Index, double Value);
  void BindText(int Index, std::string_view Value);
  // The bytes are not copied: they must stay unchanged until the statement
  // is reset or destroyed.
  void BindBlob(int Index, const void* Bytes, std::int64_t Size);

  // True while a row is ready; false once the statement is done.
  bool Step();
  // Ready to run again with new parameters.
  void Reset();

  int ColumnType(int Index) const;
  std::int64_t ColumnInteger(int Index) const;
  double ColumnFloat(int Index) const;
  std::string ColumnText(int Index) const;

private:
  const TSqliteDatabase& FDatabase;
  sqlite3_stmt* FHandle = nullptr;
};

} // namespace sonolog::db::sqlite
