// The recording's wait for a lost input device: the device is released, a
// timer tries to open it again, and a device that comes back within the
// grace time takes the recording on after the silence of the gap.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace sonolog::recorder {
namespace {
constexpr app::UINT_PTR ReconnectTimer = 1;
constexpr app::UINT_PTR StallTimer = 2;
constexpr app::UINT RetryMilliseconds = 250;
} // namespace

void TSoundEngine::WatchForStall() {
  FLastBufferAt = app::TimerClockNow();
  FStalled = false;
  if (FReconnectGrace.count() > 0) app::SetTimer(FWindowHandle, StallTimer, RetryMilliseconds);
}

std::int64_t TSoundEngine::AppendSilence(std::int64_t Bytes) {
  const std::int64_t kept = KeepWithinLimit(Bytes);
  const std::vector<char> silence(static_cast<std::size_t>(std::min<std::int64_t>(kept, 1 << 20)),
                                  static_cast<char>(FSoundFormat.wBitsPerSample == 8 ? 0x80 : 0));
  for (std::int64_t written = 0; written < kept; written += std::ssize(silence))
    AppendSamples(FSound, silence.data(), std::min<std::int64_t>(kept - written, std::ssize(silence)));
  return kept;
}

// The first buffer after a stall: what it holds came at the stall's end, so
// the silence of the time before it goes in front.
void TSoundEngine::StallEnded(std::int64_t Bytes) {
  const auto now = app::TimerClockNow();
  const double rate = FSoundFormat.nAvgBytesPerSec;
  if (FStalled && rate > 0) {
    FStalled = false;
    const double seconds = std::chrono::duration<double>(now - FLastBufferAt).count() - double(Bytes) / rate;
    const std::int64_t bytes =
        std::max<std::int64_t>(std::llround(seconds * rate), 0) / FRecordBlockAlign * FRecordBlockAlign;
    const std::int64_t kept = AppendSilence(bytes);
    ++FGaps;
    FGapTime += std::chrono::milliseconds(std::llround(double(kept) * 1000 / rate));
    FCheckingBackfill = true;
    FStallEndAt = now;
    FSilenceEnd = FSound.Size();
    FSilenceBytes = kept;
    FAfterStall = 0;
  }
  FLastBufferAt = now;
}

// For a few seconds after the stall, what has come since beyond real time
// is what the server kept of the stall: that much of the silence before it
// goes, as it shows.
void TSoundEngine::CheckBackfill(std::int64_t Bytes) {
  const auto now = app::TimerClockNow();
  const double rate = FSoundFormat.nAvgBytesPerSec;
  const double realTime = std::chrono::duration<double>(now - FStallEndAt).count() * rate;
  std::int64_t excess = std::llround(double(FAfterStall) - realTime);
  FAfterStall += Bytes;
  if (now - FStallEndAt >= std::chrono::seconds(3)) FCheckingBackfill = false;
  // Within two buffers the arrival times tell nothing.
  if (excess < 2 * std::int64_t{FBufferSize}) return;
  excess = std::min(excess, FSilenceBytes) / FRecordBlockAlign * FRecordBlockAlign;
  if (excess <= 0) return;
  auto* image = static_cast<char*>(FSound.Memory());
  std::memmove(image + FSilenceEnd - excess, image + FSilenceEnd,
               static_cast<std::size_t>(FSound.Size() - FSilenceEnd));
  FSound.SetSize(FSound.Size() - excess);
  FSound.SetPosition(FSound.Size());
  FSilenceEnd -= excess;
  FSilenceBytes -= excess;
  FAfterStall -= excess;
  FGapTime -= std::chrono::milliseconds(std::llround(double(excess) * 1000 / rate));
  // What is left of the silence is no gap when less than a buffer.
  if (FSilenceBytes < FBufferSize) {
    FCheckingBackfill = false;
    --FGaps;
    FGapTime -= std::chrono::milliseconds(std::llround(double(FSilenceBytes) * 1000 / rate));
    FGapTime = std::max(FGapTime, std::chrono::milliseconds(0));
  }
}

// Called for each buffer the lost device returns; once the last one is back
// the device is released and the timer starts.
void TSoundEngine::WaitForDevice() {
  if (!FReconnecting) {
    FReconnecting = true;
    FLostAt = app::TimerClockNow();
    // One timer at a time: the retries take over from the stall watch.
    app::KillTimer(FWindowHandle, StallTimer);
    FStalled = false;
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
  if (FStalled || FRecording || FReconnecting) app::KillTimer(FWindowHandle, StallTimer);
  FStalled = false;
  if (!FReconnecting) return;
  FReconnecting = false;
  app::KillTimer(FWindowHandle, ReconnectTimer);
}

void TSoundEngine::TryReconnect() {
  const auto now = app::TimerClockNow();
  if (FRecording && !FReconnecting && FReconnectGrace.count() > 0) {
    // The stall watch: nothing for StallLimit is a stall, nothing for the
    // grace time ends the recording.
    if (now - FLastBufferAt > FReconnectGrace) {
      EndWait();
      Stop();
      app::ShowMessage("The input device delivered no sound for " + std::to_string(FReconnectGrace.count() / 1000) +
                       " s: the recording ended. What was "
                       "recorded so far is kept.");
      return;
    }
    if (now - FLastBufferAt > StallLimit) FStalled = true;
    return;
  }
  if (!FReconnecting || !FRecording) return;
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
  AppendSilence(bytes);
  ++FGaps;
  FGapTime += gap;
  UpdateJournal(false);

  try {
    QueueRecordBuffers();
  } catch (...) {
    Stop();
    throw;
  }
  if (FImageLimitReached || mm::waveInStart(InDevice()) != mm::MMSYSERR_NOERROR) {
    Stop();
    return;
  }
  WatchForStall();
}

} // namespace sonolog::recorder
