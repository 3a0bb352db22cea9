/*
 * Does the provider-independent half of TDataSet: states, the current record's buffer and its
 * backup, Bof and Eof, the guard checks, and passing notifications to the attached sources. Each
 * operation checks its preconditions, calls the provider's Internal functions and only then
 * updates FBuffer, FRecNo and the flags, so a failed provider call leaves the visible state as it
 * was. MoveTo is the one place where the cursor moves, SetState the one place that raises
 * deUpdateState, and NewVersion stamps each change of the current record's content.
 * CheckBrowseMode, run before every move, posts or cancels a pending edit.
 */
#include "sonolog/platform/db/DataSet.h"

#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace sonolog::db {
namespace {

// One counter for the whole process, so versions from different data sets never collide. The
// pre-increment makes the first version 1, distinct from the initial 0.
std::uint64_t NextRecordVersion() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

bool IsEditMode(TDataSetState State) { return State == TDataSetState::dsEdit || State == TDataSetState::dsInsert; }

// Blob reads go through a buffer of this size when the destination is a stream.
constexpr std::int64_t BlobChunk = 1 << 20;

} // namespace

TDataSet::TDataSet(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

TDataSet::~TDataSet() {
  // The provider has closed already; the sources only have to forget us.
  const std::vector<TDataSource*> sources = FDataSources;
  // Iterates over a copy, so the loop is unaffected if a source removes itself from FDataSources
  // in response.
  for (TDataSource* source : sources) source->DataSetDestroyed();
}

const std::string& TDataSet::KeyFieldName() const {
  // Static, so the returned reference stays valid; the base data set has no key field.
  static const std::string none;
  return none;
}

void TDataSet::SetWaitTimeout(int Milliseconds) {
  // A negative value becomes 0, e.g. -50 gives 0. The provider hook runs even when the value is
  // unchanged.
  FWaitTimeout = std::max(Milliseconds, 0);
  InternalWaitTimeoutChanged();
}

void TDataSet::SetFollow(bool Value) {
  if (Value == FFollow) return;
  if (Value && !CanFollow()) throw rtl::EDatabaseError("This data set cannot follow others' changes to its table");
  // The hook runs before FFollow changes, so if InternalSetFollow throws, Follow() keeps its old
  // value.
  InternalSetFollow(Value);
  FFollow = Value;
}

// ---------------------------------------------------------------- sources

void TDataSet::AddDataSource(TDataSource* Source) { FDataSources.push_back(Source); }

// Erases every occurrence, so a source added twice is removed completely.
void TDataSet::RemoveDataSource(TDataSource* Source) { std::erase(FDataSources, Source); }

void TDataSet::DataEvent(TDataEvent Event, TField* Field, int Info) {
  // A handler may attach or detach sources while we notify.
  const std::vector<TDataSource*> sources = FDataSources;
  // Each copied source is notified only if it is still attached at its turn, so a source detached
  // by an earlier handler hears nothing more.
  for (TDataSource* source : sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
      source->DataEvent(Event, Field, Info);
}

// ---------------------------------------------------------------- checks

void TDataSet::CheckActive() const {
  if (!Active()) throw rtl::EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
  if (Active()) throw rtl::EDatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckEditing() const {
  if (!IsEditMode(FState)) throw rtl::EDatabaseError("Dataset not in edit or insert mode");
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) throw rtl::EDatabaseError("Cannot modify a read-only dataset");
}

bool TDataSet::CanModify() const { return Active() && !FReadOnly && InternalCanModify(); }

// ---------------------------------------------------------------- state

void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  // Raised only on a real change of state.
  DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::NewVersion() { FRecordVersion = NextRecordVersion(); }

TRecordBuffer TDataSet::EmptyBuffer() const {
  TRecordBuffer buffer;
  // One empty value per field, so Values can be indexed by FieldNo.
  buffer.Values.resize(FFields.size());
  return buffer;
}

TRecordBuffer TDataSet::LoadRecord(int RecNo) {
  TRecordBuffer buffer = InternalLoadRecord(RecNo);
  // Resized to the field count, so that indexing by FieldNo stays within Values whatever count the
  // provider returned.
  buffer.Values.resize(FFields.size());
  return buffer;
}

void TDataSet::Open() {
  if (Active()) return;
  const std::vector<TFieldDef> defs = InternalOpen();
  // If building the fields or loading the first record throws, the fields are dropped and the
  // provider is closed, leaving the data set inactive.
  try {
    for (const TFieldDef& def : defs) {
      const int no = static_cast<int>(FFields.size());
      std::unique_ptr<TField> field = IsBlobType(def.DataType)
                                          ? std::make_unique<TBlobField>(*this, no, def.Name, def.DataType)
                                          : std::make_unique<TField>(*this, no, def.Name, def.DataType);
      field->SetReadOnly(def.ReadOnly);
      FFields.push_back(std::move(field));
    }
    const bool empty = InternalRecordCount() == 0;
    // An empty result gives FRecNo -1 and an empty buffer; otherwise the cursor starts at record
    // 0.
    FRecNo = empty ? -1 : 0;
    FBuffer = empty ? EmptyBuffer() : LoadRecord(0);
  } catch (...) {
    FFields.clear();
    InternalClose();
    throw;
  }
  FBof = true;
  FEof = FRecNo < 0;
  FModified = false;
  NewVersion();
  // The state changes last, so links that activate on deUpdateState find the fields and the buffer
  // already in place.
  SetState(TDataSetState::dsBrowse);
}

void TDataSet::Close() {
  if (!Active()) return;
  // The links drop their fields before the fields go, also when a handler raises.
  struct TRelease {
    TDataSet& Self;
    // Runs after SetState has notified, so the links drop their field pointers while the fields
    // still exist.
    ~TRelease() {
      Self.FFields.clear();
      Self.FBuffer = {};
      Self.FOldBuffer = {};
      Self.FRecNo = -1;
      Self.FBof = Self.FEof = true;
      Self.FModified = false;
      Self.NewVersion();
      Self.InternalClose();
    }
  } release{*this};
  SetState(TDataSetState::dsInactive);
}

void TDataSet::SetActive(bool Value) {
  if (Value)
    Open();
  else
    Close();
}

// ---------------------------------------------------------------- fields

TField& TDataSet::Fields(int Index) const {
  // Valid indexes run from 0 to FieldCount()-1; anything else raises ERangeError.
  if (Index < 0 || Index >= FieldCount()) throw rtl::ERangeError();
  return *FFields[static_cast<std::size_t>(Index)];
}

TField* TDataSet::FindField(const std::string& FieldName) const {
  for (const auto& field : FFields)
    if (field->FieldName() == FieldName) return field.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& FieldName) const {
  TField* field = FindField(FieldName);
  if (field == nullptr) throw rtl::EDatabaseError("Field '" + FieldName + "' not found");
  return *field;
}

const TFieldValue& TDataSet::FieldData(const TField& Field) const {
  CheckActive();
  return FBuffer.Values.at(static_cast<std::size_t>(Field.FieldNo()));
}

void TDataSet::CheckFieldWrite(const TField& Field) const {
  CheckActive();
  CheckEditing();
  if (Field.ReadOnly()) throw rtl::EDatabaseError("Field '" + Field.FieldName() + "' cannot be modified");
}

void TDataSet::SetFieldData(const TField& Field, TFieldValue Value) {
  // Checked first, so a refused write changes nothing. deFieldChange then passes the data set's
  // own field object, looked up by FieldNo.
  CheckFieldWrite(Field);
  Value.Modified = true;
  FBuffer.Values.at(static_cast<std::size_t>(Field.FieldNo())) = std::move(Value);
  FModified = true;
  NewVersion();
  DataEvent(TDataEvent::deFieldChange, FFields[static_cast<std::size_t>(Field.FieldNo())].get());
}

void TDataSet::ReadBlob(const TField& Field, rtl::TStream& Dest) const {
  const TFieldValue& data = FieldData(Field);
  // Fetched bytes are already in the buffer; otherwise the provider opens a reader keyed by the
  // current record's bookmark.
  if (data.Fetched) {
    Dest.WriteBuffer(data.Bytes.data(), static_cast<std::int64_t>(data.Bytes.size()));
    return;
  }
  // A zero-size blob writes nothing and opens no reader.
  if (data.BlobSize == 0) return;
  const std::unique_ptr<TBlobReader> reader = InternalOpenBlob(FBuffer.Key, Field);
  if (auto* memory = dynamic_cast<rtl::TMemoryStream*>(&Dest))
    memory->SetCapacity(std::max(memory->Size(), memory->Position() + reader->Size()));
  reader->WriteTo(Dest);
}

void TBlobReader::WriteTo(rtl::TStream& Dest) {
  const std::int64_t size = Size();
  // One buffer of the smaller of the blob size and BlobChunk is reused for every piece, e.g. a 3
  // MiB blob is read in three 1 MiB pieces. An empty blob never enters the loop.
  std::vector<char> chunk(static_cast<std::size_t>(std::min(size, BlobChunk)));
  for (std::int64_t offset = 0; offset < size;) {
    const std::int64_t count = std::min(size - offset, BlobChunk);
    Read(offset, chunk.data(), count);
    Dest.WriteBuffer(chunk.data(), count);
    offset += count;
  }
}

std::string TDataSet::BlobBytes(const TField& Field) const {
  const TFieldValue& data = FieldData(Field);
  if (data.Fetched) return data.Bytes;
  if (data.BlobSize == 0) return {};
  const std::unique_ptr<TBlobReader> reader = InternalOpenBlob(FBuffer.Key, Field);
  // Reads the whole blob in one call into a string of exactly its size.
  std::string bytes(static_cast<std::size_t>(reader->Size()), '\0');
  reader->Read(0, bytes.data(), reader->Size());
  return bytes;
}

// ---------------------------------------------------------------- navigation

int TDataSet::RecordCount() const {
  CheckActive();
  return InternalRecordCount();
}

// During an insert the new record has no index yet, so -1 is reported although FRecNo keeps the
// old position.
int TDataSet::RecNo() const { return FState == TDataSetState::dsInsert ? -1 : FRecNo; }

void TDataSet::MoveTo(int Target, int Distance) {
  // The record is fetched before anything changes, so a failed fetch leaves
  // the cursor where it was.
  TRecordBuffer buffer = Target < 0 ? EmptyBuffer() : LoadRecord(Target);
  FBuffer = std::move(buffer);
  FRecNo = Target;
  NewVersion();
  // Refresh passes a distance of 0, which moves the cursor without a scroll notification.
  if (Distance != 0) DataEvent(TDataEvent::deDataSetScroll, nullptr, Distance);
}

int TDataSet::MoveBy(int Distance) {
  CheckActive();
  CheckBrowseMode();
  const int count = InternalRecordCount();
  // An empty data set moves nothing and sits at both ends.
  if (count == 0) {
    FBof = FEof = true;
    return 0;
  }
  // Summed in 64 bits, so FRecNo + Distance cannot overflow, then clamped to the records. Example:
  // with 10 records at index 8, MoveBy(5) targets 9, moves 1 and sets Eof, since 1 < 5.
  const int target = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{FRecNo} + Distance, 0, count - 1));
  const int moved = target - FRecNo;
  if (moved != 0) MoveTo(target, moved);
  // The end in the direction of travel is flagged only when the move fell short. The opposite flag
  // is cleared only if the cursor moved.
  if (Distance > 0) {
    FEof = moved < Distance;
    if (moved > 0) FBof = false;
  } else if (Distance < 0) {
    FBof = moved > Distance;
    if (moved < 0) FEof = false;
  }
  return moved;
}

