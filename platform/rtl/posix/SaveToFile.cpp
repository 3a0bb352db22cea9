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

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"

namespace sonolog::rtl {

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
  const auto* bytes = static_cast<const char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::write(Handle, bytes + done, static_cast<std::size_t>(std::min(Count - done, MaxTransfer)));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return errno;
    }
    if (n == 0) {
      // write() returns 0 for a non-empty request only when the device takes
      // nothing more; retrying would spin.
      return EIO;
    }
    done += n;
  }
  return 0;
}

// Finds the file a save to Name must replace: Name itself unless it is a
// symbolic link, which must survive and keep pointing at the saved file.
// A link to an existing file resolves with realpath; a dangling link is
// followed by hand to the name it would create. Returns 0 or an errno.
int ResolveLinks(const std::string& Name, std::string& Target) {
  Target = Name;
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    struct stat info;
    if (::lstat(Target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      // Not a link, or nothing there: what is wrong with the name shows when
      // the file is created.
      return 0;
    }
    if (char* real = ::realpath(Target.c_str(), nullptr)) {
      Target = real;
      ::free(real);
      return 0;
    }
    if (errno != ENOENT) {
      return errno;
    }
    char link[PATH_MAX];
    const ssize_t length = ::readlink(Target.c_str(), link, sizeof link);
    if (length < 0) {
      return errno;
    }
    if (length == 0 || static_cast<std::size_t>(length) == sizeof link) {
      return length == 0 ? ENOENT : ENAMETOOLONG;
    }
    const std::string text(link, static_cast<std::size_t>(length));
    if (text.front() == '/') {
      Target = text;
    } else {
      // A relative link is relative to the folder that holds the link.
      const std::size_t slash = Target.rfind('/');
      Target.erase(slash == std::string::npos ? 0 : slash + 1);
      Target += text;
    }
  }
  return ELOOP;
}

// Six characters that make a temporary name unlikely to be taken; the
// exclusive open below decides, and another draw follows a collision.
std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(::getpid()) << 40);
  }
  bits += counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL;
  static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string suffix(6, '0');
  for (char& c : suffix) {
    c = alphabet[bits % 62];
    bits /= 62;
  }
  return suffix;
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
    const std::size_t slash = Target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : Target.substr(0, slash + 1);
    // ".", the dot before the suffix and the suffix must fit in one name.
    const std::string base = Target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, MaxNameLength - 8);
    const std::string prefix = folder + "." + base + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix + UniqueSuffix();
      const int handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
      if (handle >= 0) {
        FHandle = handle;
        FName = std::move(name);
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
    const int handle = std::exchange(FHandle, -1);
    // Some file systems (NFS) report a failed write only when the file is closed.
    if (::close(handle) != 0 && errno != EINTR) {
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
  const std::size_t slash = Target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : Target.substr(0, slash);
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle >= 0) {
    ::fsync(handle);
    ::close(handle);
  }
}

// Devices and FIFOs cannot be replaced and have no old contents to keep, so
// they are written as they are.
void WriteInPlace(const std::string& FileName, const std::string& Target, const void* Bytes, std::int64_t Count) {
  const int handle = ::open(Target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) {
    CannotCreate(FileName, errno);
  }
  int error = WriteAll(handle, Bytes, Count);
  if (::close(handle) != 0 && error == 0 && errno != EINTR) {
    error = errno;
  }
  if (error != 0) {
    CannotWrite(FileName, error);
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
  std::string target;
  if (const int error = ResolveLinks(FileName, target); error != 0) {
    CannotCreate(FileName, error);
  }

  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) {
    CannotCreate(FileName, errno);
  }
  if (exists && S_ISDIR(old.st_mode)) {
    CannotCreate(FileName, EISDIR);
  }
  if (exists && !S_ISREG(old.st_mode)) {
    WriteInPlace(FileName, target, FMemory, FSize);
    return;
  }
  // The rename needs only the folder's permission; without this test a save
  // would replace a file its owner made read-only.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    CannotCreate(FileName, errno);
  }

  TReplacement replacement;
  // An existing file's contents stay private until they have the old file's
  // permissions; a new file gets the usual 0666 less the umask from open.
  if (const int error = replacement.Create(target, exists ? S_IRUSR | S_IWUSR : 0666); error != 0) {
    CannotCreate(FileName, error);
  }
  const int handle = replacement.Handle();
  if (const int error = WriteAll(handle, FMemory, FSize); error != 0) {
    CannotWrite(FileName, error);
  }
  if (exists) {
    // The owner and group can only be kept where the rights allow (root, or a
    // group the user is in); a file saved by its owner keeps them anyway. The
    // mode follows the owner change, which may clear the set-id bits.
    struct stat now;
    if (::fstat(handle, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
      if (::fchown(handle, old.st_uid, old.st_gid) != 0) {
        (void)::fchown(handle, static_cast<uid_t>(-1), old.st_gid);
      }
    }
    if (::fchmod(handle, old.st_mode & 07777) != 0) {
      CannotWrite(FileName, errno);
    }
  }
  if (::fsync(handle) != 0) {
    CannotWrite(FileName, errno);
  }
  if (const int error = replacement.Commit(target); error != 0) {
    CannotWrite(FileName, error);
  }
  SyncFolderOf(target);
}

} // namespace sonolog::rtl
