#include "sonolog/dbrecorder/SonologDb.h"

#include "sonolog/dbrecorder/DbJournal.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SystemPlayer.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace sonolog::dbrecorder {

TSonologDb::TSonologDb(rtl::TComponent* AOwner) : recorder::TCustomSonolog(AOwner) {
  FDataLink.SetControl(this);
  FDataLink.SetOnDataChange([this](rtl::TObject* Sender) { DoDataChange(Sender); });
  FDataLink.SetOnActiveChange([this](rtl::TObject* Sender) { DoDataChange(Sender); });
  FDataLink.SetOnUpdateData([this](rtl::TObject* Sender) { DoUpdateData(Sender); });
  FDataLink.SetOnEditingChange([this](rtl::TObject* Sender) { DoEditingChange(Sender); });
  FDataLink.OnCheckBrowseMode = [this] { LeavingRecord(); };
}

TSonologDb::~TSonologDb() { FEngine.Close(); }

// ---------------------------------------------------------------- binding

void TSonologDb::SetFieldName(const std::string& Value) {
  if (Value == FDataLink.FieldName()) return;
  FDataLink.SetFieldName(Value);
}

void TSonologDb::SetDatasource(db::TDataSource* Value) {
  if (Value == FDataLink.DataSource()) return;
  FDataLink.SetDataSource(Value);
  if (FDataLink.DataSource() != nullptr) FDataLink.DataSource()->FreeNotification(this);
}

void TSonologDb::Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) {
  rtl::TComponent::Notification(AComponent, Operation);
  if (Operation == rtl::TOperation::opRemove && AComponent != nullptr &&
      AComponent == static_cast<rtl::TComponent*>(FDataLink.DataSource()))
    SetDatasource(nullptr);
}

db::TBlobField& TSonologDb::BlobField() const {
  db::TField* field = FDataLink.Field();
  if (field == nullptr) throw rtl::Exception("Blob invalid");
  auto* blob = dynamic_cast<db::TBlobField*>(field);
  if (blob == nullptr || field->DataType() != db::TFieldType::ftBlob)
    throw rtl::Exception("Datafield type is not a Blob.");
  return *blob;
}

void TSonologDb::MarkImageSource() {
  db::TField* field = FDataLink.Field();
  FImageSource = field != nullptr ? TImageSource{field, field->DataSet().RecordVersion()} : TImageSource{};
}

bool TSonologDb::ImageIsBlob() const {
  const db::TField* field = FDataLink.Field();
  return field != nullptr && FImageSource.Field == field && FImageSource.Version == field->DataSet().RecordVersion();
}

// ---------------------------------------------------------------- data changes

void TSonologDb::DoDataChange(rtl::TObject*) {
  FollowTake();
  // A running recording owns the image until its close; a change that takes
  // its record away means the close writes nothing.
  if (RecordingUnderway()) {
    if (!AtRecordingTarget()) FTarget.Lost = true;
    return;
  }
  db::TField* field = FDataLink.Field();
  if (field == nullptr) return;
  const db::TDataSetState state = field->DataSet().State();
  if (state == db::TDataSetState::dsEdit) return;
  rtl::TMemoryStream& sound = FEngine.Sound();
  if (state == db::TDataSetState::dsInsert) sound.Clear();
  if (field->DataType() != db::TFieldType::ftBlob) throw rtl::Exception("Datafield type is not a Blob.");
  auto& blob = static_cast<db::TBlobField&>(*field);

  const std::int64_t size = blob.BlobSize();
  if (size == 0) {
    sound.Clear();
    MarkImageSource();
    FEngine.SetSoundValid();
    return;
  }
  if (size == sound.Size() && ImageIsBlob()) return;
  FEngine.StopBeforeImageChange();
  sound.Clear();
  blob.SaveToStream(sound);
  MarkImageSource();
  FEngine.SetSoundValid();
}

// The blob is written by the component's own operations, never on request.
void TSonologDb::DoUpdateData(rtl::TObject*) {}

void TSonologDb::DoEditingChange(rtl::TObject*) { FollowTake(); }

// The edit that holds the take ends in a post, which stores it, or in a
// cancel, which throws it away; either way the journal has done its work. A
// data set that goes (closed with the edit pending, unbound) takes the take
// with it, and the journal is left for a recovery.
void TSonologDb::FollowTake() {
  if (FTakeDataSet == nullptr) return;
  const db::TField* field = FDataLink.Field();
  const db::TDataSet* dataSet = field != nullptr ? &field->DataSet() : nullptr;
  if (dataSet != FTakeDataSet || !dataSet->Active()) {
    FTakeDataSet = nullptr;
    FEngine.LeaveJournal();
  } else if (dataSet->State() == db::TDataSetState::dsBrowse) {
    FTakeDataSet = nullptr;
    FEngine.DiscardJournal();
  }
}

void TSonologDb::LeavingRecord() {
  if (!RecordingUnderway()) return;
  // The close runs now, while the record where the recording started is
  // still current, and writes the recording into it.
  FEngine.StopBeforeImageChange();
  if (FRecordingUnstored) throw rtl::Exception("The recording could not be written to the record");
}

// ---------------------------------------------------------------- recording

bool TSonologDb::RecordingUnderway() const { return FTarget.Armed && FEngine.DeviceOpen(); }

bool TSonologDb::AtRecordingTarget() const {
  const db::TField* field = FDataLink.Field();
  return !FTarget.Lost && field != nullptr && field == FTarget.Field && &field->DataSet() == FTarget.DataSet &&
         field->DataSet().Bookmark() == FTarget.Record;
}

