// The pulse output device: a playback stream to the default sink, fed from
// the queued buffers as the server asks, whose buffers return once the
// server's playing position has passed them.
//
// Positions are byte offsets into the stream, as the server counts them: the
// write position is where the next byte goes, the playing position is the
// stream time from the timing info (the byte being heard now, the sink's own
// latency taken off) turned into bytes. A buffer's end is the write position
// after its last whole frame, so it returns when the playing position reaches
// that end. The playing position never counts past what was written.
//
// The end of a playback needs the server's help. PipeWire's pulse server
// renders whole quanta of its graph and leaves a last part quantum unplayed in
// a stream that runs dry, with the read position short of the end for ever,
// unless the stream is draining: then it pads that part out with silence and
// plays it. So whenever every queued buffer has been handed over, the device
// asks for a drain; once the drain has completed and the estimate says that
// the first buffer is due, the buffers the drain covers return, whether or not
// the position ever reaches them. PulseAudio plays everything anyway; its position
// returns the buffers as before, and the drain changes nothing there.

#include "sonolog/platform/mm/drivers/pulse/PulseDevices.h"

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cassert>

namespace sonolog::mm::drivers::pulse {
namespace {

// What the server holds ahead of the playing position: enough that the loop
// thread can be late by a good fraction of it without a gap.
constexpr pa_usec_t TargetUsec = 150'000;
// How soon the playing position is looked at again when a buffer that the
// estimate says is played has not been reached: the server's report is asked
// for meanwhile.
constexpr pa_usec_t RetryUsec = 10'000;

} // namespace

MMRESULT TPulseOutput::Open() {
  assert(FConnection->LockHeld());
  pa_buffer_attr attributes;
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(TargetUsec, &FSamples));
  // Playing starts as soon as a frame is there, and a stream that runs dry
  // waits for its next bytes instead of skipping them: so a short sound, and
  // the end of a long one, is heard without a drain.
  attributes.prebuf = static_cast<std::uint32_t>(pa_frame_size(&FSamples));
  // The server asks for bytes in pieces of a third of the target, not of its
  // default 20 ms: the loop thread wakes less than half as often, and two
  // thirds of the target are still held when a request comes.
  attributes.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(TargetUsec / 3, &FSamples));
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  const MMRESULT result =
      OpenStream(TWaveDirection::wdOut, attributes,
                 static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                PA_STREAM_ADJUST_LATENCY));
  if (result != MMSYSERR_NOERROR) return result;
  // No time yet: it is set for the first buffer's end once one is queued.
  FTimer = pa_context_rttime_new(FConnection->Context(), PA_USEC_INVALID, &TPulseOutput::Tick, this);
  if (FTimer != nullptr) return MMSYSERR_NOERROR;
  ReleaseStream();
  return MMSYSERR_NOMEM;
}

TPulseOutput::~TPulseOutput() {
  TPulseLock lock(*FConnection);
  ReleaseStream();
}

void TPulseOutput::InstallCallbacks() {
  pa_stream_set_write_callback(FStream, &TPulseOutput::Writable, this);
  pa_stream_set_latency_update_callback(FStream, &TPulseOutput::TimingChanged, this);
}

void TPulseOutput::ReleaseStream() {
  assert(FConnection->LockHeld());
  if (FTimer != nullptr) {
    pa_threaded_mainloop_get_api(FConnection->Loop())->time_free(FTimer);
    FTimer = nullptr;
  }
  if (FTimingRequest != nullptr) {
    pa_operation_cancel(FTimingRequest);
    pa_operation_unref(FTimingRequest);
    FTimingRequest = nullptr;
  }
  CancelDrain();
  TPulseDevice::ReleaseStream();
}

MMRESULT TPulseOutput::Queue(WAVEHDR* Header) {
  TPulseLock lock(*FConnection);
  if (MMRESULT failure = Failure()) return failure;
  if (FHeldByReset && !FPaused) {
    if (MMRESULT result = Cork(false)) return result;
    FHeldByReset = false;
  }
  FQueue.push_back(Header);
  if (!Feed()) {
    // The caller gets this buffer back as not queued, with the code; the
    // buffers queued before it come back through the sink.
    FQueue.pop_back();
    return Break(Alive() ? MMSYSERR_ERROR : WAVERR_DEVICELOST);
  }
  DrainWhenAllHandedOver();
  ReturnPlayed();
  return MMSYSERR_NOERROR;
}

