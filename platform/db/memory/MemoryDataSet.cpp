/*
 * Keeps a test table in memory and serves it to the data layer through the provider hooks of
 * TDataSet. TMemoryTable holds records in a std::map from integer key to one TFieldValue per
 * field, so keys are always ascending. A TMemoryDataSet takes a sorted copy of those keys at open
 * and on refresh, and addresses records by their position in that copy. It fetches values only
 * when a hook asks, and reaches blob bytes through a TMemoryBlobReader that goes back to the table
 * on each read. Every failing hook first goes through Enter, which counts the call, checks open or
 * closed, and raises any injected fault before the hook changes anything.
 */
#include "sonolog/platform/db/memory/MemoryDataSet.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace sonolog::db::memory {
namespace {

std::string FloatText(double Value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, Value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

// Reads a bookmark back into the key that InternalLoadRecord wrote as decimal text. The whole text
// must parse, so "12x" gives nullopt, as does a bookmark of a record that was never stored.
std::optional<std::int64_t> KeyOf(const TBookmark& Key) {
  std::int64_t key = 0;
  const auto [end, error] = std::from_chars(Key.data(), Key.data() + Key.size(), key);
  if (error != std::errc() || end != Key.data() + Key.size()) return std::nullopt;
  return key;
}

// Whether a stored value equals a value looked for, as SQLite's IS compares:
// NULL with NULL, numbers by value, text and bytes byte for byte.
bool Matches(TFieldType DataType, const TFieldValue& Stored, const TVariant& Wanted) {
  // A NULL looked for matches only a NULL stored, and a NULL stored matches nothing else.
  if (std::holds_alternative<std::monostate>(Wanted)) return Stored.Null;
  if (Stored.Null) return false;
  const bool isInteger = DataType == TFieldType::ftInteger, isFloat = DataType == TFieldType::ftFloat;
  if (const auto* integer = std::get_if<std::int64_t>(&Wanted)) {
    if (isInteger) return Stored.Integer == *integer;
    // Integers and doubles compare across numeric field types by value: 2 looked for matches 2.0
    // stored in an ftFloat field, but never a text field.
    return isFloat && Stored.Float == static_cast<double>(*integer);
  }
  if (const auto* real = std::get_if<double>(&Wanted)) {
    if (isFloat) return Stored.Float == *real;
    return isInteger && static_cast<double>(Stored.Integer) == *real;
  }
  // Any field that is neither integer nor float holds its value as bytes and is compared byte for
  // byte.
  return !isInteger && !isFloat && Stored.Bytes == std::get<std::string>(Wanted);
}

} // namespace

// ---------------------------------------------------------------- the table

TMemoryTable::TMemoryTable(std::vector<TFieldDef> Defs, std::string KeyFieldName)
  : FDefs(std::move(Defs)), FKeyFieldName(std::move(KeyFieldName)) {
  // With no key field, keys come only from NextKey or AddRecord and no field shows them.
  if (FKeyFieldName.empty()) return;
  // IndexOf raises std::invalid_argument when the key field is not among the defs.
  const std::size_t index = IndexOf(FKeyFieldName);
  if (FDefs[index].DataType != TFieldType::ftInteger)
    throw std::invalid_argument("The key field '" + FKeyFieldName + "' must be an integer");
  // Read-only makes InternalPost skip the field, so only the table ever writes a key.
  FDefs[index].ReadOnly = true;
  FKeyIndex = index;
}

std::size_t TMemoryTable::IndexOf(const std::string& FieldName) const {
  for (std::size_t index = 0; index < FDefs.size(); ++index)
    if (FDefs[index].Name == FieldName) return index;
  throw std::invalid_argument("No field '" + FieldName + "' in the table");
}

TFieldValue TMemoryTable::ValueOf(std::size_t Index, const TVariant& Value) const {
  TFieldValue value;
  // A default TFieldValue is the NULL that monostate stands for.
  if (std::holds_alternative<std::monostate>(Value)) return value;
  value.Null = false;
  const TFieldType type = FDefs[Index].DataType;
  if (type == TFieldType::ftInteger && std::holds_alternative<std::int64_t>(Value))
    value.Integer = std::get<std::int64_t>(Value);
  else if (type == TFieldType::ftFloat && std::holds_alternative<double>(Value))
    value.Float = std::get<double>(Value);
  else if (type != TFieldType::ftInteger && type != TFieldType::ftFloat && std::holds_alternative<std::string>(Value))
    value.Bytes = std::get<std::string>(Value);
  else
    throw std::invalid_argument("A value of the wrong kind for field '" + FDefs[Index].Name + "'");
  // BlobSize follows the bytes held, so it is 0 for numbers.
  value.BlobSize = static_cast<std::int64_t>(value.Bytes.size());
  return value;
}

std::int64_t TMemoryTable::AddRecord(const std::vector<TVariant>& Values) {
  if (Values.size() != FDefs.size()) throw std::invalid_argument("One value for each field is needed");
  TRecord record;
  for (std::size_t index = 0; index < Values.size(); ++index) record.push_back(ValueOf(index, Values[index]));
  // Computed before the key field is looked at: with keys {1, 4} and no key given, the record gets
  // 5.
  std::int64_t key = NextKey();
  if (FKeyIndex && !record[*FKeyIndex].Null) key = record[*FKeyIndex].Integer;
  // A duplicate key is refused before anything is stored, so the table is unchanged on failure.
  if (FRecords.contains(key)) throw std::invalid_argument("The key " + std::to_string(key) + " is taken");
  // Writes the key back into the key field, so a record added with a NULL key still shows the key
  // it got.
  if (FKeyIndex) record[*FKeyIndex] = ValueOf(*FKeyIndex, key);
  FRecords.emplace(key, std::move(record));
  return key;
}

void TMemoryTable::SetValue(std::int64_t Key, const std::string& FieldName, const TVariant& Value) {
  TRecord* record = Find(Key);
  if (record == nullptr) throw std::invalid_argument("No record " + std::to_string(Key));
  const std::size_t index = IndexOf(FieldName);
  (*record)[index] = ValueOf(index, Value);
}

// Erasing a key that is not there changes nothing.
void TMemoryTable::DeleteRecord(std::int64_t Key) { FRecords.erase(Key); }

std::string TMemoryTable::Value(std::int64_t Key, const std::string& FieldName) const {
  const TRecord* record = Find(Key);
  if (record == nullptr) return "<none>";
  const std::size_t index = IndexOf(FieldName);
  const TFieldValue& value = (*record)[index];
  if (value.Null) return "<null>";
  switch (FDefs[index].DataType) {
  case TFieldType::ftInteger: return std::to_string(value.Integer);
  case TFieldType::ftFloat: return FloatText(value.Float);
  default: return value.Bytes;
  }
}

std::vector<std::int64_t> TMemoryTable::Keys() const {
  std::vector<std::int64_t> keys;
  // The map iterates in key order, so the list is ascending; InternalPost and InternalRefresh rely
  // on that for lower_bound.
  for (const auto& [key, record] : FRecords) keys.push_back(key);
  return keys;
}

const TMemoryTable::TRecord* TMemoryTable::Find(std::int64_t Key) const {
  const auto found = FRecords.find(Key);
  return found == FRecords.end() ? nullptr : &found->second;
}

TMemoryTable::TRecord* TMemoryTable::Find(std::int64_t Key) {
  const auto found = FRecords.find(Key);
  return found == FRecords.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------- blobs

// Reads the bytes from the table at each call, so a rewrite by another data
// set after the open is what the reader sees, as with a database's blob.
class TMemoryBlobReader final : public TBlobReader {
public:
  TMemoryBlobReader(const TMemoryDataSet& DataSet, std::int64_t Key, std::size_t Index)
    : FDataSet(DataSet), FKey(Key), FIndex(Index) {}

  // Size goes through no Enter, so it is neither counted nor made to fail; it raises only when the
  // record is gone.
  std::int64_t Size() const override { return static_cast<std::int64_t>(Bytes().size()); }
  void Read(std::int64_t Offset, void* Buffer, std::int64_t Count) override {
    // Enter demands an open data set, so a reader must not outlive the open state of the data set
    // that made it.
    FDataSet.Enter(TMemoryHook::mhReadBlob);
    const std::string& bytes = Bytes();
    if (Offset < 0 || Count < 0 || Offset + Count > static_cast<std::int64_t>(bytes.size()))
      throw rtl::EDatabaseError("Read past the end of a blob");
    // Counted only after the range check passes, so a refused or injected read does not count as a
    // read of bytes.
    ++FDataSet.FTable->FBlobReads;
    std::memcpy(Buffer, bytes.data() + Offset, static_cast<std::size_t>(Count));
  }

private:
  const std::string& Bytes() const {
    // Looks the record up on each call, so a record deleted after the blob opened raises here.
    const TMemoryTable::TRecord* record = FDataSet.FTable->Find(FKey);
    if (record == nullptr) throw rtl::EDatabaseError("Record not found or changed by another user");
    return (*record)[FIndex].Bytes;
  }

  const TMemoryDataSet& FDataSet;
  std::int64_t FKey;
  std::size_t FIndex;
};

// ---------------------------------------------------------------- the data set

TMemoryDataSet::TMemoryDataSet(rtl::TComponent* AOwner) : TDataSet(AOwner) {}

TMemoryDataSet::~TMemoryDataSet() {
  // Notification handlers of the links may raise; a destructor must not.
  try {
    Close();
  } catch (...) {
  }
}

const std::string& TMemoryDataSet::KeyFieldName() const {
  // While closed, the base class's key field name is given.
  return FOpen ? FTable->KeyFieldName() : TDataSet::KeyFieldName();
}

void TMemoryDataSet::SetTable(TMemoryTable* Value) {
  CheckInactive();
  FTable = Value;
}

void TMemoryDataSet::InjectFault(TMemoryHook Hook, int CallNumber, const std::string& Message) {
  // Calls are numbered from 1, so after two calls of a hook, number 2 is refused and 3 is the next
  // call. Injecting the same hook and number again replaces the message.
  if (CallNumber <= CallCount(Hook)) throw std::invalid_argument("That call has passed");
  FFaults[{Hook, CallNumber}] = Message;
}

void TMemoryDataSet::SetFailing(TMemoryHook Hook, bool Failing, const std::string& Message) {
  if (Failing)
    FFailing[Hook] = Message;
  else
    FFailing.erase(Hook);
}

// MustBeOpen is false only for InternalOpen, so a second open raises std::logic_error. The open
// check comes before counting, so such a misuse is not counted.
void TMemoryDataSet::Enter(TMemoryHook Hook, bool MustBeOpen) const {
  if (MustBeOpen != FOpen)
    throw std::logic_error(MustBeOpen ? "A provider hook was called while the data set is closed"
                                      : "The data set was opened twice");
  const int number = ++FCalls[static_cast<std::size_t>(Hook)];
  // Enter is const so that const hooks and the blob reader can use it; only the fault map needs
  // the cast, because FCalls is mutable.
  auto& self = const_cast<TMemoryDataSet&>(*this);
  if (const auto fault = self.FFaults.find({Hook, number}); fault != self.FFaults.end()) {
    // Copied before erase, which destroys the stored message; erasing makes a one-shot fault fire
    // once.
    const std::string message = fault->second;
    self.FFaults.erase(fault);
    throw rtl::EDatabaseError(message);
  }
  // A one-shot fault on this call wins over the failing switch, and both raise before the hook
  // does its work.
  if (const auto failing = FFailing.find(Hook); failing != FFailing.end()) throw rtl::EDatabaseError(failing->second);
}

void TMemoryDataSet::CheckRecNo(int RecNo) const {
  if (RecNo < 0 || RecNo >= static_cast<int>(FKeys.size()))
    throw std::logic_error("Record number " + std::to_string(RecNo) + " out of range");
}

void TMemoryDataSet::LoadKeys() { FKeys = FTable->Keys(); }

// The call is counted before the table is checked, so an open without a table still counts.
std::vector<TFieldDef> TMemoryDataSet::InternalOpen() {
  Enter(TMemoryHook::mhOpen, false);
  if (FTable == nullptr) throw rtl::EDatabaseError("No table");
  LoadKeys();
  FOpen = true;
  return FTable->Defs();
}

// Not counted and never made to fail, as the header says; the table is left untouched.
void TMemoryDataSet::InternalClose() noexcept {
  FOpen = false;
  FKeys.clear();
}

// The size of the key list taken at open or refresh, not of the table, so records added by another
// data set are unseen until a refresh.
int TMemoryDataSet::InternalRecordCount() const {
  if (!FOpen) throw std::logic_error("A provider hook was called while the data set is closed");
  return static_cast<int>(FKeys.size());
}

TRecordBuffer TMemoryDataSet::InternalLoadRecord(int RecNo) {
  Enter(TMemoryHook::mhLoadRecord);
  CheckRecNo(RecNo);
  const std::int64_t key = FKeys[static_cast<std::size_t>(RecNo)];
  const TMemoryTable::TRecord* record = FTable->Find(key);
  // The record may have been deleted through another data set or the table since the key list was
  // taken.
  if (record == nullptr) throw rtl::EDatabaseError("Record not found or changed by another user");
  TRecordBuffer buffer;
  // The bookmark is the key as decimal text, which KeyOf parses back for blobs and refresh.
  buffer.Key = std::to_string(key);
  for (std::size_t index = 0; index < record->size(); ++index) {
    TFieldValue value = (*record)[index];
    if (IsBlobType(FTable->Defs()[index].DataType)) {
      // The size only: the bytes stay in the table until they are asked for.
      value.BlobSize = static_cast<std::int64_t>(value.Bytes.size());
      // An empty blob has nothing to fetch, so it counts as fetched at once.
      value.Fetched = value.BlobSize == 0;
      value.Bytes.clear();
    }
    buffer.Values.push_back(std::move(value));
  }
  return buffer;
}

std::unique_ptr<TBlobReader> TMemoryDataSet::InternalOpenBlob(const TBookmark& Key, const TField& Field) const {
  Enter(TMemoryHook::mhOpenBlob);
  // Field.FieldNo() is taken as the index into the table's defs, as in InternalLocate.
  const auto index = static_cast<std::size_t>(Field.FieldNo());
  if (index >= FTable->Defs().size() || !IsBlobType(FTable->Defs()[index].DataType))
    throw std::logic_error("A blob was opened on field '" + Field.FieldName() + "', which holds none");
  const std::optional<std::int64_t> key = KeyOf(Key);
  // A key that does not parse belongs to a record never posted, which has no stored blob.
  if (!key) throw std::logic_error("A blob was opened on a record that was never stored");
  // Checked here at open, and again by the reader on each read.
  if (FTable->Find(*key) == nullptr) throw rtl::EDatabaseError("Record not found or changed by another user");
  return std::make_unique<TMemoryBlobReader>(*this, *key, index);
}

int TMemoryDataSet::InternalPost(const TRecordBuffer& Buffer, bool Inserting, int RecNo) {
  Enter(TMemoryHook::mhPost);
  if (!Inserting) CheckRecNo(RecNo);
  const std::vector<TFieldDef>& defs = FTable->Defs();
  if (Buffer.Values.size() != defs.size()) throw std::logic_error("A record buffer with the wrong number of values");
  for (std::size_t index = 0; index < defs.size(); ++index)
    if (Buffer.Values[index].Modified && !Buffer.Values[index].Fetched)
      throw std::logic_error("A blob value was posted whose bytes were never fetched");

  // Everything is checked before the table changes: a post stores all or nothing.
  TMemoryTable::TRecord* record = nullptr;
  std::int64_t key = 0;
  if (Inserting) {
    // One more than the largest key in the whole table, not only in this data set's list.
    key = FTable->NextKey();
  } else {
    key = FKeys[static_cast<std::size_t>(RecNo)];
    record = FTable->Find(key);
    if (record == nullptr) throw rtl::EDatabaseError("Record not found or changed by another user");
  }
  // An edit starts from the stored record, so fields not modified keep their stored values; blob
  // bytes cleared by InternalLoadRecord are not lost. An insert starts from NULLs.
  TMemoryTable::TRecord values = record != nullptr ? *record : TMemoryTable::TRecord(defs.size());
  for (std::size_t index = 0; index < defs.size(); ++index) {
    const TFieldValue& value = Buffer.Values[index];
    // Read-only fields, such as the key field, keep what the table has.
    if (!value.Modified || defs[index].ReadOnly) continue;
    values[index] = value;
    values[index].Modified = false;
    values[index].BlobSize = static_cast<std::int64_t>(value.Bytes.size());
  }
  // The key field always equals the map key, whatever the buffer held.
  if (FTable->FKeyIndex) values[*FTable->FKeyIndex] = FTable->ValueOf(*FTable->FKeyIndex, key);
  // Replaces the record on edit, adds it on insert.
  FTable->FRecords[key] = std::move(values);
  // An edit never changes the key, so the record keeps its place.
  if (!Inserting) return RecNo;
  // Keeps the list sorted: with keys {1, 3} in the list and largest table key 7, the new key 8
  // goes to position 2.
  const auto index = std::lower_bound(FKeys.begin(), FKeys.end(), key) - FKeys.begin();
  FKeys.insert(FKeys.begin() + index, key);
  return static_cast<int>(index);
}

void TMemoryDataSet::InternalDelete(int RecNo) {
  Enter(TMemoryHook::mhDelete);
  CheckRecNo(RecNo);
  // The record may already be gone from the table; erase then does nothing, and it still leaves
  // this list.
  FTable->DeleteRecord(FKeys[static_cast<std::size_t>(RecNo)]);
  FKeys.erase(FKeys.begin() + RecNo);
}

std::optional<int> TMemoryDataSet::InternalLocate(const TField& Field, const TVariant& Value) {
  Enter(TMemoryHook::mhLocate);
  const auto index = static_cast<std::size_t>(Field.FieldNo());
  // at() raises std::out_of_range for a field number past the defs.
  const TFieldType type = FTable->Defs().at(index).DataType;
  for (std::size_t n = 0; n < FKeys.size(); ++n) {
    // Scans in list order and returns the first match; records gone from the table are skipped.
    // Bytes are compared in the table, so locating on a blob field adds no blob read.
    const TMemoryTable::TRecord* record = FTable->Find(FKeys[n]);
    if (record != nullptr && Matches(type, (*record)[index], Value)) return static_cast<int>(n);
  }
  return std::nullopt;
}

int TMemoryDataSet::InternalRefresh(const TBookmark& Key, int RecNo) {
  Enter(TMemoryHook::mhRefresh);
  LoadKeys();
  // -1 when the table has no records left.
  if (FKeys.empty()) return -1;
  const int last = static_cast<int>(FKeys.size()) - 1;
  const std::optional<std::int64_t> key = KeyOf(Key);
  // With no stored key, the old position is kept within the new range.
  if (!key) return std::clamp(RecNo, 0, last);
  // A deleted record's position goes to the next larger key: keys {1, 3, 5} and bookmark "4" give
  // 2. A key past the end is clamped to the last record, so "9" also gives 2.
  const auto position = std::lower_bound(FKeys.begin(), FKeys.end(), *key);
  return std::min(static_cast<int>(position - FKeys.begin()), last);
}

} // namespace sonolog::db::memory