void TSonologDb::SetJournalFolder(std::string Folder, std::chrono::milliseconds Interval) {
  FJournalFolder = std::move(Folder);
  FJournalInterval = Interval;
}

void TSonologDb::BeforeRecord() {
  if (!FDataLink.CanModify()) throw rtl::Exception("Field can not be modified!");
  // A recording that no field of this kind could hold is refused before it starts.
  const db::TBlobField& blob = BlobField();
  // The journal and the target of a recording that runs stay its own.
  if (FEngine.DeviceOpen()) return;
  // Where the take belongs, for its journal and for a recovery file should
  // its post fail.
  FTakeTarget = TargetOf(blob);
  if (FJournalFolder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(FJournalFolder, error);
  FEngine.SetJournalFile(JournalPathIn(FJournalFolder, blob.DataSet().RecordStore().Name, *FTakeTarget),
                         FJournalInterval, SideText(*FTakeTarget));
}

// Armed only once this start has opened the input device: a refused start must
// not take over the target of a recording that is still closing.
void TSonologDb::RecordingOpened() {
  FTakeDataSet = nullptr;
  FTarget = {};
  FTarget.Armed = true;
  if (const db::TField* field = FDataLink.Field()) {
    FTarget.Field = field;
    FTarget.DataSet = &field->DataSet();
    FTarget.Record = field->DataSet().Bookmark();
  }
}

void TSonologDb::RecordingCompleted() {
  const bool atTarget = AtRecordingTarget();
  // Disarmed first: the write below raises data changes that must act normally.
  FTarget = {};
  if (!atTarget) {
    // The take is in the image only; its journal is what recovers it.
    FEngine.LeaveJournal();
    return;
  }
  FRecordingUnstored = true;
  db::TBlobField& blob = BlobField();
  if (!FDataLink.Editing()) FDataLink.Edit();
  blob.LoadFromStream(FEngine.Sound());
  FDataLink.UpdateRecord();
  MarkImageSource();
  FRecordingUnstored = false;
  FTakeDataSet = &blob.DataSet();
}

void TSonologDb::PostTake() {
  db::TDataSet& dataSet = BlobField().DataSet();
  const std::string stem = RecoveryStem(dataSet);
  std::vector<std::string> folders;
  if (!FJournalFolder.empty()) folders.push_back(FJournalFolder);
  folders.insert(folders.end(), RecoveryFolders().begin(), RecoveryFolders().end());
  // The take of a recording carries the words of where it belongs, so that
  // RecoverJournals posts it later as it posts a journal.
  const std::optional<TJournalTarget> target = FTakeDataSet == &dataSet ? FTakeTarget : std::nullopt;
  FEngine.StoreTake([&dataSet] { dataSet.CheckBrowseMode(); },
                    [&] {
                      std::string file =
                          recorder::SaveRecoveryFile(FEngine.Sound(), recorder::RecoveryPlaces(folders), stem);
                      if (target) WriteSideFileOf(file, *target);
                      return file;
                    });
}

// ---------------------------------------------------------------- playback and files

void TSonologDb::BeforePlay() {
  if (FDataLink.Field() == nullptr) throw rtl::Exception("Blob invalid");
}

void TSonologDb::PlaySound() {
  if (FDataLink.Field() == nullptr) throw rtl::Exception("Blob invalid");
  const std::string bytes = FDataLink.Field()->AsString();
  recorder::PlayWithSystemPlayer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TSonologDb::SaveToFile(const std::string& FileName) {
  BlobField().SaveToFile(FileName);
  // Stored: the take's journal has done its work.
  FTakeDataSet = nullptr;
  FEngine.DiscardJournal();
}

void TSonologDb::LoadFromFile(const std::string& FileName) {
  if (!FDataLink.CanModify()) return;
  db::TBlobField& blob = BlobField();
  FEngine.StopBeforeImageChange();
  if (!FDataLink.Editing()) FDataLink.Edit();
  FDataLink.Modified();
  blob.LoadFromFile(FileName);
  FDataLink.UpdateRecord();
  rtl::TMemoryStream& sound = FEngine.Sound();
  sound.Clear();
  blob.SaveToStream(sound);
  MarkImageSource();
  FTakeDataSet = nullptr;
  FEngine.DiscardJournal();
  FEngine.SetSoundValid();
}

void TSonologDb::Clear() {
  FEngine.StopBeforeImageChange();
  if (!FDataLink.CanModify() || FDataLink.Field() == nullptr) return;
  FEngine.Sound().Clear();
  if (!FDataLink.Editing()) FDataLink.Edit();
  FDataLink.Field()->Clear();
  FDataLink.UpdateRecord();
  MarkImageSource();
  FTakeDataSet = nullptr;
  FEngine.DiscardJournal();
  FEngine.SetSoundValid();
}

const rtl::TPropList& TSonologDb::PublishedProperties() {
  static const rtl::TPropList properties = [] {
    rtl::TPropList list = TCustomSonolog::PublishedProperties();
    list.push_back(rtl::StringProperty<TSonologDb>("DataField", &TSonologDb::GetFieldName, &TSonologDb::SetFieldName));
    list.push_back(rtl::ClassProperty<TSonologDb, db::TDataSource>("Datasource", &TSonologDb::GetDatasource,
                                                                   &TSonologDb::SetDatasource));
    return list;
  }();
  return properties;
}

} // namespace sonolog::dbrecorder
