#pragma once
// Unit SonologDb: TSonologDb, the data-aware twin of TSonolog.
//
// It records, plays and describes sound as its sibling TSonolog does, through
// their common ancestor TCustomSonolog and its engine, but the sound belongs to a blob field of the current record,
// reached through a data source (Datasource) and a field name (DataField). The in-memory image is a working copy of
// that blob: a data change reloads it, and the component writes it back when a recording closes, when a file is loaded
// and when the sound is cleared. Each write puts the record into edit state (through the link) and never posts or
// cancels it: posting is the application's.
//
// Refusals, raised as Exception: RecordWave without a modifiable field,
// "Field can not be modified!"; Play, PlaySound and SaveToFile without a
// bound field, "Blob invalid"; a bound field that is not a generic blob,
// "Datafield type is not a Blob." (at every data change outside edit state,
// and before a recording, load or save that would need it).
//
// What it does in the cases between those rules:
//  - A record change while a recording runs. The recording belongs to the
//    record where it started. Before the data set leaves that record (a move,
//    refresh, insert, delete or post: the link's check-browse-mode), the
//    recording is stopped and its close sequence runs at once, so the
//    complete recording is written into that record's blob, which the data
//    set then posts as it does every pending change before it moves. Should
//    that write fail, the move is refused with "The recording could not be
//    written to the record" and the recording stays in the image. Any other
//    data change while a recording runs or closes (a cancel, a write by the
//    application) leaves the image to the recording.
//  - The recording loses its record (the data set closed, a cancel of the
//    inserted record it started on, DataField or Datasource changed). The
//    recording goes on, and its close keeps the complete recording in the
//    image, runs SetSoundValid and OnRecordingDone, and writes nothing.
//  - PlaySound and SaveToFile without a bound field raise "Blob invalid".
//  - Clear and LoadFromFile stop a running recording or playback first, as
//    TSonolog's do; a recording's close then writes it into the blob before
//    the blob is cleared or replaced.
//  - A data change reloads the image from the blob unless the image is known
//    to hold exactly what the current record's blob holds: the component
//    loaded it from, or wrote it into, this very record content (the same
//    field and the data set's RecordVersion). A blob of the same size in
//    another record, or after a cancel, is reloaded.
//  - PlaySound does not hand the player an image that declares more bytes
//    than the blob holds, since the player trusts that length.
//
// Threads: the owner thread only, like TSonolog.

#include "sonolog/dbrecorder/DbJournal.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/FieldDataLink.h"
#include "sonolog/recorder/CustomSonolog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sonolog::dbrecorder {

class TSonologDb : public recorder::TCustomSonolog {
public:
  explicit TSonologDb(rtl::TComponent* AOwner);
  // A running recording or playback is stopped and its close sequence runs,
  // blob write included, while the link is still attached.
  ~TSonologDb() override;

  std::string ClassName() const override { return "TSonologDb"; }

  // Empties the image and the blob when the field can be modified.
  void Clear() override;
  // Plays the blob's bytes, unsaved changes included, synchronously.
  void PlaySound() override;
  // Writes the blob's bytes to the file; no validation, no event.
  void SaveToFile(const std::string& FileName) override;
  // The file becomes the blob's content and the image's; silent when the
  // field cannot be modified.
  void LoadFromFile(const std::string& FileName) override;

  // Published, after the inherited ones.
  // DataField: an equal name does nothing; another rebinds at once.
  std::string GetFieldName() const { return FDataLink.FieldName(); }
  void SetFieldName(const std::string& Value);
  // Datasource: the component asks a new source to tell it when it goes.
  db::TDataSource* GetDatasource() const { return FDataLink.DataSource(); }
  void SetDatasource(db::TDataSource* Value);

  const db::TFieldDataLink& DataLink() const { return FDataLink; }

