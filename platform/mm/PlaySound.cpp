// PlaySoundA: plays a RIFF WAVE image from memory through the output of the
// installed wave driver, and returns when it is over.
//
// It drives the device itself instead of going through waveOutOpen and its
// friends: the caller is blocked, so a window notified through the message loop
// would never hear of a returned buffer. The device gets a private sink that
// wakes the waiting thread instead. That thread is the only one that calls the
// device; a stop from another thread merely asks it to reset.
//
// No wait is without a bound: a device that keeps a buffer for longer than
// the buffer's playing time and the patience (SetPlaySoundPatience) ends the
// sound, and the call returns FALSE.
//
// One sound plays at a time. The playing call is kept in a slot guarded by a
// mutex, which is how a null call finds it to stop it, and how a second call
// knows that the output is taken.

#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/mm/WaveDriver.h"
#include "sonolog/platform/mm/WaveHandles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sonolog::mm {
namespace {

// SND_SYNC is zero: synchronous playing is simply the absence of SND_ASYNC.
constexpr DWORD SupportedFlags = SND_MEMORY | SND_NODEFAULT;

// Enough buffers that the device never runs dry while one is being refilled,
// each short enough that a stop is heard at once.
constexpr std::size_t BufferCount = 4;
constexpr DWORD BuffersPerSecond = 8;
// A format that names no byte rate has no playing time, so any size will do.
constexpr DWORD BufferBytesWithoutRate = 4096;

using TClock = std::chrono::steady_clock;

// Long beside any answer of a working device or server, which comes within
// milliseconds of a buffer's playing time.
std::atomic<std::chrono::milliseconds::rep> PatienceMs{5000};

// ---- The image.

struct TSoundImage {
  WAVEFORMATEX Format{};
  const char* Data = nullptr;
  std::uint64_t Size = 0;
};

std::uint32_t ReadDword(const unsigned char* At) {
  return std::uint32_t{At[0]} | std::uint32_t{At[1]} << 8 | std::uint32_t{At[2]} << 16 | std::uint32_t{At[3]} << 24;
}

WORD ReadWord(const unsigned char* At) { return static_cast<WORD>(At[0] | At[1] << 8); }

bool HasTag(const unsigned char* At, const char (&Tag)[5]) { return std::memcmp(At, Tag, 4) == 0; }

// Finds the format and the sound in an image whose length only its header
// tells. Positions are 64-bit, so a chunk size near 4 GiB cannot wrap around
// and lead the walk back into the image or out of it.
std::optional<TSoundImage> ReadImage(const char* Image) {
  const auto* base = reinterpret_cast<const unsigned char*>(Image);
  // The tag is read before the length is known; it is all that is read of
  // something that turns out not to be an image.
  if (!HasTag(base, "RIFF")) return std::nullopt;
  const std::uint64_t length = std::uint64_t{ReadDword(base + 4)} + 8;
  if (length < 12 || !HasTag(base + 8, "WAVE")) return std::nullopt;

  std::optional<WAVEFORMATEX> format;
  std::optional<TSoundImage> sound;
  std::uint64_t position = 12;
  while (position + 8 <= length && !(format && sound)) {
    const unsigned char* chunk = base + position;
    const std::uint64_t size = ReadDword(chunk + 4);
    const std::uint64_t body = position + 8;
    if (!format && HasTag(chunk, "fmt ")) {
      // Fewer than 16 bytes cannot hold the record; a record cut short by the
      // end of the image would have to be read from beyond it.
      if (size < 16 || body + 16 > length) return std::nullopt;
      const unsigned char* record = base + body;
      format = WAVEFORMATEX{ReadWord(record),
                            ReadWord(record + 2),
                            ReadDword(record + 4),
                            ReadDword(record + 8),
                            ReadWord(record + 12),
                            ReadWord(record + 14),
                            0};
    } else if (!sound && HasTag(chunk, "data")) {
      sound = TSoundImage{{}, Image + body, std::min(size, length - body)};
    }
    position = body + size + (size & 1);
  }
  if (!format || !sound || format->wFormatTag != WAVE_FORMAT_PCM) return std::nullopt;
  sound->Format = *format;
  return sound;
}

DWORD BufferBytes(const WAVEFORMATEX& Format) {
  const DWORD block = std::max<DWORD>(Format.nBlockAlign, 1);
  DWORD bytes = Format.nAvgBytesPerSec / BuffersPerSecond;
  if (bytes == 0) bytes = BufferBytesWithoutRate;
  // Whole blocks, so that no buffer but the last ends inside a sample frame.
  bytes -= bytes % block;
  return std::max(bytes, block);
}

// ---- The sink of one playing sound.

class TSession final : public TWaveBufferSink {
public:
  // Marks Header as the device's before it is handed over; the device may
  // return it on its own thread before Queue has even returned.
  void Queueing(WAVEHDR& Header) {
    std::lock_guard guard(FLock);
    Header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE;
    ++FOutstanding;
  }

