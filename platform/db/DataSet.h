#pragma once
// TDataSet: a cursor over the records of one source of data, with the states
// of a data-aware form (inactive, browse, edit, insert), its fields, and the
// notifications that data sources pass on to their data links.
//
// The data set does the bookkeeping that every source shares: states, the
// record buffer of the current record and its copy for Cancel, Bof and Eof,
// the checks (active, editing, read-only) and every notification. A provider,
// a class derived from it (TSqliteDataSet, TMemoryDataSet, TPostgresDataSet),
// only moves records between the store and the buffer through the protected
// Internal... functions; it never raises a notification itself.
//
// Notifications, raised synchronously to every data source, in this order:
//   Open            deUpdateState (links become active and bind their fields)
//   Close           deUpdateState (links drop their fields); pending changes
//                   are discarded, as the platform does
//   First .. Locate deCheckBrowseMode, then the pending change is posted (or
//                   cancelled when nothing was written), then deDataSetScroll
//                   when the cursor moved
//   Refresh         as a move, then deDataSetChange
//   Edit            deUpdateState
//   Insert, Append  as a move, then deUpdateState, deDataSetChange
//   a field write   deFieldChange for that field, inside the write
//   Post            deCheckBrowseMode, deUpdateRecord, the write, then
//                   deUpdateState, deDataSetChange
//   Cancel          deUpdateState, deDataSetChange
//   Delete          deCheckBrowseMode, the delete, deUpdateState when an edit
//                   was discarded, deDataSetChange
// A provider error (EDatabaseError) leaves the data set as it was before the
// call: same record, same state, the pending changes kept. Where the store
// had already changed when a later fetch failed, the data set follows the
// store instead: a post whose record cannot be read back stands, showing the
// values posted, and raises nothing; a delete whose next record cannot be
// fetched stands, shows no record (before the first of those that remain),
// tells the links, and then raises; a refresh whose fetch fails keeps the
// record shown, at its place in the new list, and raises.
//
// Threads: one, the owner thread, like every component.

#include "sonolog/platform/db/Field.h"
#include "sonolog/platform/rtl/Component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonolog::db {

class TDataSource;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum class TDataEvent {
  deFieldChange,    // a field's value was written (the field is given)
  deRecordChange,   // the current record changed as a whole
  deDataSetChange,  // the record shown must be read again (refresh, post, cancel, insert)
  deDataSetScroll,  // the cursor moved (the distance is given)
  deLayoutChange,   // the fields changed
  deUpdateRecord,   // links hand their pending changes to the record
  deUpdateState,    // the state changed
  deCheckBrowseMode // the record is about to be left, posted or deleted
};

// Identifies a record to its provider; opaque to everyone else.
using TBookmark = std::string;

struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  bool ReadOnly = false;
};

struct TRecordBuffer {
  TBookmark Key;
  std::vector<TFieldValue> Values;
};

// Reads one blob's bytes from the store, in pieces.
class TBlobReader {
public:
  virtual ~TBlobReader() = default;
  virtual std::int64_t Size() const = 0;
  // Reads exactly Count bytes from Offset; raises EDatabaseError otherwise.
  virtual void Read(std::int64_t Offset, void* Buffer, std::int64_t Count) = 0;
  // Writes the whole blob to Dest: by default a piece at a time through
  // Read. A reader that holds every byte already writes them in one piece,
  // without a copy between.
  virtual void WriteTo(rtl::TStream& Dest);
};

// Where a data set's records are kept, for an address of a record that
// outlives the process (a recording's journal names the record its take
// belongs to by it).
struct TRecordStore {
  // The store, named alike from every process and folder: a database file's
  // absolute path, a server's connection text (which never holds a
  // password). "" when the records live in this process only.
  std::string Database;
  // A short name of the store, for the names of files that a person reads.
  std::string Name;
  std::string Table;
  // The integer field whose value identifies a record for good; "" when the
  // table has none.
  std::string KeyField;
};

