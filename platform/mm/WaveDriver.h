#pragma once
// The driver interface below the wave functions of MMSystem.h.
//
// Division of work: the wave functions check handles, header flags, sizes and
// states once, keep the WHDR_* flags and the count of queued buffers, and post
// the notifications; a driver trusts what reaches it and only moves sound.
// A driver returns a buffer by calling TWaveBufferSink::BufferDone, from any
// thread; Stop (input) and Reset (both directions) call it for every buffer they
// return before they return.

#include "sonolog/platform/mm/MMSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sonolog::mm {

enum class TWaveDirection { wdIn, wdOut };

// Every wave function, for fault injection and call counting. A format query
// (WAVE_FORMAT_QUERY) counts as its own call, apart from a real open.
enum class TWaveCall {
  waveInQuery,
  waveInOpen,
  waveInClose,
  waveInPrepareHeader,
  waveInUnprepareHeader,
  waveInAddBuffer,
  waveInStart,
  waveInStop,
  waveInReset,
  waveOutQuery,
  waveOutOpen,
  waveOutClose,
  waveOutPrepareHeader,
  waveOutUnprepareHeader,
  waveOutWrite,
  waveOutPause,
  waveOutRestart,
  waveOutReset,
};
inline constexpr int WaveCallCount = static_cast<int>(TWaveCall::waveOutReset) + 1;

// Where an open device returns its buffers. Implemented by the wave functions.
class TWaveBufferSink {
public:
  // The device is done with Header. For input, BytesRecorded bytes of sound
  // stand at the start of lpData; for output it is ignored. Thread-safe.
  virtual void BufferDone(WAVEHDR* Header, DWORD BytesRecorded) = 0;

protected:
  ~TWaveBufferSink() = default;
};

// One open stream. Called on the owner thread only, never after Close.
class TWaveDevice {
public:
  virtual ~TWaveDevice() = default;

  // Takes a prepared header at the end of the device's queue.
  virtual MMRESULT Queue(WAVEHDR* Header) = 0;
  // Input: begin capturing into the queued buffers.
  virtual MMRESULT Start() = 0;
  // Input: stop capturing; a partly filled buffer is returned with its bytes,
  // empty buffers stay queued.
  virtual MMRESULT Stop() = 0;
  // Output: hold and resume the playback.
  virtual MMRESULT Pause() = 0;
  virtual MMRESULT Restart() = 0;
  // Both: stop at once and return every queued buffer.
  virtual MMRESULT Reset() = 0;
  // Called with no buffer queued. The device is destroyed afterwards.
  virtual MMRESULT Close() = 0;
  // Told of every header that a prepare on this device has marked prepared
  // (Prepared true) and that an unprepare has cleared, so that a device can
  // check how it is used. The driver must not keep the header beyond that.
  virtual void HeaderPrepared(WAVEHDR* /*Header*/, bool /*Prepared*/) {}

  // Input: the bytes of sound captured since the open that found no buffer
  // queued and were dropped, so that an application can tell an overrun from
  // silence. A device that can never lose sound keeps the default.
  virtual std::uint64_t LostInputBytes() const { return 0; }

  // Output: the bytes played since the open or the last Reset, as far as the
  // device can tell (a pause holds the count). Input devices are never asked.
  virtual std::uint64_t PlayedBytes() const = 0;
};

// A device that a driver offers.
struct TWaveDeviceInfo {
  // What a person reads: the sound server's description of the source or sink.
  std::string Name;
  // What the driver opens it by: the server's name of the source or sink.
  std::string Id;
  // An input that records what an output plays (a sink's monitor).
  bool Monitor = false;
  // The device that WAVE_MAPPER opens now.
  bool Default = false;
};

class TWaveDriver {
public:
  virtual ~TWaveDriver() = default;

  // A short name for messages: "virtual", "pulse".
  virtual std::string Name() const = 0;

  // Whether a device of that direction accepts the format. Opens nothing.
  virtual MMRESULT QueryFormat(TWaveDirection Direction, const WAVEFORMATEX& Format) = 0;

  // The devices of that direction, in an order that stays while they do;
  // empty when there are none or the driver cannot tell (no server).
  virtual std::vector<TWaveDeviceInfo> ListDevices(TWaveDirection Direction) = 0;

  // Opens the device whose Id is DeviceId (empty: the default one, as
  // WAVE_MAPPER asks), returning its buffers to Sink, which outlives it.
  // MMSYSERR_BADDEVICEID when no such device exists (any more).
  virtual MMRESULT Open(TWaveDirection Direction, const WAVEFORMATEX& Format, const std::string& DeviceId,
                        TWaveBufferSink& Sink, std::unique_ptr<TWaveDevice>& Device) = 0;

  // Asked by every wave function once its own checks have passed; anything but
  // MMSYSERR_NOERROR is returned to the caller instead of doing the work.
  virtual MMRESULT BeforeCall(TWaveCall) { return MMSYSERR_NOERROR; }
};

// Installs the driver that the wave functions use, or none (nullptr), and
// returns the previous one. The application owns the driver; it must outlive
// every device opened through it. Owner thread, with no device open and no
// PlaySoundA playing (otherwise it throws std::logic_error and changes nothing).
TWaveDriver* SetWaveDriver(TWaveDriver* Driver);
// The installed driver; the first call in a process that never called
// SetWaveDriver makes the automatic choice of Devices.h.
TWaveDriver* WaveDriver();

namespace detail {
// The automatic choice of Devices.h: the driver to install, owned by
// Devices.cpp, or nullptr with DevicesProblem() set. Called once, by WaveDriver().
TWaveDriver* ChooseDevices();
} // namespace detail

} // namespace sonolog::mm
