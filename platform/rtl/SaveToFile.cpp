// TMemoryStream::SaveToFile: replacing a file without ever losing it.
//
// Writing over the file in place would destroy the old contents the moment the
// file is truncated, so a failed write (a full disk, an I/O error, the file
// size limit) would leave neither the old nor the new file. Instead the bytes
// go to a new file in the same folder, which is flushed to the disk and then
// renamed over the old one; rename replaces the name in one step, so a reader
// sees either the old file or the complete new one.

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace rtl {

namespace {

std::string Reason(int Error) { return std::system_category().message(Error); }

[[noreturn]] void CannotCreate(const std::string& FileName, int Error) {
  throw EFCreateError("Cannot create file \"" + FileName + "\". " + Reason(Error));
}

[[noreturn]] void CannotWrite(const std::string& FileName, int Error) {
  throw EWriteError("Cannot write file \"" + FileName + "\". " + Reason(Error));
}

// One write() moves at most this much on Linux.
constexpr std::int64_t MaxTransfer = 0x7ffff000;

// The longest name a folder entry may have on the file systems Linux uses.
constexpr std::size_t MaxNameLength = NAME_MAX;

// Linux resolves at most this many links in one path; more is a loop.
constexpr int MaxLinkHops = 40;

// Writes all Count bytes; returns 0 or the errno of the failure.
int WriteAll(int Handle, const void* Buffer, std::int64_t Count) {
  const auto* Bytes = static_cast<const char*>(Buffer);
  std::int64_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::write(Handle, Bytes + Done, static_cast<std::size_t>(std::min(Count - Done, MaxTransfer)));
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N < 0) {
      return errno;
    }
    if (N == 0) {
      // write() returns 0 for a non-empty request only when the device takes
      // nothing more; retrying would spin.
      return EIO;
    }
    Done += N;
  }
  return 0;
}

// Finds the file a save to Name must replace: Name itself unless it is a
// symbolic link, which must survive and keep pointing at the saved file.
// A link to an existing file resolves with realpath; a dangling link is
// followed by hand to the name it would create. Returns 0 or an errno.
int ResolveLinks(const std::string& Name, std::string& Target) {
  Target = Name;
  for (int Hop = 0; Hop < MaxLinkHops; ++Hop) {
    struct stat Info;
    if (::lstat(Target.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode)) {
      // Not a link, or nothing there: what is wrong with the name shows when
      // the file is created.
      return 0;
    }
    if (char* Real = ::realpath(Target.c_str(), nullptr)) {
      Target = Real;
      ::free(Real);
      return 0;
    }
    if (errno != ENOENT) {
      return errno;
    }
    char Link[PATH_MAX];
    const ssize_t Length = ::readlink(Target.c_str(), Link, sizeof Link);
    if (Length < 0) {
      return errno;
    }
    if (Length == 0 || static_cast<std::size_t>(Length) == sizeof Link) {
      return Length == 0 ? ENOENT : ENAMETOOLONG;
    }
    const std::string Text(Link, static_cast<std::size_t>(Length));
    if (Text.front() == '/') {
      Target = Text;
    } else {
      // A relative link is relative to the folder that holds the link.
      const std::size_t Slash = Target.rfind('/');
      Target = (Slash == std::string::npos ? std::string() : Target.substr(0, Slash + 1)) + Text;
    }
  }
  return ELOOP;
}

// Six characters that make a temporary name unlikely to be taken; the
// exclusive open below decides, and another draw follows a collision.
std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> Counter{0};
  std::uint64_t Bits = 0;
  if (::getrandom(&Bits, sizeof Bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof Bits)) {
    Bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(::getpid()) << 40);
  }
  Bits += Counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL;
  static constexpr char Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string Suffix(6, '0');
  for (char& C : Suffix) {
    C = Alphabet[Bits % 62];
    Bits /= 62;
  }
  return Suffix;
}

// The new contents while they are written: closed and removed again unless
// Commit() has renamed them over the target.
class TReplacement {
public:
  TReplacement() = default;
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;
  ~TReplacement() {
    if (FHandle >= 0) {
      ::close(FHandle);
    }
    if (!FName.empty()) {
      ::unlink(FName.c_str());
    }
  }

