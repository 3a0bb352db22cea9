#include "sonolog/dbrecorder/DbJournal.h"

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SoundImage.h"
#include "sonolog/recorder/SoundJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace sonolog::dbrecorder {
namespace {

constexpr const char* JournalPrefix = "db-";

// A piece of a file name: the characters that need no quoting in a shell,
// others replaced, and short enough that the whole name fits a file system.
std::string NamePart(const std::string& Text) {
  std::string part;
  for (char c : Text.substr(0, 40)) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    part += plain ? c : '_';
  }
  return part.empty() ? "_" : part;
}

// A side file's values hold any bytes a name may hold, newlines included:
// a backslash, and every byte below a space, is written as \xHH.
std::string Escaped(const std::string& Value) {
  std::string text;
  for (const char c : Value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && c != '\\') {
      text += c;
      continue;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    text += escape;
  }
  return text;
}

// The value Escaped wrote; nothing when an escape is broken.
std::optional<std::string> Unescaped(const std::string& Text) {
  std::string value;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\\') {
      value += Text[i];
      continue;
    }
    unsigned byte = 0;
    if (i + 3 >= Text.size() || Text[i + 1] != 'x') return std::nullopt;
    const auto [end, error] = std::from_chars(Text.data() + i + 2, Text.data() + i + 4, byte, 16);
    if (error != std::errc() || end != Text.data() + i + 4) return std::nullopt;
    value += static_cast<char>(byte);
    i += 3;
  }
  return value;
}

// The version of the side files written here: values escaped. Side files
// without it (written before names could hold any byte) hold them as they
// are.
constexpr const char* SideFileVersion = "2";

// Whether Name (a file's name without its folder) is that of a recovery
// file, "STEM-recovered.wav" or "STEM-recovered-N.wav".
bool IsRecoveryName(std::string_view Name) {
  if (!Name.ends_with(".wav")) return false;
  Name.remove_suffix(4);
  const std::size_t digits = Name.size() - (Name.find_last_not_of("0123456789") + 1);
  if (digits > 0 && digits < Name.size() && Name[Name.size() - digits - 1] == '-') Name.remove_suffix(digits + 1);
  return Name.ends_with("-recovered");
}

// The file that a side file speaks for: a recovery file beside it (the side
// file's name without ".target"), or a journal (".partial" in its place).
std::string TakeOfSideFile(const std::string& SideFile) {
  const std::string suffix = recorder::SideFileSuffix;
  std::string base = SideFile.substr(0, SideFile.size() - suffix.size());
  if (IsRecoveryName(std::filesystem::path(base).filename().string())) return base;
  return base + recorder::JournalSuffix;
}

// The take a journal or a recovery file holds, completed.
void LoadTake(const std::string& File, rtl::TMemoryStream& Image) {
  if (File.ends_with(recorder::JournalSuffix)) {
    recorder::LoadJournal(File, Image);
    return;
  }
  Image.LoadFromFile(File);
  if (Image.Size() < recorder::ImageHeaderSize) throw rtl::Exception("Not a Valid Wave File");
  recorder::ParseForValidation(Image);
  Image.SetPosition(0);
}

std::optional<std::int64_t> KeyValue(const std::string& Record) {
  std::int64_t key = 0;
  const auto [end, error] = std::from_chars(Record.data(), Record.data() + Record.size(), key);
  if (error != std::errc() || end != Record.data() + Record.size()) return std::nullopt;
  return key;
}

// The current record's key, or its bookmark when the table has no key.
std::string RecordName(const db::TDataSet& DataSet, const std::string& KeyField) {
  const db::TField* key = KeyField.empty() ? nullptr : DataSet.FindField(KeyField);
  return key != nullptr && !key->IsNull() ? key->AsString() : DataSet.Bookmark();
}

