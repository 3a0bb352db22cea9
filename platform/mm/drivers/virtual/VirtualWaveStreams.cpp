// The virtual devices and the stepped movement of their sound. Each direction
// has one stream in the driver; a device is the handle through which the wave
// functions reach it, and it refuses to be used once closed.

#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <algorithm>
#include <stdexcept>

namespace sonolog::mm::drivers {
namespace {

// Each direction's device reaches its stream in the driver through the private Device* members,
// and every one of them takes FLock first. Queue checks the header against every queued block,
// Start and Stop drive only input, and Pause and Restart drive only output. FillHead writes signal
// bytes into the head input buffer, and ReturnHead pops a header and hands it to the sink while
// the lock is still held. Misuse throws std::logic_error through Require, while failures an
// application can cause return an MMRESULT.
constexpr TWaveDirection wdIn = TWaveDirection::wdIn;
constexpr TWaveDirection wdOut = TWaveDirection::wdOut;

// Used only for broken contracts; the throw leaves FLock through the lock_guard of the caller.
void Require(bool Condition, const char* What) {
  if (!Condition) throw std::logic_error(What);
}

// Reads a header the driver holds or knows prepared, which the application
// must keep alive until then: one freed too early shows under the sanitizer.
void Touch(const WAVEHDR* Header) { [[maybe_unused]] const volatile DWORD flags = Header->dwFlags; }

// Blocks are treated as half-open ranges, and null or empty blocks never overlap. For example, A
// at 100 of length 10 and B at 110 of length 5 do not overlap, because 110 < 110 is false.
bool Overlaps(const WAVEHDR& A, const WAVEHDR& B) {
  if (A.lpData == nullptr || B.lpData == nullptr || A.dwBufferLength == 0 || B.dwBufferLength == 0) return false;
  return A.lpData < B.lpData + B.dwBufferLength && B.lpData < A.lpData + A.dwBufferLength;
}

} // namespace

// FClosed is set only by a Close that succeeds. A Close that throws leaves the device open, so its
// destructor still abandons the stream.
class TVirtualWaveDriver::TDevice final : public TWaveDevice {
public:
  TDevice(TVirtualWaveDriver& Driver, TWaveDirection Direction) : FDriver(Driver), FDirection(Direction) {}

  // A device destroyed without a close would otherwise keep its direction
  // allocated for the driver's lifetime.
  ~TDevice() override {
    if (!FClosed) FDriver.DeviceAbandon(FDirection);
  }

  MMRESULT Queue(WAVEHDR* Header) override {
    // Queue and Reset accept either direction, because they check against the device's own
    // direction.
    Check(FDirection);
    return FDriver.DeviceQueue(FDirection, Header);
  }
  MMRESULT Start() override {
    Check(wdIn);
    return FDriver.DeviceStart();
  }
  MMRESULT Stop() override {
    Check(wdIn);
    return FDriver.DeviceStop();
  }
  MMRESULT Pause() override {
    Check(wdOut);
    return FDriver.DevicePause(true);
  }
  MMRESULT Restart() override {
    Check(wdOut);
    return FDriver.DevicePause(false);
  }
  MMRESULT Reset() override {
    Check(FDirection);
    return FDriver.DeviceReset(FDirection);
  }
  std::uint64_t LostInputBytes() const override {
    Check(wdIn);
    return FDriver.DeviceLostBytes();
  }
  std::uint64_t PlayedBytes() const override {
    Check(wdOut);
    return FDriver.DevicePlayedBytes();
  }
  MMRESULT Close() override {
    Check(FDirection);
    const MMRESULT result = FDriver.DeviceClose(FDirection);
    // A failed close leaves the device usable, so the application can still reset and retry.
    FClosed = result == MMSYSERR_NOERROR;
    return result;
  }
  void HeaderPrepared(WAVEHDR* Header, bool Prepared) override {
    Check(FDirection);
    FDriver.DevicePrepared(FDirection, Header, Prepared);
  }

private:
  // Closed is checked first, so a closed device reports its close even for an action of the other
  // direction.
  void Check(TWaveDirection Expected) const {
    Require(!FClosed, "virtual wave device used after its close");
    Require(Expected == FDirection, "virtual wave device asked for an action of the other direction");
  }

