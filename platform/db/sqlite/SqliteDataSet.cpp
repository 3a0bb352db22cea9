#include "sonolog/platform/db/sqlite/SqliteDataSet.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

namespace sonolog::db::sqlite {
namespace {

std::string Upper(std::string Text) {
  for (char& c : Text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Text;
}

// The declared type decides the field type: first the names of the blob
// kinds, then SQLite's own affinity rules, in their order.
TFieldType FieldTypeOf(const std::string& DeclaredType) {
  const std::string type = Upper(DeclaredType);
  static const std::pair<const char*, TFieldType> blobKinds[] = {
      {"MEMO", TFieldType::ftMemo},         {"GRAPHIC", TFieldType::ftGraphic},
      {"FMTMEMO", TFieldType::ftFmtMemo},   {"PARADOXOLE", TFieldType::ftParadoxOle},
      {"DBASEOLE", TFieldType::ftDBaseOle}, {"TYPEDBINARY", TFieldType::ftTypedBinary},
  };
  for (const auto& [name, kind] : blobKinds)
    if (type == name) return kind;
  auto has = [&type](const char* Part) { return type.find(Part) != std::string::npos; };
  if (has("INT")) return TFieldType::ftInteger;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return TFieldType::ftString;
  if (has("BLOB") || type.empty()) return TFieldType::ftBlob;
  return TFieldType::ftFloat;
}

std::int64_t RowIdFromKey(const TBookmark& Key) {
  std::int64_t rowid = 0;
  const auto [end, error] = std::from_chars(Key.data(), Key.data() + Key.size(), rowid);
  if (error != std::errc() || end != Key.data() + Key.size())
    throw rtl::EDatabaseError("The record has not been stored yet");
  return rowid;
}

// A 64-bit digest of a value's bytes, for telling a blob that another
// process rewrote from the one that was read. It runs over every blob that is
// read or posted whole, so it takes eight bytes a step (the mixing of
// MurmurHash3's 64-bit lane), and it may be fed in pieces; it guards against
// accidents, not adversaries.
class TDigest {
public:
  void Add(const void* Bytes, std::size_t Size) {
    // An empty value may come without an address (an empty blob from SQLite).
    if (Size == 0) return;
    const auto* bytes = static_cast<const unsigned char*>(Bytes);
    FSize += Size;
    if (FTailSize > 0) {
      const std::size_t take = std::min(Size, 8 - FTailSize);
      std::memcpy(FTail + FTailSize, bytes, take);
      FTailSize += take;
      bytes += take;
      Size -= take;
      if (FTailSize < 8) return;
      Mix(Word(FTail));
      FTailSize = 0;
    }
    for (; Size >= 8; bytes += 8, Size -= 8) Mix(Word(bytes));
    std::memcpy(FTail, bytes, Size);
    FTailSize = Size;
  }
  std::uint64_t Value() const {
    TDigest last = *this;
    if (last.FTailSize > 0) {
      std::memset(last.FTail + last.FTailSize, 0, 8 - last.FTailSize);
      last.Mix(Word(last.FTail));
    }
    std::uint64_t hash = last.FHash ^ FSize;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    return hash ^ (hash >> 33);
  }

private:
  static std::uint64_t Word(const unsigned char* Bytes) {
    std::uint64_t word;
    std::memcpy(&word, Bytes, 8);
    return word;
  }
  void Mix(std::uint64_t Word) {
    Word *= 0x87c37b91114253d5ULL;
    Word = std::rotl(Word, 31);
    Word *= 0x4cf5ad432745937fULL;
    FHash ^= Word;
    FHash = std::rotl(FHash, 27) * 5 + 0x52dce729;
  }

  std::uint64_t FHash = 0x9e3779b97f4a7c15ULL;
  std::uint64_t FSize = 0;
  unsigned char FTail[8] = {};
  std::size_t FTailSize = 0;
};

std::uint64_t DigestOf(const void* Bytes, std::size_t Size) {
  TDigest digest;
  digest.Add(Bytes, Size);
  return digest.Value();
}

// SQL function sonolog_digest(X): the digest of X's bytes, NULL for NULL.
void DigestFunction(sqlite3_context* Context, int, sqlite3_value** Arguments) {
  if (sqlite3_value_type(Arguments[0]) == SQLITE_NULL) return sqlite3_result_null(Context);
  const void* bytes = sqlite3_value_blob(Arguments[0]);
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(Arguments[0]));
  sqlite3_result_int64(Context, static_cast<sqlite3_int64>(DigestOf(bytes, size)));
}

bool SameValue(TFieldType DataType, const TFieldValue& A, const TFieldValue& B) {
  if (A.Null || B.Null) return A.Null == B.Null;
  switch (DataType) {
  case TFieldType::ftInteger: return A.Integer == B.Integer;
  case TFieldType::ftFloat: return A.Float == B.Float;
  case TFieldType::ftString: return A.Bytes == B.Bytes;
  default: return A.BlobSize == B.BlobSize;
  }
}

// Reads a blob through SQLite's incremental I/O. When the data set's reads
// cover the blob from its start to its end in order, the reader hands the
// digest of the bytes to OnWhole.
class TSqliteBlobReader final : public TBlobReader {
public:
  TSqliteBlobReader(const TSqliteDatabase& Database, const std::string& Table, const std::string& Column,
                    std::int64_t RowId)
    : FDatabase(Database) {
    FDatabase.Check(sqlite3_blob_open(Database.Handle(), "main", Table.c_str(), Column.c_str(), RowId, 0, &FBlob));
  }
  ~TSqliteBlobReader() override { sqlite3_blob_close(FBlob); }
  void SetOnWhole(std::function<void(std::uint64_t)> OnWhole) { FOnWhole = std::move(OnWhole); }