// Posts one journal's take; the journal is removed once the record is posted.
TRecoveredTake RecoverOne(db::TDataSet& DataSet, const db::TRecordStore& Store, TLeftJournal& Left) {
  const TJournalTarget& target = Left.Target();
  TRecoveredTake take;
  take.Journal = Left.Journal();
  rtl::TMemoryStream image;
  LoadTake(Left.Journal(), image);
  const std::uint32_t bytesPerSecond = recorder::StoredFormat(image).nAvgBytesPerSec;
  take.Seconds = bytesPerSecond > 0 ? double(image.Size() - recorder::ImageHeaderSize) / bytesPerSecond : 0;

  auto* blob = dynamic_cast<db::TBlobField*>(&DataSet.FieldByName(target.Field));
  if (blob == nullptr || blob->DataType() != db::TFieldType::ftBlob)
    throw rtl::Exception("Datafield type is not a Blob.");
  if (target.Record != NewRecord) {
    const std::optional<std::int64_t> key = KeyValue(target.Record);
    if (!key || Store.KeyField.empty() || !DataSet.Locate(Store.KeyField, *key)) {
      take.WhyNew = "record " + target.Record + " no longer exists";
    } else {
      const std::string bytes = DataSet.BlobBytes(*blob);
      // The take was posted after all (its component went before the post).
      if (bytes.size() == std::size_t(image.Size()) &&
          bytes.compare(0, bytes.size(), static_cast<const char*>(image.Memory()), bytes.size()) == 0) {
        Left.Remove();
        take.AlreadyStored = true;
        take.Record = target.Record;
        return take;
      }
      take.IntoOriginal =
          static_cast<std::int64_t>(bytes.size()) == target.BlobSize && BlobDigest(bytes) == target.Digest;
      if (!take.IntoOriginal) take.WhyNew = "record " + target.Record + " changed since the recording started";
    }
  }
  if (!DataSet.CanModify()) throw rtl::Exception("Field can not be modified!");
  if (take.IntoOriginal)
    DataSet.Edit();
  else
    DataSet.Append();
  try {
    image.SetPosition(0);
    blob->LoadFromStream(image);
    DataSet.Post();
  } catch (...) {
    DataSet.Cancel();
    throw;
  }
  Left.Remove();
  take.Record = RecordName(DataSet, Store.KeyField);
  return take;
}

} // namespace

std::string BlobDigest(const std::string& Bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : Bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string RecordOf(const db::TDataSet& DataSet) {
  const std::string keyField = DataSet.RecordStore().KeyField;
  const db::TField* key = keyField.empty() ? nullptr : DataSet.FindField(keyField);
  // An inserted record has no key until it is posted.
  if (DataSet.State() == db::TDataSetState::dsInsert || key == nullptr || key->IsNull()) return NewRecord;
  return key->AsString();
}

TJournalTarget TargetOf(const db::TField& Field) {
  const db::TDataSet& dataSet = Field.DataSet();
  const db::TRecordStore store = dataSet.RecordStore();
  TJournalTarget target;
  target.Database = store.Database;
  target.Table = store.Table;
  target.Field = Field.FieldName();
  target.Record = RecordOf(dataSet);
  if (target.Record == NewRecord) return target;
  const std::string bytes = dataSet.BlobBytes(Field);
  target.BlobSize = static_cast<std::int64_t>(bytes.size());
  target.Digest = BlobDigest(bytes);
  return target;
}

std::string SideText(const TJournalTarget& Target) {
  std::ostringstream text;
  text << "version=" << SideFileVersion << "\n"
       << "database=" << Escaped(Target.Database) << "\n"
       << "table=" << Escaped(Target.Table) << "\n"
       << "field=" << Escaped(Target.Field) << "\n"
       << "record=" << Escaped(Target.Record) << "\n"
       << "blob-size=" << Target.BlobSize << "\n"
       << "blob-digest=" << Target.Digest << "\n";
  return text.str();
}

std::optional<TJournalTarget> ReadSideFile(const std::string& File) {
  std::ifstream in(File);
  if (!in) return std::nullopt;
  TJournalTarget target;
  target.Record.clear();
  bool hasDatabase = false;
  bool escaped = false;
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (key == "version") {
      // A later version's words may mean something else.
      if (value != SideFileVersion) return std::nullopt;
      escaped = true;
      continue;
    }
    if (escaped) {
      const std::optional<std::string> unescaped = Unescaped(value);
      if (!unescaped) return std::nullopt;
      value = *unescaped;
    }
    if (key == "database") target.Database = value, hasDatabase = true;
    if (key == "table") target.Table = value;
    if (key == "field") target.Field = value;
    if (key == "record") target.Record = value;
    if (key == "blob-size") target.BlobSize = std::strtoll(value.c_str(), nullptr, 10);
    if (key == "blob-digest") target.Digest = value;
  }
  if (!hasDatabase || target.Table.empty() || target.Field.empty() || target.Record.empty()) return std::nullopt;
  return target;
}

std::string RecoveryStem(const db::TDataSet& DataSet) {
  const db::TRecordStore store = DataSet.RecordStore();
  const std::string record = RecordOf(DataSet);
  return NamePart(store.Name.empty() ? "sonolog" : store.Name) + "-" + NamePart(store.Table) + "-" +
         (record == NewRecord ? record : "record-" + NamePart(record));
}

