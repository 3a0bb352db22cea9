#pragma once
// A wave driver without sound hardware: one input and one output stream whose
// sound moves only when the test tells it to (stepped), or in real time on a
// thread of its own (paced, for demos). Each direction lists one device
// ("Simulated input", "Simulated output") unless a test sets others; every
// device of a direction opens its one stream, and the driver remembers which
// was opened.
//
// It is deterministic: input captures a known signal, output records every byte
// it plays, formats are accepted by a filter the test sets, any wave function
// can be made to fail on its n-th call, and a device can be lost as with its
// sound server. It also checks how it is used and throws std::logic_error for
// the misuse it can see: a header queued twice or not marked queued, a header
// (or its data block) handed over again while it is queued, a close with
// buffers queued or headers still prepared, a device used after its close or
// in the wrong direction. A device destroyed while it still holds buffers
// cannot throw from its destructor; that misuse is thrown by the driver's next
// call instead (Open, QueryFormat or a wave function's BeforeCall), and aborts
// the program if the driver is destroyed first. Every call of a wave function
// reads the headers the driver holds, reset returns each of them, and close
// reads those it knows prepared, so that a header freed too early shows under
// the address sanitizer.
//
// Threads: every member is safe to call from any thread. Buffers are returned
// to the sink while the driver's lock is held (see VirtualWaveDriver.cpp), so a
// sink must not call back into the driver.

#include "sonolog/platform/mm/WaveDriver.h"
#include "sonolog/platform/rtl/CheckedMutex.h"

#include <array>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sonolog::mm::drivers {

class TVirtualWaveDriver final : public TWaveDriver {
public:
  using TFormatFilter = std::function<bool(const WAVEFORMATEX&)>;
  using TSignal = std::function<std::uint8_t(std::uint64_t Position)>;

  TVirtualWaveDriver();
  ~TVirtualWaveDriver() override;
  TVirtualWaveDriver(const TVirtualWaveDriver&) = delete;
  TVirtualWaveDriver& operator=(const TVirtualWaveDriver&) = delete;

  std::string Name() const override;
  MMRESULT QueryFormat(TWaveDirection Direction, const WAVEFORMATEX& Format) override;
  std::vector<TWaveDeviceInfo> ListDevices(TWaveDirection Direction) override;
  // A second open of a direction that is in use gives MMSYSERR_ALLOCATED (before
  // the format is looked at); a refused format gives WAVERR_BADFORMAT, a
  // device id that is not listed MMSYSERR_BADDEVICEID.
  MMRESULT Open(TWaveDirection Direction, const WAVEFORMATEX& Format, const std::string& DeviceId,
                TWaveBufferSink& Sink, std::unique_ptr<TWaveDevice>& Device) override;
  MMRESULT BeforeCall(TWaveCall Call) override;

  // --- Formats. Queries and opens of a direction accept what its filter accepts.
  // The filter runs without the driver's lock; an empty filter restores the default.
  void SetAcceptedFormats(TWaveDirection Direction, TFormatFilter Filter);
  // Accepts exactly the listed formats, compared field by field; cbSize counts
  // only for formats other than PCM.
  void AcceptOnly(TWaveDirection Direction, std::vector<WAVEFORMATEX> Formats);
  void AcceptNothing(TWaveDirection Direction);
  // PCM, 1 or 2 channels, 8 or 16 bits, 8000..48000 samples per second, with
  // nBlockAlign and nAvgBytesPerSec consistent with those.
  static bool AcceptsByDefault(const WAVEFORMATEX& Format);

  // --- Devices. The list of a direction, as ListDevices gives it (the first
  // device marked Default, unless one is); the Id that the last open of the
  // direction asked for ("" for the default).
  void SetDevices(TWaveDirection Direction, std::vector<TWaveDeviceInfo> Devices);
  std::string OpenedDeviceId(TWaveDirection Direction) const;