MMRESULT TPulseOutput::Pause() {
  TPulseLock lock(*FConnection);
  // The position the pause holds, read while the clock still tells it.
  if (!FPaused && !FHeldByReset) NotePlayed();
  if (MMRESULT result = Cork(true)) return result;
  FPaused = true;
  Arm(false);
  return MMSYSERR_NOERROR;
}

MMRESULT TPulseOutput::Restart() {
  TPulseLock lock(*FConnection);
  if (MMRESULT result = Cork(false)) return result;
  FPaused = false;
  FHeldByReset = false;
  // What the server lets us write now goes at once: PipeWire's pulse server
  // asks for nothing right after an uncork, and what it held from before the
  // pause runs out before it asks, which is heard as a gap in the sound.
  if (!Feed()) return Break(Alive() ? MMSYSERR_ERROR : WAVERR_DEVICELOST);
  // A drain that completed while the stream was corked may have left a part
  // quantum behind (PipeWire); the rest of the sound needs one of its own.
  FDrainedEnd = -1;
  DrainWhenAllHandedOver();
  ReturnPlayed();
  return MMSYSERR_NOERROR;
}

MMRESULT TPulseOutput::Reset() {
  TPulseLock lock(*FConnection);
  // A broken device has returned its buffers and has nothing to reset: the
  // reset succeeds, so that the close sequence goes on.
  if (Failure() != MMSYSERR_NOERROR) return MMSYSERR_NOERROR;
  // The server drops what it holds before the buffers come back, so that
  // nothing of them is heard after the reset. A flush alone leaves what the
  // sink has already mixed ahead (most of the target latency) to be heard, as
  // recording the sink's monitor shows; a corked stream gives that back to the
  // server, and the flush then drops it too, as long as the stream stays
  // corked. So it stays corked until the next buffer comes (Queue), unless the
  // application paused it, and then until Restart.
  MMRESULT result = MMSYSERR_NOERROR;
  if (!FPaused) {
    result = Cork(true);
    if (result == MMSYSERR_NOERROR) FHeldByReset = true;
  }
  const bool flushed = result == MMSYSERR_NOERROR && Confirm([this](pa_stream_success_cb_t Done, void* Data) {
                         return pa_stream_flush(FStream, Done, Data);
                       });
  if (result == MMSYSERR_NOERROR && !flushed) result = Unconfirmed();
  ReturnAll();
  if (flushed) {
    // The flush moved the server's write position back to where the dropped
    // bytes began; the next bytes go there, so the ends of later buffers count
    // from it, as the server now reports it.
    const bool updated = Confirm(
        [this](pa_stream_success_cb_t Done, void* Data) { return pa_stream_update_timing_info(FStream, Done, Data); });
    const pa_timing_info* timing = updated ? pa_stream_get_timing_info(FStream) : nullptr;
    if (timing != nullptr && !timing->write_index_corrupt) FWritten = timing->write_index;
    // Without it the buffers queued next would return at the wrong times.
    else
      result = Unconfirmed();
  }
  FPositionBase = FWritten;
  FFurthestPlayed = FWritten;
  return FBroken != MMSYSERR_NOERROR ? MMSYSERR_NOERROR : result;
}

void TPulseOutput::Writable(pa_stream*, std::size_t, void* Device) {
  auto* device = static_cast<TPulseOutput*>(Device);
  // Nobody waits here for an answer: a failed write breaks the device, whose
  // next call reports it, and the buffers come back at once.
  if (!device->Feed()) {
    device->Break(device->Alive() ? MMSYSERR_ERROR : WAVERR_DEVICELOST);
    return;
  }
  device->DrainWhenAllHandedOver();
  // A buffer handed over whole while none was: its end needs the timer.
  if (!device->FArmed) device->ReturnPlayed();
}

void TPulseOutput::TimingChanged(pa_stream*, void* Device) { static_cast<TPulseOutput*>(Device)->ReturnPlayed(); }

