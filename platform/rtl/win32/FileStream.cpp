// TFileStream over the C runtime's file descriptors, opened in binary mode and
// not inherited by child processes, with names taken as UTF-8.

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"

namespace sonolog::rtl {

namespace {

std::string Reason(int Error) { return std::generic_category().message(Error); }

std::filesystem::path NativeName(const std::string& FileName) {
  return std::u8string_view(reinterpret_cast<const char8_t*>(FileName.data()), FileName.size());
}

// _read and _write take an unsigned count; larger requests are split so that
// the loops below see whole chunks.
constexpr std::int64_t MaxTransfer = 0x7ffff000;

// The C runtime refuses to open a folder with EACCES; the stream says what
// it is, as on Linux.
int OpenError(const std::filesystem::path& Name) {
  const int error = errno;
  std::error_code ignored;
  return error == EACCES && std::filesystem::is_directory(Name, ignored) ? EISDIR : error;
}

} // namespace

TFileStream::TFileStream(const std::string& FileName, std::uint16_t Mode) : FFileName(FileName) {
  const std::filesystem::path name = NativeName(FileName);
  constexpr int always = _O_BINARY | _O_NOINHERIT;
  constexpr int permission = _S_IREAD | _S_IWRITE;
  if ((Mode & fmCreate) == fmCreate) {
    if (_wsopen_s(&FHandle, name.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | always, _SH_DENYNO, permission) != 0) {
      FHandle = -1;
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + Reason(OpenError(name)));
    }
    return;
  }
  int flags;
  switch (Mode & 3) {
  case fmOpenRead: flags = _O_RDONLY; break;
  case fmOpenWrite: flags = _O_WRONLY; break;
  case fmOpenReadWrite: flags = _O_RDWR; break;
  default: throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason(EINVAL));
  }
  if (_wsopen_s(&FHandle, name.c_str(), flags | always, _SH_DENYNO, permission) != 0) {
    FHandle = -1;
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + Reason(OpenError(name)));
  }
  // A device (NUL, CON, a serial port) opens as a file, but is no file to
  // stream from.
  struct _stat64 info;
  if ((Mode & 3) == fmOpenRead && _fstat64(FHandle, &info) == 0 && (info.st_mode & _S_IFMT) != _S_IFREG) {
    _close(FHandle);
    throw EFOpenError("Cannot open file \"" + FileName + "\". Not a regular file");
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) _close(FHandle);
}

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  auto* bytes = static_cast<char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const int n = _read(FHandle, bytes + done, static_cast<unsigned>(std::min(Count - done, MaxTransfer)));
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
    const int n = _write(FHandle, bytes + done, static_cast<unsigned>(std::min(Count - done, MaxTransfer)));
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
  const __int64 result = _lseeki64(FHandle, Offset, whence);
  if (result < 0) {
    throw EStreamError("Invalid stream position");
  }
  return result;
}

std::int64_t TFileStream::Size() const {
  struct _stat64 info;
  if (_fstat64(FHandle, &info) != 0) {
    throw EStreamError("Cannot get the size of file \"" + FFileName + "\". " + Reason(errno));
  }
  return info.st_size;
}

void TFileStream::SetSize(std::int64_t NewSize) {
  const int error = NewSize < 0 ? EINVAL : _chsize_s(FHandle, NewSize);
  if (error != 0) {
    throw EStreamError("Cannot set the size of file \"" + FFileName + "\". " + Reason(error));
  }
  if (Position() > NewSize) {
    Seek(NewSize, TSeekOrigin::soBeginning);
  }
}

} // namespace sonolog::rtl