  // A crash-safe take for each recording: with a folder set, a recording
  // journals its sound into a new file in Folder (created when missing), with
  // a side file that names the database, table, field and record it belongs
  // to (dbrecorder/DbJournal.h), flushed to the disk at least once an
  // Interval. The journal holds the take until it is stored: the post of the
  // record it was written into removes it, and so does a cancel of that
  // edit, which throws the take away on purpose, as do Clear, LoadFromFile,
  // SaveToFile, the next recording and DiscardJournal. A take that loses its
  // place (the data set closed with the edit pending, the recording's record
  // gone before it closed, the component rebound or destroyed before the
  // post, a crash) leaves its journal, which RecoverJournals posts.
  // Otherwise as SetJournalFile: a folder that cannot take the files refuses
  // RecordWave (EFCreateError naming the file), and a journal that fails to
  // write is shown and the recording goes on in memory. "" (the default):
  // no journal of its own. Not published.
  void SetJournalFolder(std::string Folder, std::chrono::milliseconds Interval = recorder::TJournal::DefaultInterval);
  const std::string& JournalFolder() const { return FJournalFolder; }

  // Posts the record holding the finished take so that nothing of it is
  // lost: when the post fails, the take goes to a recovery file
  // "STEM-recovered.wav" (RecoveryStem in DbJournal.h) in the first place
  // that takes it whole: the journal folder, the RecoveryFolders, the
  // temporary folder, the current folder; when none does, it stays in the
  // journal; ETakeNotStored (recorder/SoundJournal.h) says where. The edit
  // stays open after a failed post. The recovery file of a recording's take
  // has a side file (WriteSideFileOf in DbJournal.h), so that RecoverJournals
  // finds and posts it. Raises Exception while a recording runs
  // or closes, and EDatabaseError without a field. Not published.
  void PostTake();

  // OnUpdateStatistics, OnRecordingDone, OnPlayingDone, RecordingLevel,
  // DataField, Datasource, in this order; none declares a default.
  static const rtl::TPropList& PublishedProperties();

protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;

private:
  // The platform's field data link, told also when the record is about to be left.
  class TSonologDataLink final : public db::TFieldDataLink {
  public:
    std::function<void()> OnCheckBrowseMode;

  protected:
    void CheckBrowseMode() override {
      if (OnCheckBrowseMode) OnCheckBrowseMode();
    }
  };

  // Where a recording's close writes: the field and record it started on.
  struct TRecordingTarget {
    bool Armed = false;
    bool Lost = false;
    const db::TDataSet* DataSet = nullptr;
    const db::TField* Field = nullptr;
    db::TBookmark Record;
  };

  // The record content the image is a copy of.
  struct TImageSource {
    const db::TField* Field = nullptr;
    std::uint64_t Version = 0;
  };

  void DoDataChange(rtl::TObject* Sender);
  void DoUpdateData(rtl::TObject* Sender);
  void DoEditingChange(rtl::TObject* Sender);
  void LeavingRecord();
  // Removes or leaves the journal of a take written into a record once that
  // record's edit ends.
  void FollowTake();

  void BeforeRecord() override;
  void RecordingOpened() override;
  void RecordingCompleted() override;
  void BeforePlay() override;

  // The bound field as a blob: "Blob invalid" without one, "Datafield type is
  // not a Blob." for a field of another kind.
  db::TBlobField& BlobField() const;
  bool RecordingUnderway() const;
  bool AtRecordingTarget() const;
  void MarkImageSource();
  bool ImageIsBlob() const;

  TSonologDataLink FDataLink;
  TRecordingTarget FTarget;
  TImageSource FImageSource;
  bool FRecordingUnstored = false;
  std::string FJournalFolder;
  std::chrono::milliseconds FJournalInterval = recorder::TJournal::DefaultInterval;
  // The data set whose pending edit holds the last take, while its journal waits for that edit's end.
  const db::TDataSet* FTakeDataSet = nullptr;
  // Where the last recording's take belongs, as its side files say.
  std::optional<TJournalTarget> FTakeTarget;
};

} // namespace sonolog::dbrecorder