void TPulseOutput::Tick(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* Device) {
  auto* device = static_cast<TPulseOutput*>(Device);
  device->FArmed = false;
  const std::size_t waiting = device->FEnds.size();
  device->ReturnPlayed();
  // The estimate said the first buffer would be played by now, but the
  // position has not reached its end: the stream may have run dry, or the
  // estimate drifted. A completed drain that covers the buffer says that the
  // server has played it; otherwise a fresh report from the server settles it.
  if (waiting == 0 || device->FEnds.size() != waiting) return;
  if (device->FEnds.front() <= device->FDrainedEnd) {
    device->ReturnThrough(device->FDrainedEnd);
    device->Arm(false);
    return;
  }
  device->RequestTiming();
  device->Arm(true);
}

void TPulseOutput::Arm(bool Overdue) {
  if (FTimer == nullptr) return;
  if (FEnds.empty() || FPaused || !Alive()) {
    if (FArmed) pa_threaded_mainloop_get_api(FConnection->Loop())->time_restart(FTimer, nullptr);
    FArmed = false;
    return;
  }
  // Already set for that buffer: a later look at the position corrects it if
  // need be, and the owner thread does not wake the loop for nothing.
  if (FArmed && !Overdue && FArmedEnd == FEnds.front()) return;
  pa_usec_t wait = RetryUsec;
  if (FPlayed >= 0 && FEnds.front() > FPlayed) {
    // Past the end by a frame, so that the position has surely reached it.
    const auto bytes = static_cast<std::size_t>(FEnds.front() - FPlayed) + pa_frame_size(&FSamples);
    wait = pa_bytes_to_usec(bytes, &FSamples);
    if (Overdue) wait = std::min(wait, RetryUsec);
  }
  pa_context_rttime_restart(FConnection->Context(), FTimer, pa_rtclock_now() + wait);
  FArmed = true;
  FArmedEnd = FEnds.front();
}

void TPulseOutput::RequestTiming() {
  if (FTimingRequest != nullptr || !Alive()) return;
  FTimingRequest = pa_stream_update_timing_info(FStream, &TPulseOutput::TimingUpdated, this);
}

void TPulseOutput::TimingUpdated(pa_stream*, int, void* Device) {
  auto* device = static_cast<TPulseOutput*>(Device);
  if (device->FTimingRequest != nullptr) {
    pa_operation_unref(device->FTimingRequest);
    device->FTimingRequest = nullptr;
  }
  device->ReturnPlayed();
}

bool TPulseOutput::Feed() {
  if (!Alive()) return false;
  std::size_t room = pa_stream_writable_size(FStream);
  if (room == static_cast<std::size_t>(-1)) return false;
  const std::size_t frame = pa_frame_size(&FSamples);
  while (FEnds.size() < FQueue.size()) {
    const WAVEHDR& header = *FQueue[FEnds.size()];
    const auto* data = reinterpret_cast<const std::uint8_t*>(header.lpData);
    const DWORD length = header.dwBufferLength;
    // A frame begun by the previous buffer is completed first; the server
    // takes whole frames only.
    if (!FCarry.empty() && FOffset < length) {
      if (room < frame) return true;
      const std::size_t take = std::min<std::size_t>(frame - FCarry.size(), length - FOffset);
      FCarry.insert(FCarry.end(), data + FOffset, data + FOffset + take);
      FOffset += static_cast<DWORD>(take);
      if (FCarry.size() == frame) {
        if (!Write(FCarry.data(), frame)) return false;
        room -= frame;
        FCarry.clear();
      }
    }
    const std::size_t whole = std::min<std::size_t>(length - FOffset, room) / frame * frame;
    if (whole > 0) {
      if (!Write(data + FOffset, whole)) return false;
      FOffset += static_cast<DWORD>(whole);
      room -= whole;
    }
    const std::size_t rest = length - FOffset;
    if (rest > 0 && rest < frame && FCarry.empty()) {
      FCarry.assign(data + FOffset, data + length);
      FOffset = length;
    }
    if (FOffset < length) return true;
    // Its bytes are all handed over or carried: a carried part frame is not a
    // sample yet, and is heard with the next buffer if one comes.
    FEnds.push_back(FWritten);
    FOffset = 0;
  }
  return true;
}