void TDataSet::Next() { MoveBy(1); }

void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  const int count = InternalRecordCount();
  // The distance is negative, e.g. -4 from record 4, so links see a backward scroll.
  if (count > 0 && FRecNo != 0) MoveTo(0, -FRecNo);
  FBof = true;
  FEof = count == 0;
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  const int count = InternalRecordCount();
  if (count > 0 && FRecNo != count - 1) MoveTo(count - 1, count - 1 - FRecNo);
  FEof = true;
  FBof = count == 0;
}

bool TDataSet::Locate(const std::string& KeyField, const TVariant& KeyValue) {
  CheckActive();
  // The field is resolved before CheckBrowseMode, so an unknown name raises without posting a
  // pending edit.
  const TField& field = FieldByName(KeyField);
  CheckBrowseMode();
  const std::optional<int> found = InternalLocate(field, KeyValue);
  if (!found) return false;
  // When the found record is already current there is no move and no scroll notification, but Bof
  // and Eof are still cleared.
  if (*found != FRecNo) MoveTo(*found, *found - FRecNo);
  FBof = FEof = false;
  return true;
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  const int target = InternalRefresh(FBuffer.Key, FRecNo);
  try {
    MoveTo(target, 0);
  } catch (...) {
    // The list is taken anew, and the record may have moved in it: the old
    // number would now name another record. The record shown keeps its place.
    FRecNo = target;
    throw;
  }
  const int count = InternalRecordCount();
  // Bof is set at index 0 or with no record (target -1), and Eof only when the list is empty.
  FBof = target <= 0;
  FEof = count == 0;
  DataEvent(TDataEvent::deDataSetChange);
}

