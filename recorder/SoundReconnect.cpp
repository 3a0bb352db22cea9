// The recording's wait for a lost input device: the device is released, a
// timer tries to open it again, and a device that comes back within the
// grace time takes the recording on after the silence of the gap.

#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/app/MessageQueue.h"
#include "recorder/SoundEngine.h"
#include "recorder/SoundImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace recorder {
namespace {
constexpr app::UINT_PTR ReconnectTimer = 1;
constexpr app::UINT RetryMilliseconds = 250;
} // namespace

// Called for each buffer the lost device returns; once the last one is back
// the device is released and the timer starts.
void TSoundEngine::WaitForDevice() {
  if (!FReconnecting) {
    FReconnecting = true;
    FLostAt = app::TimerClockNow();
  }
  if (FQueuedRecordBuffers > 0) return;
  if (!ReleaseDevice(false)) {
    // A device that will not go cannot be opened again: the recording ends.
    FReleasePending = true;
    EndWait();
    app::ShowMessage(DeviceNotReleasedText);
    Stop();
    return;
  }
  app::SetTimer(FWindowHandle, ReconnectTimer, RetryMilliseconds);
}

void TSoundEngine::EndWait() {
  if (!FReconnecting) return;
  FReconnecting = false;
  app::KillTimer(FWindowHandle, ReconnectTimer);
}

void TSoundEngine::TryReconnect() {
  if (!FReconnecting || !FRecording) return;
  const auto now = app::TimerClockNow();
  if (now - FLostAt > FReconnectGrace) {
    const std::string gone = FInputDevice.GoneText(FOpenedDevice);
    EndWait();
    Stop();
    if (!gone.empty())
      app::ShowMessage(gone);
    else
      ShowDeviceError(mm::WAVERR_DEVICELOST, mm::waveInGetErrorTextA);
    return;
  }
  std::string problem;
  mm::TWaveDeviceInfo device;
  const std::optional<mm::UINT> id = FInputDevice.Resolve(problem, device);
  if (!id) return;
  mm::HWAVEIN handle{};
  if (mm::waveInOpen(&handle, *id, &FSoundFormat, static_cast<app::DWORD_PTR>(FWindowHandle), 0, mm::CALLBACK_WINDOW) !=
      mm::MMSYSERR_NOERROR)
    return;
  EndWait();
  FDevice = static_cast<std::uintptr_t>(handle);
  FDeviceUse = TDeviceUse::duRecording;
  FOpenedDevice = device;

  // The silence of the time the device was away, in whole frames, so that
  // what follows lies where it was heard.
  const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - FLostAt);
  const auto bytes = static_cast<std::int64_t>(
                         std::llround(std::chrono::duration<double>(gap).count() * FSoundFormat.nAvgBytesPerSec)) /
                     FRecordBlockAlign * FRecordBlockAlign;
  const std::int64_t kept = KeepWithinLimit(bytes);
  const std::vector<char> silence(static_cast<std::size_t>(std::min<std::int64_t>(kept, 1 << 20)),
                                  static_cast<char>(FSoundFormat.wBitsPerSample == 8 ? 0x80 : 0));
  for (std::int64_t written = 0; written < kept; written += std::ssize(silence))
    AppendSamples(FSound, silence.data(), std::min<std::int64_t>(kept - written, std::ssize(silence)));
  ++FGaps;
  FGapTime += gap;
  UpdateJournal(false);

  try {
    QueueRecordBuffers();
  } catch (...) {
    Stop();
    throw;
  }
  if (FImageLimitReached || mm::waveInStart(InDevice()) != mm::MMSYSERR_NOERROR) Stop();
}

} // namespace recorder
