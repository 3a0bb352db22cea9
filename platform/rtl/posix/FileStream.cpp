#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"

namespace sonolog::rtl {

namespace {

std::string Reason(int Error) { return std::system_category().message(Error); }

// One read() or write() moves at most this much on Linux; larger requests are
// split so that the loop below sees whole chunks.
constexpr std::int64_t MaxTransfer = 0x7ffff000;

} // namespace

TFileStream::TFileStream(const std::string& FileName, std::uint16_t Mode) : FFileName(FileName) {
  if ((Mode & fmCreate) == fmCreate) {
    FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0) {
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + Reason(errno));
    }
    return;
  }
  int flags;
  switch (Mode & 3) {
  case fmOpenRead: flags = O_RDONLY; break;
  case fmOpenWrite: flags = O_WRONLY; break;
  case fmOpenReadWrite: flags = O_RDWR; break;
  default: throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason(EINVAL));
  }
  // A FIFO without a writer, or a device, would hold the open (and every
  // read after it) for as long as nothing comes, past any signal's handler:
  // opened without waiting, and refused below when read from.
  const bool reading = (Mode & 3) == fmOpenRead;
  FHandle = ::open(FileName.c_str(), flags | O_CLOEXEC | (reading ? O_NONBLOCK : 0));
  if (FHandle < 0) {
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason(errno));
  }
  // Linux opens a directory for reading, but it is no file to stream.
  struct stat info;
  if (::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(FHandle);
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason(EISDIR));
  }
  if (reading && ::fstat(FHandle, &info) == 0 && !S_ISREG(info.st_mode)) {
    ::close(FHandle);
    throw EFOpenError("Cannot open file \"" + FileName + "\". Not a regular file");
  }
  if (reading) ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
}

TFileStream::~TFileStream() { ::close(FHandle); }

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  auto* bytes = static_cast<char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::read(FHandle, bytes + done, std::min(Count - done, MaxTransfer));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
  const auto* bytes = static_cast<const char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::write(FHandle, bytes + done, std::min(Count - done, MaxTransfer));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  int whence = SEEK_SET;
  if (Origin == TSeekOrigin::soCurrent) {
    whence = SEEK_CUR;
  } else if (Origin == TSeekOrigin::soEnd) {
    whence = SEEK_END;
  }
  const off_t result = ::lseek(FHandle, Offset, whence);
  if (result < 0) {
    throw EStreamError("Invalid stream position");
  }
  return result;
}

std::int64_t TFileStream::Size() const {
  struct stat info;
  if (::fstat(FHandle, &info) != 0) {
    throw EStreamError("Cannot get the size of file \"" + FFileName + "\". " + Reason(errno));
  }
  return info.st_size;
}

void TFileStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0 || ::ftruncate(FHandle, NewSize) != 0) {
    const int error = NewSize < 0 ? EINVAL : errno;
    throw EStreamError("Cannot set the size of file \"" + FFileName + "\". " + Reason(error));
  }
  if (Position() > NewSize) {
    Seek(NewSize, TSeekOrigin::soBeginning);
  }
}

} // namespace sonolog::rtl
