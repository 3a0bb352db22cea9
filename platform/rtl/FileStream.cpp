/*
 * Implements TFileStream over a POSIX file descriptor. The constructor opens or creates the file
 * and raises on failure. Read and Write loop until the whole count has moved or the descriptor
 * reports end of file or an error. Seek, Size and SetSize map to lseek, fstat and ftruncate. Error
 * texts add the system's description of the error number, and the destructor closes the descriptor
 * the stream owns.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace rtl {

namespace {

std::string Reason(int Error) { return std::system_category().message(Error); }

// One read() or write() moves at most this much on Linux; larger requests are
// split so that the loop below sees whole chunks.
constexpr std::int64_t MaxTransfer = 0x7ffff000;

} // namespace

TFileStream::TFileStream(const std::string& FileName, std::uint16_t Mode) : FFileName(FileName) {
  // All bits of fmCreate must be present. A created file is truncated and opened for reading and
  // writing, whatever access bits come with it.
  if ((Mode & fmCreate) == fmCreate) {
    FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0) {
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + Reason(errno));
    }
    return;
  }
  int Flags;
  // The two low bits choose the access. A value that matches none of the three modes is refused
  // with the text for EINVAL before any open is tried.
  switch (Mode & 3) {
  case fmOpenRead:
    Flags = O_RDONLY;
    break;
  case fmOpenWrite:
    Flags = O_WRONLY;
    break;
  case fmOpenReadWrite:
    Flags = O_RDWR;
    break;
  default:
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason(EINVAL));
  }
  FHandle = ::open(FileName.c_str(), Flags | O_CLOEXEC);
  if (FHandle < 0) {
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason(errno));
  }
  // Linux opens a directory for reading, but it is no file to stream.
  struct stat Info;
  if (::fstat(FHandle, &Info) == 0 && S_ISDIR(Info.st_mode)) {
    ::close(FHandle);
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason(EISDIR));
  }
}

TFileStream::~TFileStream() { ::close(FHandle); }

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  auto* Bytes = static_cast<char*>(Buffer);
  std::int64_t Done = 0;
  while (Done < Count) {
    // Each request is capped at MaxTransfer, so a 5 GiB count is read in three pieces.
    const ssize_t N = ::read(FHandle, Bytes + Done, std::min(Count - Done, MaxTransfer));
    // An interrupted call is retried without counting anything, so a signal does not shorten the
    // transfer.
    if (N < 0 && errno == EINTR) {
      continue;
    }
    // Zero means end of file and a negative result means an error. Either one ends the loop
    // without an exception, so the result can be less than Count and callers must compare it.
    if (N <= 0) {
      break;
    }
    Done += N;
  }
  return Done;
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
  const auto* Bytes = static_cast<const char*>(Buffer);
  std::int64_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::write(FHandle, Bytes + Done, std::min(Count - Done, MaxTransfer));
    if (N < 0 && errno == EINTR) {
      continue;
    }
    // As in Read, a failed or stalled write gives a short count, not an exception.
    if (N <= 0) {
      break;
    }
    Done += N;
  }
  return Done;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  int Whence = SEEK_SET;
  if (Origin == TSeekOrigin::soCurrent) {
    Whence = SEEK_CUR;
  } else if (Origin == TSeekOrigin::soEnd) {
    Whence = SEEK_END;
  }
  // lseek accepts a position past the end. Only a negative resulting position or a descriptor that
  // cannot seek fails here.
  const off_t Result = ::lseek(FHandle, Offset, Whence);
  if (Result < 0) {
    throw EStreamError("Invalid stream position");
  }
  return Result;
}

std::int64_t TFileStream::Size() const {
  struct stat Info;
  if (::fstat(FHandle, &Info) != 0) {
    throw EStreamError("Cannot get the size of file \"" + FFileName + "\". " + Reason(errno));
  }
  return Info.st_size;
}

void TFileStream::SetSize(std::int64_t NewSize) {
  // A negative size is refused before ftruncate runs, so the message shows EINVAL rather than an
  // unrelated leftover errno.
  if (NewSize < 0 || ::ftruncate(FHandle, NewSize) != 0) {
    const int Error = NewSize < 0 ? EINVAL : errno;
    throw EStreamError("Cannot set the size of file \"" + FFileName + "\". " + Reason(Error));
  }
  // Shrinking below the current position moves the position to the new end: position 100 with
  // NewSize 40 leaves it at 40. Growing the file keeps the position.
  if (Position() > NewSize) {
    Seek(NewSize, TSeekOrigin::soBeginning);
  }
}

} // namespace rtl