  std::int64_t Size() const override { return sqlite3_blob_bytes(FBlob); }
  void Read(std::int64_t Offset, void* Buffer, std::int64_t Count) override {
    FDatabase.Check(sqlite3_blob_read(FBlob, Buffer, static_cast<int>(Count), static_cast<int>(Offset)));
    if (!FOnWhole || Offset != FNext) {
      FOnWhole = nullptr;
      return;
    }
    FDigest.Add(Buffer, static_cast<std::size_t>(Count));
    FNext += Count;
    if (FNext == Size()) std::exchange(FOnWhole, nullptr)(FDigest.Value());
  }

private:
  const TSqliteDatabase& FDatabase;
  sqlite3_blob* FBlob = nullptr;
  std::function<void(std::uint64_t)> FOnWhole;
  TDigest FDigest;
  std::int64_t FNext = 0;
};

} // namespace

TSqliteDataSet::TSqliteDataSet(rtl::TComponent* AOwner) : TDataSet(AOwner) {}

TSqliteDataSet::~TSqliteDataSet() {
  // Notification handlers of the links may raise; a destructor must not.
  try {
    Close();
  } catch (...) {
  }
}

std::string DatabaseFileKey(const std::string& FileName) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(FileName), error);
  return error ? std::filesystem::absolute(FileName).lexically_normal().string() : path.string();
}

TRecordStore TSqliteDataSet::RecordStore() const {
  return {DatabaseFileKey(FDatabaseName), std::filesystem::path(FDatabaseName).filename().string(), FTableName,
          FKeyFieldName};
}

void TSqliteDataSet::SetDatabaseName(const std::string& Value) {
  CheckInactive();
  FDatabaseName = Value;
}

void TSqliteDataSet::SetTableName(const std::string& Value) {
  CheckInactive();
  FTableName = Value;
}

// A connection of the data set's own waits as the data set does from the start.
static_assert(TSqliteDatabase::DefaultBusyTimeout == TDataSet::DefaultWaitTimeout);

void TSqliteDataSet::InternalWaitTimeoutChanged() {
  if (FDatabase) FDatabase->SetBusyTimeout(WaitTimeout());
}

// ---------------------------------------------------------------- open and close

