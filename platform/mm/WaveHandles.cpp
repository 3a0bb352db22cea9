#include "sonolog/platform/mm/WaveHandles.h"

#include "sonolog/platform/app/MessageQueue.h"

#include <stdexcept>
#include <unordered_map>

namespace sonolog::mm::detail {
namespace {

struct THandleTable {
  std::mutex Lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<TWaveRecord>> Records;
  // Far from the window handles, so that a mixed-up value is not found by chance.
  std::uintptr_t NextHandle = 0x5A0001;
};

THandleTable& Table() {
  static THandleTable table;
  return table;
}

} // namespace

TWaveRecord::TWaveRecord(TWaveDirection Direction, TWaveDriver& Driver, const WAVEFORMATEX& Format,
                         std::optional<app::HWND> Window)
  : FDirection(Direction), FDriver(Driver), FFormat(Format), FWindow(Window) {}

// The device refers to this record as its sink, so it must go first.
TWaveRecord::~TWaveRecord() { FDevice.reset(); }

void TWaveRecord::Notify(UINT Msg, app::LPARAM LParam) const {
  if (!FWindow) return;
  app::PostMessageA(*FWindow, Msg, FHandle, LParam);
}

void TWaveRecord::BufferDone(WAVEHDR* Header, DWORD BytesRecorded) {
  // The flags change and the notification is posted under the lock: once the
  // owner thread sees the count drop to zero, every notification of this device
  // is already in the queue, so the close notification cannot overtake one.
  std::lock_guard guard(FLock);
  if (Header == nullptr || !(Header->dwFlags & WHDR_INQUEUE) || FQueued <= 0)
    throw std::logic_error("wave driver returned a buffer that was not queued");
  if (FDirection == TWaveDirection::wdIn) Header->dwBytesRecorded = BytesRecorded;
  Header->dwFlags = (Header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  --FQueued;
  Notify(FDirection == TWaveDirection::wdIn ? MM_WIM_DATA : MM_WOM_DONE,
         static_cast<app::LPARAM>(reinterpret_cast<std::uintptr_t>(Header)));
}

std::uintptr_t RegisterWave(std::shared_ptr<TWaveRecord> Record) {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  const auto handle = table.NextHandle++;
  Record->SetHandle(handle);
  table.Records.emplace(handle, std::move(Record));
  return handle;
}

std::shared_ptr<TWaveRecord> FindWave(std::uintptr_t Handle, TWaveDirection Direction) {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  auto found = table.Records.find(Handle);
  if (found == table.Records.end()) return nullptr;
  if (found->second->Direction() != Direction) return nullptr;
  return found->second;
}

void UnregisterWave(std::uintptr_t Handle) {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  table.Records.erase(Handle);
}

std::size_t OpenWaveCount() {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  return table.Records.size();
}

} // namespace sonolog::mm::detail
