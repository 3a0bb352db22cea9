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
// written (see TSqliteDatabase). A busy or locked database, or a blob over
// SQLite's length limit, raises EDatabaseError with SQLite's message, and the
// record stays as it was, in its state, with its changes.

#include "platform/db/DataSet.h"
#include "platform/db/sqlite/SqliteDatabase.h"

#include <memory>
#include <string>
#include <vector>

namespace db::sqlite {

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
  const std::string& KeyFieldName() const { return FKeyFieldName; }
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

private:
  std::vector<TFieldDef> DescribeTable();
  void LoadRowIds();
  int IndexOfRowId(std::int64_t RowId) const;
  std::int64_t RowIdOf(int RecNo) const;
  std::string TableSql() const { return QuoteIdentifier(FTableName); }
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
};

} // namespace db::sqlite
