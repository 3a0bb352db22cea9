// The paced mode: a thread that moves the virtual devices' sound in real time.
// Each tick works out, from the clock, how much input the device should have
// captured and how long the head output buffer has been playing, and moves
// that much; all of it happens under the driver's lock. With no device
// running the thread waits for one, so that an idle program costs nothing.

#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <algorithm>

namespace sonolog::mm::drivers {
namespace {

constexpr TWaveDirection wdIn = TWaveDirection::wdIn;
constexpr TWaveDirection wdOut = TWaveDirection::wdOut;

// Short enough that a buffer of a few milliseconds comes back about on time.
constexpr auto TickInterval = std::chrono::milliseconds(2);

using std::chrono::microseconds;

} // namespace

void TVirtualWaveDriver::SetPaced(bool Paced) {
  std::lock_guard control(FPacerControl);
  if (Paced == FPacer.joinable()) return;
  if (Paced) {
    std::lock_guard guard(FLock);
    // Time that passed before the pacer ran is not owed to anyone.
    const auto now = TClock::now();
    TStream& input = Stream(wdIn);
    input.ClockStart = now;
    input.ClockBytes = 0;
    Stream(wdOut).LastTick = now;
    FPacerStop = false;
    FPacer = std::thread([this] { PacerLoop(); });
    return;
  }
  {
    std::lock_guard guard(FLock);
    FPacerStop = true;
  }
  FPacerWake.notify_all();
  FPacer.join();
}

bool TVirtualWaveDriver::Paced() const {
  std::lock_guard control(FPacerControl);
  return FPacer.joinable();
}

bool TVirtualWaveDriver::PacerIdle() const {
  std::lock_guard guard(FLock);
  return FPacerIdle;
}

bool TVirtualWaveDriver::PacerHasWork() const {
  const TStream& input = Stream(wdIn);
  const TStream& output = Stream(wdOut);
  return (input.Open && input.Started) || (output.Open && !output.Paused && !output.Queue.empty());
}

void TVirtualWaveDriver::PacerLoop() {
  std::unique_lock guard(FLock);
  while (!FPacerStop) {
    if (!PacerHasWork()) {
      FPacerIdle = true;
      FPacerWake.wait(guard, [this] { return FPacerStop || PacerHasWork(); });
      FPacerIdle = false;
      // What starts sets its own clock (an input's ClockStart, an output's
      // LastTick), so the time spent waiting is owed to no one.
      continue;
    }
    if (FPacerWake.wait_for(guard, TickInterval, [this] { return FPacerStop; })) break;
    const auto now = TClock::now();
    PaceInput(now);
    PaceOutput(now);
  }
  FPacerIdle = false;
}

void TVirtualWaveDriver::PaceInput(TClock::time_point Now) {
  TStream& stream = Stream(wdIn);
  if (!stream.Open || !stream.Started) return;
  const std::uint64_t rate = stream.Format.nAvgBytesPerSec;
  const std::uint64_t block = std::max<std::uint64_t>(stream.Format.nBlockAlign, 1);
  // Microseconds keep the product within 64 bits for days of capture.
  const auto elapsed =
      static_cast<std::uint64_t>(std::chrono::duration_cast<microseconds>(Now - stream.ClockStart).count());
  std::uint64_t due = elapsed * rate / 1'000'000;
  due -= due % block;
  while (stream.ClockBytes < due) {
    const std::uint64_t owed = due - stream.ClockBytes;
    if (stream.Queue.empty()) {
      // Nothing to capture into: the sound is gone, as on a real device, and
      // the device says so.
      FSignalPosition += owed;
      stream.LostBytes += owed;
      stream.ClockBytes = due;
      return;
    }
    stream.ClockBytes += FillHead(static_cast<DWORD>(std::min<std::uint64_t>(owed, UINT32_MAX)));
    const WAVEHDR& head = *stream.Queue.front();
    if (stream.HeadFill == head.dwBufferLength) ReturnHead(wdIn);
  }
}

void TVirtualWaveDriver::PaceOutput(TClock::time_point Now) {
  TStream& stream = Stream(wdOut);
  const auto since = Now - stream.LastTick;
  stream.LastTick = Now;
  if (!stream.Open || stream.Paused || stream.Queue.empty()) return;
  const std::uint64_t rate = stream.Format.nAvgBytesPerSec;
  stream.HeadPlayed += since;
  while (!stream.Queue.empty()) {
    const WAVEHDR& head = *stream.Queue.front();
    // A format without a byte rate has no playing time; its buffers finish at once.
    const auto length =
        rate == 0 ? microseconds(0) : microseconds(std::uint64_t{head.dwBufferLength} * 1'000'000 / rate);
    if (stream.HeadPlayed < length) return;
    const auto rest = stream.HeadPlayed - length;
    const auto* data = reinterpret_cast<const std::uint8_t*>(head.lpData);
    FPlayed.insert(FPlayed.end(), data, data + head.dwBufferLength);
    stream.PlayedBytes += head.dwBufferLength;
    ReturnHead(wdOut);
    stream.HeadPlayed = rest;
  }
  stream.HeadPlayed = {};
}

} // namespace sonolog::mm::drivers
