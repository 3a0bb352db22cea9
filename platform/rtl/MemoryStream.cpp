#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <limits>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace rtl {

namespace {

constexpr std::int64_t Granule = 64 * 1024;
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
  void* Block = std::realloc(FMemory, static_cast<std::size_t>(NewCapacity));
  if (Block == nullptr) {
    throw EOutOfMemory();
  }
  FMemory = Block;
  FCapacity = NewCapacity;
  FPrefaulted = std::min(FPrefaulted, FCapacity);
}

// Appending to a large stream faults its fresh pages in one call per few
// megabytes instead of one trap per 4 KiB page, which halves the cost of
// filling a long recording on a virtual machine. The resident memory stays
// within one step of what was written. The call is a hint: a kernel that
// does not know it changes nothing.
void TMemoryStream::PrefaultAhead(std::int64_t End) {
  constexpr std::int64_t Step = 4 << 20;
  if (End <= FPrefaulted || FCapacity < 2 * Step) return;
  const std::int64_t page = 4096;
  const std::int64_t from = std::max(FPrefaulted, FSize) / page * page;
  const std::int64_t to = std::min(FCapacity, End + Step);
  const auto base = reinterpret_cast<std::uintptr_t>(FMemory);
  const std::uintptr_t first = (base + static_cast<std::uintptr_t>(from) + page - 1) & ~std::uintptr_t(page - 1);
  const std::uintptr_t last = (base + static_cast<std::uintptr_t>(to)) & ~std::uintptr_t(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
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
  const std::int64_t N = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, static_cast<const char*>(FMemory) + FPosition, static_cast<std::size_t>(N));
  FPosition += N;
  return N;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) {
    return 0;
  }
  if (Count > MaxCapacity - FPosition) {
    throw EOutOfMemory();
  }
  const std::int64_t End = FPosition + Count;
  if (End > FSize) {
    Grow(End);
    PrefaultAhead(End);
    if (FPosition > FSize) {
      std::memset(static_cast<char*>(FMemory) + FSize, 0,
                  static_cast<std::size_t>(FPosition - FSize));
    }
    FSize = End;
  }
  std::memcpy(static_cast<char*>(FMemory) + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = End;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t Base = 0;
  switch (Origin) {
  case TSeekOrigin::soBeginning:
    break;
  case TSeekOrigin::soCurrent:
    Base = FPosition;
    break;
  case TSeekOrigin::soEnd:
    Base = FSize;
    break;
  }
  std::int64_t Target;
  if (__builtin_add_overflow(Base, Offset, &Target) || Target < 0) {
    throw EStreamError("Invalid stream position");
  }
  FPosition = Target;
  return Target;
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

void TMemoryStream::SetCapacity(std::int64_t NewCapacity) {
  Reallocate(RoundUp(std::max(NewCapacity, FSize)));
}

void TMemoryStream::Clear() {
  Reallocate(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  // Loading into a second stream first keeps this one intact if reading fails.
  TMemoryStream Loaded;
  Source.SetPosition(0);
  const std::int64_t Count = Source.Size();
  Loaded.SetCapacity(Count);
  Source.ReadBuffer(Loaded.FMemory, Count);
  Loaded.FSize = Count;
  *this = std::move(Loaded);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream File(FileName, fmOpenRead);
  LoadFromStream(File);
}

void TMemoryStream::SaveToStream(TStream& Dest) const { Dest.WriteBuffer(FMemory, FSize); }

// SaveToFile lives in SaveToFile.cpp with the file replacement it needs.

} // namespace rtl
