#pragma once
// The journals of recordings into records: where they go, what their side
// files say, and how the takes they hold are posted after a crash.
//
// A record is no file, and the database's folder may be shared or not ours
// to write, so a recording's journal goes to a folder of the application's
// choice (TSonologDb::SetJournalFolder), named after the database, table,
// field and record so that a person listing the folder sees what each
// belongs to:
//
//   db-sounds.db-sounds-sound-12-4711-1765650000000-1.wav.partial   the journal
//   db-sounds.db-sounds-sound-12-4711-1765650000000-1.wav.target    its side file
//
// The name is only a hint (names are cut to what a file name can hold, and
// two folders hold databases of one name); the side file says it exactly, in
// lines "key=value": version (2), database (db::TRecordStore::Database),
// table, field, record (the key field's value, or "new" for a record that was
// not yet posted or that no key names), and the size and digest of the blob
// the record held when the recording started. A value holds any bytes, a
// backslash and every byte below a space written as \xHH, so that a name
// with a newline comes back as it was. Side files without a version, which
// earlier versions wrote, hold their values as they are. The journal's own format and life
// are recorder::TJournal's (recorder/SoundJournal.h).
//
// A take whose post failed goes to a recovery file instead of its journal
// (TSonologDb::PostTake), and the side file goes with it:
//
//   sounds.db-sounds-record-12-recovered.wav          the take, a WAV file
//   sounds.db-sounds-record-12-recovered.wav.target   its side file
//
// so that RecoverJournals finds and posts it as it does a journal.
//
// Threads: the owner thread of the data set.

#include "sonolog/platform/db/DataSet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonolog::dbrecorder {

// The record of a take that had no record of its own to go back to.
inline constexpr const char* NewRecord = "new";

// Where a recording's take belongs, with what the record held when the
// recording started.
struct TJournalTarget {
  std::string Database;
  std::string Table;
  std::string Field;
  // The key field's value, or NewRecord.
  std::string Record = NewRecord;
  std::int64_t BlobSize = 0;
  std::string Digest;
};

// 64-bit FNV-1a of Bytes, in hexadecimal: the digest of a blob in a side file.
std::string BlobDigest(const std::string& Bytes);

// The current record's key field value, or NewRecord for a record being
// inserted or one that no key names.
std::string RecordOf(const db::TDataSet& DataSet);
// The target of a recording into Field at the data set's current record.
TJournalTarget TargetOf(const db::TField& Field);
// The side file's text for Target, and Target read back from one (nothing
// when a line is missing).
std::string SideText(const TJournalTarget& Target);
std::optional<TJournalTarget> ReadSideFile(const std::string& File);
// The stem of a recovery file for a take of the data set's current record:
// "NAME-TABLE-record-KEY", or "NAME-TABLE-new" (NAME db::TRecordStore::Name,
// "sonolog" for a store without one), in characters any file system takes.
std::string RecoveryStem(const db::TDataSet& DataSet);
// A new journal's path in Folder for a take of Target in the store named
// StoreName (db::TRecordStore::Name): a name no other call gives.
std::string JournalPathIn(const std::string& Folder, const std::string& StoreName, const TJournalTarget& Target);

// Writes the side file of the recovery file Recovery (the take for Target,
// recorder::SideFileOf names it), flushed; returns whether it was written
// whole. A side file that could not be is removed: the recovery file stays
// a WAV file of its own.
bool WriteSideFileOf(const std::string& Recovery, const TJournalTarget& Target);

// A take a recording left behind, in a journal or a recovery file, found by
// LeftJournals. While this lives it holds the side file's lock, unless InUse.
class TLeftJournal {
public:
  TLeftJournal(std::string SideFile, TJournalTarget Target);
  ~TLeftJournal();
  TLeftJournal(TLeftJournal&& Other) noexcept;
  TLeftJournal& operator=(TLeftJournal&&) = delete;

  // The journal or the recovery file that holds the take.
  const std::string& Journal() const { return FJournal; }
  const std::string& SideFile() const { return FSideFile; }
  const TJournalTarget& Target() const { return FTarget; }
  // A running recording holds it: it is not left, only not yet finished.
  bool InUse() const { return FLock < 0; }
  // Removes the journal and its side file.
  void Remove();

private:
  std::string FSideFile;
  std::string FJournal;
  TJournalTarget FTarget;
  int FLock = -1;
};

// The journals and recovery files in Folders whose side files name
// Database, oldest first. Side files that cannot be read are skipped.
std::vector<TLeftJournal> LeftJournals(const std::vector<std::string>& Folders, const std::string& Database);

// What RecoverJournals did with one journal or recovery file.
struct TRecoveredTake {
  // The journal or the recovery file.
  std::string Journal;
  // A running recording holds the journal: it was left alone.
  bool InUse = false;
  // The take's length, and the key (or bookmark) of the record it went into.
  double Seconds = 0;
  std::string Record;
  // The record already held the take (posted after its component had gone):
  // only the journal was removed.
  bool AlreadyStored = false;
  // Into the record it was recorded for, or into a new record, and why.
  bool IntoOriginal = false;
  std::string WhyNew;
  // The failure's text; the journal then stays.
  std::string Error;
};

// Posts the takes that the journals and recovery files in Folders hold for
// DataSet's table, one record each, and removes each file once its record
// is posted. A take
// goes into the record it was recorded for when that record still holds what
// it held when the recording started; otherwise (a take for a new record,
// the record gone, or something else stored in it since) into a new record
// appended to the data set, so that a recovery never overwrites anything but
// what the lost recording was replacing. A record that holds the take already
// (its edit posted after the component had gone) only loses the journal. Journals that a running recording
// holds, and journals that fail (their errors in the results), stay; side
// files whose journal never came are removed. Raises Exception when the data
// set is not open in browse state, or keeps its records nowhere beyond the
// process.
std::vector<TRecoveredTake> RecoverJournals(db::TDataSet& DataSet, const std::vector<std::string>& Folders);

} // namespace sonolog::dbrecorder