  // --- Counts since creation.
  int QueryCount(TWaveDirection Direction) const;
  // Devices opened successfully.
  int OpenCount(TWaveDirection Direction) const;
  // Calls that passed the wave functions' own checks and so reached BeforeCall.
  int CallCount(TWaveCall Call) const;
  // The formats queried, in order.
  std::vector<WAVEFORMATEX> Queries(TWaveDirection Direction) const;

  // --- Fault injection. The CallNumber-th call (1-based, as CallCount counts)
  // of Call returns Result instead of doing its work. Throws
  // std::invalid_argument for a call number that can no longer come.
  void InjectFault(TWaveCall Call, int CallNumber, MMRESULT Result);

  // --- Input, stepped. Both need a started input device with a buffer queued
  // and return false otherwise. DeliverInput writes up to Bytes further signal
  // bytes into the head buffer (as many as it has room for) and returns it;
  // FillInput writes them but keeps the buffer queued, partly filled.
  bool DeliverInput(DWORD Bytes);
  bool FillInput(DWORD Bytes);
  std::size_t QueuedInputCount() const;
  bool InputStarted() const;

  // --- The input signal. Byte p of the captured stream (p counts from 0 since
  // creation, across devices) is SignalByte(p) unless SetInputSignal replaced it.
  // Each byte carries its lane p % 4 in its top two bits and six bits of the
  // word number p / 4 below them (lane k holds bits 6k..6k+5). Neighbouring
  // bytes therefore always differ, so a byte lost, repeated or swapped shows at
  // the very offset where it happened, and a lost or repeated run of whole words
  // shows within the next word. The pattern repeats every 64 MiB.
  static std::uint8_t SignalByte(std::uint64_t Position);
  std::uint64_t SignalPosition() const;
  // The first offset into Data that differs from the signal starting at
  // StartPosition, or nothing when all Size bytes match.
  static std::optional<std::uint64_t> FirstSignalMismatch(const std::uint8_t* Data, std::size_t Size,
                                                          std::uint64_t StartPosition);
  // Replaces the signal, e.g. with a tone for a demo; empty restores SignalByte.
  // The function runs with the driver's lock held, so it must not call the driver.
  void SetInputSignal(TSignal Signal);

  // --- Output, stepped. FinishOutput plays the head buffer whole (appends its
  // dwBufferLength bytes to Played) and returns it; false when no output device
  // is open, it is paused or nothing is queued. A new output device runs;
  // Pause holds it, Restart resumes it, Reset returns every buffer unplayed and
  // leaves the pause as it was.
  bool FinishOutput();
  std::size_t QueuedOutputCount() const;
  bool OutputPaused() const;
  // Every byte played since creation or the last ClearPlayed.
  std::vector<std::uint8_t> Played() const;
  void ClearPlayed();

  // --- Device loss, as when the sound server behind a device goes away: the
  // open device of that direction returns every queued buffer (input with the
  // bytes it holds), then refuses new buffers, Start and Restart with
  // WAVERR_DEVICELOST, while Stop, Pause, Reset and Close still succeed.
  // False when no device of that direction is open.
  bool LoseDevice(TWaveDirection Direction);
  // Whether a device of that direction is open: opened and not yet closed.
  bool DeviceOpen(TWaveDirection Direction) const;

  // --- Paced mode. While on, a thread captures input at the open format's
  // nAvgBytesPerSec in whole blocks (returning each buffer when full; bytes that
  // find no buffer queued are lost, as on a real device) and returns each output
  // buffer once its playing time has passed. Stepped calls keep working. The
  // lost bytes are counted on the input device (TWaveDevice::LostInputBytes).
  // The thread ticks only while it has sound to move: an input device that
  // runs, or an output device that plays with buffers queued. Otherwise it
  // waits, with no bound, for one to start.
  void SetPaced(bool Paced);
  bool Paced() const;
  // Whether the pacer thread waits for a device to start (false when the
  // driver is not paced).
  bool PacerIdle() const;

private:
  class TDevice;
  using TClock = std::chrono::steady_clock;

