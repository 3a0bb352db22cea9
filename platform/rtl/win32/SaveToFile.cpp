// TMemoryStream::SaveToFile: replacing a file without ever losing it.
//
// As on Linux, the bytes go to a new file in the same folder, which is flushed
// to the disk (FlushFileBuffers, through _commit) and then moved over the old
// one with MoveFileExW: MOVEFILE_REPLACE_EXISTING replaces the name in one
// step, and MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
// A reader sees either the old file or the complete new one.

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"

namespace sonolog::rtl {

namespace {

namespace fs = std::filesystem;

std::string Reason(int Error) { return std::generic_category().message(Error); }

// The system's text for a Win32 error code, without the line end that
// FormatMessage puts after it.
std::string SystemReason(DWORD Error) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, Error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length > 0 ? std::string(text, length) : "error " + std::to_string(Error);
  LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
    result.pop_back();
  }
  return result;
}

[[noreturn]] void CannotCreate(const std::string& FileName, const std::string& Reason) {
  throw EFCreateError("Cannot create file \"" + FileName + "\". " + Reason);
}

[[noreturn]] void CannotWrite(const std::string& FileName, const std::string& Reason) {
  throw EWriteError("Cannot write file \"" + FileName + "\". " + Reason);
}

fs::path NativeName(const std::string& FileName) {
  return std::u8string_view(reinterpret_cast<const char8_t*>(FileName.data()), FileName.size());
}

// _write takes an unsigned count; larger requests are split.
constexpr std::int64_t MaxTransfer = 0x7ffff000;

// Writes all Count bytes; returns 0 or the errno of the failure.
int WriteAll(int Handle, const void* Buffer, std::int64_t Count) {
  const auto* bytes = static_cast<const char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const int n = _write(Handle, bytes + done, static_cast<unsigned>(std::min(Count - done, MaxTransfer)));
    if (n < 0) {
      return errno;
    }
    if (n == 0) {
      return EIO;
    }
    done += n;
  }
  return 0;
}

// Six characters that make a temporary name unlikely to be taken; the
// exclusive open below decides, and another draw follows a collision.
std::wstring UniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::random_device device;
  std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  bits += counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL;
  static constexpr wchar_t alphabet[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::wstring suffix(6, L'0');
  for (wchar_t& c : suffix) {
    c = alphabet[bits % 62];
    bits /= 62;
  }
  return suffix;
}

// The new contents while they are written: closed and removed again unless
// Commit() has moved them over the target.
class TReplacement {
public:
  TReplacement() = default;
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;
  ~TReplacement() {
    if (FHandle >= 0) {
      _close(FHandle);
    }
    if (!FName.empty()) {
      _wunlink(FName.c_str());
    }
  }

  // Creates "<folder>\.<name>.XXXXXX" beside Target. Returns 0 or an errno.
  int Create(const fs::path& Target) {
    const fs::path prefix = Target.parent_path() / (L"." + Target.filename().wstring() + L".");
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path name = prefix.native() + UniqueSuffix();
      int handle = -1;
      const int error = _wsopen_s(&handle, name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                  _SH_DENYRW, _S_IREAD | _S_IWRITE);
      if (error == 0) {
        FHandle = handle;
        FName = std::move(name);
        return 0;
      }
      if (error != EEXIST) {
        return error;
      }
    }
    return EEXIST;
  }

  int Handle() const { return FHandle; }

  // Closes the file, which must be complete and flushed, gives it Attributes
  // and moves it over Target. Returns 0 or a Win32 error code; on failure the
  // destructor removes it.
  DWORD Commit(const fs::path& Target, DWORD Attributes) {
    _close(std::exchange(FHandle, -1));
    if (Attributes != 0 && !SetFileAttributesW(FName.c_str(), Attributes)) {
      return GetLastError();
    }
    if (!MoveFileExW(FName.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return GetLastError();
    }
    FName.clear();
    return 0;
  }

private:
  fs::path FName;
  int FHandle = -1;
};

// Devices (NUL, a serial port) cannot be replaced and have no old contents
// to keep, so they are written as they are.
void WriteInPlace(const std::string& FileName, const fs::path& Target, const void* Bytes, std::int64_t Count) {
  int handle = -1;
  if (const int error = _wsopen_s(&handle, Target.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                                  _S_IREAD | _S_IWRITE);
      error != 0) {
    CannotCreate(FileName, Reason(error));
  }
  const int error = WriteAll(handle, Bytes, Count);
  _close(handle);
  if (error != 0) {
    CannotWrite(FileName, Reason(error));
  }
}

// The attributes a replacement keeps from the file it replaces; the others
// (read-only, compressed, ...) are either refused before or the file system's.
constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

void TMemoryStream::SaveToFile(const std::string& FileName) const {
  if (FileName.empty()) {
    CannotCreate(FileName, Reason(ENOENT));
  }
  if (FileName.back() == '/' || FileName.back() == '\\') {
    // A name that ends in a separator can only be a folder.
    CannotCreate(FileName, Reason(EISDIR));
  }
  fs::path target = NativeName(FileName);
  std::error_code error;
  // A symbolic link must survive and keep pointing at the saved file.
  if (fs::is_symlink(target, error)) {
    fs::path real = fs::weakly_canonical(target, error);
    if (error) {
      CannotCreate(FileName, error.message());
    }
    target = std::move(real);
  }

  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CannotCreate(FileName, Reason(EISDIR));
  }
  if (exists && !fs::is_regular_file(target, error)) {
    WriteInPlace(FileName, target, FMemory, FSize);
    return;
  }
  // MoveFileExW would replace a read-only file; its owner made it so to keep it.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    CannotCreate(FileName, Reason(EACCES));
  }

  TReplacement replacement;
  if (const int failure = replacement.Create(target); failure != 0) {
    CannotCreate(FileName, Reason(failure));
  }
  const int handle = replacement.Handle();
  if (const int failure = WriteAll(handle, FMemory, FSize); failure != 0) {
    CannotWrite(FileName, Reason(failure));
  }
  if (_commit(handle) != 0) {
    CannotWrite(FileName, Reason(errno));
  }
  if (const DWORD failure = replacement.Commit(target, exists ? attributes & KeptAttributes : 0); failure != 0) {
    CannotWrite(FileName, SystemReason(failure));
  }
}

} // namespace sonolog::rtl
