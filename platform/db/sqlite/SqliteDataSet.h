#pragma once
// TSqliteDataSet: a data set over one table of a SQLite database file.
//
// Records are ordered by rowid; the list of rowids is taken when the data set
// opens (and again by Refresh), and a record's values are fetched when the
// cursor reaches it. Columns become fields by their declared type: the names
// MEMO, GRAPHIC, FMTMEMO, PARADOXOLE, DBASEOLE and TYPEDBINARY give those blob
// kinds; otherwise SQLite's own affinity rules decide: INT gives ftInteger,
// CHAR, CLOB or TEXT ftString, BLOB or no type ftBlob, anything else ftFloat.
// The INTEGER PRIMARY KEY column (the rowid itself) is read-only: the
// database assigns it.
//
// A blob's size is fetched with the record (SQLite gives it without reading
// the bytes); its bytes are read, through incremental blob I/O, only when
// they are asked for. Post writes the modified fields of the record in one
// transaction, with bound parameters and quoted names; a table without rowid
// cannot be opened.
//
// The data set is read-only when ReadOnly is set or when the file cannot be
// written (see TSqliteDatabase). A database locked by another connection is
// waited for up to BusyTimeout; past it, the error names the file. That, or a
// blob over SQLite's length limit, raises EDatabaseError, and the record stays
// as it was, in its state, with its changes.
//
// Other processes may write the same table. A post of an edited record first
// checks, inside its write transaction, that the stored row is still the one
// that was read; when another connection deleted or changed it, the post
// raises, writes nothing, and the edit stays. The check compares the row's
// stored content with what was read: the values, and for each blob its size
// and a 64-bit digest of its bytes. A version column would be cheaper to
// compare, but it would have to be added to the user's table and kept up by
// every program that writes it, and a writer that does not know of it would
// go unnoticed; the content needs nobody's cooperation.
//
// The comparison is skipped when SQLite's data version says that no other
// connection has committed anything since the record was read, which is the
// usual case and costs one pragma. Blob digests are never taken just for the
// check: a fetch gives only the sizes, as before; the digest of a blob is
// taken as its bytes pass by, when the data set reads them whole (as a
// data-aware control does when it reaches the record) or posts them, at a
// moment when the stored bytes are still those that were read. When others
// have committed and a blob's bytes were never read whole, the post cannot
// prove that blob unchanged and raises: refresh, and post again.

#include "sonolog/platform/db/DataSet.h"
#include "sonolog/platform/db/sqlite/SqliteDatabase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonolog::db::sqlite {

// The name a database file has from every folder and process: its absolute
// path, with symbolic links resolved as far as the file exists.
std::string DatabaseFileKey(const std::string& FileName);

class TSqliteDataSet : public TDataSet {
public:
  explicit TSqliteDataSet(rtl::TComponent* AOwner);
  ~TSqliteDataSet() override;

  // Both can only change while the data set is closed.
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value);

  // The name of the INTEGER PRIMARY KEY column, or "" when the table has none.
  // Valid while open.
  const std::string& KeyFieldName() const override { return FKeyFieldName; }
  // The file's absolute path (DatabaseFileKey), its name, the table and the key.
  TRecordStore RecordStore() const override;
  // SQLite's name for the wait timeout (TDataSet::WaitTimeout): how long any
  // statement waits for a lock that another connection holds.
  int BusyTimeout() const { return WaitTimeout(); }
  void SetBusyTimeout(int Milliseconds) { SetWaitTimeout(Milliseconds); }

  // The open connection, or nullptr; for tools and tests that need SQLite itself.
  TSqliteDatabase* Database() const { return FDatabase.get(); }

protected:
  std::vector<TFieldDef> InternalOpen() override;
  void InternalClose() noexcept override;
  int InternalRecordCount() const override;
  TRecordBuffer InternalLoadRecord(int RecNo) override;
  std::unique_ptr<TBlobReader> InternalOpenBlob(const TBookmark& Key, const TField& Field) const override;
  int InternalPost(const TRecordBuffer& Buffer, bool Inserting, int RecNo) override;
  void InternalDelete(int RecNo) override;
  std::optional<int> InternalLocate(const TField& Field, const TVariant& Value) override;
  int InternalRefresh(const TBookmark& Key, int RecNo) override;
  bool InternalCanModify() const override;
  void InternalWaitTimeoutChanged() override;

private:
  std::vector<TFieldDef> DescribeTable();
  void LoadRowIds();
  int IndexOfRowId(std::int64_t RowId) const;
  std::int64_t RowIdOf(int RecNo) const;
  std::string TableSql() const { return QuoteIdentifier(FTableName); }
  std::int64_t DataVersion() const;
  // The stored row RowId: its values as the buffer holds them (blobs by
  // size), in field order; false when it is gone.
  bool ReadRow(std::int64_t RowId, std::vector<TFieldValue>& Values);
  void RememberPosted(const TRecordBuffer& Buffer, std::int64_t RowId, std::int64_t Version);
  // Raises when the stored row is no longer the one the current record was read from.
  void CheckUnchanged(std::int64_t RowId);
  void Bind(TSqliteStatement& Statement, int Index, const TField& Field, const TFieldValue& Value) const;
  // Runs Work in one write transaction, rolled back when it raises.
  template <class TWork>
  void InTransaction(TWork&& Work);

  std::string FDatabaseName;
  std::string FTableName;
  std::string FKeyFieldName;
  std::unique_ptr<TSqliteDatabase> FDatabase;
  std::unique_ptr<TSqliteStatement> FSelectRecord;
  std::vector<std::int64_t> FRowIds;
  std::vector<TFieldDef> FDefs;
  std::unique_ptr<TSqliteStatement> FDataVersion;

  // What the record last fetched held when it was read, for the check of a
  // post: SQLite's data version then, the values, and for each blob the
  // digest of its bytes once known (taken when they are read whole, or
  // posted, while no other connection has committed since the fetch).
  struct TReadRow {
    std::int64_t RowId = 0;
    std::int64_t DataVersion = 0;
    std::vector<TFieldValue> Values;
    std::vector<std::optional<std::uint64_t>> Digests;
  };
  // Filled by a blob read, which the data set makes through const functions.
  mutable TReadRow FRead;
  // What a post left in the record, for the fetch that follows it.
  TReadRow FPosted;
};

} // namespace sonolog::db::sqlite