// What a followed data set tells when its store goes and when it is back (see
// TDataSet::SetFollow): the state and a sentence that says it.
enum class TFollowState { fsLost, fsRestored };
using TFollowStateEvent = std::function<void(TFollowState State, const std::string& Text)>;

class TDataSet : public rtl::TComponent {
public:
  explicit TDataSet(rtl::TComponent* AOwner);
  // A derived provider must Close in its own destructor, while its part of
  // the object still exists. The data sources lose their data set here.
  ~TDataSet() override;

  void Open();
  void Close();
  bool Active() const { return FState != TDataSetState::dsInactive; }
  void SetActive(bool Value);
  TDataSetState State() const { return FState; }

  void First();
  void Next();
  void Prior();
  void Last();
  // Moves up to Distance records and returns how far it moved.
  int MoveBy(int Distance);
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  // The stored records; an inserted record counts once it is posted.
  int RecordCount() const;
  // The current record's index, from 0; -1 when there is none.
  int RecNo() const;
  // Moves to the first record, in the data set's order, whose field KeyField
  // holds KeyValue; false, without moving, when there is none.
  bool Locate(const std::string& KeyField, const TVariant& KeyValue);
  void Refresh();

  // With no current record (an empty data set), Edit inserts one.
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  // Raises EDatabaseError on an empty data set or with no current record.
  void Delete();
  // Posts a pending change (or cancels it when nothing was written).
  void CheckBrowseMode();
  // Asks the data links to hand their pending changes to the record.
  void UpdateRecord();
  // A field was written since Edit, Insert or the last Post.
  bool Modified() const { return FModified; }

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // Active, not ReadOnly, and the store accepts writes.
  bool CanModify() const;

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField& Fields(int Index) const;
  TField* FindField(const std::string& FieldName) const;
  // Raises EDatabaseError "Field 'NAME' not found".
  TField& FieldByName(const std::string& FieldName) const;

  // The current record's identity; "" when there is none. An inserted record
  // that is not yet posted has an identity of its own, given up when it is
  // posted or cancelled.
  const TBookmark& Bookmark() const { return FBuffer.Key; }
  // Changes whenever the current record's content may have changed: a move,
  // a refresh, an insert, a cancel, a field write, an open or close. A post
  // keeps it, since the store then holds what the record held. Values are
  // unique across all data sets of the process.
  std::uint64_t RecordVersion() const { return FRecordVersion; }

  // Where the records are kept; an empty Database unless the provider keeps
  // them beyond the process. Valid while open.
  virtual TRecordStore RecordStore() const { return {}; }
  // The integer field whose value identifies a record for good (the one
  // Locate finds a record id by); "" when the table has none. Valid while open.
  virtual const std::string& KeyFieldName() const;

  // Milliseconds a statement waits for a lock or a record that another
  // connection holds before it raises EDatabaseError (a SQLite file's busy
  // timeout, a PostgreSQL row lock's wait); 0 does not wait, and a negative
  // value counts as 0. DefaultWaitTimeout unless set. May change while open;
  // a provider whose store is never held by others ignores it.
  static constexpr int DefaultWaitTimeout = 10000;
  int WaitTimeout() const { return FWaitTimeout; }
  void SetWaitTimeout(int Milliseconds);

  // Following: whether the data set learns of the posts and deletes that
  // other connections commit to its table and refreshes when one comes, on
  // the owner thread's message loop, which must run. Only some providers
  // can; SetFollow(true) on one that cannot raises EDatabaseError and
  // changes nothing. May change while open.
  virtual bool CanFollow() const { return false; }
  bool Follow() const { return FFollow; }
  void SetFollow(bool Value);
  // Told on the owner thread when a followed store is lost and when it is
  // back, before the refresh that follows.
  void SetOnFollowState(TFollowStateEvent Handler) { FOnFollowState = std::move(Handler); }

