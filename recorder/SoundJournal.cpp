#include "sonolog/recorder/SoundJournal.h"

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundImage.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace sonolog::recorder {
namespace {

std::string Reason(int Error) { return std::system_category().message(Error); }

[[noreturn]] void CannotWrite(const std::string& File, int Error) {
  throw rtl::EWriteError("Cannot write file \"" + File + "\". " + Reason(Error));
}

[[noreturn]] void NotAJournal(const std::string& File) {
  throw rtl::Exception("\"" + File + "\" is not a recording journal");
}

// Writes all Count bytes; returns 0 or the errno of the failure.
int WriteAll(int Handle, const char* Bytes, std::int64_t Count) {
  while (Count > 0) {
    const ssize_t written = ::write(Handle, Bytes, static_cast<std::size_t>(std::min<std::int64_t>(Count, 1 << 30)));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    Bytes += written;
    Count -= written;
  }
  return 0;
}

std::string FolderOf(const std::string& Path) {
  const std::size_t slash = Path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string NameOf(const std::string& Path) {
  const std::size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string InFolder(const std::string& Folder, const std::string& Name) {
  if (Folder.empty()) return Name;
  return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

// A rename or a new name only lasts a power cut once its folder is flushed
// too. A folder that cannot be flushed costs only that safety, so it is not
// an error.
void SyncFolderOf(const std::string& Path) {
  const std::string folder = FolderOf(Path);
  const int handle = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  (void)::fsync(handle);
  ::close(handle);
}

// The header that a journal of the image at Bytes starts with: the image's
// own with both sizes reserved; nothing when that is no recorder's header.
std::optional<std::array<char, ImageHeaderSize>> ReservedHeaderOf(const char* Bytes) {
  std::array<char, ImageHeaderSize> head{};
  std::memcpy(head.data(), Bytes, ImageHeaderSize);
  std::memset(head.data() + 4, 0, 4);
  std::memset(head.data() + 42, 0, 4);
  if (ReadJournalHead(head.data()).Kind != TJournalHeadKind::Whole) return std::nullopt;
  return head;
}

// Sample bytes beyond the last whole frame, which a crash may leave.
std::int64_t PartialFrameBytes(std::int64_t SampleBytes, const mm::WAVEFORMATEX& Format) {
  return Format.nBlockAlign > 0 ? SampleBytes % Format.nBlockAlign : 0;
}

// Readers take the RIFF size for a signed 32-bit number, so a longer file
// would be completed into one they refuse.
void CheckCompletable(const std::string& File, std::int64_t Size) {
  if (Size > LargestValidImage) throw rtl::Exception("\"" + File + "\" is too long for a WAV file");
}

// The format of the journal whose first 46 bytes are at Head; raises for a
// file that is none, or whose format is lost.
TJournalHead JournalFormat(const std::string& Journal, const char* Head) {
  const TJournalHead head = ReadJournalHead(Head);
  if (head.Kind == TJournalHeadKind::FormatLost)
    throw rtl::Exception("\"" + Journal +
                         "\" is a recording journal whose header has lost the format of its sound; it is left "
                         "as it is");
  if (head.Kind == TJournalHeadKind::NoJournal) NotAJournal(Journal);
  return head;
}

// The recorder's header for Format with the sizes of an image of ImageSize
// bytes filled in: what a completed journal starts with.
rtl::TMemoryStream CompletedHeader(const mm::WAVEFORMATEX& Format, std::int64_t ImageSize) {
  rtl::TMemoryStream header;
  WriteImageHeader(header, Format);
  header.SetPosition(4);
  const auto riffSize = static_cast<std::uint32_t>(ImageSize - 8);
  header.WriteBuffer(&riffSize, sizeof riffSize);
  header.SetPosition(42);
  const auto dataSize = static_cast<std::uint32_t>(ImageSize - ImageHeaderSize);
  header.WriteBuffer(&dataSize, sizeof dataSize);
  return header;
}

// What completing a journal changes in it: its first 46 bytes and the bytes
// of an unfinished frame at its end, kept so that a failure puts them back.
struct TJournalBefore {
  char Head[ImageHeaderSize]{};
  std::string Tail;
  std::int64_t Size = 0;
};

// A journal file completed in place, and what it was before.
struct TCompletedJournal {
  TRepairResult Result;
  TJournalBefore Before;
  rtl::TMemoryStream Header;
};

// Completes the journal file in place: cut to whole frames, its header
// written for its format with the sizes filled in, flushed.
TCompletedJournal CompleteJournalFile(const std::string& Journal) {
  rtl::TFileStream file(Journal, rtl::fmOpenReadWrite);
  TCompletedJournal done;
  TJournalBefore& before = done.Before;
  if (file.Read(before.Head, ImageHeaderSize) != ImageHeaderSize) NotAJournal(Journal);
  const TJournalHead head = JournalFormat(Journal, before.Head);
  before.Size = file.Size();

  TRepairResult& result = done.Result;
  const std::int64_t samples = before.Size - ImageHeaderSize;
  result.CutBytes = PartialFrameBytes(samples, head.Format);
  result.SampleBytes = samples - result.CutBytes;
  result.Seconds = double(result.SampleBytes) / head.Format.nAvgBytesPerSec;
  result.Format = head.Format;
  result.HeaderRebuilt = head.Kind == TJournalHeadKind::Damaged;
  CheckCompletable(Journal, ImageHeaderSize + result.SampleBytes);
  done.Header = CompletedHeader(head.Format, ImageHeaderSize + result.SampleBytes);
  try {
    before.Tail.resize(static_cast<std::size_t>(result.CutBytes));
    file.SetPosition(ImageHeaderSize + result.SampleBytes);
    file.ReadBuffer(before.Tail.data(), result.CutBytes);
    if (result.CutBytes > 0) file.SetSize(ImageHeaderSize + result.SampleBytes);
    file.SetPosition(0);
    file.WriteBuffer(done.Header.Memory(), ImageHeaderSize);
  } catch (const rtl::EStreamError&) {
    CannotWrite(Journal, errno != 0 ? errno : EIO);
  }
  if (::fdatasync(file.Handle()) != 0) CannotWrite(Journal, errno);
  return done;
}

// Puts back what completing the journal changed, so that the file is the
// journal it was and a later repair finds it so. Best effort: the failure
// that led here is the one reported.
void RestoreJournal(const std::string& Journal, const TJournalBefore& Before) {
  const int handle = ::open(Journal.c_str(), O_WRONLY | O_CLOEXEC);
  if (handle < 0) return;
  const auto tailAt = static_cast<off_t>(Before.Size - static_cast<std::int64_t>(Before.Tail.size()));
  if (::pwrite(handle, Before.Head, ImageHeaderSize, 0) == ImageHeaderSize &&
      ::pwrite(handle, Before.Tail.data(), Before.Tail.size(), tailAt) == ssize_t(Before.Tail.size()))
    (void)::fdatasync(handle);
  ::close(handle);
}

// Reads the completed journal back from the disk, every byte of it, through
// a handle of its own, and checks that it is what was written: the header
// as written, the size it declares, a header the components load.
void CheckReadsBack(const std::string& Journal, const TCompletedJournal& Done) {
  const auto fail = [&](const std::string& Why) {
    throw rtl::Exception("\"" + Journal + "\" did not read back as the WAV file it was completed into (" + Why +
                         "); it is left as it was");
  };
  const int handle = ::open(Journal.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) fail(Reason(errno));
  // A small buffer: the read goes through the page cache either way, and a
  // large one would add its size to the recording's peak memory at its end.
  std::vector<char> buffer(std::size_t{64} << 10);
  std::int64_t total = 0;
  char head[ImageHeaderSize]{};
  for (;;) {
    const ssize_t got = ::pread(handle, buffer.data(), buffer.size(), total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(handle);
      fail(Reason(error));
    }
    if (got == 0) break;
    if (total < ImageHeaderSize)
      std::memcpy(head + total, buffer.data(), std::min<std::size_t>(std::size_t(got), ImageHeaderSize - total));
    total += got;
  }
  ::close(handle);
  if (total != ImageHeaderSize + Done.Result.SampleBytes) fail("its size changed");
  if (std::memcmp(head, Done.Header.Memory(), ImageHeaderSize) != 0) fail("its header changed");
  rtl::TMemoryStream image;
  image.WriteBuffer(head, ImageHeaderSize);
  try {
    if (ParseForValidation(image, total).SampleBytes != Done.Result.SampleBytes) fail("its sizes disagree");
  } catch (const rtl::Exception& e) {
    fail(e.what());
  }
}

// A file that replaces another keeps its permission bits, and its owner and
// group where the rights allow, as a save does. Best effort: the sound
// matters more than the bits.
void TakeOverAttributes(const std::string& Journal, const std::string& Target) {
  struct stat old {};
  if (::stat(Target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  if (::chown(Journal.c_str(), old.st_uid, old.st_gid) != 0) (void)::chown(Journal.c_str(), uid_t(-1), old.st_gid);
  (void)::chmod(Journal.c_str(), old.st_mode & 07777);
}

// Renames From to To unless To exists; returns 0 or the errno (EEXIST).
int RenameNoReplace(const std::string& From, const std::string& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a new link fails as well on a name that exists.
  if (::link(From.c_str(), To.c_str()) != 0) return errno;
  ::unlink(From.c_str());
  return 0;
}

// Completes the journal, checks it and renames it to Target (through its
// symbolic links); on failure the journal stays as it was.
TRepairResult MoveJournal(const std::string& Journal, const std::string& Target, TExistingTarget Existing) {
  const TCompletedJournal done = CompleteJournalFile(Journal);
  const std::string final = FollowLinks(Target);
  int error = 0;
  try {
    CheckReadsBack(Journal, done);
  } catch (...) {
    RestoreJournal(Journal, done.Before);
    throw;
  }
  if (Existing == TExistingTarget::Replace) {
    TakeOverAttributes(Journal, final);
    if (::rename(Journal.c_str(), final.c_str()) != 0) error = errno;
  } else {
    error = RenameNoReplace(Journal, final);
  }
  if (error != 0) {
    RestoreJournal(Journal, done.Before);
    if (error == EEXIST) throw ETargetExists("Cannot create file \"" + Target + "\". " + Reason(error));
    CannotWrite(Target, error);
  }
  SyncFolderOf(final);
  TRepairResult result = done.Result;
  result.Target = Target;
  return result;
}

} // namespace

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::string FollowLinks(const std::string& Path) {
  // Linux follows at most this many links in one path; more is a loop, left
  // for the open or the rename to report.
  constexpr int maxLinkHops = 40;
  std::string path = Path;
  for (int hop = 0; hop < maxLinkHops; ++hop) {
    char link[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    if (length < 0 || length == ssize_t(sizeof link)) return path;
    const std::string to(link, static_cast<std::size_t>(length));
    path = to.starts_with('/') ? to : InFolder(FolderOf(path), to);
  }
  return path;
}

std::string JournalPathFor(const std::string& Target) { return FollowLinks(Target) + JournalSuffix; }

std::string TargetOfJournal(const std::string& Journal) {
  const std::string suffix = JournalSuffix;
  if (Journal.size() <= suffix.size() || !Journal.ends_with(suffix)) return "";
  std::string target = Journal.substr(0, Journal.size() - suffix.size());
  return target.ends_with('/') ? "" : target;
}

std::string SideFileOf(const std::string& Journal) {
  const std::string target = TargetOfJournal(Journal);
  return (target.empty() ? Journal : target) + SideFileSuffix;
}

TJournal::TJournal(std::string Path, std::chrono::milliseconds Interval, const std::string& SideText)
  : FPath(std::move(Path)), FInterval(Interval), FLastFlush(TClock::now()) {
  if (!SideText.empty()) CreateSideFile(SideText);
  FHandle = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (FHandle < 0) {
    const int error = errno;
    RemoveSideFile();
    throw rtl::EFCreateError("Cannot create file \"" + FPath + "\". " + Reason(error));
  }
  // Held while this lives (JournalInUse): a repair must not take the file
  // from under the recording that writes it. A file system without locks
  // costs only that guard.
  (void)::flock(FHandle, LOCK_EX | LOCK_NB);
  SyncFolderOf(FPath);
}

TJournal::~TJournal() {
  Close();
  if (FSideLock >= 0) ::close(FSideLock);
}

void TJournal::CreateSideFile(const std::string& SideText) {
  const std::string sideFile = SideFileOf(FPath);
  FSideLock = ::open(sideFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (FSideLock < 0) throw rtl::EFCreateError("Cannot create file \"" + sideFile + "\". " + Reason(errno));
  int error = ::flock(FSideLock, LOCK_EX | LOCK_NB) != 0 ? errno : 0;
  if (error == 0) error = WriteAll(FSideLock, SideText.data(), static_cast<std::int64_t>(SideText.size()));
  if (error == 0 && ::fdatasync(FSideLock) != 0) error = errno;
  if (error != 0) {
    RemoveSideFile();
    CannotWrite(sideFile, error);
  }
}

void TJournal::RemoveSideFile() {
  if (FSideLock < 0) return;
  ::unlink(SideFileOf(FPath).c_str());
  ::close(FSideLock);
  FSideLock = -1;
}

void TJournal::Close() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
}

void TJournal::Flush(const rtl::TMemoryStream& Image) {
  if (FHandle < 0) throw rtl::EWriteError("Cannot write file \"" + FPath + "\". The journal is closed");
  const std::int64_t size = Image.Size();
  if (size < ImageHeaderSize) return;
  if (size < FWritten) throw rtl::EWriteError("Cannot write file \"" + FPath + "\". The recording's image shrank");
  const auto* bytes = static_cast<const char*>(Image.Memory());
  if (FWritten == 0) {
    const std::optional<std::array<char, ImageHeaderSize>> header = ReservedHeaderOf(bytes);
    if (!header) throw rtl::EWriteError("Cannot write file \"" + FPath + "\". The image has no recorder's header");
    if (const int error = WriteAll(FHandle, header->data(), ImageHeaderSize); error != 0) CannotWrite(FPath, error);
    FWritten = ImageHeaderSize;
  }
  if (const int error = WriteAll(FHandle, bytes + FWritten, size - FWritten); error != 0) CannotWrite(FPath, error);
  FWritten = size;
  if (::fdatasync(FHandle) != 0) CannotWrite(FPath, errno);
  FLastFlush = TClock::now();
}

bool TJournal::Update(const rtl::TMemoryStream& Image, TClock::time_point Now) {
  if (Now - FLastFlush < FInterval) return false;
  Flush(Image);
  FLastFlush = Now;
  return true;
}

void TJournal::Commit(const rtl::TMemoryStream& Image, const std::string& Target) {
  Flush(Image);
  Close();
  MoveJournal(FPath, Target, TExistingTarget::Replace);
  RemoveSideFile();
}

void TJournal::Discard() {
  Close();
  ::unlink(FPath.c_str());
  RemoveSideFile();
}

TJournalHeadKind JournalHeadKindOf(const std::string& File) {
  // Without waiting: a FIFO or a device is no journal, and must not hold the caller.
  const int handle = ::open(File.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0) return TJournalHeadKind::NoJournal;
  struct stat info {};
  char head[ImageHeaderSize];
  const bool whole = ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) &&
                     ::pread(handle, head, ImageHeaderSize, 0) == ImageHeaderSize;
  ::close(handle);
  return whole ? ReadJournalHead(head).Kind : TJournalHeadKind::NoJournal;
}

bool IsJournal(const std::string& File) { return JournalHeadKindOf(File) == TJournalHeadKind::Whole; }

bool JournalInUse(const std::string& Journal) {
  const int handle = ::open(Journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0) return false;
  const bool held = ::flock(handle, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(handle);
  return held;
}

TRepairResult RepairJournal(const std::string& Journal, const std::string& Target, TExistingTarget Existing) {
  if (JournalInUse(Journal))
    throw rtl::Exception("\"" + Journal +
                         "\" is still being written by a recording; it can be repaired once that "
                         "recording has ended");
  TRepairResult result = MoveJournal(Journal, Target, Existing);
  // Its words of where it belonged are no longer true of anything.
  ::unlink(SideFileOf(Journal).c_str());
  return result;
}

void LoadJournal(const std::string& Journal, rtl::TMemoryStream& Image) {
  rtl::TMemoryStream loaded;
  loaded.LoadFromFile(Journal);
  if (loaded.Size() < ImageHeaderSize) NotAJournal(Journal);
  const TJournalHead head = JournalFormat(Journal, static_cast<const char*>(loaded.Memory()));
  const std::int64_t samples = loaded.Size() - ImageHeaderSize;
  loaded.SetSize(loaded.Size() - PartialFrameBytes(samples, head.Format));
  CheckCompletable(Journal, loaded.Size());
  const rtl::TMemoryStream header = CompletedHeader(head.Format, loaded.Size());
  std::memcpy(loaded.Memory(), header.Memory(), ImageHeaderSize);
  loaded.SetPosition(0);
  Image = std::move(loaded);
}

std::string SaveRecoveryFile(const rtl::TMemoryStream& Image, const std::vector<std::string>& Folders,
                             const std::string& Stem) {
  rtl::TMemoryStream complete;
  complete.SetCapacity(Image.Size());
  complete.WriteBuffer(Image.Memory(), Image.Size());
  if (complete.Size() >= ImageHeaderSize) CompleteImageSizes(complete);
  const auto* bytes = static_cast<const char*>(complete.Memory());

  std::string tried = InFolder(Folders.empty() ? "" : Folders.back(), Stem + "-recovered.wav");
  int lastError = ENOENT;
  // A folder named twice (the target's is often the journal's) is tried once.
  for (const std::string& folder : DistinctFolders(Folders)) {
    for (int number = 1; number <= 100; ++number) {
      // Appended piece by piece: GCC 12 at -O3 takes "-" + std::to_string(n)
      // for an overlapping copy and fails the optimised build (-Wrestrict).
      std::string name = Stem + "-recovered";
      if (number > 1) {
        name += '-';
        name += std::to_string(number);
      }
      name += ".wav";
      tried = InFolder(folder, name);
      const int handle = ::open(tried.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (handle < 0 && errno == EEXIST) continue;
      if (handle < 0) {
        lastError = errno;
        break;
      }
      int error = WriteAll(handle, bytes, complete.Size());
      if (error == 0 && ::fsync(handle) != 0) error = errno;
      if (::close(handle) != 0 && error == 0) error = errno;
      if (error == 0) {
        SyncFolderOf(tried);
        return tried;
      }
      ::unlink(tried.c_str());
      lastError = error;
      break;
    }
  }
  CannotWrite(tried, lastError);
}

std::string SaveRecoveryFile(const rtl::TMemoryStream& Image, const std::string& Target,
                             const std::vector<std::string>& MoreFolders) {
  std::string stem = NameOf(Target);
  if (stem.size() > 4 && (stem.ends_with(".wav") || stem.ends_with(".WAV"))) stem.resize(stem.size() - 4);
  if (stem.empty()) stem = "sonolog";
  std::vector<std::string> folders{FolderOf(Target)};
  folders.insert(folders.end(), MoreFolders.begin(), MoreFolders.end());
  return SaveRecoveryFile(Image, RecoveryPlaces(std::move(folders)), stem);
}

std::vector<std::string> DistinctFolders(const std::vector<std::string>& Folders) {
  std::vector<std::string> distinct;
  std::vector<std::filesystem::path> seen;
  for (const std::string& folder : Folders) {
    std::error_code error;
    const std::filesystem::path place =
        std::filesystem::weakly_canonical(std::filesystem::absolute(folder.empty() ? "." : folder), error);
    if (std::find(seen.begin(), seen.end(), place) != seen.end()) continue;
    seen.push_back(place);
    distinct.push_back(folder);
  }
  return distinct;
}

std::vector<std::string> RecoveryPlaces(std::vector<std::string> Folders) {
  Folders.push_back(TemporaryFolder());
  std::error_code error;
  Folders.push_back(std::filesystem::current_path(error).string());
  return Folders;
}

} // namespace sonolog::recorder
