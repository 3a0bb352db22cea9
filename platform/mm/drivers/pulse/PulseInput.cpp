// The pulse input device: a record stream from the default source whose
// bytes fill the queued buffers in order.

#include "sonolog/platform/mm/drivers/pulse/PulseDevices.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace sonolog::mm::drivers::pulse {
namespace {

// Small enough that a stop loses no more than this to the wait for the next
// fragment, large enough that the loop thread is not woken needlessly often.
constexpr pa_usec_t FragmentUsec = 20'000;

} // namespace

MMRESULT TPulseInput::Open() {
  assert(FConnection->LockHeld());
  pa_buffer_attr attributes;
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(-1);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FragmentUsec, &FSamples));
  // Corked until Start: a device only captures while it is started.
  return OpenStream(TWaveDirection::wdIn, attributes,
                    static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY));
}

void TPulseInput::InstallCallbacks() { pa_stream_set_read_callback(FStream, &TPulseInput::Readable, this); }

MMRESULT TPulseInput::Queue(WAVEHDR* Header) {
  // A buffer queued on a stream that the server dropped would never be
  // filled. The loop thread breaks the device as soon as its stream fails, and
  // Break sets FBroken before it empties the queue under FQueueLock: a buffer
  // queued meanwhile is either refused here or returned by that emptying.
  std::lock_guard guard(FQueueLock);
  if (const MMRESULT broken = FBroken) return broken;
  FQueue.push_back(Header);
  return MMSYSERR_NOERROR;
}

MMRESULT TPulseInput::Start() {
  TPulseLock lock(*FConnection);
  if (MMRESULT failure = Failure()) return failure;
  if (FStarted) return MMSYSERR_NOERROR;
  // Set first: the first bytes may arrive while the uncork is being confirmed.
  FStarted = true;
  const MMRESULT result = Cork(false);
  if (result != MMSYSERR_NOERROR) FStarted = false;
  return result;
}

MMRESULT TPulseInput::Stop() {
  TPulseLock lock(*FConnection);
  MMRESULT result = MMSYSERR_NOERROR;
  if (FStarted) {
    // Once the server has confirmed the cork, everything it captured before
    // has reached this side; it goes into the buffers before the stop returns.
    result = Cork(true);
    Take(true);
    FStarted = false;
  }
  if (FHeadFill > 0) ReturnHead();
  // A broken device has nothing left to stop: the stop succeeds, so that the
  // close sequence goes on. A cork that a working server refused is the
  // caller's to know.
  return FBroken != MMSYSERR_NOERROR ? MMSYSERR_NOERROR : result;
}

MMRESULT TPulseInput::Reset() {
  TPulseLock lock(*FConnection);
  MMRESULT result = MMSYSERR_NOERROR;
  if (FStarted) {
    result = Cork(true);
    FStarted = false;
  }
  // What the stream still holds was captured but is not wanted any more.
  Take(false);
  while (ReturnHead()) {
  }
  return FBroken != MMSYSERR_NOERROR ? MMSYSERR_NOERROR : result;
}

void TPulseInput::ReturnBuffers() {
  // The head keeps what it had captured; the rest come back empty.
  while (ReturnHead()) {
  }
}

void TPulseInput::Readable(pa_stream*, std::size_t Bytes, void* Device) {
  auto* device = static_cast<TPulseInput*>(Device);
  // libpulse reads only for a stream that is ready on a live connection, so
  // Take's check of both would only repeat, a hundred times a second, what
  // is known; a device that broke otherwise takes nothing.
  if (device->FBroken == MMSYSERR_NOERROR) device->Read(device->FStarted, Bytes);
}

void TPulseInput::Take(bool Keep) {
  if (Failure() != MMSYSERR_NOERROR) return;
  Read(Keep, pa_stream_readable_size(FStream));
}

void TPulseInput::Read(bool Keep, std::size_t Readable) {
  if (Readable == static_cast<std::size_t>(-1)) {
    Unreadable();
    return;
  }
  // Nothing arrives while this runs (the loop thread runs it, or is locked
  // out), so the count given is all there is: asking the stream again would
  // cost a system call a fragment, as each of its calls checks for a fork.
  while (Readable > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (pa_stream_peek(FStream, &data, &bytes) < 0) {
      // What the stream held cannot be had: it counts as lost, and the device
      // cannot go on without a gap.
      if (Keep) Lose(Readable);
      Unreadable();
      return;
    }
    if (bytes == 0) return;
    // A hole is sound that the server lost; it counts as lost here too.
    if (Keep && data == nullptr) Lose(bytes);
    if (Keep && data != nullptr) Deliver(static_cast<const std::uint8_t*>(data), bytes);
    if (pa_stream_drop(FStream) < 0) {
      Unreadable();
      return;
    }
    Readable -= std::min(Readable, bytes);
  }
}

void TPulseInput::Unreadable() {
  if (!Alive())
    Break(WAVERR_DEVICELOST);
  else
    Break(MMSYSERR_ERROR);
}

void TPulseInput::Deliver(const std::uint8_t* Data, std::size_t Bytes) {
  while (Bytes > 0) {
    WAVEHDR* head = Head();
    if (head == nullptr) {
      Lose(Bytes);
      return;
    }
    const std::size_t count = std::min<std::size_t>(Bytes, head->dwBufferLength - FHeadFill);
    std::memcpy(head->lpData + FHeadFill, Data, count);
    FHeadFill += static_cast<DWORD>(count);
    Data += count;
    Bytes -= count;
    // A full buffer goes back at once, so that it returns when the server has
    // delivered its last byte, not with the next fragment.
    if (FHeadFill == head->dwBufferLength) ReturnHead();
  }
}

void TPulseInput::Lose(std::size_t Bytes) {
  FLostBytes += Bytes;
  *FDriverLostBytes += Bytes;
}

WAVEHDR* TPulseInput::Head() {
  std::lock_guard guard(FQueueLock);
  return FQueue.empty() ? nullptr : FQueue.front();
}

bool TPulseInput::ReturnHead() {
  WAVEHDR* head = nullptr;
  {
    std::lock_guard guard(FQueueLock);
    if (FQueue.empty()) return false;
    head = FQueue.front();
    FQueue.pop_front();
  }
  FSink.BufferDone(head, std::exchange(FHeadFill, 0));
  return true;
}

} // namespace sonolog::mm::drivers::pulse