bool TPulseOutput::Write(const void* Data, std::size_t Bytes) {
  // Without a free callback libpulse copies the bytes, so the buffer stays the application's.
  if (pa_stream_write(FStream, Data, Bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return false;
  FWritten += static_cast<std::int64_t>(Bytes);
  return true;
}

void TPulseOutput::ReturnPlayed() {
  FPlayed = -1;
  // Nothing is heard in a pause, and a corked stream's clock reads what the
  // server has taken, ahead of what was heard: a buffer returned by it would
  // come back before its playing time.
  if (!FEnds.empty() && Alive() && !FPaused) {
    pa_usec_t time = 0;
    // No timing info yet: nothing can have been played.
    if (pa_stream_get_time(FStream, &time) >= 0) {
      FPlayed = std::min(static_cast<std::int64_t>(pa_usec_to_bytes(time, &FSamples)), FWritten);
      if (PlayedOut()) FPlayed = FWritten;
    }
    ReturnThrough(FPlayed);
  }
  Arm(false);
}

std::uint64_t TPulseOutput::PlayedBytes() const {
  TPulseLock lock(*FConnection);
  // A corked stream's clock tells what the server has taken rather than what
  // has been heard (libpulse leaves the sink's latency in), so a pause, or
  // the cork after a reset, holds the count where it stood.
  if (!FPaused && !FHeldByReset) NotePlayed();
  return static_cast<std::uint64_t>(std::max<std::int64_t>(FFurthestPlayed - FPositionBase, 0));
}

void TPulseOutput::NotePlayed() const {
  assert(FConnection->LockHeld());
  std::int64_t played = std::max(FFurthestPlayed, FDrainedEnd);
  pa_usec_t time = 0;
  if (Alive() && pa_stream_get_time(FStream, &time) >= 0)
    played = std::max(played, static_cast<std::int64_t>(pa_usec_to_bytes(time, &FSamples)));
  if (Alive() && PlayedOut()) played = FWritten;
  FFurthestPlayed = std::min(played, FWritten);
}

void TPulseOutput::ReturnThrough(std::int64_t End) {
  while (!FEnds.empty() && FEnds.front() <= End) {
    // A buffer comes back played: the position has passed its end.
    FFurthestPlayed = std::max(FFurthestPlayed, FEnds.front());
    WAVEHDR* header = FQueue.front();
    FQueue.pop_front();
    FEnds.pop_front();
    FSink.BufferDone(header, 0);
  }
}

void TPulseOutput::DrainWhenAllHandedOver() {
  if (FQueue.empty() || !AllHandedOver() || FDrain != nullptr || !Alive()) return;
  if (FDrainedEnd >= FWritten) return;
  FDrain = pa_stream_drain(FStream, &TPulseOutput::Drained, this);
  // Not started: the stream state callback breaks the device if the stream
  // is gone, and the next buffer handed over asks again.
  if (FDrain != nullptr) FDrainEnd = FWritten;
}

void TPulseOutput::Drained(pa_stream*, int Success, void* Device) {
  auto* device = static_cast<TPulseOutput*>(Device);
  pa_operation_unref(device->FDrain);
  device->FDrain = nullptr;
  // A drain that the server refused covers nothing.
  if (Success) device->FDrainedEnd = device->FDrainEnd;
  // Bytes written while it ran need a drain of their own.
  device->DrainWhenAllHandedOver();
  device->RequestTiming();
}

void TPulseOutput::CancelDrain() {
  if (FDrain == nullptr) return;
  // A cancelled operation never calls back.
  pa_operation_cancel(FDrain);
  pa_operation_unref(FDrain);
  FDrain = nullptr;
}

// A stream that has run dry never reaches its end by the stream time, which
// takes the sink's latency off the read position even while the sink plays
// silence. The server has then read every byte written; they have been heard
// once the sink has played more silence since than it holds.
bool TPulseOutput::PlayedOut() const {
  const pa_timing_info* timing = pa_stream_get_timing_info(FStream);
  if (timing == nullptr || timing->playing || timing->read_index_corrupt) return false;
  if (timing->read_index < FWritten) return false;
  return timing->since_underrun >= static_cast<std::int64_t>(pa_usec_to_bytes(timing->sink_usec, &FSamples));
}

void TPulseOutput::ReturnAll() {
  // The write position may move back (a reset's flush): what a drain
  // covered counts no longer.
  CancelDrain();
  FDrainedEnd = -1;
  FEnds.clear();
  FOffset = 0;
  FCarry.clear();
  while (!FQueue.empty()) {
    WAVEHDR* header = FQueue.front();
    FQueue.pop_front();
    FSink.BufferDone(header, 0);
  }
  // The ends of the next buffers may count from another write position.
  Arm(false);
}

} // namespace sonolog::mm::drivers::pulse
