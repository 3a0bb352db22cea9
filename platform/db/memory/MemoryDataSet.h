#pragma once
// TMemoryDataSet: a data set over a table held in memory, for the tests of the
// data layer and of what is built on it, without a database.
//
// A TMemoryTable is the store: its records ordered by an integer key, which
// the table assigns (one more than the largest so far) unless a record is
// added with a key of its own. Several data sets may share one table, as
// several connections share a database file: each takes the list of keys
// when it opens (and again on Refresh), fetches a record's values when the
// cursor reaches it, and reads a blob's bytes from the table only when they
// are asked for. The table counts those reads, so that a test sees a blob
// that was read while nobody asked for it.
//
// Like the simulated wave driver, the data set is steered and inspected by
// its test: every provider hook that may fail can be made to fail, on its
// n-th call or on every call while a switch is on, with EDatabaseError and a
// chosen message, before it changes anything; every hook counts its calls.
// It also checks how the data set above it uses it, and throws
// std::logic_error for the misuse it can see: a hook called while closed, a
// record number out of range, a buffer with the wrong number of values, a blob
// value posted that was never fetched, a blob opened on a field that holds no
// blob.
//
// Threads: one, the owner thread, like the data set.

#include "sonolog/platform/db/DataSet.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonolog::db::memory {

class TMemoryTable {
public:
  // KeyFieldName, when set, names an ftInteger field of Defs that shows the
  // record's key; it is read-only.
  explicit TMemoryTable(std::vector<TFieldDef> Defs, std::string KeyFieldName = {});

  const std::vector<TFieldDef>& Defs() const { return FDefs; }
  const std::string& KeyFieldName() const { return FKeyFieldName; }
  // The field's index; std::invalid_argument when there is none.
  std::size_t IndexOf(const std::string& FieldName) const;

  // Adds a record from one value for each field (monostate for NULL, a
  // string for text and blob bytes) and returns its key: the key field's
  // value when it is given, otherwise one more than the largest key.
  // std::invalid_argument for a key that is taken or a value of the wrong kind.
  std::int64_t AddRecord(const std::vector<TVariant>& Values);
  // Writes one value of a stored record, as another connection would.
  void SetValue(std::int64_t Key, const std::string& FieldName, const TVariant& Value);
  void DeleteRecord(std::int64_t Key);
  // The stored value as text ("1.25", the blob's bytes); "<null>" for NULL,
  // "<none>" when there is no such record.
  std::string Value(std::int64_t Key, const std::string& FieldName) const;
  int RecordCount() const { return static_cast<int>(FRecords.size()); }
  std::vector<std::int64_t> Keys() const;

  // Reads of blob bytes from the table since its creation.
  int BlobReads() const { return FBlobReads; }

private:
  friend class TMemoryDataSet;
  friend class TMemoryBlobReader;
  using TRecord = std::vector<TFieldValue>;
  TFieldValue ValueOf(std::size_t Index, const TVariant& Value) const;
  const TRecord* Find(std::int64_t Key) const;
  TRecord* Find(std::int64_t Key);
  std::int64_t NextKey() const { return FRecords.empty() ? 1 : FRecords.rbegin()->first + 1; }

  std::vector<TFieldDef> FDefs;
  std::string FKeyFieldName;
  std::optional<std::size_t> FKeyIndex;
  std::map<std::int64_t, TRecord> FRecords;
  int FBlobReads = 0;
};

// The provider hooks that may fail. InternalRecordCount and InternalClose
// never fail: the count is that of the list taken at open.
enum class TMemoryHook { mhOpen, mhLoadRecord, mhOpenBlob, mhReadBlob, mhPost, mhDelete, mhLocate, mhRefresh };
inline constexpr std::size_t MemoryHookCount = 8;

class TMemoryDataSet : public TDataSet {
public:
  explicit TMemoryDataSet(rtl::TComponent* AOwner);
  ~TMemoryDataSet() override;

  // Can only change while the data set is closed; the table must outlive the
  // data set's open state.
  TMemoryTable* Table() const { return FTable; }
  void SetTable(TMemoryTable* Value);
  // The table's key field while open (TMemoryTable::KeyFieldName).
  const std::string& KeyFieldName() const override;
  // Makes the store refuse writes, as a file opened read-only does.
  void SetStoreReadOnly(bool Value) { FStoreReadOnly = Value; }

  // Calls of Hook that reached the provider since creation, failed ones too.
  int CallCount(TMemoryHook Hook) const { return FCalls[static_cast<std::size_t>(Hook)]; }
  // The CallNumber-th call (from 1, as CallCount counts) of Hook raises
  // EDatabaseError Message instead of doing its work. std::invalid_argument
  // for a call number that can no longer come.
  void InjectFault(TMemoryHook Hook, int CallNumber, const std::string& Message = "Injected fault");
  // While on, every call of Hook raises EDatabaseError Message.
  void SetFailing(TMemoryHook Hook, bool Failing, const std::string& Message = "Injected fault");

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
  bool InternalCanModify() const override { return !FStoreReadOnly; }

private:
  friend class TMemoryBlobReader;
  // Counts the call, raises an injected fault, and checks that the data set is open.
  void Enter(TMemoryHook Hook, bool MustBeOpen = true) const;
  void CheckRecNo(int RecNo) const;
  void LoadKeys();

  TMemoryTable* FTable = nullptr;
  bool FOpen = false;
  bool FStoreReadOnly = false;
  std::vector<std::int64_t> FKeys;
  mutable std::array<int, MemoryHookCount> FCalls{};
  std::map<std::pair<TMemoryHook, int>, std::string> FFaults;
  std::map<TMemoryHook, std::string> FFailing;
};

} // namespace sonolog::db::memory