std::string JournalPathIn(const std::string& Folder, const std::string& StoreName, const TJournalTarget& Target) {
  // The process, the moment and a count within the process: no two
  // recordings ever get one name, in one folder or after a restart.
  static std::atomic<unsigned> count{0};
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return Folder + "/" + JournalPrefix + NamePart(StoreName) + "-" + NamePart(Target.Table) + "-" +
         NamePart(Target.Field) + "-" + NamePart(Target.Record) + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(now.count()) + "-" + std::to_string(++count) + ".wav" + recorder::JournalSuffix;
}

// ---------------------------------------------------------------- left journals

TLeftJournal::TLeftJournal(std::string SideFile, TJournalTarget Target)
  : FSideFile(std::move(SideFile)), FJournal(TakeOfSideFile(FSideFile)), FTarget(std::move(Target)) {
  FLock = ::open(FSideFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (FLock >= 0 && ::flock(FLock, LOCK_EX | LOCK_NB) != 0) {
    ::close(FLock);
    FLock = -1;
  }
}

TLeftJournal::~TLeftJournal() {
  if (FLock >= 0) ::close(FLock);
}

TLeftJournal::TLeftJournal(TLeftJournal&& Other) noexcept
  : FSideFile(std::move(Other.FSideFile)),
    FJournal(std::move(Other.FJournal)),
    FTarget(std::move(Other.FTarget)),
    FLock(std::exchange(Other.FLock, -1)) {}

void TLeftJournal::Remove() {
  ::unlink(FJournal.c_str());
  ::unlink(FSideFile.c_str());
}

std::vector<TLeftJournal> LeftJournals(const std::vector<std::string>& Folders, const std::string& Database) {
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> sideFiles;
  const std::string ending = std::string(".wav") + recorder::SideFileSuffix;
  // A folder named twice (the state folder is often the current one) is read once.
  for (const std::string& folder : recorder::DistinctFolders(Folders)) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(ending)) continue;
      const std::string take = name.substr(0, name.size() - std::strlen(recorder::SideFileSuffix));
      if (!name.starts_with(JournalPrefix) && !IsRecoveryName(take)) continue;
      std::error_code timeError;
      sideFiles.emplace_back(entry.last_write_time(timeError), entry.path().string());
    }
  }
  std::sort(sideFiles.begin(), sideFiles.end());
  std::vector<TLeftJournal> journals;
  for (const auto& [time, sideFile] : sideFiles) {
    const std::optional<TJournalTarget> target = ReadSideFile(sideFile);
    if (target && target->Database == Database) journals.emplace_back(sideFile, *target);
  }
  return journals;
}

bool WriteSideFileOf(const std::string& Recovery, const TJournalTarget& Target) {
  const std::string sideFile = recorder::SideFileOf(Recovery);
  const int handle = ::open(sideFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (handle < 0) return false;
  const std::string text = SideText(Target);
  bool written = ::write(handle, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(handle) == 0;
  written = ::close(handle) == 0 && written;
  if (!written) ::unlink(sideFile.c_str());
  return written;
}

std::vector<TRecoveredTake> RecoverJournals(db::TDataSet& DataSet, const std::vector<std::string>& Folders) {
  if (DataSet.State() != db::TDataSetState::dsBrowse)
    throw rtl::Exception("Recovering journals needs an open data set that no record is being edited in");
  const db::TRecordStore store = DataSet.RecordStore();
  if (store.Database.empty()) throw rtl::Exception("The data set keeps its records nowhere to recover them into");
  std::vector<TRecoveredTake> takes;
  for (TLeftJournal& left : LeftJournals(Folders, store.Database)) {
    if (left.Target().Table != store.Table) continue;
    if (left.InUse()) {
      TRecoveredTake held;
      held.Journal = left.Journal();
      held.InUse = true;
      takes.push_back(held);
      continue;
    }
    if (!std::filesystem::exists(left.Journal())) {
      // No take to post: the recording ended before its journal was made,
      // or the recovery file was taken away.
      left.Remove();
      continue;
    }
    try {
      takes.push_back(RecoverOne(DataSet, store, left));
    } catch (const std::exception& e) {
      TRecoveredTake failed;
      failed.Journal = left.Journal();
      failed.Error = e.what();
      takes.push_back(failed);
    }
  }
  return takes;
}

} // namespace sonolog::dbrecorder