// ---------------------------------------------------------------- editing

void TDataSet::Edit() {
  CheckActive();
  if (IsEditMode(FState)) return;
  // No record to edit (an empty data set, or a delete whose next record could
  // not be fetched): the edit makes a new one.
  if (FRecNo < 0 || InternalRecordCount() == 0) return Insert();
  CheckCanModify();
  // The backup for Cancel is taken before the state changes, so the links' deUpdateState handlers
  // already see a consistent pair.
  FOldBuffer = FBuffer;
  FModified = false;
  SetState(TDataSetState::dsEdit);
}

void TDataSet::BeginInsert() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  FOldBuffer = {};
  FBuffer = EmptyBuffer();
  // Each insert takes a bookmark from this data set's own serial, e.g. the third insert gets
  // "new:3".
  FBuffer.Key = "new:" + std::to_string(++FInsertSerial);
  FModified = false;
  FBof = FEof = false;
  NewVersion();
  SetState(TDataSetState::dsInsert);
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Insert() { BeginInsert(); }

// Append does exactly what Insert does: where the new record ends up is left to InternalPost.
void TDataSet::Append() { BeginInsert(); }

void TDataSet::UpdateRecord() {
  CheckActive();
  CheckEditing();
  DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::Post() {
  CheckActive();
  CheckEditing();
  // The links are told to leave the record and then to hand over their pending changes, so values
  // still held in controls reach FBuffer before InternalPost.
  DataEvent(TDataEvent::deCheckBrowseMode);
  UpdateRecord();
  const bool inserting = FState == TDataSetState::dsInsert;
  const int target = InternalPost(FBuffer, inserting, FRecNo);
  // Stored. The record is read back so that it shows what the store holds;
  // should that read fail, the buffer, which holds the same values, stays.
  for (TFieldValue& value : FBuffer.Values) value.Modified = false;
  try {
    FBuffer = LoadRecord(target);
  } catch (const rtl::EDatabaseError&) {
  }
  // FRecNo takes the index that the provider returned, whether or not the read-back succeeded.
  FRecNo = target;
  FOldBuffer = {};
  FModified = false;
  FBof = FEof = false;
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Cancel() {
  CheckActive();
  if (!IsEditMode(FState)) return;
  // An edit restores the backup. An insert reloads the record it started from, or shows none when
  // there was none.
  if (FState == TDataSetState::dsEdit)
    FBuffer = std::move(FOldBuffer);
  else
    FBuffer = FRecNo < 0 ? EmptyBuffer() : LoadRecord(FRecNo);
  Discard();
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Discard() {
  FOldBuffer = {};
  FModified = false;
  const int count = InternalRecordCount();
  // Bof is set at index 0 or with no record, and Eof only when no records remain.
  FBof = FRecNo <= 0;
  FEof = count == 0;
  NewVersion();
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting an unposted insert only cancels it.
  if (FState == TDataSetState::dsInsert) return Cancel();
  if (InternalRecordCount() == 0) throw rtl::EDatabaseError("Cannot perform this operation on an empty dataset");
  if (FRecNo < 0) throw rtl::EDatabaseError("No current record");
  CheckCanModify();
  DataEvent(TDataEvent::deCheckBrowseMode);
  InternalDelete(FRecNo);
  const int count = InternalRecordCount();
  // The next record takes the deleted one's index, or the new last index. E.g. deleting index 4 of
  // 5 leaves 4 records and targets 3; deleting the only record gives -1 and no fetch.
  const int target = std::min(FRecNo, count - 1);
  // The record is gone whatever the next fetch does: should that fail, the
  // data set shows no record, before the first of those that remain, and the
  // links still hear of the change before the error is raised.
  FBuffer = EmptyBuffer();
  FRecNo = -1;
  std::exception_ptr fetchError;
  if (target >= 0) {
    try {
      FBuffer = LoadRecord(target);
      FRecNo = target;
    } catch (const rtl::EDatabaseError&) {
      fetchError = std::current_exception();
    }
  }
  Discard();
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
  // Rethrown only after the links have heard of the change, so none of them keeps showing the
  // deleted record.
  if (fetchError) std::rethrow_exception(fetchError);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  // A pending edit is first completed from the links. It is then posted if a field was written,
  // otherwise cancelled.
  if (!IsEditMode(FState)) return;
  UpdateRecord();
  if (FModified)
    Post();
  else
    Cancel();
}

} // namespace sonolog::db