  TVirtualWaveDriver& FDriver;
  const TWaveDirection FDirection;
  bool FClosed = false;
};

std::unique_ptr<TWaveDevice> TVirtualWaveDriver::NewDevice(TWaveDirection Direction) {
  return std::make_unique<TDevice>(*this, Direction);
}

MMRESULT TVirtualWaveDriver::DeviceQueue(TWaveDirection Direction, WAVEHDR* Header) {
  std::lock_guard guard(FLock);
  Require(Header != nullptr, "null header queued");
  Require((Header->dwFlags & (WHDR_PREPARED | WHDR_INQUEUE)) == (WHDR_PREPARED | WHDR_INQUEUE),
          "header queued without being prepared and marked queued");
  // Both streams are searched, so a header queued for output cannot be queued for input as well.
  for (const TStream& stream : FStreams)
    for (const WAVEHDR* queued : stream.Queue) {
      Require(queued != Header, "header queued while already queued");
      // The device writes into or reads from a queued block until it returns it.
      Require(!Overlaps(*queued, *Header), "buffer memory handed over again while it is queued");
    }
  // A device cannot move sound through a buffer that has no memory; that is the
  // application's mistake, so it is an error result rather than a broken contract.
  if (Header->lpData == nullptr && Header->dwBufferLength != 0) return MMSYSERR_INVALPARAM;
  TStream& stream = Stream(Direction);
  if (stream.Lost) return WAVERR_DEVICELOST;
  // While idle, the pacer stops updating LastTick, so a queue that was empty restarts its playing
  // time here instead of crediting the wait.
  if (stream.Queue.empty()) {
    stream.HeadPlayed = {};
    stream.LastTick = TClock::now();
  }
  stream.Queue.push_back(Header);
  // Wakes an idle pacer, since PacerHasWork may have just turned true.
  FPacerWake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT TVirtualWaveDriver::DeviceStart() {
  std::lock_guard guard(FLock);
  TStream& stream = Stream(wdIn);
  if (stream.Lost) return WAVERR_DEVICELOST;
  // A second Start leaves the clock alone; resetting ClockBytes would make the pacer capture the
  // elapsed time again.
  if (stream.Started) return MMSYSERR_NOERROR;
  stream.Started = true;
  stream.ClockStart = TClock::now();
  stream.ClockBytes = 0;
  FPacerWake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT TVirtualWaveDriver::DeviceStop() {
  std::lock_guard guard(FLock);
  TStream& stream = Stream(wdIn);
  stream.Started = false;
  // Stop returns a partly filled head with its bytes, while an empty head stays queued.
  if (stream.HeadFill > 0) ReturnHead(wdIn);
  return MMSYSERR_NOERROR;
}

MMRESULT TVirtualWaveDriver::DevicePause(bool Paused) {
  std::lock_guard guard(FLock);
  TStream& stream = Stream(wdOut);
  // Pausing is allowed on a lost device, but resuming is not.
  if (stream.Lost && !Paused) return WAVERR_DEVICELOST;
  stream.Paused = Paused;
  stream.LastTick = TClock::now();
  FPacerWake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT TVirtualWaveDriver::DeviceReset(TWaveDirection Direction) {
  std::lock_guard guard(FLock);
  TStream& stream = Stream(Direction);
  // Started is cleared for input, and Paused is left unchanged for output.
  stream.Started = false;
  while (!stream.Queue.empty()) ReturnHead(Direction);
  stream.HeadPlayed = {};
  stream.PlayedBytes = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT TVirtualWaveDriver::DeviceClose(TWaveDirection Direction) {
  std::lock_guard guard(FLock);
  TStream& stream = Stream(Direction);
  Require(stream.Queue.empty(), "virtual wave device closed with buffers queued");
  // The headers are touched before the check throws, so a header freed too early is reported
  // first.
  for (const WAVEHDR* header : stream.Prepared) Touch(header);
  // Unpreparing is the application's last word with the device; after the
  // close it could only fail on a closed handle.
  Require(stream.Prepared.empty(), "virtual wave device closed with headers still prepared");
  // Clears everything the device had, including Lost, LostBytes and the Open mark.
  stream = TStream{};
  return MMSYSERR_NOERROR;
}

void TVirtualWaveDriver::DeviceAbandon(TWaveDirection Direction) {
  std::lock_guard guard(FLock);
  TStream& stream = Stream(Direction);
  for (const WAVEHDR* header : stream.Queue) Touch(header);
  // Only the first misuse is kept until ThrowPendingMisuse reports it.
  if (!stream.Queue.empty() && FPendingMisuse.empty())
    FPendingMisuse = "virtual wave device destroyed while it still holds buffers";
  stream = TStream{};
}

void TVirtualWaveDriver::DevicePrepared(TWaveDirection Direction, WAVEHDR* Header, bool Prepared) {
  std::lock_guard guard(FLock);
  TStream& stream = Stream(Direction);
  if (Prepared)
    stream.Prepared.insert(Header);
  else
    stream.Prepared.erase(Header);
}

bool TVirtualWaveDriver::LoseDevice(TWaveDirection Direction) {
  std::lock_guard guard(FLock);
  TStream& stream = Stream(Direction);
  if (!stream.Open) return false;
  stream.Started = false;
  // The head input buffer goes back with what it holds, the others empty.
  while (!stream.Queue.empty()) ReturnHead(Direction);
  stream.Lost = true;
  return true;
}

bool TVirtualWaveDriver::DeviceOpen(TWaveDirection Direction) const {
  std::lock_guard guard(FLock);
  return Stream(Direction).Open;
}

std::uint64_t TVirtualWaveDriver::DeviceLostBytes() const {
  std::lock_guard guard(FLock);
  return Stream(wdIn).LostBytes;
}

// The buffers played whole, and in paced mode the part of the head buffer
// that its playing time so far covers, in whole frames.
std::uint64_t TVirtualWaveDriver::DevicePlayedBytes() const {
  std::lock_guard guard(FLock);
  const TStream& stream = Stream(wdOut);
  if (stream.Queue.empty() || stream.HeadPlayed <= TClock::duration::zero()) return stream.PlayedBytes;
  const std::uint64_t block = std::max<std::uint64_t>(stream.Format.nBlockAlign, 1);
  const auto played =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(stream.HeadPlayed).count());
  // For example, at 44100 Hz stereo 16-bit (rate 176400, block 4), 10003 µs gives 1764.5 bytes,
  // which becomes 1764 and is then capped at the head's length. The cap matters because a head may
  // have played past its end between ticks.
  std::uint64_t head = played * stream.Format.nAvgBytesPerSec / 1'000'000;
  head = std::min<std::uint64_t>(head - head % block, stream.Queue.front()->dwBufferLength);
  return stream.PlayedBytes + head;
}

bool TVirtualWaveDriver::InputReady() const {
  const TStream& stream = Stream(wdIn);
  return stream.Open && stream.Started && !stream.Queue.empty();
}

DWORD TVirtualWaveDriver::FillHead(DWORD Bytes) {
  TStream& stream = Stream(wdIn);
  WAVEHDR& head = *stream.Queue.front();
  // Room bounds the count: with length 1024, HeadFill 1000 and Bytes 100, only 24 bytes are
  // written.
  const DWORD count = std::min(Bytes, head.dwBufferLength - stream.HeadFill);
  auto* data = reinterpret_cast<std::uint8_t*>(head.lpData) + stream.HeadFill;
  for (DWORD i = 0; i < count; ++i, ++FSignalPosition)
    data[i] = FSignal ? FSignal(FSignalPosition) : SignalByte(FSignalPosition);
  stream.HeadFill += count;
  return count;
}

void TVirtualWaveDriver::ReturnHead(TWaveDirection Direction) {
  TStream& stream = Stream(Direction);
  WAVEHDR* head = stream.Queue.front();
  // The check runs before the pop, so a throw leaves the header queued.
  Require((head->dwFlags & WHDR_INQUEUE) != 0, "a queued header lost its queued mark");
  stream.Queue.pop_front();
  // Output buffers come back with 0 bytes, and input buffers come back with what they hold.
  const DWORD bytes = Direction == wdIn ? stream.HeadFill : 0;
  stream.HeadFill = 0;
  stream.HeadPlayed = {};
  // The queue and fill are already updated, so the stream is consistent when the sink runs under
  // FLock.
  stream.Sink->BufferDone(head, bytes);
}

bool TVirtualWaveDriver::DeliverInput(DWORD Bytes) {
  std::lock_guard guard(FLock);
  if (!InputReady()) return false;
  // The head is returned even when nothing fits, so DeliverInput(0) hands back the buffer with
  // what FillInput already put in it.
  FillHead(Bytes);
  ReturnHead(wdIn);
  return true;
}

bool TVirtualWaveDriver::FillInput(DWORD Bytes) {
  std::lock_guard guard(FLock);
  if (!InputReady()) return false;
  FillHead(Bytes);
  return true;
}

std::size_t TVirtualWaveDriver::QueuedInputCount() const {
  std::lock_guard guard(FLock);
  return Stream(wdIn).Queue.size();
}

bool TVirtualWaveDriver::InputStarted() const {
  std::lock_guard guard(FLock);
  return Stream(wdIn).Started;
}

bool TVirtualWaveDriver::FinishOutput() {
  std::lock_guard guard(FLock);
  TStream& stream = Stream(wdOut);
  if (!stream.Open || stream.Paused || stream.Queue.empty()) return false;
  const WAVEHDR& head = *stream.Queue.front();
  const auto* data = reinterpret_cast<const std::uint8_t*>(head.lpData);
  // Plays the whole buffer whatever the pacer counted; ReturnHead then restarts the next head's
  // playing time at zero.
  FPlayed.insert(FPlayed.end(), data, data + head.dwBufferLength);
  stream.PlayedBytes += head.dwBufferLength;
  ReturnHead(wdOut);
  return true;
}

std::size_t TVirtualWaveDriver::QueuedOutputCount() const {
  std::lock_guard guard(FLock);
  return Stream(wdOut).Queue.size();
}

bool TVirtualWaveDriver::OutputPaused() const {
  std::lock_guard guard(FLock);
  return Stream(wdOut).Paused;
}

std::vector<std::uint8_t> TVirtualWaveDriver::Played() const {
  std::lock_guard guard(FLock);
  return FPlayed;
}

void TVirtualWaveDriver::ClearPlayed() {
  std::lock_guard guard(FLock);
  FPlayed.clear();
}

} // namespace sonolog::mm::drivers
