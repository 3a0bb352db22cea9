#pragma once

// Byte streams with Delphi's semantics.
//
// Reads and writes share one position. A read near the end delivers fewer
// bytes than asked and returns how many it delivered; only ReadBuffer and
// WriteBuffer treat a short transfer as an error (EReadError / EWriteError).
// The position may be moved past the end; a write there grows the stream and
// the gap reads as zero bytes; a write of zero bytes changes nothing. Seeking
// to a negative position raises EStreamError and leaves the position as it
// was.

#include <cstdint>
#include <string>

#include "sonolog/platform/rtl/Object.h"

namespace sonolog::rtl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
  // Implementations move the position by the bytes transferred. A negative
  // Count transfers nothing.
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // Returns the new position. Seek(0, soCurrent) must not change anything, as
  // Position() relies on it.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  std::int64_t Position() const;
  void SetPosition(std::int64_t Value) { Seek(Value, TSeekOrigin::soBeginning); }

  // The default finds the end by seeking and restores the position.
  virtual std::int64_t Size() const;
  // Truncates or extends (with zero bytes); a position beyond the new end moves
  // to the end. The default raises EStreamError: not every stream can do it.
  virtual void SetSize(std::int64_t NewSize);

  // Transfer exactly Count bytes or raise. After a failure the position is
  // wherever the partial transfer left it.
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);

  // Copies Count bytes from Source's position; Count <= 0 copies all of Source
  // from its start. Returns the bytes copied; raises EReadError if Source runs
  // short and EWriteError if this stream refuses bytes.
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
};

// A stream held in one contiguous block of memory.
//
// The block belongs to the stream and is released by Clear() and by the
// destructor. It is grown with realloc by a factor of about 1.25, in steps of
// 64 KiB, so that appending costs amortised constant time while the capacity
// stays below 1.25 times the data plus 64 KiB (and large blocks are moved by
// the kernel without copying). Memory() is nullptr exactly when Capacity() is
// zero; any growth may move the block. Failure to get memory raises
// EOutOfMemory and leaves the stream as it was.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  // Moving hands the block over and leaves the source empty, as after Clear().
  TMemoryStream(TMemoryStream&& Source) noexcept;
  TMemoryStream& operator=(TMemoryStream&& Source) noexcept;
  ~TMemoryStream() override;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() const override { return FSize; }
  // Sets the capacity to fit NewSize exactly (rounded to 64 KiB) when it
  // shrinks; bytes added at the end are zero.
  void SetSize(std::int64_t NewSize) override;

  void* Memory() { return FMemory; }
  const void* Memory() const { return FMemory; }
  std::int64_t Capacity() const { return FCapacity; }
  // Reserves room for NewCapacity bytes (never less than the size).
  void SetCapacity(std::int64_t NewCapacity);
  // Size and position 0, memory released.
  void Clear();

  // Replace the contents with all of Source (read from its start) and set the
  // position to 0. On failure the stream keeps its old contents.
  void LoadFromStream(TStream& Source);
  void LoadFromFile(const std::string& FileName);
  // Write the whole contents, whatever the position.
  void SaveToStream(TStream& Dest) const;
  // A missing or regular file is replaced as a whole, never written over: the
  // bytes go to a hidden file beside it (".NAME.XXXXXX"), are flushed to the
  // disk and renamed over NAME, so a failed save leaves the old file as it
  // was and no temporary file behind. The new file keeps the old one's
  // permission bits (and owner and group where the rights allow); a new file
  // gets 0666 less the umask. A symbolic link is saved through, so the link
  // stays and its target is replaced. Devices and FIFOs are written in place.
  // A file that cannot be created or is read-only raises EFCreateError
  // 'Cannot create file "NAME". <reason>'; a failure while writing, flushing
  // or renaming raises EWriteError 'Cannot write file "NAME". <reason>'. Both
  // are EStreamErrors and name the file the caller gave, never the temporary
  // one. A file with several hard links is separated from the other names,
  // which keep the old contents.
  void SaveToFile(const std::string& FileName) const;

private:
  void Reallocate(std::int64_t NewCapacity);
  void Grow(std::int64_t Needed);
  void PrefaultAhead(std::int64_t End);

  void* FMemory = nullptr;
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
  std::int64_t FCapacity = 0;
  // The block's pages below this offset have been faulted in ahead of the writes.
  std::int64_t FPrefaulted = 0;
};

// Open modes of TFileStream. Delphi's share-mode bits (0x0010..0x0040) may be
// or-ed in and are ignored.
constexpr std::uint16_t fmCreate = 0xFF00;
constexpr std::uint16_t fmOpenRead = 0x0000;
constexpr std::uint16_t fmOpenWrite = 0x0001;
constexpr std::uint16_t fmOpenReadWrite = 0x0002;

// A stream on a file descriptor that the object owns and closes.
// fmCreate creates or truncates the file (read and write access); the open
// modes need an existing file; fmOpenRead takes regular files only (a FIFO,
// a device or a socket raises 'Cannot open file "NAME". Not a regular file'
// at once, instead of waiting for a writer). Failure raises EFCreateError
// 'Cannot create file "NAME". <reason>' or EFOpenError
// 'Cannot open file "NAME". <reason>'. Read and Write report system errors
// only as a short count.
class TFileStream : public TStream {
public:
  TFileStream(const std::string& FileName, std::uint16_t Mode);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  ~TFileStream() override;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() const override;
  // Raises EStreamError when the file cannot be resized.
  void SetSize(std::int64_t NewSize) override;

  const std::string& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

private:
  std::string FFileName;
  int FHandle = -1;
};

} // namespace sonolog::rtl
