#pragma once
// The open devices behind the wave handles; internal to the wave functions.
//
// Each open device has one record. It keeps what the wave functions need between
// calls (direction, driver, device, callback window) and the count of queued
// headers, and it is the sink through which the device returns its buffers.
// Handle values come from one counter shared by both directions and are never
// reused, so a closed handle or one of the other direction is never found.
//
// Locking: the record's mutex guards the header flags of its queued buffers and
// the queued count. The wave functions never hold it while calling the driver,
// so a driver may return buffers while holding a lock of its own.

#include "sonolog/platform/mm/WaveDriver.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace sonolog::mm::detail {

class TWaveRecord final : public TWaveBufferSink {
public:
  TWaveRecord(TWaveDirection Direction, TWaveDriver& Driver, const WAVEFORMATEX& Format,
              std::optional<app::HWND> Window);
  TWaveRecord(const TWaveRecord&) = delete;
  TWaveRecord& operator=(const TWaveRecord&) = delete;
  ~TWaveRecord();

  TWaveDirection Direction() const { return FDirection; }
  TWaveDriver& Driver() const { return FDriver; }
  // The format the device was opened with.
  const WAVEFORMATEX& Format() const { return FFormat; }
  std::uintptr_t Handle() const { return FHandle; }
  void SetHandle(std::uintptr_t Handle) { FHandle = Handle; }

  // The device exists from a successful open until ReleaseDevice after close.
  std::unique_ptr<TWaveDevice>& DeviceSlot() { return FDevice; }
  TWaveDevice& Device() { return *FDevice; }
  void ReleaseDevice() { FDevice.reset(); }

  std::mutex& Lock() { return FLock; }
  // The number of headers between queueing and return. Read and changed under Lock.
  int& Queued() { return FQueued; }

  // Posts Msg (wParam: the handle) to the callback window, if there is one. A
  // window that no longer lives simply loses the notification.
  void Notify(UINT Msg, app::LPARAM LParam) const;

  void BufferDone(WAVEHDR* Header, DWORD BytesRecorded) override;

private:
  const TWaveDirection FDirection;
  TWaveDriver& FDriver;
  const WAVEFORMATEX FFormat;
  const std::optional<app::HWND> FWindow;
  std::uintptr_t FHandle = 0;
  std::mutex FLock;
  int FQueued = 0;
  std::unique_ptr<TWaveDevice> FDevice;
};

// Enters Record under a fresh handle value and returns that value.
std::uintptr_t RegisterWave(std::shared_ptr<TWaveRecord> Record);
// The record of an open device of that direction, or null.
std::shared_ptr<TWaveRecord> FindWave(std::uintptr_t Handle, TWaveDirection Direction);
void UnregisterWave(std::uintptr_t Handle);
std::size_t OpenWaveCount();

// Whether PlaySoundA is playing. Its device is not in the handle table, but it
// uses the installed driver all the same (PlaySound.cpp).
bool SoundPlaying();

// How long PlaySoundA waits for its device to return a buffer beyond that
// buffer's playing time before it gives the sound up: a device that keeps its
// buffers longer (a sound server that keeps its connection but never answers)
// is reset and the call returns FALSE. 5 s until set; returns the previous
// value. Tests shorten it, so that a stalled device does not hold them up.
std::chrono::milliseconds SetPlaySoundPatience(std::chrono::milliseconds Patience);

} // namespace sonolog::mm::detail
