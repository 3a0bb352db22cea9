#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Prefault.h"
#include "sonolog/platform/rtl/Streams.h"

namespace sonolog::rtl {

namespace {

constexpr std::int64_t Granule = std::int64_t{64} * 1024;
// Far beyond any address space, yet small enough that rounding cannot overflow.
constexpr std::int64_t MaxCapacity = std::numeric_limits<std::int64_t>::max() / 2;

std::int64_t RoundUp(std::int64_t Bytes) { return (Bytes + Granule - 1) / Granule * Granule; }

} // namespace

TMemoryStream::TMemoryStream(TMemoryStream&& Source) noexcept
  : TStream(std::move(Source)),
    FMemory(std::exchange(Source.FMemory, nullptr)),
    FSize(std::exchange(Source.FSize, 0)),
    FPosition(std::exchange(Source.FPosition, 0)),
    FCapacity(std::exchange(Source.FCapacity, 0)),
    FPrefaulted(std::exchange(Source.FPrefaulted, 0)) {}

TMemoryStream& TMemoryStream::operator=(TMemoryStream&& Source) noexcept {
  if (this != &Source) {
    std::free(FMemory);
    FMemory = std::exchange(Source.FMemory, nullptr);
    FSize = std::exchange(Source.FSize, 0);
    FPosition = std::exchange(Source.FPosition, 0);
    FCapacity = std::exchange(Source.FCapacity, 0);
    FPrefaulted = std::exchange(Source.FPrefaulted, 0);
  }
  return *this;
}

TMemoryStream::~TMemoryStream() { std::free(FMemory); }

void TMemoryStream::Reallocate(std::int64_t NewCapacity) {
  if (NewCapacity == FCapacity) {
    return;
  }
  if (NewCapacity == 0) {
    std::free(FMemory);
    FMemory = nullptr;
    FCapacity = 0;
    FPrefaulted = 0;
    return;
  }
  if (NewCapacity > MaxCapacity) {
    throw EOutOfMemory();
  }
  void* block = std::realloc(FMemory, static_cast<std::size_t>(NewCapacity));
  if (block == nullptr) {
    throw EOutOfMemory();
  }
  FMemory = block;
  FCapacity = NewCapacity;
  FPrefaulted = std::min(FPrefaulted, FCapacity);
}

// Appending to a stream of a few hundred kilobytes or more faults its fresh
// pages in one call per step instead of one trap per 4 KiB page, which halves
// the cost of filling a recording on a virtual machine. The step is a quarter
// of the block, from 64 KiB to 1 MiB, so the resident memory stays within a
// quarter of what was written, and never more than 1 MiB above it, while a
// short recording gains as a long one does (256 pages a call is already one
// call in many thousand traps' place).
// The call is a hint: a kernel that does not know it changes nothing.
void TMemoryStream::PrefaultAhead(std::int64_t End) {
  constexpr std::int64_t smallestStep = 64 << 10;
  constexpr std::int64_t largestStep = 1 << 20;
  const std::int64_t step = std::min(FCapacity / 4, largestStep);
  if (End <= FPrefaulted || step < smallestStep) return;
  // From the start of the page that holds the last byte prefaulted or written.
  const std::int64_t from = std::max(FPrefaulted, FSize) / 4096 * 4096;
  const std::int64_t to = std::min(FCapacity, End + step);
  PrefaultForWrite(static_cast<char*>(FMemory) + from, static_cast<std::size_t>(to - from));
  FPrefaulted = to;
}

void TMemoryStream::Grow(std::int64_t Needed) {
  if (Needed <= FCapacity) {
    return;
  }
  if (Needed > MaxCapacity) {
    throw EOutOfMemory();
  }
  // A factor of 1.25 keeps appends amortised O(1) while the untouched tail
  // never exceeds a quarter of the block.
  Reallocate(RoundUp(std::max(Needed, FCapacity + FCapacity / 4)));
}

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) {
    return 0;
  }
  const std::int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, static_cast<const char*>(FMemory) + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) {
    return 0;
  }
  if (Count > MaxCapacity - FPosition) {
    throw EOutOfMemory();
  }
  const std::int64_t end = FPosition + Count;
  if (end > FSize) {
    Grow(end);
    PrefaultAhead(end);
    if (FPosition > FSize) {
      std::memset(static_cast<char*>(FMemory) + FSize, 0, static_cast<std::size_t>(FPosition - FSize));
    }
    FSize = end;
  }
  std::memcpy(static_cast<char*>(FMemory) + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = end;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = 0;
  switch (Origin) {
  case TSeekOrigin::soBeginning: break;
  case TSeekOrigin::soCurrent: base = FPosition; break;
  case TSeekOrigin::soEnd: base = FSize; break;
  }
  std::int64_t target;
  if (__builtin_add_overflow(base, Offset, &target) || target < 0) {
    throw EStreamError("Invalid stream position");
  }
  FPosition = target;
  return target;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) {
    throw EStreamError("Invalid stream size");
  }
  if (NewSize > FCapacity) {
    Grow(NewSize);
  } else if (RoundUp(NewSize) < FCapacity) {
    Reallocate(RoundUp(NewSize));
  }
  if (NewSize > FSize) {
    std::memset(static_cast<char*>(FMemory) + FSize, 0, static_cast<std::size_t>(NewSize - FSize));
  }
  FSize = NewSize;
  FPosition = std::min(FPosition, FSize);
}

void TMemoryStream::SetCapacity(std::int64_t NewCapacity) { Reallocate(RoundUp(std::max(NewCapacity, FSize))); }

void TMemoryStream::Clear() {
  Reallocate(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  // Loading into a second stream first keeps this one intact if reading fails.
  TMemoryStream loaded;
  Source.SetPosition(0);
  const std::int64_t count = Source.Size();
  loaded.SetCapacity(count);
  Source.ReadBuffer(loaded.FMemory, count);
  loaded.FSize = count;
  *this = std::move(loaded);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& Dest) const { Dest.WriteBuffer(FMemory, FSize); }

// SaveToFile lives in SaveToFile.cpp with the file replacement it needs.

} // namespace sonolog::rtl
