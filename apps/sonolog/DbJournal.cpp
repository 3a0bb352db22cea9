#include "DbJournal.h"

#include "DeviceProblems.h"

#include "PostgresServer.h"

#include "platform/rtl/Exceptions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace sonolog {
namespace {

constexpr const char* SideFileSuffix = ".target";
constexpr const char* JournalEnding = ".wav.partial";

std::string Reason(int Error) { return std::system_category().message(Error); }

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

std::string SideFileText(const TDbTarget& Target) {
  std::ostringstream text;
  text << "database=" << Target.Database << "\n"
       << "table=" << Target.Table << "\n"
       << "field=" << Target.Field << "\n"
       << "record=" << Target.Record << "\n"
       << "blob-size=" << Target.BlobSize << "\n"
       << "blob-digest=" << Target.Digest << "\n";
  return text.str();
}

std::optional<TDbTarget> ReadSideFile(const std::string& File) {
  std::ifstream in(File);
  if (!in) return std::nullopt;
  TDbTarget target;
  bool hasDatabase = false;
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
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

std::string JournalOfSideFile(const std::string& SideFile) {
  const std::string suffix = SideFileSuffix;
  return SideFile.substr(0, SideFile.size() - suffix.size()) + recorder::JournalSuffix;
}

} // namespace

std::string DefaultStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/sonolog";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/sonolog";
  return recorder::TemporaryFolder() + "/sonolog-state";
}

std::string DatabaseKey(const std::string& Database) {
  // A server's URI names the same database from any folder.
  if (Database.starts_with("postgresql://") || Database.starts_with("postgres://")) return Database;
  std::error_code error;
  const std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(Database), error);
  return error ? std::filesystem::absolute(Database).lexically_normal().string() : path.string();
}

std::string DatabaseFileStem(const std::string& Database) {
  if (Database.starts_with("postgresql://") || Database.starts_with("postgres://")) {
    // A URI's last path part is whatever comes last: often the socket's
    // folder of a host=... option, never anything a person recognises.
    const std::string name = ServerDatabaseName(Database);
    return name.empty() ? "postgresql" : NamePart(name);
  }
  return std::filesystem::path(Database).filename().string();
}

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

// ---------------------------------------------------------------- TDbJournal

TDbJournal::TDbJournal(const std::string& Folder, const TDbTarget& Target) {
  std::error_code error;
  std::filesystem::create_directories(Folder, error);
  const std::string stem =
      Folder + "/db-" + NamePart(DatabaseFileStem(Target.Database)) + "-" + NamePart(Target.Table) + "-" +
      NamePart(Target.Field) + "-" + NamePart(Target.Record) + "-" + std::to_string(::getpid()) + "-" +
      std::to_string(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count());
  FSideFile = stem + ".wav" + SideFileSuffix;
  // The side file comes first and is locked before the journal exists, so
  // that a journal is never seen without the words of where it belongs.
  FLock = ::open(FSideFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (FLock < 0) throw rtl::EFCreateError("Cannot create file \"" + FSideFile + "\". " + Reason(errno));
  const std::string text = SideFileText(Target);
  const bool written = ::flock(FLock, LOCK_EX | LOCK_NB) == 0 &&
                       ::write(FLock, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fdatasync(FLock) == 0;
  if (!written) {
    const int saved = errno;
    ::close(FLock);
    ::unlink(FSideFile.c_str());
    throw rtl::EWriteError("Cannot write file \"" + FSideFile + "\". " + Reason(saved));
  }
  try {
    FJournal = std::make_unique<recorder::TJournal>(stem + JournalEnding);
  } catch (...) {
    ::close(FLock);
    ::unlink(FSideFile.c_str());
    throw;
  }
}

TDbJournal::~TDbJournal() {
  FJournal.reset();
  if (FLock >= 0) ::close(FLock);
}

void TDbJournal::Discard() {
  FJournal->Discard();
  ::unlink(FSideFile.c_str());
}

// ---------------------------------------------------------------- left journals

TLeftJournal::TLeftJournal(std::string SideFile, TDbTarget Target)
  : FSideFile(std::move(SideFile)), FJournal(JournalOfSideFile(FSideFile)), FTarget(std::move(Target)) {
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

std::vector<TLeftJournal> LeftJournals(const std::string& Folder, const std::string& Database) {
  const std::string key = DatabaseKey(Database);
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> sideFiles;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(Folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("db-") || !name.ends_with(std::string(".wav") + SideFileSuffix)) continue;
    std::error_code timeError;
    sideFiles.emplace_back(entry.last_write_time(timeError), entry.path().string());
  }
  std::sort(sideFiles.begin(), sideFiles.end());
  std::vector<TLeftJournal> journals;
  for (const auto& [time, sideFile] : sideFiles) {
    const std::optional<TDbTarget> target = ReadSideFile(sideFile);
    if (target && target->Database == key) journals.emplace_back(sideFile, *target);
  }
  return journals;
}

bool UpdateOrTell(recorder::TJournal& Journal, const rtl::TMemoryStream& Image, std::ostream& Err,
                  const std::string& File, std::string& Error) {
  if (!Error.empty()) return false;
  try {
    Journal.Update(Image);
    return false;
  } catch (const std::exception& e) {
    Error = e.what();
  }
  ReportError(Err, File, Error + "; recording on without a journal");
  return true;
}

} // namespace sonolog
