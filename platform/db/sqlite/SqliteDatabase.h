#pragma once
// A connection to one SQLite database file, and its prepared statements: thin
// owners of sqlite3 and sqlite3_stmt that turn every failure into an
// EDatabaseError carrying SQLite's own message.
//
// Values go into statements only as bound parameters and names only through
// QuoteIdentifier, so no text from a file or a user is ever read as SQL.

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace db::sqlite {

enum class TOpenMode {
  omReadWrite, // an existing file; read-only when the file cannot be written
  omCreate,    // as omReadWrite, creating the file when it is missing
  omReadOnly
};

// "name" with every " doubled: an identifier SQLite reads as exactly Name.
std::string QuoteIdentifier(std::string_view Name);

class TSqliteStatement;

class TSqliteDatabase {
public:
  // Raises EDatabaseError 'Cannot open database "FILE": <reason>'. A file
  // whose permission bits grant nobody the right to write is opened
  // read-only, also for a user (root) whom the system would let write it, so
  // that a file marked read-only stays as it is.
  TSqliteDatabase(const std::string& FileName, TOpenMode Mode);
  ~TSqliteDatabase();
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  sqlite3* Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }
  bool ReadOnly() const;

  // Runs statements that take no parameters and return no rows.
  void Execute(const std::string& Sql);
  // Raises EDatabaseError with SQLite's message when Result is an error.
  void Check(int Result) const;
  [[noreturn]] void Fail(int Result) const;

private:
  sqlite3* FHandle = nullptr;
  std::string FFileName;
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

} // namespace db::sqlite