std::vector<TFieldDef> TSqliteDataSet::DescribeTable() {
  TSqliteStatement columns(*FDatabase, "SELECT name, type, pk FROM pragma_table_info(?1)");
  columns.BindText(1, FTableName);
  std::vector<TFieldDef> defs;
  std::vector<std::string> keyTypes;
  std::string keyName;
  while (columns.Step()) {
    TFieldDef def;
    def.Name = columns.ColumnText(0);
    const std::string type = columns.ColumnText(1);
    def.DataType = FieldTypeOf(type);
    if (columns.ColumnInteger(2) > 0) {
      keyTypes.push_back(Upper(type));
      keyName = def.Name;
    }
    defs.push_back(std::move(def));
  }
  if (defs.empty()) throw rtl::EDatabaseError("Table '" + FTableName + "' not found");
  // A single INTEGER PRIMARY KEY column is the rowid itself.
  FKeyFieldName.clear();
  if (keyTypes.size() == 1 && keyTypes.front() == "INTEGER") {
    FKeyFieldName = keyName;
    for (TFieldDef& def : defs)
      if (def.Name == keyName) def.ReadOnly = true;
  }
  return defs;
}

std::vector<TFieldDef> TSqliteDataSet::InternalOpen() {
  try {
    FDatabase = std::make_unique<TSqliteDatabase>(FDatabaseName, TOpenMode::omReadWrite, WaitTimeout());
    FDatabase->Check(sqlite3_create_function_v2(FDatabase->Handle(), "sonolog_digest", 1,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                                DigestFunction, nullptr, nullptr, nullptr));
    FDefs = DescribeTable();
    std::string columns;
    for (const TFieldDef& def : FDefs) {
      const std::string name = QuoteIdentifier(def.Name);
      if (!columns.empty()) columns += ", ";
      if (!IsBlobType(def.DataType)) {
        columns += name;
        continue;
      }
      // The size of a blob without its bytes: length() of a blob reads only
      // its header, and a text stored in a blob column counts in bytes.
      columns.append("CASE typeof(")
          .append(name)
          .append(") WHEN 'blob' THEN length(")
          .append(name)
          .append(") WHEN 'null' THEN NULL ELSE length(CAST(")
          .append(name)
          .append(" AS BLOB)) END");
    }
    FSelectRecord = std::make_unique<TSqliteStatement>(
        *FDatabase, "SELECT " + columns + " FROM " + TableSql() + " WHERE rowid = ?1");
    FDataVersion = std::make_unique<TSqliteStatement>(*FDatabase, "PRAGMA data_version");
    LoadRowIds();
    return FDefs;
  } catch (...) {
    InternalClose();
    throw;
  }
}

void TSqliteDataSet::InternalClose() noexcept {
  FSelectRecord.reset();
  FDataVersion.reset();
  FRead = {};
  FPosted = {};
  FDatabase.reset();
  FRowIds.clear();
  FDefs.clear();
  FKeyFieldName.clear();
}

void TSqliteDataSet::LoadRowIds() {
  TSqliteStatement rows(*FDatabase, "SELECT rowid FROM " + TableSql() + " ORDER BY rowid");
  std::vector<std::int64_t> rowids;
  while (rows.Step()) rowids.push_back(rows.ColumnInteger(0));
  FRowIds = std::move(rowids);
}

int TSqliteDataSet::InternalRecordCount() const { return static_cast<int>(FRowIds.size()); }

std::int64_t TSqliteDataSet::RowIdOf(int RecNo) const { return FRowIds.at(static_cast<std::size_t>(RecNo)); }

int TSqliteDataSet::IndexOfRowId(std::int64_t RowId) const {
  const auto found = std::lower_bound(FRowIds.begin(), FRowIds.end(), RowId);
  if (found == FRowIds.end() || *found != RowId) return -1;
  return static_cast<int>(found - FRowIds.begin());
}

bool TSqliteDataSet::InternalCanModify() const { return FDatabase != nullptr && !FDatabase->ReadOnly(); }

// ---------------------------------------------------------------- reading