  // For the fields.
  const TFieldValue& FieldData(const TField& Field) const;
  // Raises EDatabaseError unless the data set is in edit or insert state and
  // the field is not read-only.
  void CheckFieldWrite(const TField& Field) const;
  void SetFieldData(const TField& Field, TFieldValue Value);
  // Writes the blob's bytes to Dest at its position, from the store when they
  // are not fetched.
  void ReadBlob(const TField& Field, rtl::TStream& Dest) const;
  std::string BlobBytes(const TField& Field) const;

protected:
  // The provider. Each raises EDatabaseError on failure and then changes
  // nothing that the data set can see.

  // Connects, describes the fields and takes the list of records.
  virtual std::vector<TFieldDef> InternalOpen() = 0;
  // Releases everything InternalOpen took; never raises.
  virtual void InternalClose() noexcept = 0;
  // The records in the list taken at open or refresh, changed by this data
  // set's own posts and deletes; never raises, since it asks nothing of the
  // store.
  virtual int InternalRecordCount() const = 0;
  // Fetches the record at RecNo (0 <= RecNo < count): every value except the
  // blobs' bytes, whose sizes it gives with Fetched false.
  virtual TRecordBuffer InternalLoadRecord(int RecNo) = 0;
  virtual std::unique_ptr<TBlobReader> InternalOpenBlob(const TBookmark& Key, const TField& Field) const = 0;
  // Writes the modified values of Buffer in one transaction: an update of the
  // record at RecNo, or a new record. Returns the record's index afterwards.
  virtual int InternalPost(const TRecordBuffer& Buffer, bool Inserting, int RecNo) = 0;
  virtual void InternalDelete(int RecNo) = 0;
  virtual std::optional<int> InternalLocate(const TField& Field, const TVariant& Value) = 0;
  // Takes the list of records again; returns the index of the record Key, or
  // of its nearest neighbour when it is gone.
  virtual int InternalRefresh(const TBookmark& Key, int RecNo) = 0;
  // Whether the store accepts writes (a file opened read-only does not).
  virtual bool InternalCanModify() const { return true; }
  // The wait timeout changed (WaitTimeout() holds the new value); a provider
  // applies it to its open connection. Called open or closed.
  virtual void InternalWaitTimeoutChanged() {}
  // Starts or stops following, open or closed; called only when CanFollow
  // and the value changes. Raises EDatabaseError and changes nothing when it
  // cannot start.
  virtual void InternalSetFollow(bool /*Value*/) {}
  // Tells the application what a followed store did (SetOnFollowState).
  void FollowStateChanged(TFollowState State, const std::string& Text) const {
    if (FOnFollowState) FOnFollowState(State, Text);
  }

  void CheckInactive() const;

private:
  friend class TDataSource;
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void DataEvent(TDataEvent Event, TField* Field = nullptr, int Info = 0);

  void CheckActive() const;
  void CheckEditing() const;
  void CheckCanModify() const;
  void SetState(TDataSetState Value);
  void NewVersion();
  TRecordBuffer EmptyBuffer() const;
  TRecordBuffer LoadRecord(int RecNo);
  // Shows the record at RecNo (or none) and raises deDataSetScroll when moved.
  void MoveTo(int Target, int Distance);
  void Discard();
  void BeginInsert();

  TDataSetState FState = TDataSetState::dsInactive;
  std::vector<std::unique_ptr<TField>> FFields;
  TRecordBuffer FBuffer;
  TRecordBuffer FOldBuffer;
  int FRecNo = -1;
  bool FBof = true;
  bool FEof = true;
  bool FModified = false;
  bool FReadOnly = false;
  int FWaitTimeout = DefaultWaitTimeout;
  bool FFollow = false;
  TFollowStateEvent FOnFollowState;
  std::uint64_t FRecordVersion = 0;
  std::uint64_t FInsertSerial = 0;
  std::vector<TDataSource*> FDataSources;
};

} // namespace sonolog::db
