#pragma once
// The journals of "sonolog db record": the sound of a recording into a
// database, written to a file as it arrives (a recorder::TJournal), so that a crash or a
// kill -9 before the post loses at most the last second of it.
//
// A database's journals cannot sit beside their target, which is a record,
// not a file, and the database's folder may be shared or not ours to write.
// They go to the user's state folder, $XDG_STATE_HOME/sonolog (by default
// ~/.local/state/sonolog), named after the database, table, field and record
// so that a person listing the folder sees what each belongs to:
//
//   db-sounds.db-sounds-sound-12-4711.wav.partial   the journal (recorder::TJournal)
//   db-sounds.db-sounds-sound-12-4711.wav.target    where it belongs
//
// The name is only a hint (a name is cut to what a file name can hold, and
// two folders hold databases of one name); the side file ".target" says it
// exactly, in lines "key=value": database (its absolute path), table, field,
// record (a rowid, or "new"), and the size and digest of the blob the record
// held when the recording started. The recording holds an exclusive lock
// (flock) on the side file while it runs, so that "sonolog db recover" never
// takes the journal of a recording still in progress, and two recovers never
// post one journal twice; the lock goes away with the process however it
// ends.
//
// Threads: the thread that owns the recording.

#include "recorder/SoundJournal.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sonolog {

// $XDG_STATE_HOME/sonolog when XDG_STATE_HOME is an absolute path, else
// $HOME/.local/state/sonolog, else sonolog-state in the temporary folder. Not
// created here.
std::string DefaultStateFolder();

// The database file as the journals name it: its absolute path, with links
// resolved as far as the file exists.
std::string DatabaseKey(const std::string& Database);

// The database's name for the names of its journals and recovery files: a
// file's own name, or the name of the database a server's URI reaches (never
// its host, options or password), "postgresql" when the URI names none.
std::string DatabaseFileStem(const std::string& Database);

// 64-bit FNV-1a of Bytes, in hexadecimal: the digest of a blob in a side file.
std::string BlobDigest(const std::string& Bytes);

struct TDbTarget {
  std::string Database; // as DatabaseKey gives it
  std::string Table;
  std::string Field;
  std::string Record; // a rowid, or "new"
  // What the record's blob held when the recording started.
  std::int64_t BlobSize = 0;
  std::string Digest;
};

// A recording's journal with its side file, both created in Folder (which is
// created when missing). Raises the stream errors naming the file that could
// not be created, and then leaves nothing behind.
class TDbJournal {
public:
  TDbJournal(const std::string& Folder, const TDbTarget& Target);
  // Releases the lock; both files stay unless discarded.
  ~TDbJournal();
  TDbJournal(const TDbJournal&) = delete;
  TDbJournal& operator=(const TDbJournal&) = delete;

  recorder::TJournal& Journal() { return *FJournal; }
  const std::string& Path() const { return FJournal->Path(); }
  // Removes the journal and its side file: the recording is stored elsewhere.
  void Discard();

private:
  std::string FSideFile;
  int FLock = -1;
  std::unique_ptr<recorder::TJournal> FJournal;
};

// A recording's turn: Journal.Update, unless an earlier turn failed (Error
// holds its text). A failure is told on Err at once as an error of File,
// since a crash from here on would lose the recording, which goes on in
// memory without a journal. Returns whether this turn failed.
bool UpdateOrTell(recorder::TJournal& Journal, const rtl::TMemoryStream& Image, std::ostream& Err,
                  const std::string& File, std::string& Error);

// A journal a recording left behind, found by LeftJournals. While this lives
// it holds the side file's lock, unless InUse.
class TLeftJournal {
public:
  TLeftJournal(std::string SideFile, TDbTarget Target);
  ~TLeftJournal();
  TLeftJournal(TLeftJournal&& Other) noexcept;
  TLeftJournal& operator=(TLeftJournal&&) = delete;

  const std::string& Journal() const { return FJournal; }
  const std::string& SideFile() const { return FSideFile; }
  const TDbTarget& Target() const { return FTarget; }
  // A running recording holds it: it is not left, only not yet finished.
  bool InUse() const { return FLock < 0; }
  // Removes the journal and its side file.
  void Remove();

private:
  std::string FSideFile;
  std::string FJournal;
  TDbTarget FTarget;
  int FLock = -1;
};

// The journals in Folder that belong to Database, oldest first. Side files that
// cannot be read are skipped.
std::vector<TLeftJournal> LeftJournals(const std::string& Folder, const std::string& Database);

} // namespace sonolog
