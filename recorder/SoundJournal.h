#pragma once
// A recording's journal: the sound image written to a file as it arrives, so
// that a crash or a kill -9 loses at most the last second of it.
//
// A journal is a WAV file that starts with the recorder's 46-byte header
// (recorder/SoundImage.h) whose two size fields still hold the reserved 0 the
// recorder writes before a recording closes, followed by the samples in the
// order they arrived. No reader takes it for a finished file: the sizes say
// it is incomplete. Completing it is the recorder's own size completion
// (recorder::CompleteImageSizes) applied to the file, after the samples have
// been cut to whole frames.
//
// The usual life of one:
//
//   TJournal journal(JournalPathFor(target));    // creates it: fails at once
//   recorder.RecordWave();                       //   on a path that cannot be made
//   journal.Flush(recorder.Sound());             // the header, sizes reserved
//   while (recording) journal.Update(recorder.Sound());   // at most once a second
//   ...the recording closes...
//   journal.Commit(recorder.Sound(), target);    // completes it, renames it over target
//
// A journal that is never committed stays on the disk (that is its purpose);
// Discard() removes it when the recording is abandoned on purpose. After a
// crash, RepairJournal completes a journal file and moves it to its target;
// LoadJournal reads one into memory, completed, for a caller that stores the
// sound elsewhere.
//
// A journal whose target is no file (a record of a database) carries a side
// file, SideFileOf(journal), with the words of where the take belongs. It is
// written before the journal exists, so that no journal is ever found
// without them, and it is locked (flock) while its TJournal lives, so that a
// recovery never takes the journal of a recording still in progress and two
// recoveries never take one journal twice; the lock goes with the process
// however it ends.
//
// Errors are the platform's stream errors and name the file concerned:
// EFCreateError 'Cannot create file "NAME". reason', EWriteError
// 'Cannot write file "NAME". reason', EFOpenError, and Exception
// '"NAME" is not a recording journal' for a file that is none.
//
// Threads: the thread that owns the recording, which is also the only one
// that touches the image.

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/recorder/JournalHead.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sonolog::recorder {

// The journal of a recording into Target sits beside it: Target + ".partial",
// where Target is the file that a symbolic link named Target leads to, so
// that the link stays and the rename never crosses file systems.
inline constexpr const char* JournalSuffix = ".partial";
std::string JournalPathFor(const std::string& Target);
// The path that Path's symbolic links lead to (relative links taken from the
// link's folder), or Path when it is no link; a missing end is fine.
std::string FollowLinks(const std::string& Path);
// Target of a journal named by JournalPathFor; empty when Journal does not end
// in the suffix (or is nothing but it).
std::string TargetOfJournal(const std::string& Journal);
// The side file of Journal: its target's name + ".target" (Journal's own name
// + ".target" when it does not end in the suffix).
inline constexpr const char* SideFileSuffix = ".target";
std::string SideFileOf(const std::string& Journal);

class TJournal {
public:
  using TClock = std::chrono::steady_clock;
  // Update writes and flushes at most this often, and so at least this often
  // while it is called more often.
  static constexpr std::chrono::milliseconds DefaultInterval{1000};

  // Creates the journal file, which must not exist yet: an existing journal
  // holds an unfinished recording, which is never written over. Raises
  // EFCreateError naming Path when it cannot be created (a missing or
  // unwritable folder, a name that exists). So creating it checks, before a
  // sample is recorded, that the recording can be written there. With
  // SideText, the side file holding it is created (it must not exist
  // either), flushed and locked first; a failure raises naming the file and
  // leaves neither behind.
  explicit TJournal(std::string Path, std::chrono::milliseconds Interval = DefaultInterval,
                    const std::string& SideText = {});
  // Closes the file, releases the side file's lock and leaves both where
  // they are, unless committed or discarded.
  ~TJournal();
  TJournal(const TJournal&) = delete;
  TJournal& operator=(const TJournal&) = delete;

  // Writes what Image holds beyond the bytes already written and flushes the
  // file to the disk (fdatasync). The image must be the recording's image,
  // which only grows while it records. The first write carries its header
  // with both size fields set to the reserved 0, whatever the image holds
  // there (the recorder completes its sizes when the recording closes).
  // Raises EWriteError naming the journal.
  void Flush(const rtl::TMemoryStream& Image);
  // Flushes when the interval has passed since the last flush (or since the
  // creation); otherwise does nothing. Returns whether it flushed.
  bool Update(const rtl::TMemoryStream& Image, TClock::time_point Now = TClock::now());

  // Writes the rest of Image, completes the journal's header, flushes it and
  // renames it over Target, so that an existing Target stays as it was until
  // the new file is whole. The new file takes over the old one's permission
  // bits (and owner and group where the rights allow); a symbolic link named
  // Target stays and the file it leads to is replaced. On failure raises
  // (EWriteError naming Target for the rename) and leaves the journal file
  // where it was.
  void Commit(const rtl::TMemoryStream& Image, const std::string& Target);
  // Closes and removes the journal file and its side file; nothing is raised.
  void Discard();

  const std::string& Path() const { return FPath; }
  // Bytes of the image written into the journal so far.
  std::int64_t Written() const { return FWritten; }

private:
  void Close();
  void CreateSideFile(const std::string& SideText);
  void RemoveSideFile();

  std::string FPath;
  // The side file's handle, which holds its lock; -1 without one.
  int FSideLock = -1;
  std::chrono::milliseconds FInterval;
  int FHandle = -1;
  std::int64_t FWritten = 0;
  TClock::time_point FLastFlush;
};

// What RepairJournal did.
struct TRepairResult {
  std::string Target;
  // Sample bytes kept, and those cut off because they made no whole frame.
  std::int64_t SampleBytes = 0;
  std::int64_t CutBytes = 0;
  // Their length at the format's byte rate.
  double Seconds = 0;
  // The recording's format, and whether the journal's header was damaged
  // and written anew for it.
  mm::WAVEFORMATEX Format{};
  bool HeaderRebuilt = false;
};

// Whether File starts like a journal: the recorder's header with both size
// fields still reserved. False for a file that cannot be read.
bool IsJournal(const std::string& File);
// What File's first 46 bytes make of it as a journal (JournalHead.h);
// NoJournal for a file that cannot be read or is no regular file.
TJournalHeadKind JournalHeadKindOf(const std::string& File);

// Whether a TJournal, in this process or another, still writes Journal: the
// recording that makes it runs, or holds its take unstored.
bool JournalInUse(const std::string& Journal);

// What RepairJournal does when a file of the target's name exists.
enum class TExistingTarget { Keep, Replace };

// A repair refused because its target exists and was to be kept:
// 'Cannot create file "TARGET". File exists'.
class ETargetExists : public rtl::EFCreateError {
public:
  using sonolog::rtl::EFCreateError::EFCreateError;
};

// Completes the journal Journal in place and renames it to Target: the
// samples cut to whole frames, a damaged header written anew for the format
// that survives in it (TJournalHeadKind::Damaged), the sizes filled in, the
// file flushed and then read back and checked as the file it has become
// before the rename. An existing Target is kept (ETargetExists) or replaced
// as TJournal::Commit replaces it; the journal's side file, when it has
// one, is removed. Raises Exception '"Journal" is still being written by a
// recording; …' while JournalInUse, '"Journal" is not a recording journal'
// for anything else, '"Journal" is a recording journal whose header has
// lost the format of its sound; …' for FormatLost, and the stream errors of
// the file. Whatever fails, the journal stays where it was, as it was.
TRepairResult RepairJournal(const std::string& Journal, const std::string& Target,
                            TExistingTarget Existing = TExistingTarget::Keep);

// Reads the journal file into Image and completes it there, samples cut to
// whole frames and a damaged header written anew; the file is not changed. Raises as RepairJournal does,
// except that a journal in use is read as far as it got.
void LoadJournal(const std::string& Journal, rtl::TMemoryStream& Image);

// Writes Image, its sizes completed if the recording did not complete them,
// to a new file "STEM-recovered.wav" (or "STEM-recovered-2.wav", ...) in the
// first of Folders that takes it whole ("" is the current folder; a folder
// named twice is tried once), and returns its path. Meant for the moment when
// the normal save has failed: nothing existing is replaced, and a file that
// could not be written whole (a full disk) is removed before the next folder
// is tried. Raises EWriteError naming the last file tried when no folder
// takes it.
std::string SaveRecoveryFile(const rtl::TMemoryStream& Image, const std::vector<std::string>& Folders,
                             const std::string& Stem);
// The same for a take meant for Target (STEM is Target's name without
// ".wav"): in RecoveryPlaces(Target's folder, then MoreFolders).
std::string SaveRecoveryFile(const rtl::TMemoryStream& Image, const std::string& Target,
                             const std::vector<std::string>& MoreFolders = {});
// The places a recovery file is tried in: Folders, then the
// TemporaryFolder(), then the current folder.
std::vector<std::string> RecoveryPlaces(std::vector<std::string> Folders);
// Folders without those that name a folder named before ("" is the current
// folder), in their order.
std::vector<std::string> DistinctFolders(const std::vector<std::string>& Folders);

// A finished take that could not be stored where it was meant to go
// (TSonolog::StoreTake, TSonologDb::PostTake). The text is the failure's,
// then where the take is kept instead: "; the recording is saved in FILE
// instead" (a recovery file), "; what was recorded stays in JOURNAL",
// "; only the first m:ss.s of the m:ss.s recorded stay in JOURNAL" (a
// journal that failed on the way), or "; the m:ss.s recorded could not be
// kept".
class ETakeNotStored : public rtl::Exception {
public:
  ETakeNotStored(std::string Message, std::string KeptIn, bool KeptWhole)
    : rtl::Exception(std::move(Message)), FKeptIn(std::move(KeptIn)), FKeptWhole(KeptWhole) {}

  // The file that keeps the take: a recovery file or the journal; "" when
  // nothing does.
  const std::string& KeptIn() const { return FKeptIn; }
  // Whether that file holds all of the take.
  bool KeptWhole() const { return FKeptWhole; }

private:
  std::string FKeptIn;
  bool FKeptWhole;
};

// The temporary folder: $TMPDIR when set and not empty, else /tmp.
std::string TemporaryFolder();

} // namespace sonolog::recorder