std::int64_t TSqliteDataSet::DataVersion() const {
  TSqliteStatement& version = *FDataVersion;
  version.Reset();
  version.Step();
  const std::int64_t value = version.ColumnInteger(0);
  version.Reset();
  return value;
}

bool TSqliteDataSet::ReadRow(std::int64_t RowId, std::vector<TFieldValue>& Values) {
  TSqliteStatement& select = *FSelectRecord;
  select.Reset();
  select.BindInteger(1, RowId);
  struct TResetAfter {
    TSqliteStatement& Statement;
    ~TResetAfter() { Statement.Reset(); }
  } resetAfter{select};
  if (!select.Step()) return false;

  Values.clear();
  for (std::size_t index = 0; index < FDefs.size(); ++index) {
    const int column = static_cast<int>(index);
    TFieldValue value;
    value.Null = select.ColumnType(column) == SQLITE_NULL;
    if (!value.Null) {
      switch (FDefs[index].DataType) {
      case TFieldType::ftInteger: value.Integer = select.ColumnInteger(column); break;
      case TFieldType::ftFloat: value.Float = select.ColumnFloat(column); break;
      case TFieldType::ftString: value.Bytes = select.ColumnText(column); break;
      default: value.BlobSize = select.ColumnInteger(column); value.Fetched = value.BlobSize == 0;
      }
    }
    Values.push_back(std::move(value));
  }
  return true;
}

TRecordBuffer TSqliteDataSet::InternalLoadRecord(int RecNo) {
  const std::int64_t rowid = RowIdOf(RecNo);
  // The version is taken before the row: a commit by another connection in
  // between then only costs a comparison at the post, never goes unseen.
  TReadRow read;
  read.RowId = rowid;
  read.DataVersion = DataVersion();
  if (!ReadRow(rowid, read.Values)) throw rtl::EDatabaseError("Record not found or changed by another user");
  read.Digests.resize(FDefs.size());
  // A blob this connection has just posted, with nobody committing since,
  // holds the bytes whose digest the post took.
  const bool justPosted = FPosted.RowId == rowid && FPosted.DataVersion == read.DataVersion;
  for (std::size_t index = 0; index < FDefs.size(); ++index) {
    if (!IsBlobType(FDefs[index].DataType)) continue;
    if (read.Values[index].BlobSize == 0)
      read.Digests[index] = DigestOf(nullptr, 0);
    else if (justPosted)
      read.Digests[index] = FPosted.Digests[index];
  }
  FPosted = {};
  TRecordBuffer buffer;
  buffer.Key = std::to_string(rowid);
  buffer.Values = read.Values;
  FRead = std::move(read);
  return buffer;
}

std::unique_ptr<TBlobReader> TSqliteDataSet::InternalOpenBlob(const TBookmark& Key, const TField& Field) const {
  const std::int64_t rowid = RowIdFromKey(Key);
  const auto index = static_cast<std::size_t>(Field.FieldNo());
  auto reader = std::make_unique<TSqliteBlobReader>(*FDatabase, FTableName, Field.FieldName(), rowid);
  // The open blob holds a read transaction: when no other connection has
  // committed since the record was fetched, these are the bytes that were
  // fetched, and their digest is what a later post compares against.
  if (FRead.RowId == rowid && index < FRead.Digests.size() && !FRead.Digests[index] &&
      DataVersion() == FRead.DataVersion)
    reader->SetOnWhole([this, rowid, index, version = FRead.DataVersion](std::uint64_t Digest) {
      if (FRead.RowId == rowid && FRead.DataVersion == version) FRead.Digests[index] = Digest;
    });
  return reader;
}

// ---------------------------------------------------------------- writing