  // Takes back a header that the device refused.
  void Refused(WAVEHDR& Header) {
    std::lock_guard guard(FLock);
    Header.dwFlags = WHDR_PREPARED;
    --FOutstanding;
  }

  // Called by the device, from any thread, possibly with the driver's own lock
  // held; so it only records the return and wakes the player. The player is
  // woken under the lock: once it sees the return it may end the session, and
  // the lock keeps this call out of the way until it has finished.
  void BufferDone(WAVEHDR* Header, DWORD /*BytesRecorded*/) override {
    std::lock_guard guard(FLock);
    if (Header == nullptr || !(Header->dwFlags & WHDR_INQUEUE) || FOutstanding <= 0)
      throw std::logic_error("wave driver returned a buffer that PlaySoundA had not queued");
    Header->dwFlags = (Header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    --FOutstanding;
    FReturned.push_back(Header);
    FWake.notify_all();
  }

  void RequestStop() {
    std::lock_guard guard(FLock);
    FStop = true;
    FWake.notify_all();
  }

  // Waits, until Deadline at the latest, for the next returned buffer and
  // gives it back for refilling; null when a stop was asked for, when no
  // buffer is with the device any more, or when the deadline passed first
  // (Stalled then tells).
  WAVEHDR* NextReturned(TClock::time_point Deadline) {
    std::unique_lock guard(FLock);
    const bool settled =
        FWake.wait_until(guard, Deadline, [this] { return FStop || !FReturned.empty() || FOutstanding == 0; });
    FStalled = !settled;
    if (FStop || FReturned.empty()) return nullptr;
    WAVEHDR* header = FReturned.front();
    FReturned.pop_front();
    return header;
  }

  bool Stopped() {
    std::lock_guard guard(FLock);
    return FStop;
  }

  bool Stalled() {
    std::lock_guard guard(FLock);
    return FStalled;
  }

  bool AnyOutstanding() {
    std::lock_guard guard(FLock);
    return FOutstanding > 0;
  }

private:
  std::mutex FLock;
  std::condition_variable FWake;
  int FOutstanding = 0;
  std::deque<WAVEHDR*> FReturned;
  bool FStop = false;
  bool FStalled = false;
};

// ---- The one playing sound, for stopping it.

struct TPlayerSlot {
  std::mutex Lock;
  std::condition_variable Released;
  TSession* Current = nullptr;
  // Counts the sessions that took the slot, so that a stop does not mistake a
  // later session, which may live at the same address, for the one it stopped.
  std::uint64_t Generation = 0;
};

TPlayerSlot& Slot() {
  static TPlayerSlot slot;
  return slot;
}

// Holds the slot for one session, from before the device is opened until it
// has been closed.
class TClaim {
public:
  explicit TClaim(TSession& Session) {
    TPlayerSlot& slot = Slot();
    std::lock_guard guard(slot.Lock);
    if (slot.Current != nullptr) return;
    slot.Current = &Session;
    ++slot.Generation;
    FHeld = true;
  }
  TClaim(const TClaim&) = delete;
  TClaim& operator=(const TClaim&) = delete;
  ~TClaim() {
    if (!FHeld) return;
    TPlayerSlot& slot = Slot();
    std::lock_guard guard(slot.Lock);
    slot.Current = nullptr;
    slot.Released.notify_all();
  }
  bool Held() const { return FHeld; }

private:
  bool FHeld = false;
};

void StopPlaying() {
  TPlayerSlot& slot = Slot();
  std::unique_lock guard(slot.Lock);
  if (slot.Current == nullptr) return;
  // The session cannot end while the slot's lock is held, since it must take
  // the lock to leave the slot; so it is alive to be told.
  slot.Current->RequestStop();
  const std::uint64_t stopped = slot.Generation;
  slot.Released.wait(guard, [&] { return slot.Current == nullptr || slot.Generation != stopped; });
}

// ---- Playing.

struct TBuffer {
  WAVEHDR Header{};
  std::vector<char> Data;
};

// The longest a buffer of Bytes may take to come back.
TClock::duration ReturnBound(const WAVEFORMATEX& Format, std::size_t Bytes) {
  TClock::duration bound = std::chrono::milliseconds(PatienceMs.load());
  if (Format.nAvgBytesPerSec != 0) bound += std::chrono::microseconds(Bytes * 1'000'000 / Format.nAvgBytesPerSec);
  return bound;
}

// Plays Sound on Device to its end or until a stop, and leaves no buffer with
// the device. False when the device refused a buffer or kept one too long.
bool Play(const TSoundImage& Sound, TWaveDevice& Device, TSession& Session, std::array<TBuffer, BufferCount>& Buffers) {
  std::uint64_t sent = 0;
  bool refused = false;
  // Copies the next piece of the sound into Buffer and queues it; does nothing
  // once all of the sound has been sent.
  auto send = [&](TBuffer& Buffer) {
    if (sent == Sound.Size) return;
    const auto bytes = static_cast<DWORD>(std::min<std::uint64_t>(Buffer.Data.size(), Sound.Size - sent));
    std::memcpy(Buffer.Data.data(), Sound.Data + sent, bytes);
    Buffer.Header.lpData = Buffer.Data.data();
    Buffer.Header.dwBufferLength = bytes;
    Session.Queueing(Buffer.Header);
    if (Device.Queue(&Buffer.Header) != MMSYSERR_NOERROR) {
      Session.Refused(Buffer.Header);
      refused = true;
      return;
    }
    sent += bytes;
  };

  for (std::size_t index = 0; index < Buffers.size() && !refused; ++index) {
    Buffers[index].Header.dwUser = index;
    if (!Session.Stopped()) send(Buffers[index]);
  }
  // Every buffer returns within its own playing time of the one before it,
  // and the first within its playing time of the start, give or take the
  // device's latency, which the patience covers.
  const TClock::duration bound = ReturnBound(Sound.Format, Buffers[0].Data.size());
  while (!refused) {
    WAVEHDR* returned = Session.NextReturned(TClock::now() + bound);
    if (returned == nullptr) break;
    send(Buffers[returned->dwUser]);
  }

  if (Session.AnyOutstanding()) {
    // Stopped, stalled, or a buffer was refused: the queued ones come back
    // unplayed. A reset returns every buffer before it returns, whatever it
    // answers, so their memory may go afterwards.
    Device.Reset();
    if (Session.AnyOutstanding()) throw std::logic_error("wave driver kept buffers after a reset");
  }
  return !refused && !Session.Stalled();
}

} // namespace

namespace detail {

std::chrono::milliseconds SetPlaySoundPatience(std::chrono::milliseconds Patience) {
  return std::chrono::milliseconds(PatienceMs.exchange(Patience.count()));
}

bool SoundPlaying() {
  TPlayerSlot& slot = Slot();
  std::lock_guard guard(slot.Lock);
  return slot.Current != nullptr;
}

} // namespace detail

BOOL PlaySoundA(const char* Sound, HMODULE /*Module*/, DWORD Flags) {
  if (Sound == nullptr) {
    StopPlaying();
    return true;
  }
  if ((Flags & ~SupportedFlags) != 0 || !(Flags & SND_MEMORY)) return false;
  const std::optional<TSoundImage> sound = ReadImage(Sound);
  if (!sound) return false;
  if (sound->Size == 0) return true;

  // Allocated before the device opens, so that running out of memory cannot
  // leave a device open with nothing to play.
  std::array<TBuffer, BufferCount> buffers;
  try {
    const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(BufferBytes(sound->Format), sound->Size));
    for (TBuffer& buffer : buffers) buffer.Data.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }

  // The session outlives the device, which returns its buffers to it.
  TSession session;
  TClaim claim(session);
  if (!claim.Held()) return false;
  // Read once the slot is held, so that SetWaveDriver, which refuses while the
  // slot is taken, cannot pull the driver away in between.
  TWaveDriver* driver = WaveDriver();
  if (driver == nullptr) return false;
  std::unique_ptr<TWaveDevice> device;
  if (driver->Open(TWaveDirection::wdOut, sound->Format, {}, session, device) != MMSYSERR_NOERROR) return false;
  if (!device) throw std::logic_error("wave driver reported an open without a device");

  const bool played = Play(*sound, *device, session, buffers);
  // A close that fails changes nothing for the caller: the sound is over
  // either way, and the device is destroyed regardless.
  device->Close();
  device.reset();
  return played;
}

} // namespace sonolog::mm
