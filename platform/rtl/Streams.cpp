#include "sonolog/platform/rtl/Streams.h"

#include <algorithm>
#include <memory>

#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::rtl {

// Seek is not const, but a zero move from the current position changes
// nothing (the contract of Seek), and Size puts the position back, so both
// leave the stream as they found it.
std::int64_t TStream::Position() const { return const_cast<TStream*>(this)->Seek(0, TSeekOrigin::soCurrent); }

std::int64_t TStream::Size() const {
  auto* self = const_cast<TStream*>(this);
  const std::int64_t saved = self->Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t end = self->Seek(0, TSeekOrigin::soEnd);
  self->Seek(saved, TSeekOrigin::soBeginning);
  return end;
}

void TStream::SetSize(std::int64_t) { throw EStreamError(ClassName() + " cannot change its size"); }

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  if (Count < 0) {
    throw EReadError();
  }
  // Read may deliver less than asked without being at the end (a pipe, a
  // signal), so only a transfer of nothing ends the attempt.
  auto* bytes = static_cast<unsigned char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const std::int64_t n = Read(bytes + done, Count - done);
    if (n <= 0) {
      throw EReadError();
    }
    done += n;
  }
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count < 0) {
    throw EWriteError();
  }
  const auto* bytes = static_cast<const unsigned char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const std::int64_t n = Write(bytes + done, Count - done);
    if (n <= 0) {
      throw EWriteError();
    }
    done += n;
  }
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  if (Count <= 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  constexpr std::int64_t maxChunk = 1 << 20;
  const std::int64_t chunk = std::min(Count, maxChunk);
  if (chunk == 0) {
    return 0;
  }
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(chunk);
  for (std::int64_t left = Count; left > 0;) {
    const std::int64_t n = std::min(left, chunk);
    Source.ReadBuffer(buffer.get(), n);
    WriteBuffer(buffer.get(), n);
    left -= n;
  }
  return Count;
}

} // namespace sonolog::rtl