  // Creates "<folder>/.<name>.XXXXXX" beside Target with the given mode (the
  // umask applies). Returns 0 or an errno.
  int Create(const std::string& Target, mode_t Mode) {
    const std::size_t Slash = Target.rfind('/');
    const std::string Folder = Slash == std::string::npos ? std::string() : Target.substr(0, Slash + 1);
    // ".", the dot before the suffix and the suffix must fit in one name.
    const std::string Base =
        Target.substr(Slash == std::string::npos ? 0 : Slash + 1).substr(0, MaxNameLength - 8);
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      std::string Name = Folder + "." + Base + "." + UniqueSuffix();
      const int Handle = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
      if (Handle >= 0) {
        FHandle = Handle;
        FName = std::move(Name);
        return 0;
      }
      if (errno != EEXIST) {
        return errno;
      }
    }
    return EEXIST;
  }

  int Handle() const { return FHandle; }

  // Closes the file, which must be complete and flushed, and renames it over
  // Target. Returns 0 or an errno; on failure the destructor removes it.
  int Commit(const std::string& Target) {
    const int Handle = std::exchange(FHandle, -1);
    // Some file systems (NFS) report a failed write only when the file is closed.
    if (::close(Handle) != 0 && errno != EINTR) {
      return errno;
    }
    if (::rename(FName.c_str(), Target.c_str()) != 0) {
      return errno;
    }
    FName.clear();
    return 0;
  }

private:
  std::string FName;
  int FHandle = -1;
};

// Makes the rename itself survive a crash. A failure here changes nothing the
// caller could act on, since the new file is already in place, so it is
// ignored.
void SyncFolderOf(const std::string& Target) {
  const std::size_t Slash = Target.rfind('/');
  const std::string Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Target.substr(0, Slash);
  const int Handle = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Handle >= 0) {
    ::fsync(Handle);
    ::close(Handle);
  }
}

// Devices and FIFOs cannot be replaced and have no old contents to keep, so
// they are written as they are.
void WriteInPlace(const std::string& FileName, const std::string& Target, const void* Bytes,
                  std::int64_t Count) {
  const int Handle = ::open(Target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (Handle < 0) {
    CannotCreate(FileName, errno);
  }
  int Error = WriteAll(Handle, Bytes, Count);
  if (::close(Handle) != 0 && Error == 0 && errno != EINTR) {
    Error = errno;
  }
  if (Error != 0) {
    CannotWrite(FileName, Error);
  }
}

} // namespace

void TMemoryStream::SaveToFile(const std::string& FileName) const {
  if (FileName.empty()) {
    CannotCreate(FileName, ENOENT);
  }
  if (FileName.back() == '/') {
    // A name that ends in a slash can only be a folder, as open(2) says.
    CannotCreate(FileName, EISDIR);
  }
  std::string Target;
  if (const int Error = ResolveLinks(FileName, Target); Error != 0) {
    CannotCreate(FileName, Error);
  }

  struct stat Old;
  const bool Exists = ::stat(Target.c_str(), &Old) == 0;
  if (!Exists && errno != ENOENT) {
    CannotCreate(FileName, errno);
  }
  if (Exists && S_ISDIR(Old.st_mode)) {
    CannotCreate(FileName, EISDIR);
  }
  if (Exists && !S_ISREG(Old.st_mode)) {
    WriteInPlace(FileName, Target, FMemory, FSize);
    return;
  }
  // The rename needs only the folder's permission; without this test a save
  // would replace a file its owner made read-only.
  if (Exists && ::faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) {
    CannotCreate(FileName, errno);
  }

  TReplacement Replacement;
  // An existing file's contents stay private until they have the old file's
  // permissions; a new file gets the usual 0666 less the umask from open.
  if (const int Error = Replacement.Create(Target, Exists ? S_IRUSR | S_IWUSR : 0666); Error != 0) {
    CannotCreate(FileName, Error);
  }
  const int Handle = Replacement.Handle();
  if (const int Error = WriteAll(Handle, FMemory, FSize); Error != 0) {
    CannotWrite(FileName, Error);
  }
  if (Exists) {
    // The owner and group can only be kept where the rights allow (root, or a
    // group the user is in); a file saved by its owner keeps them anyway. The
    // mode follows the owner change, which may clear the set-id bits.
    struct stat Now;
    if (::fstat(Handle, &Now) == 0 && (Now.st_uid != Old.st_uid || Now.st_gid != Old.st_gid)) {
      if (::fchown(Handle, Old.st_uid, Old.st_gid) != 0) {
        (void)::fchown(Handle, static_cast<uid_t>(-1), Old.st_gid);
      }
    }
    if (::fchmod(Handle, Old.st_mode & 07777) != 0) {
      CannotWrite(FileName, errno);
    }
  }
  if (::fsync(Handle) != 0) {
    CannotWrite(FileName, errno);
  }
  if (const int Error = Replacement.Commit(Target); Error != 0) {
    CannotWrite(FileName, Error);
  }
  SyncFolderOf(Target);
}

} // namespace rtl