void TSqliteDataSet::CheckUnchanged(std::int64_t RowId) {
  const auto changed = [] { throw rtl::EDatabaseError("Record changed by another user since it was read"); };
  // Without a record read from this row there is nothing to compare against;
  // writing blind could overwrite another's change.
  if (FRead.RowId != RowId || FRead.Values.size() != FDefs.size()) changed();
  // Inside the write transaction: nobody can commit until it ends.
  if (DataVersion() == FRead.DataVersion) return;
  std::vector<TFieldValue> values;
  if (!ReadRow(RowId, values)) throw rtl::EDatabaseError("Record not found or changed by another user");
  for (std::size_t index = 0; index < FDefs.size(); ++index) {
    const TFieldType type = FDefs[index].DataType;
    if (!SameValue(type, values[index], FRead.Values[index])) changed();
    if (!IsBlobType(type) || values[index].BlobSize == 0) continue;
    // A blob whose bytes were never read whole has no digest to compare:
    // it may have been rewritten, so it counts as changed.
    if (!FRead.Digests[index]) changed();
    TSqliteStatement digest(*FDatabase, "SELECT sonolog_digest(" + QuoteIdentifier(FDefs[index].Name) + ") FROM " +
                                            TableSql() + " WHERE rowid = ?1");
    digest.BindInteger(1, RowId);
    if (!digest.Step() || static_cast<std::uint64_t>(digest.ColumnInteger(0)) != *FRead.Digests[index]) changed();
  }
}

void TSqliteDataSet::RememberPosted(const TRecordBuffer& Buffer, std::int64_t RowId, std::int64_t Version) {
  // The record is fetched again after a post; what it then holds of each blob
  // is known here: the bytes just written, or what the record held before.
  FPosted = {};
  FPosted.RowId = RowId;
  FPosted.DataVersion = Version;
  FPosted.Digests.resize(FDefs.size());
  const bool sameRecord = FRead.RowId == RowId && FRead.Digests.size() == FDefs.size();
  for (std::size_t index = 0; index < FDefs.size(); ++index) {
    const TFieldValue& value = Buffer.Values[index];
    if (!IsBlobType(FDefs[index].DataType)) continue;
    if (value.Modified && value.Fetched)
      FPosted.Digests[index] = DigestOf(value.Bytes.data(), value.Bytes.size());
    else if (sameRecord)
      FPosted.Digests[index] = FRead.Digests[index];
  }
}

