#include "platform/rtl/Streams.h"

#include <algorithm>
#include <memory>

#include "platform/rtl/Exceptions.h"

namespace rtl {

// Seek is not const, but a zero move from the current position changes
// nothing (the contract of Seek), and Size puts the position back, so both
// leave the stream as they found it.
std::int64_t TStream::Position() const {
  return const_cast<TStream*>(this)->Seek(0, TSeekOrigin::soCurrent);
}

std::int64_t TStream::Size() const {
  auto* Self = const_cast<TStream*>(this);
  const std::int64_t Saved = Self->Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t End = Self->Seek(0, TSeekOrigin::soEnd);
  Self->Seek(Saved, TSeekOrigin::soBeginning);
  return End;
}

void TStream::SetSize(std::int64_t) {
  throw EStreamError(ClassName() + " cannot change its size");
}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  if (Count < 0) {
    throw EReadError();
  }
  // Read may deliver less than asked without being at the end (a pipe, a
  // signal), so only a transfer of nothing ends the attempt.
  auto* Bytes = static_cast<unsigned char*>(Buffer);
  std::int64_t Done = 0;
  while (Done < Count) {
    const std::int64_t N = Read(Bytes + Done, Count - Done);
    if (N <= 0) {
      throw EReadError();
    }
    Done += N;
  }
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count < 0) {
    throw EWriteError();
  }
  const auto* Bytes = static_cast<const unsigned char*>(Buffer);
  std::int64_t Done = 0;
  while (Done < Count) {
    const std::int64_t N = Write(Bytes + Done, Count - Done);
    if (N <= 0) {
      throw EWriteError();
    }
    Done += N;
  }
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  if (Count <= 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  constexpr std::int64_t MaxChunk = 1 << 20;
  const std::int64_t Chunk = std::min(Count, MaxChunk);
  if (Chunk == 0) {
    return 0;
  }
  const auto Buffer = std::make_unique_for_overwrite<unsigned char[]>(Chunk);
  for (std::int64_t Left = Count; Left > 0;) {
    const std::int64_t N = std::min(Left, Chunk);
    Source.ReadBuffer(Buffer.get(), N);
    WriteBuffer(Buffer.get(), N);
    Left -= N;
  }
  return Count;
}

} // namespace rtl