  struct TStream {
    bool Open = false;
    TWaveBufferSink* Sink = nullptr;
    WAVEFORMATEX Format{};
    std::deque<WAVEHDR*> Queue;
    DWORD HeadFill = 0;   // input: bytes already written into the head buffer
    bool Started = false; // input
    bool Paused = false;  // output
    bool Lost = false;    // LoseDevice: no buffer and no start is taken any more
    // Headers the wave functions have prepared on this device and not unprepared.
    std::set<WAVEHDR*> Prepared;
    // Paced input: bytes captured since ClockStart, and those of them that
    // found no buffer since the open.
    TClock::time_point ClockStart{};
    std::uint64_t ClockBytes = 0;
    std::uint64_t LostBytes = 0;
    // Output: the bytes of the buffers played whole since the open or the last reset.
    std::uint64_t PlayedBytes = 0;
    // Paced output: how long the head buffer has played, as of LastTick.
    TClock::duration HeadPlayed{};
    TClock::time_point LastTick{};
  };

  std::unique_ptr<TWaveDevice> NewDevice(TWaveDirection Direction);
  // Called by TDevice, on the owner thread.
  MMRESULT DeviceQueue(TWaveDirection Direction, WAVEHDR* Header);
  MMRESULT DeviceStart();
  MMRESULT DeviceStop();
  MMRESULT DevicePause(bool Paused);
  MMRESULT DeviceReset(TWaveDirection Direction);
  MMRESULT DeviceClose(TWaveDirection Direction);
  void DeviceAbandon(TWaveDirection Direction);
  void DevicePrepared(TWaveDirection Direction, WAVEHDR* Header, bool Prepared);
  // Throws the misuse a destroyed device left behind, once.
  void ThrowPendingMisuse();
  std::uint64_t DeviceLostBytes() const;
  std::uint64_t DevicePlayedBytes() const;

  // The parts below expect FLock held; every one of them reaches the streams
  // through Stream, which checks that in debug builds.
  TStream& Stream(TWaveDirection Direction) {
    assert(FLock.HeldByThisThread());
    return FStreams[static_cast<int>(Direction)];
  }
  const TStream& Stream(TWaveDirection Direction) const {
    assert(FLock.HeldByThisThread());
    return FStreams[static_cast<int>(Direction)];
  }
  bool InputReady() const;
  DWORD FillHead(DWORD Bytes);
  void ReturnHead(TWaveDirection Direction);
  void PaceInput(TClock::time_point Now);
  void PaceOutput(TClock::time_point Now);
  bool PacerHasWork() const;
  void PacerLoop();

  mutable rtl::TCheckedMutex FLock;
  std::array<TStream, 2> FStreams;
  std::array<TFormatFilter, 2> FFilters;
  std::array<std::vector<TWaveDeviceInfo>, 2> FDevices;
  std::array<std::string, 2> FOpenedDeviceIds;
  std::array<int, 2> FQueryCounts{};
  std::array<int, 2> FOpenCounts{};
  std::array<std::vector<WAVEFORMATEX>, 2> FQueries;
  std::array<int, WaveCallCount> FCallCounts{};
  std::map<std::pair<TWaveCall, int>, MMRESULT> FFaults;
  std::uint64_t FSignalPosition = 0;
  TSignal FSignal;
  std::vector<std::uint8_t> FPlayed;
  std::string FPendingMisuse;

  // The pacer thread is started and joined under FPacerControl, never under
  // FLock, because the thread needs FLock to finish its last tick.
  mutable std::mutex FPacerControl;
  // Guarded by FLock; FPacerWake is told of every change of FPacerStop and
  // of PacerHasWork() from false to true.
  bool FPacerStop = false;
  bool FPacerIdle = false;
  std::condition_variable_any FPacerWake;
  std::thread FPacer;
};

} // namespace sonolog::mm::drivers