// A change reaches the file the data set was opened on, or raises: a file
// removed or replaced meanwhile is checked for before the change and after
// its commit, which would otherwise have gone into a file that no longer has
// a name.
template <class TWork>
void TSqliteDataSet::InTransaction(TWork&& Work) {
  FDatabase->CheckInPlace();
  FDatabase->Execute("BEGIN IMMEDIATE");
  try {
    Work();
    FDatabase->Execute("COMMIT");
    FDatabase->CheckInPlace();
  } catch (...) {
    if (sqlite3_get_autocommit(FDatabase->Handle()) == 0)
      sqlite3_exec(FDatabase->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void TSqliteDataSet::Bind(TSqliteStatement& Statement, int Index, const TField& Field, const TFieldValue& Value) const {
  if (Value.Null) return Statement.BindNull(Index);
  switch (Field.DataType()) {
  case TFieldType::ftInteger: return Statement.BindInteger(Index, Value.Integer);
  case TFieldType::ftFloat: return Statement.BindFloat(Index, Value.Float);
  case TFieldType::ftString: return Statement.BindText(Index, Value.Bytes);
  default: return Statement.BindBlob(Index, Value.Bytes.data(), static_cast<std::int64_t>(Value.Bytes.size()));
  }
}

int TSqliteDataSet::InternalPost(const TRecordBuffer& Buffer, bool Inserting, int RecNo) {
  std::vector<int> modified;
  for (int index = 0; index < FieldCount(); ++index)
    if (Buffer.Values[static_cast<std::size_t>(index)].Modified && !Fields(index).ReadOnly()) modified.push_back(index);
  if (!Inserting && modified.empty()) return RecNo;

  std::string sql;
  if (Inserting) {
    std::string names, values;
    for (std::size_t n = 0; n < modified.size(); ++n) {
      names += (n ? ", " : "") + QuoteIdentifier(Fields(modified[n]).FieldName());
      values += (n ? ", ?" : "?") + std::to_string(n + 1);
    }
    sql = modified.empty() ? "INSERT INTO " + TableSql() + " DEFAULT VALUES"
                           : "INSERT INTO " + TableSql() + " (" + names + ") VALUES (" + values + ")";
  } else {
    std::string assignments;
    for (std::size_t n = 0; n < modified.size(); ++n)
      assignments +=
          (n ? ", " : "") + QuoteIdentifier(Fields(modified[n]).FieldName()) + " = ?" + std::to_string(n + 1);
    sql = "UPDATE " + TableSql() + " SET " + assignments + " WHERE rowid = ?" + std::to_string(modified.size() + 1);
  }

  std::int64_t rowid = Inserting ? 0 : RowIdOf(RecNo);
  std::int64_t version = 0;
  InTransaction([&] {
    version = DataVersion();
    TSqliteStatement statement(*FDatabase, sql);
    for (std::size_t n = 0; n < modified.size(); ++n)
      Bind(statement, static_cast<int>(n + 1), Fields(modified[n]),
           Buffer.Values[static_cast<std::size_t>(modified[n])]);
    if (!Inserting) {
      CheckUnchanged(rowid);
      statement.BindInteger(static_cast<int>(modified.size() + 1), rowid);
    }
    statement.Step();
    if (Inserting)
      rowid = sqlite3_last_insert_rowid(FDatabase->Handle());
    else if (sqlite3_changes(FDatabase->Handle()) != 1)
      throw rtl::EDatabaseError("Record not found or changed by another user");
  });
  RememberPosted(Buffer, rowid, version);
  if (!Inserting) return RecNo;
  const auto index = std::lower_bound(FRowIds.begin(), FRowIds.end(), rowid) - FRowIds.begin();
  FRowIds.insert(FRowIds.begin() + index, rowid);
  return static_cast<int>(index);
}

void TSqliteDataSet::InternalDelete(int RecNo) {
  const std::int64_t rowid = RowIdOf(RecNo);
  InTransaction([&] {
    TSqliteStatement statement(*FDatabase, "DELETE FROM " + TableSql() + " WHERE rowid = ?1");
    statement.BindInteger(1, rowid);
    statement.Step();
  });
  FRowIds.erase(FRowIds.begin() + RecNo);
}

// ---------------------------------------------------------------- finding

std::optional<int> TSqliteDataSet::InternalLocate(const TField& Field, const TVariant& Value) {
  if (Field.FieldName() == FKeyFieldName && std::holds_alternative<std::int64_t>(Value)) {
    const int index = IndexOfRowId(std::get<std::int64_t>(Value));
    return index < 0 ? std::nullopt : std::optional<int>(index);
  }
  TSqliteStatement find(*FDatabase, "SELECT rowid FROM " + TableSql() + " WHERE " + QuoteIdentifier(Field.FieldName()) +
                                        " IS ?1 ORDER BY rowid");
  std::visit(
      [&find](const auto& Key) {
        using T = std::decay_t<decltype(Key)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          find.BindNull(1);
        else if constexpr (std::is_same_v<T, std::int64_t>)
          find.BindInteger(1, Key);
        else if constexpr (std::is_same_v<T, double>)
          find.BindFloat(1, Key);
        else
          find.BindText(1, Key);
      },
      Value);
  // Records added by others since the list was taken are not in it.
  while (find.Step()) {
    const int index = IndexOfRowId(find.ColumnInteger(0));
    if (index >= 0) return index;
  }
  return std::nullopt;
}

int TSqliteDataSet::InternalRefresh(const TBookmark& Key, int RecNo) {
  LoadRowIds();
  if (FRowIds.empty()) return -1;
  std::int64_t rowid = 0;
  const auto [end, error] = std::from_chars(Key.data(), Key.data() + Key.size(), rowid);
  if (error != std::errc() || end != Key.data() + Key.size())
    return std::clamp(RecNo, 0, static_cast<int>(FRowIds.size()) - 1);
  const auto position = std::lower_bound(FRowIds.begin(), FRowIds.end(), rowid);
  return std::min(static_cast<int>(position - FRowIds.begin()), static_cast<int>(FRowIds.size()) - 1);
}

} // namespace sonolog::db::sqlite
