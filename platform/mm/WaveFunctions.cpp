// The wave functions: the platform's checks, the header flags, the queued
// count and the notifications; the driver installed with SetWaveDriver moves
// the sound. Input and output share one implementation, told apart by direction.

#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/mm/WaveDevices.h"
#include "sonolog/platform/mm/WaveDriver.h"
#include "sonolog/platform/mm/WaveHandles.h"

#include <algorithm>
#include <stdexcept>

namespace sonolog::mm {
namespace {

using detail::TWaveRecord;

constexpr TWaveDirection wdIn = TWaveDirection::wdIn;
constexpr TWaveDirection wdOut = TWaveDirection::wdOut;

// Any other flag bit makes Open fail with MMSYSERR_INVALFLAG before anything else is looked at.
constexpr DWORD KnownOpenFlags = WAVE_FORMAT_QUERY | CALLBACK_WINDOW;

// Chooses which of the two TWaveCall values is reported to BeforeCall, so each direction is
// counted and faulted apart.
TWaveCall Pick(TWaveDirection Direction, TWaveCall In, TWaveCall Out) { return Direction == wdIn ? In : Out; }

// The size must match exactly; a larger or smaller size is refused with MMSYSERR_INVALPARAM.
bool HeaderIsValid(const WAVEHDR* Header, UINT Size) { return Header != nullptr && Size == sizeof(WAVEHDR); }

// The checks run in a fixed order (flags, format, handle, driver, device id), so the first failing
// one decides the result, and no call is reported to BeforeCall until all have passed.
MMRESULT Open(TWaveDirection Direction, std::uintptr_t* Handle, UINT DeviceID, const WAVEFORMATEX* Format,
              DWORD_PTR Callback, DWORD Flags) {
  const bool query = (Flags & WAVE_FORMAT_QUERY) != 0;
  if (Flags & ~KnownOpenFlags) return MMSYSERR_INVALFLAG;
  if (Format == nullptr) return MMSYSERR_INVALPARAM;
  // A query needs no handle, so a null handle pointer is refused only for a real open.
  if (Handle == nullptr && !query) return MMSYSERR_INVALPARAM;
  TWaveDriver* driver = WaveDriver();
  if (driver == nullptr) return MMSYSERR_NODRIVER;
  std::string deviceId;
  // A DeviceID that detail::WaveDeviceId cannot resolve for this driver fails here, before the
  // call is counted.
  if (!detail::WaveDeviceId(*driver, Direction, DeviceID, deviceId)) return MMSYSERR_BADDEVICEID;

  if (query) {
    // A query stops here: it asks only QueryFormat, so it creates no record, registers no handle
    // and posts no notification.
    if (MMRESULT fault = driver->BeforeCall(Pick(Direction, TWaveCall::waveInQuery, TWaveCall::waveOutQuery)))
      return fault;
    return driver->QueryFormat(Direction, *Format);
  }

  if (MMRESULT fault = driver->BeforeCall(Pick(Direction, TWaveCall::waveInOpen, TWaveCall::waveOutOpen))) return fault;
  // Without CALLBACK_WINDOW the window stays empty and Notify posts nothing; Callback is then
  // ignored.
  std::optional<app::HWND> window;
  if (Flags & CALLBACK_WINDOW) window = app::HWND{Callback};
  // The record is the sink handed to the driver, so it must exist before the open and hold the
  // device the driver puts into DeviceSlot.
  auto record = std::make_shared<TWaveRecord>(Direction, *driver, *Format, window);
  // On failure the record is dropped here with no handle registered, so the caller gets no handle
  // and no notification.
  if (MMRESULT result = driver->Open(Direction, *Format, deviceId, *record, record->DeviceSlot())) return result;
  if (!record->DeviceSlot()) throw std::logic_error("wave driver reported an open without a device");
  *Handle = detail::RegisterWave(record);
  // RegisterWave has already stored the handle in the record, so the open notification carries the
  // new handle as its wParam.
  record->Notify(Direction == wdIn ? MM_WIM_OPEN : MM_WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT Close(TWaveDirection Direction, std::uintptr_t Handle) {
  auto record = detail::FindWave(Handle, Direction);
  if (!record) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard guard(record->Lock());
    // Any buffer still queued refuses the close; the caller must wait for the buffers or call
    // Reset, which returns them all first.
    if (record->Queued() > 0) return WAVERR_STILLPLAYING;
  }
  if (MMRESULT fault = record->Driver().BeforeCall(Pick(Direction, TWaveCall::waveInClose, TWaveCall::waveOutClose)))
    return fault;
  // A failing device close leaves the handle registered and the device in place, so the close can
  // be tried again.
  if (MMRESULT result = record->Device().Close()) return result;
  // Unregistered first so FindWave no longer finds the handle; the record lives on as long as a
  // shared pointer holds it.
  detail::UnregisterWave(Handle);
  record->Notify(Direction == wdIn ? MM_WIM_CLOSE : MM_WOM_CLOSE, 0);
  record->ReleaseDevice();
  return MMSYSERR_NOERROR;
}

// Only a queued header is refused; an already prepared header may be prepared again, and the
// device is told each time.
MMRESULT Prepare(TWaveDirection Direction, std::uintptr_t Handle, WAVEHDR* Header, UINT Size) {
  auto record = detail::FindWave(Handle, Direction);
  if (!record) return MMSYSERR_INVALHANDLE;
  if (!HeaderIsValid(Header, Size)) return MMSYSERR_INVALPARAM;
  {
    std::lock_guard guard(record->Lock());
    if (Header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  }
  if (MMRESULT fault =
          record->Driver().BeforeCall(Pick(Direction, TWaveCall::waveInPrepareHeader, TWaveCall::waveOutPrepareHeader)))
    return fault;
  {
    std::lock_guard guard(record->Lock());
    Header->dwFlags |= WHDR_PREPARED;
  }
  record->Device().HeaderPrepared(Header, true);
  return MMSYSERR_NOERROR;
}

// Clears WHDR_PREPARED whether or not it was set; only a queued header is refused.
MMRESULT Unprepare(TWaveDirection Direction, std::uintptr_t Handle, WAVEHDR* Header, UINT Size) {
  auto record = detail::FindWave(Handle, Direction);
  if (!record) return MMSYSERR_INVALHANDLE;
  if (!HeaderIsValid(Header, Size)) return MMSYSERR_INVALPARAM;
  {
    std::lock_guard guard(record->Lock());
    if (Header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  }
  if (MMRESULT fault = record->Driver().BeforeCall(
          Pick(Direction, TWaveCall::waveInUnprepareHeader, TWaveCall::waveOutUnprepareHeader)))
    return fault;
  {
    std::lock_guard guard(record->Lock());
    Header->dwFlags &= ~WHDR_PREPARED;
  }
  record->Device().HeaderPrepared(Header, false);
  return MMSYSERR_NOERROR;
}

MMRESULT Queue(TWaveDirection Direction, std::uintptr_t Handle, WAVEHDR* Header, UINT Size) {
  auto record = detail::FindWave(Handle, Direction);
  if (!record) return MMSYSERR_INVALHANDLE;
  if (!HeaderIsValid(Header, Size)) return MMSYSERR_INVALPARAM;
  {
    std::lock_guard guard(record->Lock());
    // WHDR_PREPARED is checked before WHDR_INQUEUE, so a header that has neither set gets
    // WAVERR_UNPREPARED.
    if (!(Header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (Header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  }
  if (MMRESULT fault =
          record->Driver().BeforeCall(Pick(Direction, TWaveCall::waveInAddBuffer, TWaveCall::waveOutWrite)))
    return fault;
  {
    std::lock_guard guard(record->Lock());
    // WHDR_DONE from an earlier round is cleared and dwBytesRecorded is zeroed, so a reused header
    // never shows an old count.
    Header->dwFlags = (Header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    Header->dwBytesRecorded = 0;
    ++record->Queued();
  }
  // The device may return the buffer on its own thread as soon as it has it,
  // so the header is marked queued before it is handed over, and the record is
  // not locked while the device works.
  MMRESULT result = record->Device().Queue(Header);
  // On failure the marking is undone under the lock: a header queued as the third buffer leaves
  // the count at two again and is no longer WHDR_INQUEUE.
  if (result == MMSYSERR_NOERROR) return MMSYSERR_NOERROR;
  std::lock_guard guard(record->Lock());
  Header->dwFlags &= ~WHDR_INQUEUE;
  --record->Queued();
  return result;
}

// Start, Stop, Pause, Restart and Reset all pass through here; FindWave filters by direction, so
// an input call never reaches an output device, and any other check is left to the device.
MMRESULT Control(TWaveDirection Direction, std::uintptr_t Handle, TWaveCall Call, MMRESULT (TWaveDevice::*Action)()) {
  auto record = detail::FindWave(Handle, Direction);
  if (!record) return MMSYSERR_INVALHANDLE;
  if (MMRESULT fault = record->Driver().BeforeCall(Call)) return fault;
  return (record->Device().*Action)();
}

std::uintptr_t Raw(HWAVEIN Handle) { return static_cast<std::uintptr_t>(Handle); }
std::uintptr_t Raw(HWAVEOUT Handle) { return static_cast<std::uintptr_t>(Handle); }

} // namespace

MMRESULT waveInOpen(HWAVEIN* WaveIn, UINT DeviceID, const WAVEFORMATEX* Format, DWORD_PTR Callback,
                    DWORD_PTR /*Instance*/, DWORD Flags) {
  std::uintptr_t handle = 0;
  // A null WaveIn pointer is passed on as null, so Open can refuse a real open that has nowhere to
  // put its handle.
  MMRESULT result = Open(wdIn, WaveIn ? &handle : nullptr, DeviceID, Format, Callback, Flags);
  // The handle is written only after a successful real open; a query leaves *WaveIn untouched.
  if (result == MMSYSERR_NOERROR && WaveIn && !(Flags & WAVE_FORMAT_QUERY)) *WaveIn = HWAVEIN{handle};
  return result;
}

MMRESULT waveInClose(HWAVEIN WaveIn) { return Close(wdIn, Raw(WaveIn)); }

MMRESULT waveInPrepareHeader(HWAVEIN WaveIn, WAVEHDR* Header, UINT Size) {
  return Prepare(wdIn, Raw(WaveIn), Header, Size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN WaveIn, WAVEHDR* Header, UINT Size) {
  return Unprepare(wdIn, Raw(WaveIn), Header, Size);
}

MMRESULT waveInAddBuffer(HWAVEIN WaveIn, WAVEHDR* Header, UINT Size) { return Queue(wdIn, Raw(WaveIn), Header, Size); }

MMRESULT waveInStart(HWAVEIN WaveIn) { return Control(wdIn, Raw(WaveIn), TWaveCall::waveInStart, &TWaveDevice::Start); }

MMRESULT waveInStop(HWAVEIN WaveIn) { return Control(wdIn, Raw(WaveIn), TWaveCall::waveInStop, &TWaveDevice::Stop); }

MMRESULT waveInReset(HWAVEIN WaveIn) { return Control(wdIn, Raw(WaveIn), TWaveCall::waveInReset, &TWaveDevice::Reset); }

// Only reads a count, so it is neither counted nor open to fault injection.
MMRESULT waveInGetLostBytes(HWAVEIN WaveIn, std::uint64_t* LostBytes) {
  auto record = detail::FindWave(Raw(WaveIn), wdIn);
  if (!record) return MMSYSERR_INVALHANDLE;
  // The handle is checked first, so an unknown handle gets MMSYSERR_INVALHANDLE even when
  // LostBytes is null.
  if (LostBytes == nullptr) return MMSYSERR_INVALPARAM;
  *LostBytes = record->Device().LostInputBytes();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(HWAVEOUT* WaveOut, UINT DeviceID, const WAVEFORMATEX* Format, DWORD_PTR Callback,
                     DWORD_PTR /*Instance*/, DWORD Flags) {
  std::uintptr_t handle = 0;
  MMRESULT result = Open(wdOut, WaveOut ? &handle : nullptr, DeviceID, Format, Callback, Flags);
  if (result == MMSYSERR_NOERROR && WaveOut && !(Flags & WAVE_FORMAT_QUERY)) *WaveOut = HWAVEOUT{handle};
  return result;
}

MMRESULT waveOutClose(HWAVEOUT WaveOut) { return Close(wdOut, Raw(WaveOut)); }

MMRESULT waveOutPrepareHeader(HWAVEOUT WaveOut, WAVEHDR* Header, UINT Size) {
  return Prepare(wdOut, Raw(WaveOut), Header, Size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT WaveOut, WAVEHDR* Header, UINT Size) {
  return Unprepare(wdOut, Raw(WaveOut), Header, Size);
}

MMRESULT waveOutWrite(HWAVEOUT WaveOut, WAVEHDR* Header, UINT Size) { return Queue(wdOut, Raw(WaveOut), Header, Size); }

MMRESULT waveOutPause(HWAVEOUT WaveOut) {
  return Control(wdOut, Raw(WaveOut), TWaveCall::waveOutPause, &TWaveDevice::Pause);
}

MMRESULT waveOutRestart(HWAVEOUT WaveOut) {
  return Control(wdOut, Raw(WaveOut), TWaveCall::waveOutRestart, &TWaveDevice::Restart);
}

MMRESULT waveOutReset(HWAVEOUT WaveOut) {
  return Control(wdOut, Raw(WaveOut), TWaveCall::waveOutReset, &TWaveDevice::Reset);
}

MMRESULT waveOutGetPosition(HWAVEOUT WaveOut, MMTIME* Time, UINT Size) {
  auto record = detail::FindWave(Raw(WaveOut), wdOut);
  if (!record) return MMSYSERR_INVALHANDLE;
  // A Size smaller than MMTIME is refused, since the union below could not be written.
  if (Time == nullptr || Size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  const std::uint64_t bytes = record->Device().PlayedBytes();
  const WAVEFORMATEX& format = record->Format();
  switch (Time->wType) {
  case TIME_SAMPLES:
    // A zero block alignment counts as 1; for example 44100 bytes at a block alignment of 4 give
    // 11025 samples.
    Time->u.sample = static_cast<DWORD>(bytes / std::max<WORD>(format.nBlockAlign, 1));
    return MMSYSERR_NOERROR;
  case TIME_MS:
    // A format without a byte rate has no playing time to tell in milliseconds.
    if (format.nAvgBytesPerSec != 0) {
      // For example 88200 bytes at 176400 bytes per second give 500 ms; the result is cut to a
      // DWORD.
      Time->u.ms = static_cast<DWORD>(bytes * 1000 / format.nAvgBytesPerSec);
      return MMSYSERR_NOERROR;
    }
    break;
  default: break;
  }
  // An unsupported type, or milliseconds without a byte rate, falls back to bytes, and wType is
  // rewritten so the caller sees which unit was filled in.
  Time->wType = TIME_BYTES;
  Time->u.cb = static_cast<DWORD>(bytes);
  return MMSYSERR_NOERROR;
}

} // namespace sonolog::mm
